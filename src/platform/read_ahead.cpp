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

ReadAhead::ReadAhead(int fd, std::size_t size, std::size_t slack)
    : fd_(fd), size_(size), start_(::lseek(fd, 0, SEEK_CUR)) {
  if (start_ < 0) start_ = 0;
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

// Each side stores what it has done, then looks whether the other waits;
// each waiting side says so, then looks at what it waits for. With every
// one of these in one order (seq_cst), one side always sees the other, and
// the wake-up cannot be lost. Between wake-ups, no system call is made.

bool ReadAhead::mayClaim(std::uint32_t part) const noexcept {
  return !ended_.load() && part - givenBack_.load() < kParts;
}

void ReadAhead::readPart(std::uint32_t part) noexcept {
  Buffer& buffer = buffers_[part % kParts];
  const off_t offset = start_ + static_cast<off_t>(part) * static_cast<off_t>(size_);
  const ssize_t got =
      retryInterrupted([&] { return ::pread(fd_, buffer.bytes.get(), size_, offset); });
  buffer.error = got < 0 ? errno : 0;
  // The reader's first look at the bytes is made here, while they are
  // still in this processor's cache.
  buffer.read =
      datainput::ReadBytes::of({buffer.bytes.get(), got > 0 ? static_cast<std::size_t>(got) : 0});
  // A short part is the file's end as it stood: whatever a part behind it
  // would hold (the file may have grown since) is not read ahead.
  if (got < static_cast<ssize_t>(size_)) ended_.store(true);
  buffer.holds.store(part + 1);
}

void ReadAhead::run() noexcept {
  while (!stopping_.load()) {
    std::uint32_t part = claimed_.load();
    if (!mayClaim(part)) {
      if (ended_.load()) return;
      // Every buffer is ahead: wait until half of them are given back, so
      // that the reader wakes the thread once for every kParts / 2 parts.
      std::unique_lock lock(mutex_);
      threadWaits_.store(true);
      changed_.wait(lock, [&] {
        return stopping_.load() || ended_.load() ||
               claimed_.load() - givenBack_.load() <= kParts / 2;
      });
      threadWaits_.store(false);
      continue;
    }
    if (!claimed_.compare_exchange_strong(part, part + 1)) continue;
    readPart(part);
    if (readerWaits_.load()) {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
  }
}

ReadAhead::Part ReadAhead::next() {
  const std::uint32_t part = handedOver_;
  if (part > 0) {
    givenBack_.store(part);
    if (threadWaits_.load() && claimed_.load() - part <= kParts / 2) {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
  }
  Buffer& buffer = buffers_[part % kParts];
  while (buffer.holds.load() != part + 1) {
    // Rather than wait, read here: this part, where the thread has not come
    // to it, or else a later one while the thread reads this one.
    std::uint32_t unclaimed = claimed_.load();
    if (mayClaim(unclaimed)) {
      if (claimed_.compare_exchange_strong(unclaimed, unclaimed + 1)) readPart(unclaimed);
      continue;
    }
    // The thread reads this part, and every later one is taken: nothing
    // that could be claimed comes free while the reader waits.
    std::unique_lock lock(mutex_);
    readerWaits_.store(true);
    changed_.wait(lock, [&] { return buffer.holds.load() == part + 1; });
    readerWaits_.store(false);
  }
  ++handedOver_;
  done_ = buffer.error != 0 || buffer.read.bytes.size() < size_;
  if (done_) {
    // The reading goes on from the descriptor, behind this part's bytes.
    const off_t end = start_ + static_cast<off_t>(part) * static_cast<off_t>(size_) +
                      static_cast<off_t>(buffer.read.bytes.size());
    ::lseek(fd_, end, SEEK_SET);
  }
  return {buffer.read, buffer.error};
}

bool ReadAhead::worthwhile() noexcept {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return false;
  return CPU_COUNT(&usable) > 1;
}

}  // namespace platform
