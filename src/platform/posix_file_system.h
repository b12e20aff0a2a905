#pragma once
// Data files on a POSIX file system: opened for reading only, by their
// upper-cased name, with a case-blind look-up in the current directory.

#include <memory>
#include <string_view>
#include <utility>

#include "datainput/file_system.h"

namespace platform {

/// Which call on a data file the platform refused.
enum class FileOperation { Open, Read };

/// The error number that stands for the errno of a refused open or read.
int fileErrorNumber(int error, FileOperation operation) noexcept;

/// Opens files with open(2) and reads them with read(2); never writes,
/// creates or truncates. A pipe or a device is read as cat reads it: the
/// read waits for a writer and for its bytes, however long it stays
/// silent, until the writer closes it.
class PosixFileSystem final : public datainput::FileSystem {
 public:
  /// Where a search's windows of a long file are judged ahead on threads of
  /// their own: as many as this machine has processors to spare for a file
  /// that long (the default, -1), or `judgeThreads` for every mapped file;
  /// and which regular files are mapped: those long enough for it (the
  /// default, -1), or those of `mappedFrom` bytes or more. (Both for tests.)
  explicit PosixFileSystem(int judgeThreads = -1, off_t mappedFrom = -1) noexcept
      : judgeThreads_(judgeThreads), mappedFrom_(mappedFrom) {}
  /// Opens the named file; where that exact name is missing and the name
  /// has no '/', the first file of the current directory (by byte order)
  /// whose name matches it without regard to ASCII case. Raises 53, 76,
  /// 67, 70, 75, 7, 57, 68, 71 or 72 for the platform's refusal.
  std::unique_ptr<datainput::ByteSource> openForReading(std::string_view name) override;
  /// Looked at after each read, and while a pipe or a device keeps the
  /// read waiting.
  void setReadCheck(datainput::ReadCheck check) override { check_ = std::move(check); }

 private:
  int judgeThreads_;
  off_t mappedFrom_;
  datainput::ReadCheck check_;
};

}  // namespace platform
