#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>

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

bool MappedFile::worthwhile(off_t size) noexcept {
  constexpr off_t kMappedFrom = off_t{1} << 20;
  return size >= kMappedFrom;
}

MappedFile::~MappedFile() {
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

bool MappedFile::mapChunk(off_t from, std::size_t need) noexcept {
  unmap();
  if (slot_ < 0) {
    slot_ = claimRange();
    if (slot_ < 0) return false;
  }
  installBusHandler();
  const auto page = static_cast<off_t>(gPageSize);
  const off_t start = from / page * page;
  // The chunk, and a page more for the slack of its last window.
  const auto length = static_cast<std::size_t>(
      std::min<off_t>(size_ - start, std::max<off_t>(static_cast<off_t>(kChunk) + page,
                                                     static_cast<off_t>(need) + (from - start))));
  void* const pages = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, start);
  if (pages == MAP_FAILED) return false;
  // Read ahead of the scan, and let go of the pages behind it.
  ::madvise(pages, length, MADV_SEQUENTIAL);
  mapped_ = static_cast<const unsigned char*>(pages);
  mappedFrom_ = start;
  mappedSize_ = length;
  GuardedRange& range = gRanges[slot_];
  range.begin.store(reinterpret_cast<std::uintptr_t>(pages));
  range.end.store((reinterpret_cast<std::uintptr_t>(pages) + length + gPageSize - 1) &
                  ~(gPageSize - 1));
  return true;
}

std::optional<datainput::ReadBytes> MappedFile::next(std::size_t size, std::size_t slack) {
  const auto stop = [this]() -> std::optional<datainput::ReadBytes> {
    over_ = true;
    unmap();
    return std::nullopt;
  };
  if (over_) return std::nullopt;
  // A page of the window lent last was lost while it was read: the reading
  // carries on behind it.
  if (slot_ >= 0 && gRanges[slot_].cut.load()) return stop();
  const off_t end = offset_ + static_cast<off_t>(size);
  const off_t through = end + static_cast<off_t>(slack);
  if (through > size_) return stop();
  if (mapped_ == nullptr || offset_ < mappedFrom_ ||
      through > mappedFrom_ + static_cast<off_t>(mappedSize_)) {
    if (!mapChunk(offset_, size + slack)) return stop();
  }
  const unsigned char* const bytes = mapped_ + (offset_ - mappedFrom_);
  const datainput::ReadBytes read = datainput::ReadBytes::of({bytes, size});
  // The slack's page too: the reader may load from it.
  static_cast<void>(*static_cast<const volatile unsigned char*>(bytes + size + slack - 1));
  // A page lost under the look: the window goes to read(2) whole.
  if (gRanges[slot_].cut.load()) return stop();
  offset_ = end;
  return read;
}

}  // namespace platform
