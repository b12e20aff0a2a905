#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/system_calls.h"
#ifndef __EMSCRIPTEN__
#include "platform/mapped_file.h"
#include "platform/worker_threads.h"
#endif
#include "runtime/errors.h"

namespace platform {

namespace {

/// How long one wait for a pipe or a device to say something lasts before
/// the read check is looked at again (the break key is seen within it).
constexpr int kWaitSliceMs = 50;

#ifndef __EMSCRIPTEN__
/// How many threads would judge a mapped file's windows ahead of a search:
/// one for each processor beside the program's own, up to eight, for a file
/// of 8 MiB or more; below that, starting them costs about what they save
/// (docs/PERFORMANCE.md). `forced` (0 or more) is the number for every
/// mapped file.
int judgeThreads(off_t size, int forced) noexcept {
  if (forced >= 0) return forced;
  constexpr off_t kJudgedFrom = off_t{8} << 20;
  constexpr int kMostJudges = 8;
  if (size < kJudgedFrom) return 0;
  return std::min(usableProcessors() - 1, kMostJudges);
}
#endif

/// How a file is read: through mappings of its pages, on how many judges.
struct Reading {
  bool mapped = false;
  int judges = 0;
};

/// A regular file long enough for it (MappedFile::worthwhile, or
/// `mappedFrom` bytes when that is 0 or more) is mapped, with its judges.
/// The page's program reads every file.
Reading readingOf(const struct stat& status, int forcedJudges, off_t mappedFrom) noexcept {
#ifdef __EMSCRIPTEN__
  static_cast<void>(status);
  static_cast<void>(forcedJudges);
  static_cast<void>(mappedFrom);
  return {};
#else
  if (!S_ISREG(status.st_mode)) return {};
  const int judges = judgeThreads(status.st_size, forcedJudges);
  const bool mapped = mappedFrom >= 0 ? status.st_size >= mappedFrom
                                      : MappedFile::worthwhile(status.st_size, judges > 0);
  return {mapped, mapped ? judges : 0};
#endif
}

/// One row of the errno mapping: the error number for a refused open and
/// for a refused read.
struct ErrnoRow {
  int error;
  int onOpen;
  int onRead;
};

// The one place where errno becomes an error number.
//
// Refused open:                                  Refused read:
//   ENOENT, ELOOP, ENAMETOOLONG, EINVAL and        every errno not named
//   every errno not named below  53 File not found below: 75 Path/File
//   ENOTDIR                      76 Path not found  access error
//   EMFILE, ENFILE               67 Too many files
//   EACCES, EPERM, EISDIR, EROFS, EOVERFLOW,
//   EFBIG                        75 Path/File access error
//   ENOMEM                       7  Out of memory (75 on read: the
//                                   file's state is already in place)
// Both (device failures and locks):
//   ETXTBSY, EAGAIN/EWOULDBLOCK on a regular file (a lease or a mandatory
//   lock held by another program), EBUSY, EDEADLK  70 Permission denied
//   EIO, ESTALE                  57 Device I/O error
//   ENXIO, ENODEV                68 Device unavailable
//   ENOMEDIUM                    71 Disk not ready
//   EMEDIUMTYPE                  72 Disk-media error
// ENOENT for a name whose directory is missing is turned into ENOTDIR by
// the caller, which alone can tell the two apart. ELOOP (a loop of symbolic
// links) names no file that could be read, so it counts as not found.
constexpr ErrnoRow kErrnoRows[] = {
    {ENOTDIR, runtime::kPathNotFound, runtime::kPathFileAccessError},
    {EMFILE, runtime::kTooManyFiles, runtime::kPathFileAccessError},
    {ENFILE, runtime::kTooManyFiles, runtime::kPathFileAccessError},
    {EACCES, runtime::kPathFileAccessError, runtime::kPathFileAccessError},
    {EPERM, runtime::kPathFileAccessError, runtime::kPathFileAccessError},
    {EISDIR, runtime::kPathFileAccessError, runtime::kPathFileAccessError},
    {EROFS, runtime::kPathFileAccessError, runtime::kPathFileAccessError},
    {EOVERFLOW, runtime::kPathFileAccessError, runtime::kPathFileAccessError},
    {EFBIG, runtime::kPathFileAccessError, runtime::kPathFileAccessError},
    {ENOMEM, runtime::kOutOfMemory, runtime::kPathFileAccessError},
    {ETXTBSY, runtime::kPermissionDenied, runtime::kPermissionDenied},
    {EAGAIN, runtime::kPermissionDenied, runtime::kPermissionDenied},
    {EWOULDBLOCK, runtime::kPermissionDenied, runtime::kPermissionDenied},
    {EBUSY, runtime::kPermissionDenied, runtime::kPermissionDenied},
    {EDEADLK, runtime::kPermissionDenied, runtime::kPermissionDenied},
    {EIO, runtime::kDeviceIoError, runtime::kDeviceIoError},
    {ESTALE, runtime::kDeviceIoError, runtime::kDeviceIoError},
    {ENXIO, runtime::kDeviceUnavailable, runtime::kDeviceUnavailable},
    {ENODEV, runtime::kDeviceUnavailable, runtime::kDeviceUnavailable},
#ifdef ENOMEDIUM
    {ENOMEDIUM, runtime::kDiskNotReady, runtime::kDiskNotReady},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, runtime::kDiskMediaError, runtime::kDiskMediaError},
#endif
};

/// Owns one file descriptor and closes it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() {
    // Nothing was written, so a failing close loses nothing.
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const noexcept { return fd_; }
  /// Hands the descriptor over; it is no longer closed here.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

int openRetrying(const std::string& path) {
  // O_NONBLOCK keeps a named pipe without a writer from blocking the open;
  // it changes nothing for a regular file. O_NOCTTY: a terminal named as
  // the data file must not become the controlling terminal.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  return retryInterrupted([&] { return ::open(path.c_str(), kFlags); });
}

unsigned char asciiUpper(unsigned char code) {
  return code >= 'a' && code <= 'z' ? static_cast<unsigned char>(code - ('a' - 'A')) : code;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(static_cast<unsigned char>(a[i])) !=
        asciiUpper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

/// The name in the current directory that matches `name` without regard to
/// ASCII case; of several, the one that sorts first by bytes.
std::optional<std::string> findIgnoringCase(std::string_view name) {
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view candidate = entry->d_name;
    // string_view compares bytes as unsigned values, as memcmp does.
    if (equalIgnoringAsciiCase(candidate, name) && (!found || candidate < *found)) {
      found = std::string(candidate);
    }
  }
  ::closedir(directory);
  return found;
}

/// True when the directory part of a path that holds a '/' exists.
bool directoryOfPathExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat status {};
  return ::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

class PosixByteSource final : public datainput::ByteSource {
 public:
  /// Takes the descriptor over; a regular file is read through a mapping of
  /// its first `mappedSize` bytes where that is above 0, a search's windows
  /// judged ahead on `judges` threads.
  PosixByteSource(int fd, bool regular, off_t mappedSize, int judges, datainput::ReadCheck check)
      : fd_(fd), regular_(regular), check_(std::move(check)) {
#ifdef __EMSCRIPTEN__
    static_cast<void>(mappedSize);
    static_cast<void>(judges);
#else
    if (mappedSize > 0) mapped_ = std::make_unique<MappedFile>(fd_.get(), mappedSize);
    judges_ = judges;
#endif
  }

  datainput::ReadBytes next(unsigned char* buffer, std::size_t size, std::size_t slack) override {
#ifndef __EMSCRIPTEN__
    if (mapped_) {
      if (const auto window = mapped_->next(size, slack)) {
        lookAtCheck(false);
        return *window;
      }
      // The rest, from where the mappings left off, as read(2) gives it.
      const off_t offset = mapped_->offset();
      mapped_.reset();
      if (::lseek(fd_.get(), offset, SEEK_SET) < 0) {
        throw runtime::RunTimeError(fileErrorNumber(errno, FileOperation::Read));
      }
    }
#endif
    return ByteSource::next(buffer, size, slack);
  }

  void judgeAhead(std::shared_ptr<const datainput::WindowJudge> judge) override {
#ifdef __EMSCRIPTEN__
    static_cast<void>(judge);
#else
    if (mapped_) mapped_->judgeAhead(std::move(judge), judges_);
#endif
  }

  const datainput::WindowVerdict* verdict() const noexcept override {
#ifndef __EMSCRIPTEN__
    if (mapped_) return mapped_->verdict();
#endif
    return nullptr;
  }

  std::size_t read(unsigned char* buffer, std::size_t size) override {
    // A pipe that no writer has opened yet reads as ended: the wait for its
    // first byte (or its writer's hang-up) comes first.
    if (!regular_) waitForData();
    for (;;) {
      const ssize_t got = retryInterrupted([&] { return ::read(fd_.get(), buffer, size); });
      if (got >= 0) {
        lookAtCheck(false);
        return static_cast<std::size_t>(got);
      }
      const int error = errno;
      // A pipe or device whose writer is there but silent: wait for it.
      // (On a regular file the same errno means another program's lock.)
      const bool wouldBlock = error == EAGAIN || error == EWOULDBLOCK;
      if (!wouldBlock || regular_) {
        throw runtime::RunTimeError(fileErrorNumber(error, FileOperation::Read));
      }
      waitForData();
    }
  }

 private:
  void lookAtCheck(bool waiting) {
    if (check_) check_(waiting);
  }

  /// Waits until the pipe or device has something to say (bytes, or the
  /// writer's hang-up), however long that takes, looking at the read check
  /// every kWaitSliceMs.
  void waitForData() {
    for (;;) {
      pollfd watched{fd_.get(), POLLIN, 0};
      const int ready = retryInterrupted([&] { return ::poll(&watched, 1, kWaitSliceMs); });
      if (ready < 0) throw runtime::RunTimeError(fileErrorNumber(errno, FileOperation::Read));
      if (ready > 0) return;
      lookAtCheck(true);
    }
  }

  FileDescriptor fd_;
  bool regular_;
  datainput::ReadCheck check_;
#ifndef __EMSCRIPTEN__
  int judges_ = 0;
  // Declared last: it lets go of the descriptor before it is closed.
  std::unique_ptr<MappedFile> mapped_;
#endif
};

}  // namespace

int fileErrorNumber(int error, FileOperation operation) noexcept {
  for (const ErrnoRow& row : kErrnoRows) {
    if (row.error == error) return operation == FileOperation::Open ? row.onOpen : row.onRead;
  }
  return operation == FileOperation::Open ? runtime::kFileNotFound : runtime::kPathFileAccessError;
}

std::unique_ptr<datainput::ByteSource> PosixFileSystem::openForReading(std::string_view name) {
  // A NUL would cut the name short: no file has such a name.
  if (name.find('\0') != std::string_view::npos) {
    throw runtime::RunTimeError(runtime::kFileNotFound);
  }
  const std::string path(name);
  int fd = openRetrying(path);
  int error = errno;
  if (fd < 0 && error == ENOENT) {
    if (path.find('/') == std::string::npos) {
      // The name comes upper-cased, the file may have been written in
      // small letters: look for it under any mix of case.
      if (const auto other = findIgnoringCase(path)) {
        fd = openRetrying(*other);
        error = errno;
      }
    } else if (!directoryOfPathExists(path)) {
      error = ENOTDIR;
    }
  }
  if (fd < 0) throw runtime::RunTimeError(fileErrorNumber(error, FileOperation::Open));

  FileDescriptor file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    throw runtime::RunTimeError(fileErrorNumber(errno, FileOperation::Open));
  }
  // A directory opens for reading on POSIX but holds no bytes to read;
  // refuse it here, as the read would.
  if (S_ISDIR(status.st_mode)) {
    throw runtime::RunTimeError(fileErrorNumber(EISDIR, FileOperation::Open));
  }
  // A long file is mapped.
  const Reading reading = readingOf(status, judgeThreads_, mappedFrom_);
  auto source = std::make_unique<PosixByteSource>(
      fd, S_ISREG(status.st_mode), reading.mapped ? status.st_size : 0, reading.judges, check_);
  // The source owns the descriptor now.
  file.release();
  return source;
}

}  // namespace platform
