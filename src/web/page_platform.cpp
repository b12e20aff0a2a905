#include "web/page_platform.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "console/screen_model.h"
#include "platform/posix_file_system.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "web/held_file.h"
#include "web/page.h"

namespace web {

namespace {

using terminal::KeyDecoder;
using terminal::Renderer;
using terminal::RenderStyle;

// As on a terminal: each character of a rule stays this long before the
// next, so that the rule is seen to grow; the pause before the return
// prompt waits for its key.
constexpr int kRuleStepMs = 6;
constexpr int kReturnPromptPauseMs = 100;

// The widget takes UTF-8 and keeps the 16 colours of its palette, which the
// page sets to the program's own.
constexpr RenderStyle kPageStyle{true, false};

// The model drawn on the widget, only what changed.
class PageDisplay final : public console::Display {
 public:
  void show(const console::ScreenModel& screen) override { page::write(renderer_.update(screen)); }

  void ruleStep(const console::ScreenModel& screen) override {
    show(screen);
    page::pause(kRuleStepMs);
  }

  void returnPromptPause(const console::ScreenModel& screen) override {
    show(screen);
    page::pause(kReturnPromptPauseMs);
  }

 private:
  Renderer renderer_{kPageStyle, console::ScreenModel::kRows, console::ScreenModel::kColumns};
};

// The keys typed on the page, as the bytes the widget reports for each key
// event, decoded as those of a terminal, and the page's break key (Pause).
class PageKeys final : public console::KeySource {
 public:
  // The keyboard asks for a key in a loop, waiting a few milliseconds in
  // each round; on a page the wait lasts until a key comes, so that an idle
  // page does nothing at all. While the program is busy (waitMs 0), the
  // worker's event loop gets a turn, so that the keys typed meanwhile come
  // in, in the order typed.
  //
  // Inside the reading of a file the program must not wait at all (that
  // reading runs without Asyncify's instrumentation, src/web/CMakeLists.txt):
  // there the turn is held back, and taken by letKeysIn, which the search
  // calls between its reads.
  void collect(std::deque<console::KeyPress>& queue, int waitMs) override {
    if (waitMs <= 0) {
      if (holdingBack_) {
        holdKeysBack(true);
      } else {
        page::takeTurn();
      }
    }
    for (;;) {
      takeWaiting(queue);
      decoder_.idleSinceLastByte(
          std::chrono::milliseconds(static_cast<long long>(page::now() - lastByteAt_)));
      drain(queue);
      if (!queue.empty() || waitMs <= 0) return;
      // A data file put in place is held first (its arrival ends a wait).
      if (page::takeDataArrived() && whenDataArrives_) {
        whenDataArrives_();
        continue;
      }
      int wait = -1;
      if (decoder_.holding()) {
        // Awake when the held bytes are due (a lone Escape's short wait, or
        // the longer one for the rest of a sequence), not every millisecond
        // after the first wait has run out.
        wait = std::max(1, static_cast<int>(decoder_.untilDue().count()));
      }
      page::waitForKeys(wait);
    }
  }

  /// Called in a wait for keys once a data file has been put in place.
  void whenDataArrives(std::function<void()> call) { whenDataArrives_ = std::move(call); }

  // Input is always the widget, never a redirected stream.
  std::optional<std::uint8_t> readByte() override { return std::nullopt; }

  void letKeysIn() override {
    if (!keysHeldBack()) return;
    holdKeysBack(false);
    page::takeTurn();
  }

  /// Has the reading give the worker a turn at its next stop, as if keys
  /// had been held back (the judges' verdicts come in with it).
  void askForTurn() noexcept { holdKeysBack(true); }

  /// Holds the turns back while it lives (the read checks of a file's reads).
  class HoldingBack {
   public:
    explicit HoldingBack(PageKeys& keys) : keys_(keys), was_(keys.holdingBack_) {
      keys.holdingBack_ = true;
    }
    ~HoldingBack() { keys_.holdingBack_ = was_; }
    HoldingBack(const HoldingBack&) = delete;
    HoldingBack& operator=(const HoldingBack&) = delete;

   private:
    PageKeys& keys_;
    bool was_;
  };

 private:
  void drain(std::deque<console::KeyPress>& queue) {
    while (const auto key = decoder_.next()) queue.push_back(*key);
  }

  void takeWaiting(std::deque<console::KeyPress>& queue) {
    unsigned char bytes[256];
    for (;;) {
      const page::KeyChunk chunk = page::takeKeys(bytes, sizeof bytes);
      if (chunk.kind == page::KeyChunk::Kind::None) return;
      if (chunk.kind == page::KeyChunk::Kind::BreakKey) {
        // Behind the keys typed before it.
        drain(queue);
        queue.push_back(console::breakKey());
        continue;
      }
      for (std::size_t i = 0; i < chunk.size; ++i) decoder_.feed(bytes[i]);
      lastByteAt_ = page::now();
      // The page tells one key event from the next, which a byte stream
      // cannot: what a key event leaves held is all there is of it (an
      // Escape key is the Escape key even when a letter's key event follows
      // at once), so nothing waits for the rest.
      if (chunk.endsEvent && decoder_.holding()) decoder_.idle(decoder_.untilDue());
      drain(queue);
    }
  }

  KeyDecoder decoder_;
  double lastByteAt_ = 0;
  bool holdingBack_ = false;
  std::function<void()> whenDataArrives_;
};

// The judge workers, as the held files' judges: a file of a few windows is
// read faster than they would start; a reader near the last verdict that
// has come in asks for a turn of the worker, in which those waiting come.
class PageJudges final : public OutsideJudges {
 public:
  explicit PageJudges(PageKeys& keys) : keys_(keys) {}

  std::uint32_t take(const unsigned char* data, std::size_t size) override {
    if (size < kJudgedFrom) return 0;
    return page::judgesTake(data, size, inParts_);
  }

  /// Whether the copies are made while the program waits for keys (in
  /// parts, between which the keys come in), rather than for a search.
  void handOverInParts(bool inParts) noexcept { inParts_ = inParts; }

  void forget() override { page::judgesForget(); }

  std::uint32_t judge(std::uint32_t file, std::string_view key, std::uint32_t from) override {
    return page::judgesJudge(file, key, from);
  }

  std::size_t verdictOf(std::uint32_t search, std::uint32_t window,
                        std::span<std::uint32_t> words) override {
    bool wantTurn = false;
    const std::size_t count =
        page::judgedVerdict(search, window, words.data(), words.size(), wantTurn);
    if (wantTurn) keys_.askForTurn();
    return count;
  }

  void used() override { page::judgeUsed(); }

 private:
  static constexpr std::size_t kJudgedFrom = std::size_t{4} << 20;
  PageKeys& keys_;
  bool inParts_ = false;
};

// The copies of the data file held, with the judges' copy: they outlive a
// run of the program, so that a run started again on the same file finds
// it held (each open looks that the file is still the one held).
web::HeldFiles& heldFiles() {
  static HeldFiles held;
  return held;
}

// The page's file system, POSIX to the program: the same look-up of AC.DAT
// as on a real disk, in the data folder. While the page is still reading a
// file the user chose, a search waits for it rather than read the old one;
// meanwhile the screen is shown and the break keys end the wait.
//
// A regular file opened by its exact name is read from a copy of it held
// in the program's memory (held_file.h), made by the first search that
// opens it (or in a wait for keys once it is put in place) and lent to the
// searches after it, those of a run started again included; a file put in
// its place (the page's worker writes the one the user opens as a new
// file) is held anew.
//
// The reads of a file never wait: their read check holds the keyboard's
// turns back (PageKeys), for the search to take between its reads, and the
// copy between its parts.
class PageFiles final : public datainput::FileSystem {
 public:
  explicit PageFiles(PageKeys& keys) : keys_(keys), judges_(keys) { held_.judgeBy(&judges_); }
  ~PageFiles() override { held_.judgeBy(nullptr); }
  PageFiles(const PageFiles&) = delete;
  PageFiles& operator=(const PageFiles&) = delete;

  void setReadCheck(datainput::ReadCheck check) override {
    check_ = check;
    readCheck_ = nullptr;
    if (check) {
      readCheck_ = [this, check = std::move(check)](bool waiting) {
        const PageKeys::HoldingBack holding(keys_);
        check(waiting);
      };
    }
    files_.setReadCheck(readCheck_);
  }

  /// Holds the data file now, while the program waits for keys, so that
  /// the next search finds it held: the copy of a large file takes a few
  /// tenths of a second. Keys typed meanwhile come in between its parts
  /// and are read once it is done; what fails is left for that search to
  /// meet and report.
  void holdDataFile() noexcept {
    judges_.handOverInParts(true);
    try {
      static_cast<void>(held_.read(kDataFileName, quietFiles_.openForReading(kDataFileName),
                                   nullptr, [] { page::takeTurn(); }));
    } catch (const std::exception&) {
      // The search opens the file as it is.
    }
    judges_.handOverInParts(false);
  }

  std::unique_ptr<datainput::ByteSource> openForReading(std::string_view name) override {
    while (page::dataPending()) {
      if (check_) check_(true);
      page::pause(kDataWaitMs);
    }
    // Opened as on a disk first: the same look-up and the same refusals.
    return held_.read(name, files_.openForReading(name), readCheck_, [this] { keys_.letKeysIn(); });
  }

 private:
  static constexpr int kDataWaitMs = 20;
  static constexpr const char* kDataFileName = "AC.DAT";
  PageKeys& keys_;
  platform::PosixFileSystem files_;
  // Without a read check: the copy made in a wait for keys shows nothing
  // and looks for no break.
  platform::PosixFileSystem quietFiles_;
  // The program's check, and the one the reads look at.
  datainput::ReadCheck check_;
  datainput::ReadCheck readCheck_;
  PageJudges judges_;
  HeldFiles& held_ = heldFiles();
};

// Output is always the widget; nothing is ever written as a stream. The
// screen model, which calls it, is built without Asyncify's instrumentation
// (src/web/CMakeLists.txt): it must never wait.
class NoStream final : public console::ByteSink {
 public:
  void write(std::string_view) override {}
};

}  // namespace

struct PagePlatform::Parts {
  PageKeys keys;
  PageDisplay display;
  NoStream output;
  PageFiles files{keys};
};

PagePlatform::PagePlatform() : parts_(std::make_unique<Parts>()) {
  ::chdir(kDataFolder);
  Parts& parts = *parts_;
  parts.keys.whenDataArrives([&parts] { parts.files.holdDataFile(); });
}

PagePlatform::~PagePlatform() = default;

console::KeySource& PagePlatform::keys() { return parts_->keys; }
console::Display& PagePlatform::display() { return parts_->display; }
console::ByteSink& PagePlatform::output() { return parts_->output; }
datainput::FileSystem& PagePlatform::files() { return parts_->files; }

std::uint16_t PagePlatform::codeSegment() noexcept {
  // Where the program's data lies in the page's memory, in 16-byte units,
  // as a real-mode segment would give it.
  static const char marker = 0;
  return static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(&marker) >> 4) & 0xFFFF);
}

}  // namespace web
