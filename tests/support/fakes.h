#pragma once
// Fakes for the console's and the file reader's seams: scripted keys, an
// in-memory byte sink, files held in memory, and a screen written out as text.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/byte_sink.h"
#include "console/devices.h"
#include "console/key_press.h"
#include "console/screen_model.h"
#include "datainput/file_system.h"

namespace testing_support {

/// Keys handed out in bursts. Every key of a burst is "waiting" at once, as
/// typed ahead; the next burst arrives only when the program waits for a
/// key with its queue empty, as when the typist waits for the screen. For redirected input the
/// bytes of `bytes` are read one by one.
class ScriptedKeys final : public console::KeySource {
 public:
  ScriptedKeys() = default;
  /// Console keys.
  void add(console::KeyPress key);
  /// Console keys, one Character per byte.
  void type(std::string_view text);
  /// The keys added after this form a new burst.
  void pause() { bursts_.emplace_back(); }
  /// Redirected input.
  std::string bytes;

  void collect(std::deque<console::KeyPress>& queue, int waitMs) override;
  std::optional<std::uint8_t> readByte() override;
  /// How many times collect was asked to wait while nothing was left.
  int idleWaits = 0;

 private:
  std::deque<std::vector<console::KeyPress>> bursts_{1};
  bool started_ = false;
  std::size_t bytePosition_ = 0;
};

/// The bytes of one file, handed out at most `chunk` at a time; each read's
/// requested size is logged into `requests` when one is given. Every other
/// `next` lends a buffer of the source's own, made for that call and freed
/// at the next one, as a source that reads ahead does: a reader that still
/// looks at it then is caught by the address sanitizer. Where `judging`,
/// each read is judged by the judge the reader asks for, as it is made.
class ChunkedSource final : public datainput::ByteSource {
 public:
  ChunkedSource(std::string data, std::size_t chunk, std::vector<std::size_t>* requests = nullptr,
                bool judging = false)
      : data_(std::move(data)), chunk_(chunk), requests_(requests), judging_(judging) {}
  std::size_t read(unsigned char* buffer, std::size_t size) override;
  datainput::ReadBytes next(unsigned char* buffer, std::size_t size, std::size_t slack) override;
  void judgeAhead(std::shared_ptr<const datainput::WindowJudge> judge) override {
    if (!judging_) return;
    judge_ = std::move(judge);
    if (!verdict_) verdict_ = std::make_unique<datainput::WindowVerdict>();
  }
  const datainput::WindowVerdict* verdict() const noexcept override {
    return judged_ ? verdict_.get() : nullptr;
  }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t position_ = 0;
  std::vector<std::size_t>* requests_;
  std::unique_ptr<unsigned char[]> lent_;
  bool lendNext_ = false;
  bool judging_;
  std::shared_ptr<const datainput::WindowJudge> judge_;
  // Made when a judge is first given: a verdict's places take 24 KiB.
  std::unique_ptr<datainput::WindowVerdict> verdict_;
  bool judged_ = false;
};

/// Everything written in stream mode.
class MemorySink final : public console::ByteSink {
 public:
  void write(std::string_view bytes) override { data.append(bytes); }
  std::string data;
};

/// Files held in memory, by exact name. A name that is missing raises 53.
class MemoryFileSystem final : public datainput::FileSystem {
 public:
  std::map<std::string, std::string, std::less<>> files;
  /// Names that were opened, in order.
  std::vector<std::string> opened;
  std::unique_ptr<datainput::ByteSource> openForReading(std::string_view name) override;
};

/// A display that counts how often it was asked to show the model.
class CountingDisplay final : public console::Display {
 public:
  void show(const console::ScreenModel&) override { ++shows; }
  void ruleStep(const console::ScreenModel&) override { ++ruleSteps; }
  void returnPromptPause(const console::ScreenModel&) override { ++pauses; }
  int shows = 0;
  int ruleSteps = 0;
  int pauses = 0;
};

/// The 25 rows of the model as text: each cell's code as its byte (codes
/// below 32 and 0/255 as '.'), trailing blanks kept, rows joined by '\n'.
std::string screenText(const console::ScreenModel& screen);
/// One row, 80 bytes, cell codes as they are.
std::string rowText(const console::ScreenModel& screen, int row);
/// One row's text without the blanks at its end.
std::string shownRow(const console::ScreenModel& screen, int row);
/// One row's colours as 80 hexadecimal digits of the foreground (colour
/// byte & 15), or '*' for a blinking cell.
std::string rowColours(const console::ScreenModel& screen, int row);

}  // namespace testing_support
