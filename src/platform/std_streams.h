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

#include "console/byte_sink.h"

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
/// written. One per process: the buffer is global, for the signal handler.
class StandardOutput final : public console::ByteSink {
 public:
  StandardOutput();
  /// Raises RunTimeError 57 when standard output cannot take the bytes.
  void write(std::string_view bytes) override;
  /// Writes out the buffer; raises RunTimeError 57 when that fails.
  void flush() override;
  bool failed() const noexcept override { return failed_; }

 private:
  void writeOut();
  bool regular_ = false;
  bool closed_ = false;
  bool failed_ = false;
};

/// Writes out what is complete in the stream buffer, as far as standard
/// output takes it within a second for each piece; for the signal handlers
/// and the last restore. Async-signal-safe.
void writeStreamBufferFromSignal() noexcept;

/// Standard error, unbuffered; a failed write is ignored.
class StandardError final : public console::ByteSink {
 public:
  void write(std::string_view bytes) override;
};

/// Redirected standard input, read in blocks and handed out byte by byte.
class StandardInput {
 public:
  /// The next byte, waiting for it; nullopt once the input is exhausted.
  /// A read that fails raises RunTimeError 57: an I/O error is not the end
  /// of the input.
  std::optional<std::uint8_t> readByte();
  /// True when the next readByte answers without reading the stream.
  bool holding() const noexcept { return position_ < length_ || ended_; }

 private:
  std::array<unsigned char, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
};

}  // namespace platform
