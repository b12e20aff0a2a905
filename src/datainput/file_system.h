#pragma once
// The seam between the file reader and the platform: open a file by name for
// reading, and read its bytes in order. The platform implements it with
// POSIX calls; tests replace it with files held in memory.

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "values/control_codes.h"

namespace datainput {

/// Where the first `code` stands in `bytes`, or bytes.size() where there is
/// none.
inline std::size_t firstPlaceOf(std::span<const unsigned char> bytes, unsigned char code) noexcept {
  const void* found = std::memchr(bytes.data(), code, bytes.size());
  return found != nullptr
             ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes.data())
             : bytes.size();
}

/// Bytes read from a file, and where the first byte 26 (the end-of-file
/// mark) and the first NUL stand in them: the reader looks for both in every
/// read, and a source that reads ahead looks for them as it reads.
struct ReadBytes {
  std::span<const unsigned char> bytes;
  /// The first byte 26, or bytes.size() where there is none.
  std::size_t firstEndMark;
  /// The first NUL, or bytes.size() where there is none.
  std::size_t firstNul;

  /// The bytes with both places found.
  static ReadBytes of(std::span<const unsigned char> bytes) noexcept {
    return {bytes, firstPlaceOf(bytes, values::control::kEndOfFile), firstPlaceOf(bytes, 0)};
  }
};

/// The bytes of one file opened for reading.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `buffer` and returns how many were read;
  /// 0 means the file has no further byte. A failed read raises the
  /// RunTimeError that stands for the platform's reason.
  virtual std::size_t read(unsigned char* buffer, std::size_t size) = 0;
  /// The next bytes of the file, as `read` into `buffer` gives them, or from
  /// a buffer of the source's own that it filled ahead of time. Either way
  /// at most `size` bytes, followed by `slack` more that may be loaded but
  /// mean nothing, and good until the next call or the source's end. A
  /// reader calls either this or `read`, not both.
  virtual ReadBytes next(unsigned char* buffer, std::size_t size, std::size_t slack) {
    static_cast<void>(slack);
    return ReadBytes::of({buffer, read(buffer, size)});
  }
};

/// Looked at after each read of an open file (`waiting` false), and every
/// few milliseconds while a read waits for a pipe or a device to say
/// something (`waiting` true): it may end the reading by raising (the break
/// key during a search).
using ReadCheck = std::function<void(bool waiting)>;

/// Opens files by name.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// What the files opened from now on look at between their reads; none
  /// at first. A file system that never waits may ignore it.
  virtual void setReadCheck(ReadCheck check) { static_cast<void>(check); }
  /// Opens the named file for reading only. A refusal raises the
  /// RunTimeError that stands for the platform's reason (53, 76, 67, 70,
  /// 75, 7, 57, 68, 71 or 72).
  virtual std::unique_ptr<ByteSource> openForReading(std::string_view name) = 0;
};

}  // namespace datainput
