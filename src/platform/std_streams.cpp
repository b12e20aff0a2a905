#include "platform/std_streams.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/system_calls.h"
#include "platform/terminal.h"
#include "runtime/errors.h"

namespace platform {

namespace {

constexpr int kOutput = STDOUT_FILENO;

// The stream buffer. The program appends at gStreamEnd and publishes the
// new end only once the bytes are in place, so a signal handler that
// writes [gStreamStart, gStreamEnd) writes only complete bytes. The
// program's own writes run with the handlers' signals blocked and move
// gStreamStart before the signals come through again, so no byte is
// written twice.
constexpr std::size_t kStreamBufferSize = 64 * 1024;
char gStreamBuffer[kStreamBufferSize];
volatile sig_atomic_t gStreamStart = 0;
volatile sig_atomic_t gStreamEnd = 0;
volatile sig_atomic_t gStreamInUse = 0;

// Into a pipe, a socket or a device a write takes at most PIPE_BUF bytes
// after poll has said there is room, so that it never blocks with the
// signals blocked: a reader that stops reading cannot hold off SIGTERM.
constexpr std::size_t kPieceSize = PIPE_BUF;
// How long a signal handler waits for standard output to take each piece.
constexpr int kSignalWriteWaitMs = 1000;

/// Waits until `fd` can take bytes (or has failed, which the write then
/// tells).
void waitWritable(int fd) noexcept {
  pollfd ready{fd, POLLOUT, 0};
  retryInterrupted([&] { return ::poll(&ready, 1, -1); });
}

/// Blocks the signals whose handlers write the stream buffer, for as long as
/// it lives.
class ExitSignalsBlocked {
 public:
  ExitSignalsBlocked() noexcept {
    const sigset_t held = exitSignals();
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~ExitSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  ExitSignalsBlocked(const ExitSignalsBlocked&) = delete;
  ExitSignalsBlocked& operator=(const ExitSignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

bool writeAll(int fd, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = retryInterrupted([&] { return ::write(fd, bytes, size); });
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor someone left non-blocking: wait until it takes more.
      waitWritable(fd);
      continue;
    }
    return false;
  }
  return true;
}

StandardOutput::StandardOutput() {
  struct stat status {};
  // A write to a regular file is never cut short by a signal, and takes
  // the whole buffer at once.
  regular_ = ::fstat(kOutput, &status) == 0 && S_ISREG(status.st_mode);
  gStreamInUse = 1;
}

void StandardOutput::write(std::string_view bytes) {
  if (closed_ || failed_) return;
  while (!bytes.empty()) {
    const auto end = static_cast<std::size_t>(gStreamEnd);
    if (end == kStreamBufferSize) {
      writeOut();
      if (closed_ || failed_) return;
      continue;
    }
    const std::size_t count = std::min(kStreamBufferSize - end, bytes.size());
    std::memcpy(gStreamBuffer + end, bytes.data(), count);
    // The bytes are in place before the handler can see them.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gStreamEnd = static_cast<sig_atomic_t>(end + count);
    bytes.remove_prefix(count);
  }
}

void StandardOutput::flush() {
  if (closed_ || failed_ || gStreamStart >= gStreamEnd) return;
  writeOut();
}

void StandardOutput::writeOut() {
  for (;;) {
    if (!regular_ && gStreamStart < gStreamEnd) waitWritable(kOutput);
    int error = 0;
    {
      const ExitSignalsBlocked blocked;
      const auto start = static_cast<std::size_t>(gStreamStart);
      const auto end = static_cast<std::size_t>(gStreamEnd);
      if (start >= end) {
        gStreamEnd = 0;
        gStreamStart = 0;
        return;
      }
      const std::size_t size = regular_ ? end - start : std::min(end - start, kPieceSize);
      const ssize_t written =
          retryInterrupted([&] { return ::write(kOutput, gStreamBuffer + start, size); });
      if (written > 0) {
        gStreamStart = static_cast<sig_atomic_t>(start + static_cast<std::size_t>(written));
        continue;
      }
      error = written < 0 ? errno : EIO;
      if (error == EAGAIN || error == EWOULDBLOCK) continue;  // left non-blocking
      gStreamEnd = 0;
      gStreamStart = 0;
    }
    if (error == EPIPE) {
      // Nobody reads any more: the rest is dropped and the program goes on.
      closed_ = true;
      return;
    }
    // A full disk (ENOSPC), the file-size limit (EFBIG, SIGXFSZ being
    // ignored), a failing device (EIO), ...: the program cannot go on.
    failed_ = true;
    throw runtime::RunTimeError(runtime::kDeviceIoError);
  }
}

void writeStreamBufferFromSignal() noexcept {
  if (gStreamInUse == 0) return;
  const int savedErrno = errno;
  auto start = static_cast<std::size_t>(gStreamStart);
  const auto end = static_cast<std::size_t>(gStreamEnd);
  while (start < end) {
    pollfd ready{kOutput, POLLOUT, 0};
    if (retryInterrupted([&] { return ::poll(&ready, 1, kSignalWriteWaitMs); }) <= 0) break;
    const std::size_t size = std::min(end - start, kPieceSize);
    const ssize_t written =
        retryInterrupted([&] { return ::write(kOutput, gStreamBuffer + start, size); });
    if (written > 0) {
      start += static_cast<std::size_t>(written);
    } else if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      break;
    }
    // What was written stays written, should the program go on (a stop).
    gStreamStart = static_cast<sig_atomic_t>(start);
  }
  errno = savedErrno;
}

void StandardError::write(std::string_view bytes) {
  writeAll(STDERR_FILENO, bytes.data(), bytes.size());
}

std::optional<std::uint8_t> StandardInput::readByte() {
  if (position_ == length_) {
    if (ended_) return std::nullopt;
    ssize_t count = -1;
    for (;;) {
      count =
          retryInterrupted([&] { return ::read(STDIN_FILENO, buffer_.data(), buffer_.size()); });
      if (count >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
      // A descriptor someone left non-blocking: wait for its bytes.
      pollfd ready{STDIN_FILENO, POLLIN, 0};
      retryInterrupted([&] { return ::poll(&ready, 1, -1); });
    }
    if (count < 0) throw runtime::RunTimeError(runtime::kDeviceIoError);
    if (count == 0) {
      ended_ = true;
      return std::nullopt;
    }
    position_ = 0;
    length_ = static_cast<std::size_t>(count);
  }
  return buffer_[position_++];
}

}  // namespace platform
