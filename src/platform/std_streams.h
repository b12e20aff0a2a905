#pragma once
// The standard streams as byte streams, and the two system-call helpers
// through which every read and write of the platform goes.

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
/// Reads up to `size` bytes from `fd` in one read, retrying after a signal.
/// The count read, 0 at the end of the input, -1 on a failure.
long readSome(int fd, unsigned char* buffer, std::size_t size) noexcept;

/// Standard output in stream mode: every byte as it is written; a failed
/// write is ignored (SIGPIPE is ignored for the whole run).
class StandardOutput final : public console::ByteSink {
 public:
  void write(std::string_view bytes) override;
};

/// Redirected standard input, read in blocks and handed out byte by byte.
class StandardInput {
 public:
  /// The next byte, waiting for it; nullopt once the input is exhausted
  /// (a read that fails counts as its end).
  std::optional<std::uint8_t> readByte();

 private:
  std::array<unsigned char, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
};

}  // namespace platform
