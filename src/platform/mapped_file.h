#pragma once
// A long regular file read through one mapping of its pages instead of
// copies: the reader scans the mapped bytes in place, a window at a time,
// and the pages behind it are let go of as it goes. A search over it may
// have its windows judged ahead (datainput::WindowJudge) by threads of
// their own, on the processors the program has to spare: the reader then
// passes over what they found it need not read.
//
// A file that another program shortens while it is mapped loses the pages
// past its new end, and a load from one of them raises SIGBUS. The handler
// installed here puts a page of zeros in place of each lost page of a
// mapping of this file's, marks the mapping as cut, and lets the load go
// on; every other SIGBUS goes to the handler that was there before. Each
// window is looked at once before it is handed over (a load from each of
// its pages and from the page behind it): a window found cut then is not
// handed over, and the reading carries on with read(2) from the window's
// start, which meets the file's new end as read(2) does. Only a cut made
// while the reader goes through a window it has been handed (a matter of
// microseconds) shows it zeros past the new end, up to the window's end, as
// NULs; the reading then ends behind that window. A verdict is only ever
// used on a window handed over whole, so on the bytes it was made from.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "datainput/file_system.h"

namespace platform {

/// The pages of one descriptor's regular file, from its start up to the
/// size it had when it was opened, lent a window at a time.
class MappedFile {
 public:
  /// Whether a regular file of `size` bytes is read through mappings: one
  /// long enough for the mapping to cost less than the copies it saves,
  /// which is shorter where threads judge its windows ahead (`judged`).
  static bool worthwhile(off_t size, bool judged) noexcept;

  /// Lends `fd`'s pages (the descriptor stays the caller's; its offset is
  /// not used) up to `size` bytes. Nothing is mapped yet.
  MappedFile(int fd, off_t size) noexcept : fd_(fd), size_(size) {}
  /// Ends the judges' threads, then lets go of the mapping.
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  /// The next `size` bytes, with `slack` more behind them that may be
  /// loaded, good until the next call; nullopt when the rest is to be read
  /// with read(2) from offset() on: the end of the file is near (the last
  /// window and its slack would reach past the size at the open), the
  /// mapping failed, or the file was cut. After nullopt, nothing more is
  /// lent.
  std::optional<datainput::ReadBytes> next(std::size_t size, std::size_t slack);
  /// Where read(2) carries on once next() gave nullopt.
  off_t offset() const noexcept { return offset_; }
  /// Has the windows from the next one on judged by `judge` on `workers`
  /// threads (none: nothing is judged), in place of the judge before,
  /// whose verdicts go with it. No thread that cannot be started: fewer.
  void judgeAhead(std::shared_ptr<const datainput::WindowJudge> judge, int workers);
  /// The verdict on the window next() lent last, if it was judged.
  const datainput::WindowVerdict* verdict() const noexcept { return judged_ ? verdict_ : nullptr; }

  /// How many bytes of pages behind the reader it lets go of at once: at
  /// most this much is held behind it.
  static constexpr std::size_t kChunk = std::size_t{4} << 20;
  /// How many bytes of pages behind the reader a judge lets go of at once
  /// (in smaller steps than kChunk, the reader's part then stays within
  /// the same bound; smaller still, the undoing costs more than it saves).
  static constexpr std::size_t kJudgesChunk = kChunk / 2;
  /// How many windows the judges may be ahead of the reader.
  static constexpr std::uint32_t kAhead = 128;

 private:
  /// One window's look and verdict, made by a judge.
  struct Slot {
    datainput::ReadBytes read;
    datainput::WindowVerdict verdict;
  };
  /// Frees the slots' storage, whose slots need no undoing.
  struct FreeSlots {
    void operator()(Slot* slots) const noexcept { ::operator delete(slots); }
  };

  bool map() noexcept;
  void unmap() noexcept;
  void stopJudges() noexcept;
  void judge() noexcept;
  /// Takes the next window that no one has taken, where it lies inside the
  /// mapping and fewer than kAhead windows ahead of the reader, and judges
  /// it into its slot: false when there is none to take now (`pastTheEnd`
  /// true when none will ever be).
  bool judgeNext(bool& pastTheEnd) noexcept;
  /// Maps the pages of the table of pages behind the one window `window`
  /// begins, where it begins one.
  void populateAhead(std::uint32_t window) noexcept;
  /// Lets go of the pages wholly behind `offset`, a chunk at a time.
  void letGoBehind(off_t offset) noexcept;
  /// Lets go of the pages from released_ up to `to`, unless another
  /// thread has taken them on.
  void letGoUpTo(off_t to) noexcept;
  /// The look and verdict of window `window` when a judge has it: until
  /// the judge that took it is done, the reader judges the windows ahead
  /// that no one has taken, and waits only when there are none.
  const Slot* judgedWindow(std::uint32_t window) noexcept;
  void startJudges(std::size_t size, std::size_t slack) noexcept;

  int fd_;
  off_t size_;
  // The file's bytes from here on are lent next.
  off_t offset_ = 0;
  // The mapping of the whole file, in the guarded slot slot_ (-1 while
  // nothing is mapped); the pages below released_ are let go of, by the
  // reader or by a judge.
  const unsigned char* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
  // (released_ is raised by the thread that takes the pages on, before it
  // lets go of them.)
  std::atomic<off_t> released_{0};
  int slot_ = -1;
  bool over_ = false;

  // The judges: the size of the windows they judge (that of the first
  // window lent after they started) and its slack.
  std::shared_ptr<const datainput::WindowJudge> judge_;
  int workers_ = 0;
  std::size_t windowSize_ = 0;
  std::size_t windowSlack_ = 0;
  std::vector<std::thread> judges_;
  // The slots, in storage left as the system gives it: a slot's bytes are
  // first touched by the judge that fills it, not all at once by the
  // reader (128 pages, a third of a millisecond). done_[i] is the number
  // + 1 of the window whose look and verdict slot i holds (0: none yet).
  std::unique_ptr<Slot[], FreeSlots> slots_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> done_;
  // Set once the reader has started every judge (or could not).
  std::atomic<bool> judgesStarted_{false};
  // The next window a judge may take, and the one the reader is at: a
  // judge takes none kAhead or more ahead of it.
  std::atomic<std::uint32_t> nextToJudge_{0};
  std::atomic<std::uint32_t> readerAt_{0};
  std::atomic<bool> stopping_{false};
  // The verdict on the window lent last: in its slot, which no judge takes
  // again before the next window is asked for.
  const datainput::WindowVerdict* verdict_ = nullptr;
  bool judged_ = false;
};

}  // namespace platform
