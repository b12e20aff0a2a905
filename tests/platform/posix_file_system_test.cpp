#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "datainput/input_file.h"
#include "runtime/errors.h"
#include "support/checks.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using testing_support::errorOf;

namespace fs = std::filesystem;

/// Every byte of an opened file.
std::string readAll(datainput::ByteSource& source) {
  std::string bytes;
  unsigned char buffer[4096];
  // A read of 0 bytes is the only end this loop knows, so a source that returned 0 while a pipe
  // was merely silent would cut the result short.
  while (const std::size_t got = source.read(buffer, sizeof buffer)) {
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  return bytes;
}

/// Each test in a fresh temporary folder, the current directory.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  static void write(const fs::path& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  std::string openAndRead(std::string_view name) { return readAll(*files_.openForReading(name)); }
  /// Reads a file of `size` bytes part by part, as the reader does.
  void readsAsItIs(int size);

  testing_support::WorkingFolder folder_;
  PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, ReadsTheFileAsItIs) {
  std::string bytes;
  // 7 shares no factor with 256, so each run of 256 bytes holds every value once, among them 0,
  // 10, 13 and 26. Any translation of line ends or stop at an end mark would show. The length also
  // takes many 4096-byte reads.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  write("AC.DAT", bytes);
  EXPECT_EQ(openAndRead("AC.DAT"), bytes);
  write("EMPTY.DAT", "");
  EXPECT_EQ(openAndRead("EMPTY.DAT"), "");
}

TEST_F(PosixFileSystemTest, RefusesWithTheErrorOfThePlatformsReason) {
  fs::create_directory("SUB");
  fs::create_directory("AC.DIR");
  write("PLAIN", "x");
  fs::create_symlink("LOOP.B", "LOOP.A");
  fs::create_symlink("LOOP.A", "LOOP.B");
  fs::create_symlink("NOWHERE", "DANGLING");
  struct Case {
    std::string name;
    int error;
  };
  // A missing file and a missing directory both give ENOENT on open, yet AC.DAT and NODIR/AC.DAT
  // expect different errors, so errno alone cannot decide. The last name is built with its length,
  // 7, to keep the bytes after the NUL; as a C string it would end at "AC".
  const Case kCases[] = {
      {"AC.DAT", runtime::kFileNotFound},
      {"SUB/AC.DAT", runtime::kFileNotFound},
      {"NODIR/AC.DAT", runtime::kPathNotFound},
      {"NODIR/DEEPER/AC.DAT", runtime::kPathNotFound},
      {"PLAIN/AC.DAT", runtime::kPathNotFound},
      {"AC.DIR", runtime::kPathFileAccessError},
      {"LOOP.A", runtime::kFileNotFound},
      {"DANGLING", runtime::kFileNotFound},
      {std::string("AC\0.DAT", 7), runtime::kFileNotFound},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { files_.openForReading(c.name); }), c.error);
  }
  // Nothing was created on the way.
  EXPECT_FALSE(fs::exists("AC.DAT"));
  EXPECT_FALSE(fs::exists("SUB/AC.DAT"));
  // An open that creates files would follow DANGLING and make its target.
  EXPECT_FALSE(fs::exists("NOWHERE"));
}

TEST_F(PosixFileSystemTest, RefusesAFileItMayNotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  write("AC.DAT", "201,A\r\n");
  fs::permissions("AC.DAT", fs::perms::none);
  EXPECT_EQ(errorOf([&] { files_.openForReading("AC.DAT"); }), runtime::kPathFileAccessError);
  fs::create_directory("LOCKED");
  write("LOCKED/AC.DAT", "201,A\r\n");
  // Here the file itself stays readable; it is the directory that may not be searched, and the
  // error is the same.
  fs::permissions("LOCKED", fs::perms::none);
  EXPECT_EQ(errorOf([&] { files_.openForReading("LOCKED/AC.DAT"); }),
            runtime::kPathFileAccessError);
}

TEST_F(PosixFileSystemTest, FindsTheFileUnderAnotherMixOfCase) {
  write("ac.dat", "small");
  EXPECT_EQ(openAndRead("AC.DAT"), "small");
  // Of several, the first by byte order: capitals sort before small letters.
  write("aC.DAT", "second");
  // Written last but chosen first, so neither age nor directory order decides: 'A' is 65 and 'a'
  // is 97, which puts Ac.Dat before aC.DAT and ac.dat.
  write("Ac.Dat", "first");
  EXPECT_EQ(openAndRead("AC.DAT"), "first");
  // The exact name wins over every other.
  write("AC.DAT", "exact");
  EXPECT_EQ(openAndRead("AC.DAT"), "exact");
}

TEST_F(PosixFileSystemTest, LooksUnderAnotherCaseOnlyInTheCurrentDirectory) {
  write("ac.dat", "small");
  fs::create_directory("SUB");
  write("SUB/ac.dat", "small");
  // "./" leads to the same directory, but a name with a folder part is taken exactly as written.
  EXPECT_EQ(errorOf([&] { files_.openForReading("./AC.DAT"); }), runtime::kFileNotFound);
  EXPECT_EQ(errorOf([&] { files_.openForReading("SUB/AC.DAT"); }), runtime::kFileNotFound);
  // Letters only: other bytes must match as they are.
  write("ac_dat", "other");
  EXPECT_EQ(errorOf([&] { files_.openForReading("AC-DAT"); }), runtime::kFileNotFound);
}

TEST_F(PosixFileSystemTest, ReadingLeavesTheFileAsItWas) {
  const std::string bytes = "201,Northfield\r\n202,\"Eastbrook, Upper\"\r\n\x1a";
  write("AC.DAT", bytes);
  // A time far in the past, so that a write during the test could not leave the same modification
  // time by chance.
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time("AC.DAT", then);
  {
    datainput::FileTable table(files_);
    table.openForInput(values::Text("ac.dat"), 1);
    values::Single code = 0;
    values::Text location;
    while (!table.atEndOfFile(1)) table.readFields(1, {&code, &location});
    EXPECT_EQ(code, 202);
    EXPECT_EQ(location, values::Text("Eastbrook, Upper"));
    table.closeFile(1);
  }
  EXPECT_EQ(fs::last_write_time("AC.DAT"), then);
  std::ifstream in("AC.DAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(PosixFileSystemTest, ReadsANamedPipeAsCatDoes) {
  // The writer comes only after the pipe is open, writes half, pauses,
  // writes the rest and goes: the read waits for each, and ends with it.
  ASSERT_EQ(::mkfifo("AC.DAT", 0600), 0);
  // Must return with no writer present: the writing thread starts only afterwards, so an open that
  // waited for a writer would hang here.
  auto source = files_.openForReading("AC.DAT");
  std::thread writing([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int writer = ::open("AC.DAT", O_WRONLY);
    if (writer < 0) return;
    if (::write(writer, "201,A\r\n", 7) == 7) {
      // The pipe is now empty but still has a writer; the reader has to wait through this pause
      // rather than take it for the end.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (::write(writer, "202,B\r\n", 7) != 7) {
        // The test below shows what is missing.
      }
    }
    ::close(writer);
  });
  const std::string bytes = readAll(*source);
  writing.join();
  EXPECT_EQ(bytes, "201,A\r\n202,B\r\n");
}

TEST_F(PosixFileSystemTest, TheReadCheckIsLookedAtAfterEachReadAndWhileAPipeIsSilent) {
  // A regular file: once after each read, the last (empty) one included.
  write("AC.DAT", std::string(10000, 'x'));
  int looks = 0;
  files_.setReadCheck([&looks](bool waiting) {
    EXPECT_FALSE(waiting);
    ++looks;
  });
  EXPECT_EQ(openAndRead("AC.DAT").size(), 10000u);
  EXPECT_EQ(looks, 4);  // 4096, 4096, 1808, 0

  // A pipe whose writer holds it open and says nothing: the wait goes on
  // until the check raises (as the break key does).
  fs::remove("AC.DAT");
  ASSERT_EQ(::mkfifo("AC.DAT", 0600), 0);
  // Opened for reading and writing, the pipe opens at once and keeps a writer, so the read below
  // never meets an end of file.
  const int writer = ::open("AC.DAT", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  looks = 0;
  files_.setReadCheck([&looks](bool waiting) {
    EXPECT_TRUE(waiting);
    // The first two looks return and the wait resumes; the third throws, and the exception has to
    // pass out of read to the caller.
    if (++looks == 3) throw std::runtime_error("break");
  });
  auto source = files_.openForReading("AC.DAT");
  unsigned char buffer[64];
  EXPECT_THROW(source->read(buffer, sizeof buffer), std::runtime_error);
  EXPECT_EQ(looks, 3);
  ::close(writer);
}

TEST_F(PosixFileSystemTest, ALongFileReadsAsItIsInTheReadersParts) {
  // Long enough to be read through a mapping of its pages, below and above
  // the length from which a search's windows are judged ahead; bytes 0 and
  // 26 in both.
  for (const int size : {3 << 20, 9 << 20}) {
    SCOPED_TRACE(size);
    readsAsItIs(size);
  }
}

void PosixFileSystemTest::readsAsItIs(int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
  write("AC.DAT", bytes);
  int looks = 0;
  files_.setReadCheck([&looks](bool) { ++looks; });
  auto source = files_.openForReading("AC.DAT");
  constexpr std::size_t kSize = datainput::InputFile::kReadSize;
  std::vector<unsigned char> own(kSize + datainput::InputFile::kSlack);
  std::string read;
  int reads = 0;
  for (;;) {
    const datainput::ReadBytes got = source->next(own.data(), kSize, datainput::InputFile::kSlack);
    ++reads;
    const std::string part(reinterpret_cast<const char*>(got.bytes.data()), got.bytes.size());
    // Bytes 0 and 26 come back at their first place in the part.
    EXPECT_EQ(got.firstEndMark, std::min(part.find('\x1a'), part.size()));
    EXPECT_EQ(got.firstNul, std::min(part.find('\0'), part.size()));
    if (part.empty()) break;
    read += part;
  }
  EXPECT_EQ(read.size(), bytes.size());
  EXPECT_TRUE(read == bytes);
  EXPECT_EQ(looks, reads);
  // Asked again at the end, the file still has no byte left.
  EXPECT_TRUE(source->next(own.data(), kSize, datainput::InputFile::kSlack).bytes.empty());
}

TEST(FileErrorNumber, MapsEachReasonToItsError) {
  struct Case {
    int error;
    FileOperation operation;
    int number;
  };
  // The operation matters as much as the errno: EINVAL is "file not found" on open but an access
  // error on read, and ENOMEM is "out of memory" only on open.
  constexpr Case kCases[] = {
      {ENOENT, FileOperation::Open, runtime::kFileNotFound},
      {ENOTDIR, FileOperation::Open, runtime::kPathNotFound},
      {EMFILE, FileOperation::Open, runtime::kTooManyFiles},
      {ENFILE, FileOperation::Open, runtime::kTooManyFiles},
      {EACCES, FileOperation::Open, runtime::kPathFileAccessError},
      {EPERM, FileOperation::Open, runtime::kPathFileAccessError},
      {ETXTBSY, FileOperation::Open, runtime::kPermissionDenied},
      {EWOULDBLOCK, FileOperation::Open, runtime::kPermissionDenied},
      {ENOMEM, FileOperation::Open, runtime::kOutOfMemory},
      {EIO, FileOperation::Open, runtime::kDeviceIoError},
      {ENXIO, FileOperation::Open, runtime::kDeviceUnavailable},
      {ENODEV, FileOperation::Open, runtime::kDeviceUnavailable},
      {ELOOP, FileOperation::Open, runtime::kFileNotFound},
      {EINVAL, FileOperation::Open, runtime::kFileNotFound},
      {EIO, FileOperation::Read, runtime::kDeviceIoError},
      {EWOULDBLOCK, FileOperation::Read, runtime::kPermissionDenied},
      {EISDIR, FileOperation::Read, runtime::kPathFileAccessError},
      {EINVAL, FileOperation::Read, runtime::kPathFileAccessError},
      {EBADF, FileOperation::Read, runtime::kPathFileAccessError},
      {ENOMEM, FileOperation::Read, runtime::kPathFileAccessError},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(fileErrorNumber(c.error, c.operation), c.number)
        << "errno " << c.error << (c.operation == FileOperation::Open ? " on open" : " on read");
  }
}

}  // namespace
}  // namespace platform
