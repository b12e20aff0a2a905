#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <span>

#include "platform/worker_threads.h"

namespace platform {

namespace {

// -- The guard against lost pages -----------------------------------------------

/// One mapping that the handler may mend: its addresses, and whether a page
/// of it was lost.
struct GuardedRange {
  std::atomic<bool> claimed{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // 0 while the slot holds no mapping
  std::atomic<bool> cut{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the handler reads the ranges");

// More files than these mapped at once are read with read(2).
constexpr int kGuardedRanges = 8;
GuardedRange gRanges[kGuardedRanges];
// The page size, known before the handler can run.
std::uintptr_t gPageSize = 4096;
struct sigaction gPreviousBusAction {};
bool gHandlerInstalled = false;

/// SIGBUS: a load from a page of a guarded mapping that the file no longer
/// has. A page of zeros takes the place of that page and of every later one
/// of the mapping, the mapping is marked as cut, and the load is made again.
/// Any other SIGBUS goes to the handler that was there before (the
/// terminal's, which puts the terminal back first). mmap is a plain system
/// call here, as the other calls a handler may make.
void onBusError(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code > 0) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedRange& range : gRanges) {
      const std::uintptr_t end = range.end.load(std::memory_order_relaxed);
      const std::uintptr_t begin = range.begin.load(std::memory_order_relaxed);
      if (address < begin || address >= end) continue;
      const std::uintptr_t page = address & ~(gPageSize - 1);
      void* const zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;
      range.cut.store(true, std::memory_order_relaxed);
      return;
    }
  }
  sigaction(signal, &gPreviousBusAction, nullptr);
  if (info != nullptr && info->si_code > 0) {
    // A real fault elsewhere: returning runs the faulting load again, under
    // the handler before.
    return;
  }
  // Sent by kill or raise: sent again.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

/// Installs the handler once, in front of the one there now.
void installBusHandler() noexcept {
  if (gHandlerInstalled) return;
  gHandlerInstalled = true;
  gPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &gPreviousBusAction);
}

int claimRange() noexcept {
  for (int slot = 0; slot < kGuardedRanges; ++slot) {
    bool expected = false;
    if (gRanges[slot].claimed.compare_exchange_strong(expected, true)) return slot;
  }
  return -1;
}

void releaseRange(int slot) noexcept {
  gRanges[slot].end.store(0);
  gRanges[slot].begin.store(0);
  gRanges[slot].cut.store(false);
  gRanges[slot].claimed.store(false);
}

}  // namespace

bool MappedFile::worthwhile(off_t size, bool judged) noexcept {
  // Measured (docs/PERFORMANCE.md): on one processor read(2) is faster up
  // to about 16 MiB (the mapping's faults and its undoing cost more than
  // the copies), the mapping 10 % faster at 40 MB; with judges, the mapping
  // wins from their own threshold on.
  constexpr off_t kMappedFrom = off_t{16} << 20;
  return judged || size >= kMappedFrom;
}

MappedFile::~MappedFile() {
  stopJudges();
  unmap();
  if (slot_ >= 0) releaseRange(slot_);
}

void MappedFile::unmap() noexcept {
  if (mapped_ == nullptr) return;
  GuardedRange& range = gRanges[slot_];
  range.end.store(0);
  range.begin.store(0);
  ::munmap(const_cast<unsigned char*>(mapped_), mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
}

bool MappedFile::map() noexcept {
  if (slot_ < 0) {
    slot_ = claimRange();
    if (slot_ < 0) return false;
  }
  installBusHandler();
  if (static_cast<std::uintmax_t>(size_) > SIZE_MAX / 2) return false;
  const auto length = static_cast<std::size_t>(size_);
  void* const pages = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
  if (pages == MAP_FAILED) return false;
  // Read ahead of the scan.
  ::madvise(pages, length, MADV_SEQUENTIAL);
  mapped_ = static_cast<const unsigned char*>(pages);
  mappedSize_ = length;
  GuardedRange& range = gRanges[slot_];
  range.begin.store(reinterpret_cast<std::uintptr_t>(pages));
  range.end.store((reinterpret_cast<std::uintptr_t>(pages) + length + gPageSize - 1) &
                  ~(gPageSize - 1));
  return true;
}

void MappedFile::letGoBehind(off_t offset) noexcept {
  if (judges_.empty()) {
    letGoUpTo(offset / static_cast<off_t>(kChunk) * static_cast<off_t>(kChunk));
    return;
  }
  // The judges let go of these pages as the reader moves on (judgeNext),
  // half a chunk at a time; the reader does it itself only where they are
  // a whole half behind, so that no more is held behind it than a chunk,
  // as when it reads alone.
  const off_t half = static_cast<off_t>(kJudgesChunk);
  const off_t to = offset / half * half;
  if (to - released_.load() > half) letGoUpTo(to);
}

void MappedFile::letGoUpTo(off_t to) noexcept {
  off_t from = released_.load();
  while (from < to) {
    if (released_.compare_exchange_weak(from, to)) {
      // The pages stay in the file's cache: only this mapping's hold on
      // them goes, which keeps what the search holds resident to a few
      // chunks.
      ::madvise(const_cast<unsigned char*>(mapped_) + from, static_cast<std::size_t>(to - from),
                MADV_DONTNEED);
      return;
    }
  }
}

void MappedFile::judgeAhead(std::shared_ptr<const datainput::WindowJudge> judge, int workers) {
  stopJudges();
  judge_ = std::move(judge);
  workers_ = judge_ ? workers : 0;
}

void MappedFile::startJudges(std::size_t size, std::size_t slack) noexcept {
  const auto window = static_cast<std::uint64_t>(offset_) / size;
  if (static_cast<std::uint64_t>(offset_) % size != 0 || window + kAhead > UINT32_MAX) {
    workers_ = 0;
    return;
  }
  try {
    // Slot is an aggregate: its objects come to be in the storage as it is
    // allocated, and each is filled whole before it is read.
    slots_.reset(static_cast<Slot*>(::operator new(kAhead * sizeof(Slot))));
    done_ = std::make_unique<std::atomic<std::uint32_t>[]>(kAhead);
    windowSize_ = size;
    windowSlack_ = slack;
    readerAt_.store(static_cast<std::uint32_t>(window));
    nextToJudge_.store(static_cast<std::uint32_t>(window));
    stopping_.store(false);
    judgesStarted_.store(false);
    const OutsideSignalsBlocked blocked;
    for (int i = 0; i < workers_; ++i) judges_.emplace_back([this] { judge(); });
  } catch (const std::exception&) {
    // With fewer judges, or none: the reader judges the rest itself.
  }
  judgesStarted_.store(true);
  workers_ = 0;
}

void MappedFile::stopJudges() noexcept {
  if (!judges_.empty()) {
    stopping_.store(true);
    // Wakes a judge that waits for the reader to move on.
    readerAt_.fetch_add(1);
    readerAt_.notify_all();
    for (std::thread& judge : judges_) judge.join();
    judges_.clear();
  }
  judge_.reset();
  slots_.reset();
  done_.reset();
  workers_ = 0;
}

// The reader and the judges share two counts. A judge takes the window
// nextToJudge_ names by raising it, unless it is kAhead or more ahead of
// readerAt_, and publishes the window's Slot through done_; the reader
// takes the window it is at itself when no judge has taken it, by raising
// nextToJudge_ past it, else waits for that judge's `done`.

void MappedFile::judge() noexcept {
  while (!stopping_.load()) {
    bool pastTheEnd = false;
    if (judgeNext(pastTheEnd)) continue;
    if (pastTheEnd) return;
    // Far enough ahead: wait until the reader moves on.
    const std::uint32_t at = readerAt_.load();
    const std::uint32_t window = nextToJudge_.load();
    if (window - at >= kAhead && window > at) readerAt_.wait(at);
  }
}

bool MappedFile::judgeNext(bool& pastTheEnd) noexcept {
  const std::uint32_t at = readerAt_.load();
  std::uint32_t window = nextToJudge_.load();
  do {
    if (window - at >= kAhead && window > at) return false;
    // The windows past the last one mapped are never asked for.
    const std::uint64_t from = std::uint64_t{window} * windowSize_;
    if (from + windowSize_ + windowSlack_ > static_cast<std::uint64_t>(size_)) {
      pastTheEnd = true;
      return false;
    }
  } while (!nextToJudge_.compare_exchange_weak(window, window + 1));
  const unsigned char* const bytes = mapped_ + std::uint64_t{window} * windowSize_;
  populateAhead(window);
  Slot& slot = slots_[window % kAhead];
  slot.read = datainput::ReadBytes::of({bytes, windowSize_});
  datainput::judgeRead(*judge_, slot.read, slot.verdict);
  std::atomic<std::uint32_t>& done = done_[window % kAhead];
  done.store(window + 1, std::memory_order_release);
  done.notify_all();
  // The pages the reader has left behind: letting go of them is the
  // costliest part of its own work where it finds few records, and where
  // it finds many it is the slowest of the threads.
  // (Once the judges are stopping, readerAt_ may be one ahead of the
  // reader, which stopJudges raised to wake them.)
  const off_t reader = static_cast<off_t>(readerAt_.load()) * static_cast<off_t>(windowSize_);
  const off_t half = static_cast<off_t>(kJudgesChunk);
  const off_t to = reader / half * half;
  if (to > released_.load() && !stopping_.load()) letGoUpTo(to);
  return true;
}

void MappedFile::populateAhead(std::uint32_t window) noexcept {
  // The judges fault in windows side by side, which share the lock of one
  // table of pages (2 MiB): 8 judges waited for it a quarter of their
  // time. The judge of a table's first window maps the whole of the next
  // table at once instead, where no one reads yet: only pages the judges
  // may reach anyway, so that no more is held than without it.
  // (Not while the reader starts the judges: a thread's stack is mapped
  // under the lock that the advice holds, and the reader waited up to 2 ms
  // for it.)
  if (!judgesStarted_.load(std::memory_order_relaxed)) return;
  constexpr std::uint64_t kTable = std::uint64_t{2} << 20;
  const std::uint64_t from = std::uint64_t{window} * windowSize_;
  if (from % kTable != 0) return;
  const std::uint64_t start = from + kTable;
  const std::uint64_t reach = (std::uint64_t{readerAt_.load()} + kAhead) * windowSize_;
  const std::uint64_t end = std::min({start + kTable, reach, static_cast<std::uint64_t>(size_)});
#if defined(MADV_POPULATE_READ)
  // A page the file no longer has is only not mapped (no SIGBUS); a kernel
  // older than 5.14 refuses the advice, and the judges fault as before.
  if (start < end) {
    ::madvise(const_cast<unsigned char*>(mapped_) + start, end - start, MADV_POPULATE_READ);
  }
#else
  static_cast<void>(end);
#endif
}

const MappedFile::Slot* MappedFile::judgedWindow(std::uint32_t window) noexcept {
  readerAt_.store(window);
  if (window % (kAhead / 4) == 0) readerAt_.notify_all();
  std::uint32_t next = nextToJudge_.load();
  while (next <= window) {
    // No judge has it: the reader looks at it itself.
    if (nextToJudge_.compare_exchange_weak(next, window + 1)) return nullptr;
  }
  std::atomic<std::uint32_t>& doneAt = done_[window % kAhead];
  for (std::uint32_t done = doneAt.load(std::memory_order_acquire); done != window + 1;
       done = doneAt.load(std::memory_order_acquire)) {
    bool pastTheEnd = false;
    if (!judgeNext(pastTheEnd)) doneAt.wait(done, std::memory_order_acquire);
  }
  return &slots_[window % kAhead];
}

std::optional<datainput::ReadBytes> MappedFile::next(std::size_t size, std::size_t slack) {
  const auto stop = [this]() -> std::optional<datainput::ReadBytes> {
    over_ = true;
    judged_ = false;
    stopJudges();
    unmap();
    return std::nullopt;
  };
  if (over_) return std::nullopt;
  judged_ = false;
  // A page of the mapping was lost: the reading carries on behind the
  // window lent last.
  if (slot_ >= 0 && gRanges[slot_].cut.load()) return stop();
  const off_t end = offset_ + static_cast<off_t>(size);
  const off_t through = end + static_cast<off_t>(slack);
  if (through > size_) return stop();
  if (mapped_ == nullptr && !map()) return stop();
  if (workers_ > 0) startJudges(size, slack);
  const unsigned char* const bytes = mapped_ + offset_;
  datainput::ReadBytes read{};
  const Slot* judged = nullptr;
  if (!judges_.empty() && size == windowSize_ && slack == windowSlack_) {
    judged = judgedWindow(static_cast<std::uint32_t>(static_cast<std::uint64_t>(offset_) / size));
  }
  if (judged != nullptr) {
    read = judged->read;
    verdict_ = &judged->verdict;
  } else {
    read = datainput::ReadBytes::of({bytes, size});
  }
  // Every page of the window and of its slack: the reader may load from
  // any of them.
  for (std::size_t at = 0; at < size + slack; at += gPageSize) {
    static_cast<void>(*static_cast<const volatile unsigned char*>(bytes + at));
  }
  static_cast<void>(*static_cast<const volatile unsigned char*>(bytes + size + slack - 1));
  // A page lost under the look: the window goes to read(2) whole.
  if (gRanges[slot_].cut.load()) return stop();
  judged_ = judged != nullptr;
  letGoBehind(offset_);
  offset_ = end;
  return read;
}

}  // namespace platform
