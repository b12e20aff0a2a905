#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/screen_model.h"
#include "platform/locale.h"
#include "platform/posix_file_system.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"
#include "platform/terminfo.h"
#include "terminal/cursor_answers.h"
#include "terminal/renderer.h"

namespace platform {

namespace {

using terminal::Renderer;
using terminal::RenderStyle;

// How long each character of a rule stays before the next one, so that the
// 50-character rule is seen to grow (about a third of a second in all).
constexpr int kRuleStepMs = 6;
// The pause before the return prompt waits for its key.
constexpr int kReturnPromptPauseMs = 100;

void sleepFor(int ms) {
  timespec remaining{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
  // A signal that cuts the sleep short leaves the rest to sleep; any other
  // failure (a time the system refuses) ends the pause.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

// 24-bit colour by convention: COLORTERM says so.
bool terminalHasTrueColour() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm == nullptr) return false;
  const std::string_view value(colourTerm);
  return value == "truecolor" || value == "24bit";
}

// The first group of the fatal report's code location: where the program
// was loaded, which changes from run to run like a real code segment.
std::uint16_t loadSegment() {
  const auto address = reinterpret_cast<std::uintptr_t>(&loadSegment);
  return static_cast<std::uint16_t>((address >> 12) & 0xFFFF);
}

// The model drawn on the terminal, only what changed. Unpaced while
// standard output is redirected: the rule then grows in the stream, not on
// the terminal, which shows only the line being typed.
class TerminalDisplay final : public console::Display {
 public:
  TerminalDisplay(Terminal& terminal, RenderStyle style, bool paced)
      : terminal_(terminal),
        renderer_(style, terminal.windowSize().rows, terminal.windowSize().columns),
        paced_(paced) {}

  void show(const console::ScreenModel& screen) override {
    last_ = &screen;
    handleEvents();
    draw(screen);
  }

  void ruleStep(const console::ScreenModel& screen) override {
    if (!paced_) return;
    show(screen);
    sleepFor(kRuleStepMs);
  }

  void returnPromptPause(const console::ScreenModel& screen) override {
    if (!paced_) return;
    show(screen);
    sleepFor(kReturnPromptPauseMs);
  }

  /// After a resize or a stop, draws the whole screen again.
  void handleEvents() {
    const TerminalEvents events = terminal_.takeEvents();
    if (!events.resized && !events.continued) return;
    const WindowSize size = terminal_.windowSize();
    renderer_.invalidate(size.rows, size.columns);
    if (last_ != nullptr) draw(*last_);
  }

 private:
  void draw(const console::ScreenModel& screen) {
    const std::string bytes = renderer_.update(screen);
    if (bytes.empty()) return;
    terminal_.setRestoreCursor(renderer_.cursorRow(), renderer_.cursorColumn(),
                               renderer_.firstFreeRow());
    terminal_.write(bytes);
  }

  Terminal& terminal_;
  Renderer renderer_;
  bool paced_;
  const console::ScreenModel* last_ = nullptr;
};

// How long the terminal's answers to the cursor queries are waited for at
// most, before the first screen: a terminal that answers at all does so
// within a few milliseconds (its DA1 answer ends the wait), one that never
// does holds up the first screen by this much.
constexpr int kCursorAnswersWaitMs = 100;

// Asks the terminal for its cursor's style and colour and waits for the
// answers. The bytes read that are no answer (keys typed ahead) go to
// `typedAhead`; an answer that comes after the wait is passed over by the
// key decoder as the report it is.
terminal::CursorFound askCursor(Terminal& terminal, std::string& typedAhead) {
  using Clock = std::chrono::steady_clock;
  terminal::CursorAnswers answers;
  terminal.write(terminal::kCursorQueries);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCursorAnswersWaitMs);
  while (!answers.complete()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (!terminal.waitForInput(static_cast<int>(left))) continue;
    unsigned char bytes[256];
    const std::size_t count = terminal.readInput(bytes, sizeof bytes);
    answers.feed(std::string_view(reinterpret_cast<const char*>(bytes), count));
  }
  answers.finish();
  typedAhead = answers.takeOthers();
  return answers.found();
}

// Keys from standard input: decoded from the terminal's bytes when it is the
// keyboard, read byte by byte when it is redirected.
// Redirected standard output is written out before every wait for a key,
// so that whoever reads it sees the prompt that the key answers.
class StandardInputKeys final : public console::KeySource {
 public:
  StandardInputKeys(Terminal* terminal, TerminalDisplay* display, terminal::KeyTable keys,
                    StandardOutput& output, std::string_view typedAhead)
      : output_(output) {
    if (terminal == nullptr) return;
    TerminalKeys::LookHook redrawAfterEvents;
    if (display != nullptr) redrawAfterEvents = [display] { display->handleEvents(); };
    terminalKeys_.emplace(*terminal, std::move(redrawAfterEvents), TerminalKeys::BytesHook{},
                          std::move(keys));
    terminalKeys_->feedTypedAhead(typedAhead);
  }

  void collect(std::deque<console::KeyPress>& queue, int waitMs) override {
    // Keys that come while standard output keeps the write-out waiting end
    // that wait: the key wait takes them, and the rest is written later.
    if (waitMs > 0) output_.flushBeforeKeyWait(waitMs);
    if (terminalKeys_) terminalKeys_->collect(queue, waitMs);
  }

  std::optional<std::uint8_t> readByte() override {
    if (!input_.holding()) output_.flush();
    return input_.readByte();
  }

 private:
  StandardOutput& output_;
  std::optional<TerminalKeys> terminalKeys_;
  StandardInput input_;
};

}  // namespace

struct Platform::Parts {
  Parts()
      : inputIsConsole(::isatty(STDIN_FILENO) == 1), outputIsConsole(::isatty(STDOUT_FILENO) == 1) {
    // Output to a closed pipe must not end the program: the write fails and
    // is ignored.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor must the file-size limit: the write fails with EFBIG and ends the
    // program as a device I/O error.
    std::signal(SIGXFSZ, SIG_IGN);
    // Whatever is in the stream buffer is written out on every way out, with
    // a terminal or without one.
    installExitHooks();
    // A write-out that waits for standard output watches the keyboard.
    if (inputIsConsole) output.watchKeyboard(STDIN_FILENO);
    terminal::TerminalDescription description;
    if (inputIsConsole || outputIsConsole) {
      // The entry is read before raw mode and before the first screen: a
      // slow or strange one can then hold up nothing that Ctrl-C cannot end.
      description = describeTerminal();
      terminal.emplace(inputIsConsole, outputIsConsole);
    }
    std::string typedAhead;
    if (terminal && terminal->drawable()) {
      terminal::CursorFound found;
      if (inputIsConsole && terminal::asksCursorQueries(description.name)) {
        found = askCursor(*terminal, typedAhead);
      }
      const terminal::TerminalModes modes = terminal::modesFor(description, found);
      terminal->setModes(modes.atStart, modes.atExit);
      const RenderStyle style{localeIsUtf8(), terminalHasTrueColour()};
      terminalDisplay.emplace(*terminal, style, outputIsConsole);
    }
    keys.emplace(inputIsConsole ? &*terminal : nullptr,
                 terminalDisplay ? &*terminalDisplay : nullptr, terminal::keyTableFor(description),
                 output, typedAhead);
  }

  console::Display& display() {
    if (terminalDisplay) return *terminalDisplay;
    return noDisplay;
  }

  const bool inputIsConsole;
  const bool outputIsConsole;
  StandardOutput output;
  StandardError errors;
  std::optional<Terminal> terminal;
  std::optional<TerminalDisplay> terminalDisplay;
  console::NoDisplay noDisplay;
  std::optional<StandardInputKeys> keys;
  PosixFileSystem files;
};

Platform::Platform() : parts_(std::make_unique<Parts>()) {}

// The last screen stays as it is; the terminal gets back its attributes,
// colours, cursor and shape (the Terminal's destructor).
Platform::~Platform() = default;

bool Platform::inputIsConsole() const noexcept { return parts_->inputIsConsole; }
bool Platform::outputIsConsole() const noexcept { return parts_->outputIsConsole; }
console::KeySource& Platform::keys() { return *parts_->keys; }
console::Display& Platform::display() { return parts_->display(); }
console::ByteSink& Platform::output() { return parts_->output; }
console::ByteSink& Platform::errors() { return parts_->errors; }
datainput::FileSystem& Platform::files() { return parts_->files; }
std::uint16_t Platform::codeSegment() noexcept { return loadSegment(); }

}  // namespace platform
