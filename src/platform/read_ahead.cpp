#include "platform/read_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_calls.h"

namespace platform {

namespace {

/// Blocks every signal on the calling thread for as long as it lives, so
/// that a thread started meanwhile inherits a mask that blocks them all.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() noexcept {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

ReadAhead::ReadAhead(int fd, std::size_t size, std::size_t slack) : fd_(fd), size_(size) {
  for (Buffer& buffer : buffers_) buffer.bytes.reset(new unsigned char[size + slack]());
  // The handlers of the terminal and of the standard output keep their state
  // in plain variables of the program's thread: they must run on it alone.
  const AllSignalsBlocked blocked;
  thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_.store(true);
    changed_.notify_all();
  }
  thread_.join();
}

// Each side stores its count, then looks whether the other waits; each
// waiting side says so, then looks at the count it waits for. With every
// one of these in one order (seq_cst), one side always sees the other, and
// the wake-up cannot be lost. Between wake-ups, no system call is made.

void ReadAhead::run() noexcept {
  for (std::uint32_t part = 0;; ++part) {
    if (part - givenBack_.load() >= kParts) {
      // Every buffer is ahead: wait until half of them are given back, so
      // that the reader wakes the thread once for every kParts / 2 parts.
      std::unique_lock lock(mutex_);
      threadWaits_.store(true);
      changed_.wait(lock,
                    [&] { return stopping_.load() || part - givenBack_.load() <= kParts / 2; });
      threadWaits_.store(false);
    }
    if (stopping_.load()) return;
    Buffer& buffer = buffers_[part % kParts];
    const ssize_t got = retryInterrupted([&] { return ::read(fd_, buffer.bytes.get(), size_); });
    buffer.error = got < 0 ? errno : 0;
    // The reader's first look at the bytes is made here, while they are
    // still in this processor's cache.
    buffer.read =
        datainput::ReadBytes::of({buffer.bytes.get(), got > 0 ? static_cast<std::size_t>(got) : 0});
    read_.store(part + 1);
    if (readerWaits_.load()) {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
    if (got <= 0) return;
  }
}

ReadAhead::Part ReadAhead::next() {
  if (handedOver_ > 0) {
    givenBack_.store(handedOver_);
    if (threadWaits_.load() && read_.load() - handedOver_ <= kParts / 2) {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
  }
  if (read_.load() <= handedOver_) {
    std::unique_lock lock(mutex_);
    readerWaits_.store(true);
    changed_.wait(lock, [&] { return read_.load() > handedOver_; });
    readerWaits_.store(false);
  }
  const Buffer& buffer = buffers_[handedOver_ % kParts];
  ++handedOver_;
  done_ = buffer.read.bytes.empty();
  return {buffer.read, buffer.error};
}

bool ReadAhead::worthwhile() noexcept {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return false;
  return CPU_COUNT(&usable) > 1;
}

}  // namespace platform
