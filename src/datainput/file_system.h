#pragma once
// The seam between the file reader and the platform: open a file by name for
// reading, and read its bytes in order. The platform implements it with
// POSIX calls; tests replace it with files held in memory.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace datainput {

/// The bytes of one file opened for reading.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `buffer` and returns how many were read;
  /// 0 means the file has no further byte. A failed read raises the
  /// RunTimeError that stands for the platform's reason.
  virtual std::size_t read(unsigned char* buffer, std::size_t size) = 0;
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
