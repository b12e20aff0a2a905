#include "platform/std_streams.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/system_calls.h"
#include "platform/terminal.h"
#include "runtime/errors.h"

namespace platform {

namespace {

constexpr int kOutput = STDOUT_FILENO;
constexpr int kInput = STDIN_FILENO;

constexpr std::size_t kStreamBufferSize = 64 * 1024;

// Everything the signal handlers share with the program.
//
// | Handler                                  | Reads                       | Writes        |
// |------------------------------------------|-----------------------------|---------------|
// | writeStreamBufferFromSignal (every       | streamInUse, streamBuffer,  | streamStart   |
// | ending, fault and stop handler, and the  | streamStart, streamEnd,     |               |
// | last restore: terminal.cpp)              | writeTimer, writeTimerReady |               |
// | giveBackUnusedInput (every ending and    | inputUsedUpTo               | inputUsedUpTo |
// | fault handler, the exit hook and         |                             |               |
// | std::terminate: terminal.cpp)            |                             |               |
// | onWriteTimer                             | -                           | -             |
//
// The stream buffer: the program appends at streamEnd and publishes the new
// end only once the bytes are in place, so a handler that writes
// [streamStart, streamEnd) writes only complete bytes. The program's own
// writes run with the handlers' signals blocked and move streamStart before
// the signals come through again, so no byte is written twice.
struct SharedWithHandlers {
  char streamBuffer[kStreamBufferSize];
  volatile sig_atomic_t streamStart = 0;
  volatile sig_atomic_t streamEnd = 0;
  volatile sig_atomic_t streamInUse = 0;
  // Cuts short a write into a pipe, a socket or a device that cannot go
  // on; made once, when standard output is not a regular file.
  timer_t writeTimer{};
  volatile sig_atomic_t writeTimerReady = 0;
  // Standard input that is a regular file: the place of the first byte not
  // used, to set it back to on the way out; -1 when there is none.
  std::atomic<long long> inputUsedUpTo{-1};
};
static_assert(std::atomic<long long>::is_always_lock_free, "read in a signal handler");
SharedWithHandlers gShared;

// Into a pipe, a socket or a device a write takes at most PIPE_BUF bytes
// after poll has said there is room; another writer of the same pipe may
// take that room first, and the timer then cuts the write short.
constexpr std::size_t kPieceSize = PIPE_BUF;
constexpr long kWriteCutMs = 100;
// How long a signal handler writes out the stream buffer in all, so that
// the signal ends the program within a second whatever standard output
// does.
constexpr long kSignalWriteOutMs = 500;
// How long a write-out waits for a reader that takes nothing once the user
// has asked the program to end.
constexpr long kStuckReaderMs = 1000;

int writeTimerSignal() noexcept { return SIGRTMIN; }

long long nowMs() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The timer's signal only has to cut the write short (no SA_RESTART).
void onWriteTimer(int) {}

void makeWriteTimer() noexcept {
  if (gShared.writeTimerReady != 0) return;
  struct sigaction action {};
  action.sa_handler = onWriteTimer;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  if (sigaction(writeTimerSignal(), &action, nullptr) != 0) return;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = writeTimerSignal();
  if (::timer_create(CLOCK_MONOTONIC, &event, &gShared.writeTimer) == 0) {
    gShared.writeTimerReady = 1;
  }
}

/// Keeps the write timer going off every kWriteCutMs for as long as it
/// lives, so that a write into a pipe that another writer left no room for
/// is cut short with EINTR within that time (nothing of a piece of a pipe is
/// then taken; a terminal or a socket tells how much it took). A handler's
/// write-out that comes in the middle of the program's leaves the timer
/// running. Async-signal-safe.
class WritesCutShort {
 public:
  WritesCutShort() noexcept {
    if (gShared.writeTimerReady == 0) return;
    itimerspec running{};
    ::timer_gettime(gShared.writeTimer, &running);
    if (running.it_value.tv_sec != 0 || running.it_value.tv_nsec != 0) return;
    constexpr timespec kEvery{0, kWriteCutMs * 1'000'000L};
    const itimerspec every{kEvery, kEvery};
    armed_ = ::timer_settime(gShared.writeTimer, 0, &every, nullptr) == 0;
  }
  ~WritesCutShort() {
    if (!armed_) return;
    const itimerspec off{};
    ::timer_settime(gShared.writeTimer, 0, &off, nullptr);
  }
  WritesCutShort(const WritesCutShort&) = delete;
  WritesCutShort& operator=(const WritesCutShort&) = delete;

 private:
  bool armed_ = false;
};

/// Waits until `fd` can take bytes (or has failed, which the write then
/// tells).
void waitWritable(int fd) noexcept {
  pollfd ready{fd, POLLOUT, 0};
  retryInterrupted([&] { return ::poll(&ready, 1, -1); });
}

/// Blocks the signals whose handlers write the stream buffer, for as long as
/// it lives.
class ExitSignalsBlocked : SignalsBlocked {
 public:
  ExitSignalsBlocked() noexcept : SignalsBlocked(exitSignals()) {}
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
  if (!regular_) makeWriteTimer();
  gShared.streamInUse = 1;
}

void StandardOutput::write(std::string_view bytes) {
  if (closed_ || failed_) return;
  while (!bytes.empty()) {
    const auto end = static_cast<std::size_t>(gShared.streamEnd);
    if (end == kStreamBufferSize) {
      writeOut(-1, false);
      if (closed_ || failed_) return;
      continue;
    }
    const std::size_t count = std::min(kStreamBufferSize - end, bytes.size());
    std::memcpy(gShared.streamBuffer + end, bytes.data(), count);
    // The bytes are in place before the handler can see them.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gShared.streamEnd = static_cast<sig_atomic_t>(end + count);
    bytes.remove_prefix(count);
  }
}

void StandardOutput::flush() {
  if (closed_ || failed_ || gShared.streamStart >= gShared.streamEnd) return;
  writeOut(-1, false);
}

void StandardOutput::flushBeforeKeyWait(int waitMs) {
  if (closed_ || failed_ || gShared.streamStart >= gShared.streamEnd) return;
  writeOut(std::max(waitMs, 0), true);
}

void StandardOutput::stopWaitingForAStuckReader() {
  boundedWaits_ = true;
  lastTakenMs_ = nowMs();
}

void StandardOutput::drop() noexcept {
  const ExitSignalsBlocked blocked;
  gShared.streamEnd = 0;
  gShared.streamStart = 0;
  closed_ = true;
}

// Waits until standard output has room, with the signals let through.
// `waitMs` < 0 waits for as long as it takes; keys that come end the wait
// with `stopForKeys`, else the wait check looks at them.
StandardOutput::Room StandardOutput::waitForRoom(int waitMs, bool stopForKeys) {
  pollfd watched[2] = {{kOutput, POLLOUT, 0}, {keyboard_, POLLIN, 0}};
  nfds_t count = keyboard_ >= 0 && (stopForKeys || waitCheck_) ? 2 : 1;
  const long long started = nowMs();
  for (;;) {
    const long long now = nowMs();
    long long timeout = waitMs < 0 ? -1 : std::max(0LL, waitMs - (now - started));
    if (boundedWaits_) {
      const long long left = kStuckReaderMs - (now - lastTakenMs_);
      if (left <= 0) return Room::Stuck;
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    const int ready = ::poll(watched, count, static_cast<int>(timeout));
    if (ready < 0 && errno == EINTR) continue;
    // A failing poll: the write tells what is wrong.
    if (ready < 0 || watched[0].revents != 0) return Room::Ready;
    if (ready == 0) {
      if (boundedWaits_ && nowMs() - lastTakenMs_ >= kStuckReaderMs) return Room::Stuck;
      if (waitMs >= 0) return Room::TimedOut;
      continue;
    }
    if ((watched[1].revents & POLLNVAL) != 0) {
      count = 1;
      continue;
    }
    if (stopForKeys) return Room::KeysCame;
    waitCheck_();  // takes the keys; may raise
  }
}

void StandardOutput::writeOut(int waitMs, bool stopForKeys) {
  std::optional<WritesCutShort> cutShort;
  if (!regular_) cutShort.emplace();
  for (;;) {
    if (!regular_ && gShared.streamStart < gShared.streamEnd) {
      switch (waitForRoom(waitMs, stopForKeys)) {
        case Room::Ready:
          break;
        case Room::KeysCame:
        case Room::TimedOut:
          return;
        case Room::Stuck:
          drop();
          return;
      }
    }
    int error = 0;
    {
      const ExitSignalsBlocked blocked;
      const auto start = static_cast<std::size_t>(gShared.streamStart);
      const auto end = static_cast<std::size_t>(gShared.streamEnd);
      if (start >= end) {
        gShared.streamEnd = 0;
        gShared.streamStart = 0;
        return;
      }
      const char* const from = gShared.streamBuffer + start;
      const ssize_t written =
          regular_ ? retryInterrupted([&] { return ::write(kOutput, from, end - start); })
                   : ::write(kOutput, from, std::min(end - start, kPieceSize));
      if (written > 0) {
        gShared.streamStart = static_cast<sig_atomic_t>(start + static_cast<std::size_t>(written));
        if (boundedWaits_) lastTakenMs_ = nowMs();
        continue;
      }
      error = written < 0 ? errno : EIO;
      // Cut short by the timer, or a descriptor left non-blocking: the
      // signals come through, and the wait begins again.
      if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) continue;
      gShared.streamEnd = 0;
      gShared.streamStart = 0;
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
  if (gShared.streamInUse == 0) return;
  const int savedErrno = errno;
  const WritesCutShort cutShort;
  const long long deadline = nowMs() + kSignalWriteOutMs;
  auto start = static_cast<std::size_t>(gShared.streamStart);
  const auto end = static_cast<std::size_t>(gShared.streamEnd);
  while (start < end) {
    const long long left = deadline - nowMs();
    if (left <= 0) break;
    pollfd ready{kOutput, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    const ssize_t written =
        ::write(kOutput, gShared.streamBuffer + start, std::min(end - start, kPieceSize));
    if (written > 0) {
      start += static_cast<std::size_t>(written);
    } else if (written == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      break;
    }
    // What was written stays written, should the program go on (a stop).
    gShared.streamStart = static_cast<sig_atomic_t>(start);
  }
  errno = savedErrno;
}

void giveBackUnusedInput() noexcept {
  const long long usedUpTo = gShared.inputUsedUpTo.exchange(-1);
  if (usedUpTo < 0) return;
  const int savedErrno = errno;
  ::lseek(kInput, static_cast<off_t>(usedUpTo), SEEK_SET);
  errno = savedErrno;
}

void StandardError::write(std::string_view bytes) {
  writeAll(STDERR_FILENO, bytes.data(), bytes.size());
}

StandardInput::StandardInput() {
  struct stat status {};
  if (::fstat(kInput, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const off_t at = ::lseek(kInput, 0, SEEK_CUR);
  if (at < 0) return;
  blockSize_ = buffer_.size();
  gShared.inputUsedUpTo = at;
}

std::optional<std::uint8_t> StandardInput::readByte() {
  if (position_ == length_) {
    if (ended_) return std::nullopt;
    ssize_t count = -1;
    for (;;) {
      count = retryInterrupted([&] { return ::read(kInput, buffer_.data(), blockSize_); });
      if (count >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
      // A descriptor someone left non-blocking: wait for its bytes.
      pollfd ready{kInput, POLLIN, 0};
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
  if (blockSize_ > 1) ++gShared.inputUsedUpTo;
  return buffer_[position_++];
}

}  // namespace platform
