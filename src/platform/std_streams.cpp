#include "platform/std_streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool writeAll(int fd, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor someone left non-blocking: wait until it takes more.
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    return false;
  }
  return true;
}

long readSome(int fd, unsigned char* buffer, std::size_t size) noexcept {
  for (;;) {
    const ssize_t count = ::read(fd, buffer, size);
    if (count >= 0) return static_cast<long>(count);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd, POLLIN, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    return -1;
  }
}

void StandardOutput::write(std::string_view bytes) {
  // A failed write is ignored: output simply goes on.
  writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

std::optional<std::uint8_t> StandardInput::readByte() {
  if (position_ == length_) {
    if (ended_) return std::nullopt;
    const long count = readSome(STDIN_FILENO, buffer_.data(), buffer_.size());
    if (count <= 0) {
      ended_ = true;
      return std::nullopt;
    }
    position_ = 0;
    length_ = static_cast<std::size_t>(count);
  }
  return buffer_[position_++];
}

}  // namespace platform
