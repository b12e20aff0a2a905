// The line editor, and line input around it, under arbitrary key presses,
// from the keyboard and from redirected standard input. A line ends only by
// Enter, by the break (Ctrl-C or the break key) or, for redirected input, by
// error 62 once the input is exhausted. The accepted line is at most 255
// characters long and holds only codes that are typed as characters (never
// 0, 9 or 10, nor any code that writeChar acts on); it stands in consecutive
// cells from where the editor began; in stream mode it is written to
// standard output once. While the editor waits, its cursor stands inside the
// screen, on a cell of the 80 columns.
//
// Input: byte 0 holds the flags (bit 0 console keyboard, bit 1 console
// screen, bit 2 the function-key row shown, bit 3 line input with a text
// item, bit 4 line input with a number and a text item, bit 5 the question
// mark behind the prompt), byte 1 the start
// row, byte 2 the start column; the rest are the keys. From the keyboard
// 0xE0 is followed by an extended key's scan code, 0xE1 is the break key and
// 0xE2 separates bursts (the keys after it arrive only once the editor waits
// with nothing left); a code 0 is not typed. Redirected, every byte is a key.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/line_input.h"
#include "fuzz_check.h"
#include "runtime/errors.h"
#include "values/single.h"
#include "values/text.h"

namespace {

using console::KeyPress;
using console::ScreenModel;
using fuzzing::require;

constexpr std::size_t kLongestLine = 255;

class MemorySink final : public console::ByteSink {
 public:
  void write(std::string_view bytes) override { data.append(bytes); }
  std::string data;
};

void checkCursor(const ScreenModel& screen) {
  require(screen.row() >= 1 && screen.row() <= ScreenModel::kRows, "the cursor row is 1 to 25");
  require(screen.column() >= 1 && screen.column() <= ScreenModel::kColumns + 1,
          "the cursor column is 1 to 81");
  if (screen.cursorShown) {
    require(screen.column() <= ScreenModel::kColumns, "a shown cursor stands on a cell");
  }
}

// Checks the screen whenever the keyboard shows it before a wait.
class CheckingDisplay final : public console::Display {
 public:
  void show(const ScreenModel& screen) override { checkCursor(screen); }
  void ruleStep(const ScreenModel& screen) override { checkCursor(screen); }
  void returnPromptPause(const ScreenModel& screen) override { checkCursor(screen); }
};

// The keys of the input. When they have all been handed out and the editor
// waits once more, Enter is typed, so that every line ends; for line input
// the line is emptied first, and every second time a comma typed, so that
// one of the two lines fits whatever items were asked for.
class FuzzKeys final : public console::KeySource {
 public:
  FuzzKeys(std::string_view keys, bool fromKeyboard, bool lineInput, const ScreenModel& screen)
      : screen_(screen), lineInput_(lineInput) {
    bursts_.emplace_back();
    if (!fromKeyboard) {
      bytes_ = keys;
      return;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto code = static_cast<std::uint8_t>(keys[i]);
      if (code == 0xE0 && i + 1 < keys.size()) {
        const auto scanCode = static_cast<std::uint8_t>(keys[++i]);
        if (scanCode != 0) bursts_.back().push_back(console::extendedKey(scanCode));
      } else if (code == 0xE1) {
        bursts_.back().push_back(console::breakKey());
      } else if (code == 0xE2) {
        bursts_.emplace_back();
      } else if (code != 0) {
        bursts_.back().push_back(console::characterKey(code));
      }
    }
  }

  void collect(std::deque<KeyPress>& queue, int waitMs) override {
    checkCursor(screen_);
    if (!started_) {
      started_ = true;
      hand(queue);
    }
    if (waitMs <= 0 || !queue.empty()) return;
    if (!bursts_.empty()) {
      hand(queue);
      return;
    }
    require(++endings_ <= 4, "the editor ends on Enter");
    if (lineInput_) {
      queue.push_back(console::characterKey(27));
      if (endings_ % 2 == 0) queue.push_back(console::characterKey(','));
    }
    queue.push_back(console::characterKey(13));
    delivered(13);
  }

  std::optional<std::uint8_t> readByte() override {
    checkCursor(screen_);
    if (position_ == bytes_.size()) {
      exhausted = true;
      return std::nullopt;
    }
    const auto code = static_cast<std::uint8_t>(bytes_[position_++]);
    delivered(code);
    return code;
  }

  bool enterDelivered = false;
  bool breakDelivered = false;
  bool exhausted = false;

 private:
  void hand(std::deque<KeyPress>& queue) {
    if (bursts_.empty()) return;
    for (const KeyPress& key : bursts_.front()) {
      queue.push_back(key);
      if (key.kind == console::KeyKind::Break) breakDelivered = true;
      if (key.kind == console::KeyKind::Character) delivered(key.code);
    }
    bursts_.pop_front();
  }
  void delivered(std::uint8_t code) {
    enterDelivered = enterDelivered || code == 13;
    breakDelivered = breakDelivered || code == 3;
  }

  const ScreenModel& screen_;
  const bool lineInput_;
  std::deque<std::vector<KeyPress>> bursts_;
  std::string_view bytes_;
  std::size_t position_ = 0;
  bool started_ = false;
  int endings_ = 0;
};

// The codes that a line can hold: those typed as characters, and the blank.
bool typedCode(std::uint8_t code) {
  return code == 1 || code == 4 || (code >= 15 && code <= 17) || code == 19 ||
         (code >= 22 && code <= 26) || code >= 32;
}

void checkLine(std::string_view line) {
  require(line.size() <= kLongestLine, "a line holds at most 255 characters");
  for (const char code : line) {
    require(typedCode(static_cast<std::uint8_t>(code)), "a line holds only typed characters");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool inputIsConsole = (data[0] & 1) != 0;
  const bool outputIsConsole = (data[0] & 2) != 0;
  const bool echoes = inputIsConsole || outputIsConsole;
  MemorySink sink;
  CheckingDisplay display;
  std::optional<FuzzKeys> keys;
  // The console refers to its key source, which refers to the console's
  // screen: the keys are made once the console stands.
  struct Forward final : console::KeySource {
    FuzzKeys* keys = nullptr;
    void collect(std::deque<KeyPress>& queue, int waitMs) override { keys->collect(queue, waitMs); }
    std::optional<std::uint8_t> readByte() override { return keys->readByte(); }
  } forward;
  console::Console console(inputIsConsole, outputIsConsole, forward, display, sink);
  ScreenModel& screen = console.screen;
  const bool lineInput = (data[0] & 0x18) != 0;
  keys.emplace(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3), inputIsConsole,
               lineInput, screen);
  forward.keys = &*keys;

  if ((data[0] & 4) != 0) screen.setKeyRowShown(true);
  const int startRow = 1 + data[1] % ScreenModel::kWindowBottom;
  const int startColumn = 1 + data[2] % ScreenModel::kColumns;
  screen.locateCursor(startRow, startColumn);
  const std::uint64_t scrollsBefore = screen.scrollCount();

  try {
    if (lineInput) {
      values::Single number = 0;
      values::Text text;
      console::LineRequest request{values::Text("? "), (data[0] & 0x20) != 0, false};
      if ((data[0] & 0x10) != 0) {
        console::inputLine(console, request, {&number, &text});
      } else {
        console::inputLine(console, request, {&text});
      }
      require(keys->enterDelivered, "line input returns after Enter");
      checkLine(text.view());
      require(std::isfinite(number), "a number item is finite");
      return 0;
    }

    const std::string line = console::editLine(console);
    require(keys->enterDelivered, "a line is accepted by Enter");
    checkLine(line);
    checkCursor(screen);
    require(!screen.cursorShown, "the cursor is hidden once the line is accepted");
    if (echoes && screen.scrollCount() == scrollsBefore) {
      // The line's characters follow each other from the editor's first cell.
      for (std::size_t i = 0; i < line.size(); ++i) {
        const std::size_t cell = static_cast<std::size_t>(startColumn - 1) + i;
        const int row = startRow + static_cast<int>(cell / ScreenModel::kColumns);
        const int column = 1 + static_cast<int>(cell % ScreenModel::kColumns);
        require(row <= ScreenModel::kWindowBottom, "an unscrolled line stays in the window");
        require(screen.cell(row, column).code == static_cast<std::uint8_t>(line[i]),
                "the line stands in consecutive cells");
      }
    }
    // The line is not ended: what the screen holds of it is passed on.
    screen.passOnStream();
    std::string streamed;
    for (const char byte : sink.data) {
      if (byte != '\a') streamed += byte;
    }
    if (outputIsConsole) {
      require(sink.data.empty(), "on the console nothing goes to standard output");
    } else {
      require(streamed == line, "in stream mode the line is written once, bells aside");
    }
  } catch (const runtime::BreakRequest&) {
    require(keys->breakDelivered, "only Ctrl-C and the break key break");
    checkCursor(screen);
  } catch (const runtime::RunTimeError& error) {
    require(error.number() == runtime::kInputPastEndOfFile, "the editor raises only 62");
    require(!inputIsConsole && keys->exhausted, "62 only when redirected input runs out");
    checkCursor(screen);
  }
  return 0;
}
