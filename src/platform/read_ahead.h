#pragma once
// A regular file read ahead of its reader, on a thread of its own: while the
// reader goes through one part of the file, the kernel copies the next parts
// into buffers beside it. On a machine with a processor to spare, a search
// over a long file then waits for neither the copy nor the search alone.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "datainput/file_system.h"

namespace platform {

/// Reads a descriptor from its offset onwards in parts of one size, up to
/// kParts parts ahead of the one handed over last. The thread takes no
/// signal: every handler runs on the thread that the program runs on.
class ReadAhead {
 public:
  /// How many parts are read ahead at most, the one handed over included.
  static constexpr std::uint32_t kParts = 8;

  /// One part: its bytes (none at the end of the file) with the places the
  /// reader looks for in them, or the errno of the read that failed.
  struct Part {
    datainput::ReadBytes read;
    int error = 0;
  };

  /// Starts reading `fd` (which stays the caller's), `size` bytes a read,
  /// into buffers with `slack` zeroed bytes behind them. Raises
  /// std::bad_alloc, or std::system_error when no thread can be started.
  ReadAhead(int fd, std::size_t size, std::size_t slack);
  /// Waits for the read under way, if any, and ends the thread.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// The next part of the file, read by the thread; the part handed over
  /// before it may be read into again from now on. After a part that ends
  /// the file or failed, the thread has ended and the descriptor's offset
  /// stands where that read left it: done() is true, and next() must not
  /// be called again.
  Part next();
  /// Whether the last part handed over ended the reading ahead.
  bool done() const noexcept { return done_; }

  /// Whether this machine has a processor to spare for reading ahead.
  static bool worthwhile() noexcept;

 private:
  struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    datainput::ReadBytes read{};
    int error = 0;
  };

  void run() noexcept;

  int fd_;
  std::size_t size_;
  Buffer buffers_[kParts];
  // Parts the thread has read, and parts the reader has given back; both
  // only grow, and a part's buffer is buffers_[part % kParts].
  std::atomic<std::uint32_t> read_{0};
  std::atomic<std::uint32_t> givenBack_{0};
  std::atomic<bool> stopping_{false};
  // Whether the reader waits for a part, and whether the thread waits for
  // buffers to be given back; each side wakes the other only then.
  std::atomic<bool> readerWaits_{false};
  std::atomic<bool> threadWaits_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  // The reader's side: parts handed over so far.
  std::uint32_t handedOver_ = 0;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace platform
