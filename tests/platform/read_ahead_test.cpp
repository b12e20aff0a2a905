#include "platform/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

/// A file in a fresh temporary directory, opened for reading.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& bytes) {
    std::string pattern = (fs::temp_directory_path() / "zonedex-ahead-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    std::ofstream(directory_ / "AC.DAT", std::ios::binary) << bytes;
    fd_ = ::open((directory_ / "AC.DAT").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open failed");
  }
  ~TemporaryFile() {
    ::close(fd_);
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  int fd() const { return fd_; }

 private:
  fs::path directory_;
  int fd_ = -1;
};

/// `count` bytes in which every four-byte word holds its own offset: a part
/// handed over from a buffer read into again too soon shows wrong words.
std::string numberedBytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t at = 0; at + 4 <= count; at += 4) {
    const auto word = static_cast<std::uint32_t>(at);
    std::memcpy(bytes.data() + at, &word, 4);
  }
  return bytes;
}

TEST(ReadAhead, HandsOverEveryByteInOrderWithTheMarksOfEachPart) {
  // Ten parts of 4096 bytes and one of 123 (more than the buffers, so that
  // each is read into again), a NUL in part 2, a byte 26 in part 3, both
  // in part 5, the mark before the NUL.
  constexpr std::size_t kPart = 4096;
  std::string bytes(10 * kPart + 123, 'x');
  bytes[2 * kPart + 100] = '\0';
  bytes[3 * kPart + 5] = 26;
  bytes[5 * kPart + 10] = 26;
  bytes[5 * kPart + 20] = '\0';
  TemporaryFile file(bytes);
  ReadAhead ahead(file.fd(), kPart, 64);
  struct Marks {
    std::size_t endMark;
    std::size_t nul;
  };
  const Marks expected[] = {{kPart, kPart}, {kPart, kPart}, {kPart, 100},   {5, kPart},
                            {kPart, kPart}, {10, 20},       {kPart, kPart}, {kPart, kPart},
                            {kPart, kPart}, {kPart, kPart}, {123, 123}};
  std::string handed;
  for (std::size_t part = 0; part < std::size(expected); ++part) {
    SCOPED_TRACE(part);
    const ReadAhead::Part got = ahead.next();
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(got.read.bytes.size(), part == 10 ? 123u : kPart);
    EXPECT_EQ(got.read.firstEndMark, expected[part].endMark);
    EXPECT_EQ(got.read.firstNul, expected[part].nul);
    EXPECT_FALSE(ahead.done());
    handed.append(reinterpret_cast<const char*>(got.read.bytes.data()), got.read.bytes.size());
  }
  const ReadAhead::Part end = ahead.next();
  EXPECT_TRUE(end.read.bytes.empty());
  EXPECT_EQ(end.error, 0);
  EXPECT_TRUE(ahead.done());
  EXPECT_TRUE(handed == bytes);
  // The thread read to the end and no further.
  EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(bytes.size()));
}

TEST(ReadAhead, AFileOfWholePartsEndsWithAnEmptyOne) {
  TemporaryFile file(std::string(3 * 4096, 'x'));
  ReadAhead ahead(file.fd(), 4096, 64);
  for (int part = 0; part < 3; ++part) {
    EXPECT_EQ(ahead.next().read.bytes.size(), 4096u);
    EXPECT_FALSE(ahead.done());
  }
  const ReadAhead::Part end = ahead.next();
  EXPECT_TRUE(end.read.bytes.empty());
  EXPECT_EQ(end.error, 0);
  EXPECT_TRUE(ahead.done());
  EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 3 * 4096);
}

TEST(ReadAhead, ReadsFromTheDescriptorsOffset) {
  // The first part begins where the descriptor stood.
  TemporaryFile file(numberedBytes(5 * 1024));
  ASSERT_EQ(::lseek(file.fd(), 1024, SEEK_SET), 1024);
  ReadAhead ahead(file.fd(), 1024, 64);
  for (std::uint32_t part = 0; part < 4; ++part) {
    const ReadAhead::Part got = ahead.next();
    ASSERT_EQ(got.read.bytes.size(), 1024u);
    std::uint32_t word = 0;
    std::memcpy(&word, got.read.bytes.data(), 4);
    EXPECT_EQ(word, (part + 1) * 1024);
  }
  EXPECT_TRUE(ahead.next().read.bytes.empty());
  EXPECT_TRUE(ahead.done());
}

/// Runs `body` on the calling thread (and on the threads it starts) with
/// the process's first usable processor as the only one.
template <typename Body>
void onOneProcessor(Body body) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  body();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(ReadAhead, NoBufferIsReadIntoWhileItsPartIsHandedOver) {
  // Many small parts, taken as fast as they come, beside the thread or on
  // one processor with it: each must still hold what the file holds there
  // when the next one is asked for.
  constexpr std::size_t kPart = 512;
  const std::string bytes = numberedBytes(4000 * kPart + 8);
  TemporaryFile file(bytes);
  const auto readWhole = [&] {
    ASSERT_EQ(::lseek(file.fd(), 0, SEEK_SET), 0);
    ReadAhead ahead(file.fd(), kPart, 0);
    std::size_t offset = 0;
    while (!ahead.done()) {
      const ReadAhead::Part got = ahead.next();
      ASSERT_EQ(got.error, 0);
      ASSERT_TRUE(
          std::memcmp(got.read.bytes.data(), bytes.data() + offset, got.read.bytes.size()) == 0)
          << "at " << offset;
      offset += got.read.bytes.size();
    }
    EXPECT_EQ(offset, bytes.size());
  };
  readWhole();
  onOneProcessor(readWhole);
}

TEST(ReadAhead, AFailedReadEndsItWithItsErrno) {
  const fs::path directory = fs::temp_directory_path();
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    ReadAhead ahead(fd, 4096, 64);
    const ReadAhead::Part got = ahead.next();
    EXPECT_EQ(got.error, EISDIR);
    EXPECT_TRUE(got.read.bytes.empty());
    EXPECT_TRUE(ahead.done());
  }
  ::close(fd);
}

TEST(ReadAhead, EndsWhereverTheReaderLeavesOff) {
  // Ending it must not wait for the file's end, nor for a buffer that is
  // never given back.
  TemporaryFile file(numberedBytes(1 << 20));
  for (const int taken : {0, 1, 3, 20}) {
    SCOPED_TRACE(taken);
    ASSERT_EQ(::lseek(file.fd(), 0, SEEK_SET), 0);
    ReadAhead ahead(file.fd(), 1024, 64);
    for (int part = 0; part < taken; ++part) {
      const ReadAhead::Part got = ahead.next();
      ASSERT_EQ(got.read.bytes.size(), 1024u);
      std::uint32_t word = 0;
      std::memcpy(&word, got.read.bytes.data(), 4);
      EXPECT_EQ(word, static_cast<std::uint32_t>(part * 1024));
    }
  }
}

/// The threads of this process.
std::set<std::string> threads() {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    found.insert(entry.path().filename().string());
  }
  return found;
}

/// The signals that a thread of this process blocks, from /proc.
std::uint64_t blockedSignals(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

TEST(ReadAhead, ItsThreadTakesNoSignalAndTheCallersMaskStaysAsItWas) {
  // Every handler of the program must run on the program's own thread.
  TemporaryFile file(numberedBytes(1 << 20));
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  const std::set<std::string> others = threads();
  ReadAhead ahead(file.fd(), 1024, 64);
  std::set<std::string> started;
  for (const std::string& thread : threads()) {
    if (!others.contains(thread)) started.insert(thread);
  }
  ASSERT_EQ(started.size(), 1u);
  const std::uint64_t blocked = blockedSignals(*started.begin());
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGTTIN,
                           SIGTTOU, SIGCONT, SIGALRM, SIGCHLD, SIGUSR1}) {
    EXPECT_NE(blocked & (std::uint64_t{1} << (signal - 1)), 0u) << strsignal(signal);
  }
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  for (int signal = 1; signal < 32; ++signal) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << strsignal(signal);
  }
}

}  // namespace
}  // namespace platform
