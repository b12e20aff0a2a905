#pragma once
// The standard streams as byte streams: redirected standard output gathered
// in one buffer and written in large writes, redirected standard input read
// in blocks, standard error for the report that standard output could not
// take, and the write helper through which every other write goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "console/byte_sink.h"
#include "platform/one_per_process.h"

namespace platform {

/// Writes all the bytes to `fd`, retrying after a signal and after a short
/// write; waits while a non-blocking descriptor is full. False when the
/// descriptor refuses them (a closed pipe, a full disk). Async-signal-safe.
bool writeAll(int fd, const char* bytes, std::size_t size) noexcept;

/// Standard output in stream mode. The bytes are gathered in one buffer of
/// fixed size and written when it is full and whenever flush is called;
/// a terminating signal writes out what is complete in it
/// (writeStreamBufferFromSignal). A closed pipe is ignored and drops the
/// rest of the output (SIGPIPE is ignored for the whole run); any other
/// failing write raises RunTimeError 57, and from then on nothing more is
/// written. The buffer is global, for the signal handlers: a second
/// StandardOutput while one lives throws std::logic_error.
///
/// Into anything but a regular file no write can block with the handlers'
/// signals blocked: each waits for room first, and a timer cuts short a
/// write that another writer of the same pipe left no room for. While a
/// write-out waits for room, the signals come through, and the keyboard
/// (watchKeyboard) is watched: the wait check (setWaitCheck) runs whenever
/// keys have come.
class StandardOutput final : public console::ByteSink {
 public:
  StandardOutput();
  /// Raises RunTimeError 57 when standard output cannot take the bytes.
  void write(std::string_view bytes) override;
  /// Writes out the buffer; raises RunTimeError 57 when that fails.
  void flush() override;
  bool failed() const noexcept override { return failed_; }
  void setWaitCheck(WaitCheck check) override { waitCheck_ = std::move(check); }
  void stopWaitingForAStuckReader() override;

  /// The keys come from the terminal on `fd`: a write-out's wait looks at it.
  void watchKeyboard(int fd) noexcept { keyboard_ = fd; }
  /// Before a wait for a key: writes out the buffer as flush does, but waits
  /// for room at most `waitMs` milliseconds, and not at all once keys have
  /// come, so that the key wait takes them; what is left stays for the next
  /// write-out.
  void flushBeforeKeyWait(int waitMs);

 private:
  enum class Room { Ready, KeysCame, TimedOut, Stuck };
  void writeOut(int waitMs, bool stopForKeys);
  Room waitForRoom(int waitMs, bool stopForKeys);
  void drop() noexcept;

  OnePerProcess<StandardOutput> onlyOne_;
  bool regular_ = false;
  bool closed_ = false;
  bool failed_ = false;
  int keyboard_ = -1;
  WaitCheck waitCheck_;
  // Set by stopWaitingForAStuckReader: when the reader last took bytes, or
  // when the program began to end.
  bool boundedWaits_ = false;
  long long lastTakenMs_ = 0;
};

/// Writes out what is complete in the stream buffer, as far as standard
/// output takes it within half a second; for the signal handlers and the
/// last restore. Async-signal-safe.
void writeStreamBufferFromSignal() noexcept;

/// Gives the bytes that standard input was read ahead by but did not use
/// back to the next reader: a regular file is set back to the first unused
/// byte. For every way out of the process (not for a stop).
/// Async-signal-safe.
void giveBackUnusedInput() noexcept;

/// Standard error, unbuffered; a failed write is ignored.
class StandardError final : public console::ByteSink {
 public:
  void write(std::string_view bytes) override;
};

/// Redirected standard input, handed out byte by byte. A regular file is
/// read in blocks, and what was read but not used is given back at the end
/// (giveBackUnusedInput); a pipe or a device is read one byte at a time, so
/// that what follows the last key used stays for the next reader. Its
/// place is global, for the signal handlers: a second StandardInput while
/// one lives throws std::logic_error.
class StandardInput {
 public:
  StandardInput();
  /// The next byte, waiting for it; nullopt once the input is exhausted.
  /// A read that fails raises RunTimeError 57: an I/O error is not the end
  /// of the input.
  std::optional<std::uint8_t> readByte();
  /// True when the next readByte answers without reading the stream.
  bool holding() const noexcept { return position_ < length_ || ended_; }

 private:
  OnePerProcess<StandardInput> onlyOne_;
  std::array<unsigned char, 4096> buffer_{};
  std::size_t blockSize_ = 1;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
};

}  // namespace platform
