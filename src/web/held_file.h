#pragma once
// A data file held whole in the program's memory, so that a search reads it
// in place: on the page every read(2) is a copy out of the page's file
// system into the program's memory, and a search of a large file made one
// for every 64 KiB. The copy is made once, when a search first opens the
// file, and lent to every search after it, as long as the file stays the
// same; a file put in its place is held anew, and the old copy is freed
// once no open file reads it any more.

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "datainput/file_system.h"

namespace web {

/// The bytes of one regular file, with room behind them for the reader's
/// slack, and where its first byte 26 and its first NUL stand.
class HeldFile {
 public:
  /// The bytes behind the file's that may be read and mean nothing (zero).
  static constexpr std::size_t kSlack = 64;
  /// How much of the file one read takes while it is being held: between
  /// two reads the source's read check gets its turn.
  static constexpr std::size_t kReadPart = std::size_t{4} << 20;

  /// Reads the whole of `source`, the file `status` describes (a regular
  /// file), from its first byte, calling `afterPart` after each part: nullptr when the memory for
  /// it cannot be had, and then nothing has been read. Raises what the source's reads raise (a read
  /// error, or the read check's break).
  static std::shared_ptr<const HeldFile> hold(datainput::ByteSource& source,
                                              const struct stat& status,
                                              const std::function<void()>& afterPart);

  /// Whether this is the copy of the file `status` now describes: the same
  /// file, neither replaced nor changed since.
  bool isOf(const struct stat& status) const noexcept;

  const unsigned char* data() const noexcept { return bytes_.get(); }
  std::size_t size() const noexcept { return size_; }
  /// The first byte 26, or size() where there is none.
  std::size_t firstEndMark() const noexcept { return firstEndMark_; }
  /// The first NUL, or size() where there is none.
  std::size_t firstNul() const noexcept { return firstNul_; }

  HeldFile(std::unique_ptr<unsigned char[]> bytes, std::size_t size, const struct stat& status);

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_;
  std::size_t firstEndMark_;
  std::size_t firstNul_;
  dev_t device_;
  ino_t inode_;
  off_t statSize_;
  struct timespec modified_;
};

/// The held file read from its first byte, its windows lent in place: the
/// read check is looked at after each, as after each read of a file.
std::unique_ptr<datainput::ByteSource> lendHeldFile(std::shared_ptr<const HeldFile> file,
                                                    datainput::ReadCheck check);

/// The copy of the file opened last, kept for the opens that follow.
class HeldFiles {
 public:
  /// The file just opened under `name` (`opened`, not yet read), as it is
  /// to be read: from a held copy when `name` is a regular file's exact
  /// name and the memory for a copy can be had (the copy made now when the
  /// one held is not of that file as it is now), else `opened` itself.
  /// Raises what the reads of `opened` raise while it is being held.
  /// The copy is made calling `afterPart` after each part.
  std::unique_ptr<datainput::ByteSource> read(std::string_view name,
                                              std::unique_ptr<datainput::ByteSource> opened,
                                              const datainput::ReadCheck& check,
                                              const std::function<void()>& afterPart);

 private:
  std::shared_ptr<const HeldFile> held_;
};

}  // namespace web
