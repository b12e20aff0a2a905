#pragma once
// A long regular file read through mappings of its pages, a few MiB at a
// time, instead of copies: the reader scans the mapped bytes in place.
//
// A file that another program shortens while it is mapped loses the pages
// past its new end, and a load from one of them raises SIGBUS. The handler
// installed here puts a page of zeros in place of each lost page of a
// mapping of this file's, marks the mapping as cut, and lets the load go
// on; every other SIGBUS goes to the handler that was there before. Each
// window is looked at once before it is handed over (its byte 26 and NUL
// are looked for, and the page behind it is touched): a window found cut
// then is not handed over, and the reading carries on with read(2) from the
// window's start, which meets the file's new end as read(2) does. Only a
// cut made while the reader goes through a window it has been handed
// (a matter of microseconds) shows it zeros past the new end, up to the
// window's end, as NULs; the reading then ends behind that window.

#include <sys/types.h>

#include <cstddef>
#include <optional>

#include "datainput/file_system.h"

namespace platform {

/// The pages of one descriptor's regular file, from its start up to the
/// size it had when it was opened, lent a window at a time.
class MappedFile {
 public:
  /// Whether a regular file of `size` bytes is read through mappings: one
  /// long enough for the mappings to cost less than the copies they save.
  static bool worthwhile(off_t size) noexcept;

  /// Lends `fd`'s pages (the descriptor stays the caller's; its offset is
  /// not used) up to `size` bytes. Nothing is mapped yet.
  MappedFile(int fd, off_t size) noexcept : fd_(fd), size_(size) {}
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  /// The next `size` bytes, with `slack` more behind them that may be
  /// loaded, good until the next call; nullopt when the rest is to be read
  /// with read(2) from offset() on: the end of the file is near (the last
  /// window and its slack would reach past the size at the open), a
  /// mapping failed, or the file was cut. After nullopt, nothing more is
  /// lent.
  std::optional<datainput::ReadBytes> next(std::size_t size, std::size_t slack);
  /// Where read(2) carries on once next() gave nullopt.
  off_t offset() const noexcept { return offset_; }

  /// How many bytes one mapping holds (a whole number of windows).
  static constexpr std::size_t kChunk = std::size_t{4} << 20;

 private:
  /// Maps the chunk from `from` on, at least `need` bytes of it where the
  /// file has them.
  bool mapChunk(off_t from, std::size_t need) noexcept;
  void unmap() noexcept;

  int fd_;
  off_t size_;
  // The file's bytes from here on are lent next.
  off_t offset_ = 0;
  // The mapping in use: the file's bytes from mappedFrom_ on, mappedSize_ of
  // them, in the guarded slot slot_ (-1 while nothing is mapped).
  const unsigned char* mapped_ = nullptr;
  off_t mappedFrom_ = 0;
  std::size_t mappedSize_ = 0;
  int slot_ = -1;
  bool over_ = false;
};

}  // namespace platform
