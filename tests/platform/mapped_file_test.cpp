// A long regular file is read through mappings of its pages: every byte
// comes in order, records read as the byte-by-byte reader reads them, and a
// file cut, grown or replaced while it is read never ends the program.

#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datainput/block_classifiers.h"
#include "datainput/field_scanner.h"
#include "datainput/input_file.h"
#include "datainput/window_scan.h"
#include "platform/posix_file_system.h"
#include "support/reader_records.h"
#include "support/temp_folder.h"
#include "values/upper_text_search.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using datainput::BlockPath;
using datainput::InputFile;
using values::Text;
using namespace std::string_literals;

constexpr std::size_t kWindow = InputFile::kReadSize;
constexpr std::size_t kPage = 4096;
// Files are mapped from 1 MiB here, so that short files take the mapped path.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

/// Each test in a fresh temporary folder, the current directory; a search's
/// windows judged ahead on as many threads as the parameter says (0: none).
class MappedFileTest : public ::testing::TestWithParam<int> {
 protected:
  static void write(const fs::path& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  std::unique_ptr<datainput::ByteSource> open(std::string_view name) {
    return files_.openForReading(name);
  }
  /// Whether this process has the file mapped now.
  bool isMapped(const std::string& name) const {
    std::ifstream maps("/proc/self/maps");
    const std::string path = folder_.path() + "/" + name;
    for (std::string line; std::getline(maps, line);) {
      if (line.size() >= path.size() &&
          line.compare(line.size() - path.size(), path.size(), path) == 0) {
        return true;
      }
    }
    return false;
  }

  testing_support::WorkingFolder folder_;
  PosixFileSystem files_{GetParam(), kMappedFrom};
};

INSTANTIATE_TEST_SUITE_P(JudgedOrNot, MappedFileTest, testing::Values(0, 3),
                         [](const testing::TestParamInfo<int>& judges) {
                           return judges.param == 0 ? std::string("NotJudged")
                                                    : "Judges" + std::to_string(judges.param);
                         });

/// The common records of the reader's own tests, and records that break
/// the common form (theirs, and some that only the number syntax or a NUL
/// breaks), in turn, as a long file.
std::string recordsOf(std::size_t size) {
  static const std::vector<std::string> kRecords = [] {
    std::vector<std::string> records = testing_support::commonRecords();
    const std::vector<std::string>& uncommon = testing_support::uncommonRecords();
    records.insert(records.end(), uncommon.begin(), uncommon.end());
    for (std::string record : {"208.0,Westgate\r\n"s, "204 Glen Harbor\r\n"s,
                               "  205 ,  Old Mill   \r\n"s, "201\rSpringfield\r"s,
                               "20\0"
                               "1,Spr\0ing\r\n"s,
                               "212,New York: Manhattan\r\n"s}) {
      records.push_back(std::move(record));
    }
    return records;
  }();
  std::string bytes;
  bytes.reserve(size + 64);
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    // Mostly common records, as a real file holds.
    const std::size_t pick = i % 3 != 0 ? i % 5 : (i / 3) % kRecords.size();
    bytes += kRecords[pick];
  }
  bytes.resize(size);
  return bytes;
}

using testing_support::Reading;

/// What a search over the source finds (see searchedRecords): the location
/// search for MANHATTAN, or the area-code search for 212. `afterFound` is
/// told how many were found so far, after each find.
std::vector<std::string> searched(std::unique_ptr<datainput::ByteSource> source, Reading reading,
                                  const std::function<void(std::size_t)>& afterFound = {}) {
  InputFile file(std::move(source));
  const values::UpperTextSearch search(Text("MANHATTAN"));
  return testing_support::searchedRecords(file, reading, search,
                                          reading == Reading::ToCode ? 212 : -1, afterFound);
}

/// The bytes of a string, one at a time: the reader then has a window of one
/// byte and reads every item by the byte-by-byte rules alone.
class ByteAtATime final : public datainput::ByteSource {
 public:
  explicit ByteAtATime(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(unsigned char* buffer, std::size_t size) override {
    if (size == 0 || at_ == bytes_.size()) return 0;
    buffer[0] = static_cast<unsigned char>(bytes_[at_++]);
    return 1;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

/// The same search over the bytes read one at a time.
std::vector<std::string> searchedByBytes(const std::string& bytes, Reading reading) {
  return searched(std::make_unique<ByteAtATime>(bytes), reading);
}

/// File sizes at, around and across the edges of a page, of a window and of
/// a mapping, where the mapped windows end and read(2) takes over.
std::vector<std::size_t> edgeSizes() {
  std::vector<std::size_t> sizes;
  const std::size_t edges[] = {kMappedFrom + 3 * kWindow, kMappedFrom + 7 * kPage,
                               MappedFile::kChunk, MappedFile::kChunk + kPage,
                               MappedFile::kChunk + kWindow};
  for (const std::size_t edge : edges) {
    for (const long step : {-65L, -64L, -63L, -1L, 0L, 1L, 63L, 64L, 65L}) {
      sizes.push_back(static_cast<std::size_t>(static_cast<long>(edge) + step));
    }
  }
  return sizes;
}

TEST_P(MappedFileTest, LendsEveryByteInOrderWithItsMarksAtEveryEdge) {
  for (const std::size_t size : edgeSizes()) {
    SCOPED_TRACE(size);
    // Every byte differs from its neighbours' (no NUL and no byte 26 but the
    // ones put in), so that a window lent from the wrong place shows.
    std::string bytes(size, ' ');
    for (std::size_t at = 0; at < size; ++at)
      bytes[at] = static_cast<char>(32 + (at * 7 + at / 251) % 90);
    bytes[kMappedFrom / 2] = '\0';
    bytes[size - 2] = '\0';
    write("AC.DAT", bytes);
    auto source = open("AC.DAT");
    std::vector<unsigned char> buffer(kWindow + InputFile::kSlack);
    std::string lent;
    bool mapped = false;
    for (;;) {
      const datainput::ReadBytes read = source->next(buffer.data(), kWindow, InputFile::kSlack);
      if (read.bytes.empty()) break;
      mapped = mapped || isMapped("AC.DAT");
      const std::string part(read.bytes.begin(), read.bytes.end());
      EXPECT_EQ(read.firstNul, std::min(part.find('\0'), part.size()));
      EXPECT_EQ(read.firstEndMark, part.size());
      // The slack may be loaded.
      unsigned sum = 0;
      for (std::size_t at = 0; at < InputFile::kSlack; ++at)
        sum += read.bytes.data()[part.size() + at];
      static_cast<void>(sum);
      lent += part;
    }
    EXPECT_TRUE(mapped);
    ASSERT_EQ(lent.size(), bytes.size());
    EXPECT_TRUE(lent == bytes);
  }
}

TEST_P(MappedFileTest, ReadsTheRecordsAsTheByteByByteReaderDoes) {
  for (const std::size_t size :
       {kMappedFrom + 3 * kWindow - 1, kMappedFrom + 3 * kWindow, kMappedFrom + 3 * kWindow + 1,
        kMappedFrom + 7 * kPage + 63, kMappedFrom + 7 * kPage + 64}) {
    std::string bytes = recordsOf(size);
    // Also a file that ends in the mark, and one whose last record is cut.
    if (size % 2 == 0) bytes.back() = '\x1a';
    write("AC.DAT", bytes);
    for (const Reading reading : {Reading::RecordByRecord, Reading::ToPlace, Reading::ToCode}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, reading " << static_cast<int>(reading));
      const std::vector<std::string> expected = searchedByBytes(bytes, reading);
      const BlockPath chosen = datainput::blockPath();
      for (const BlockPath path : datainput::availableBlockPaths()) {
        SCOPED_TRACE(static_cast<int>(path));
        datainput::useBlockPath(path);
        EXPECT_EQ(searched(open("AC.DAT"), reading), expected);
      }
      datainput::useBlockPath(chosen);
    }
  }
}

TEST_P(MappedFileTest, AFileCutWhileItIsReadEndsAtItsNewEndAsRead2Would) {
  // The reader is about 1.5 MiB into a file of 6 MiB when another program
  // cuts it: mid-page ahead in the same mapping, at a page's edge, in a
  // later mapping, and to nothing at all, behind the window being read.
  // Also right behind a record's line end in the last page of a window: the
  // page behind the window is lost, and that page is where the reader's
  // loads reach past the window.
  const std::string bytes = recordsOf(MappedFile::kChunk + 2 * kMappedFrom);
  const std::size_t windowEdge = 2 * kMappedFrom + 3 * kWindow;
  const std::size_t kCuts[] = {2 * kMappedFrom + 1000, 3 * kMappedFrom,
                               MappedFile::kChunk + 5 * kMappedFrom / 4 + 77,
                               bytes.rfind('\n', windowEdge - 50) + 1, 0};
  for (const Reading reading : {Reading::RecordByRecord, Reading::ToCode}) {
    const std::vector<std::string> whole = searchedByBytes(bytes, reading);
    // The cut comes behind the last record found in the first 1.5 MiB.
    const std::size_t foundBefore =
        searchedByBytes(bytes.substr(0, 3 * kMappedFrom / 2), reading).size() - 1;
    for (const std::size_t cut : kCuts) {
      SCOPED_TRACE(testing::Message()
                   << "cut to " << cut << ", reading " << static_cast<int>(reading));
      write("AC.DAT", bytes);
      bool wasMapped = false;
      bool cutDone = false;
      const std::vector<std::string> found =
          searched(open("AC.DAT"), reading, [&](std::size_t count) {
            if (count == foundBefore) {
              wasMapped = isMapped("AC.DAT");
              ASSERT_EQ(::truncate("AC.DAT", static_cast<off_t>(cut)), 0);
              cutDone = true;
            }
          });
      EXPECT_TRUE(cutDone);
      EXPECT_TRUE(wasMapped);
      if (cut != 0) {
        EXPECT_EQ(found, searchedByBytes(bytes.substr(0, cut), reading));
        continue;
      }
      // The window being read lost its pages: the rest of it reads as NULs,
      // and nothing behind it is read. What was found before stands.
      ASSERT_LT(found.size(), whole.size());
      for (std::size_t i = 0; i < foundBefore; ++i) EXPECT_EQ(found[i], whole[i]) << i;
    }
  }
}

TEST_P(MappedFileTest, AFileThatGrowsWhileItIsReadIsReadToItsNewEnd) {
  const std::string bytes = recordsOf(kMappedFrom + 5 * kWindow + 100);
  std::string more;
  for (int i = 0; i < 5000; ++i) more += "212,Manhattan grown " + std::to_string(i) + "\r\n";
  write("AC.DAT", bytes);
  bool grown = false;
  const std::vector<std::string> found =
      searched(open("AC.DAT"), Reading::RecordByRecord, [&](std::size_t count) {
        if (!grown && count == 10) {
          std::ofstream("AC.DAT", std::ios::binary | std::ios::app) << more;
          grown = true;
        }
      });
  EXPECT_TRUE(grown);
  EXPECT_EQ(found, searchedByBytes(bytes + more, Reading::RecordByRecord));
}

TEST_P(MappedFileTest, AFileReplacedByRenameWhileItIsReadIsReadAsItWas) {
  const std::string bytes = recordsOf(MappedFile::kChunk + 3 * kMappedFrom);
  write("AC.DAT", bytes);
  bool replaced = false;
  const std::vector<std::string> found =
      searched(open("AC.DAT"), Reading::ToCode, [&](std::size_t count) {
        if (!replaced && count == 10) {
          write("AC.NEW", "212,Replaced\r\n");
          fs::rename("AC.NEW", "AC.DAT");
          replaced = true;
        }
      });
  EXPECT_TRUE(replaced);
  EXPECT_EQ(found, searchedByBytes(bytes, Reading::ToCode));
}

/// A judge whose verdict tells which bytes it was shown: their number, the
/// first NUL, and the words at their start and at their end.
class EchoJudge final : public datainput::WindowJudge {
 public:
  void judge(std::span<const unsigned char> bytes, std::size_t firstNul,
             datainput::WindowVerdict& verdict) const noexcept override {
    verdict.runFrom = bytes.size();
    verdict.runTo = firstNul;
    verdict.lastStart = wordAt(bytes, 0);
    verdict.placesEnd = wordAt(bytes, lastWord(bytes.size()));
    verdict.placeCount = 0;
  }
  /// Where the last word of `size` bytes begins, or 0 for fewer than a word
  /// (the word then reaches into the slack).
  static std::size_t lastWord(std::size_t size) { return size >= 8 ? size - 8 : 0; }
  static std::size_t wordAt(std::span<const unsigned char> bytes, std::size_t at) {
    std::size_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
  }
};

TEST_P(MappedFileTest, EachVerdictIsTheJudgesOwnOnTheWindowItComesWith) {
  // Every eight bytes hold their offset, so that a verdict on another
  // window shows; a byte 26 and NULs stand in some windows.
  std::string bytes(MappedFile::kChunk + 40 * kWindow + 1000, '\0');
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const std::size_t word = at | 0x0101010101000000u;
    std::memcpy(bytes.data() + at, &word, sizeof word);
  }
  bytes[50 * kWindow + 100] = '\x1a';
  write("AC.DAT", bytes);
  auto source = open("AC.DAT");
  std::vector<unsigned char> buffer(kWindow + InputFile::kSlack);
  source->next(buffer.data(), kWindow, InputFile::kSlack);
  source->judgeAhead(std::make_shared<EchoJudge>());
  // The judges start with the next window, and are given the time to judge
  // the rest before the reader comes to it (most of it, on a busy machine).
  source->next(buffer.data(), kWindow, InputFile::kSlack);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::size_t judged = 0;
  std::size_t windows = 0;
  for (std::size_t offset = 2 * kWindow;; offset += kWindow) {
    const datainput::ReadBytes read = source->next(buffer.data(), kWindow, InputFile::kSlack);
    if (read.bytes.empty()) break;
    ++windows;
    const datainput::WindowVerdict* verdict = source->verdict();
    if (verdict == nullptr) continue;
    ++judged;
    SCOPED_TRACE(offset);
    const std::size_t size = std::min(read.bytes.size(), read.firstEndMark);
    EXPECT_EQ(std::memcmp(read.bytes.data(), bytes.data() + offset, read.bytes.size()), 0);
    EXPECT_EQ(verdict->runFrom, size);
    EXPECT_EQ(verdict->runTo, std::min(read.firstNul, size));
    EXPECT_EQ(verdict->lastStart, EchoJudge::wordAt(read.bytes, 0));
    EXPECT_EQ(verdict->placesEnd, EchoJudge::wordAt(read.bytes, EchoJudge::lastWord(size)));
  }
  // The last bytes, where a window's slack would reach past the file's end,
  // are read with read(2).
  // A window no judge has come to yet (on a machine too busy for them to
  // be ahead) the reader looks at itself, unjudged.
  EXPECT_GT(windows, 90u);
  if (GetParam() == 0) {
    EXPECT_EQ(judged, 0u);
  } else {
    EXPECT_GT(judged, 0u);
  }
}

/// Whether the page that holds `address` is mapped into this process now.
bool pageIsMapped(const unsigned char* address) {
  static const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  std::uint64_t entry = 0;
  const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(address) / pageSize;
  EXPECT_EQ(::pread(pagemap, &entry, sizeof entry, static_cast<off_t>(page * sizeof entry)),
            static_cast<ssize_t>(sizeof entry));
  return (entry >> 63) != 0;
}

TEST_P(MappedFileTest, HoldsTheWindowLentAndNoPageMoreThanAChunkBehindIt) {
  // With judges, they let go of the pages behind the reader as well as the
  // reader: never of the window it reads, and never later than it would
  // alone, but for the let-go under way.
  const std::string bytes = recordsOf(6 * MappedFile::kChunk);
  write("AC.DAT", bytes);
  auto source = open("AC.DAT");
  source->judgeAhead(std::make_shared<EchoJudge>());
  std::vector<unsigned char> buffer(kWindow + InputFile::kSlack);
  const unsigned char* start = nullptr;
  const auto anyMapped = [](const unsigned char* from, const unsigned char* to) {
    for (const unsigned char* page = from; page < to; page += kPage) {
      if (pageIsMapped(page)) return true;
    }
    return false;
  };
  std::size_t checked = 0;
  for (std::size_t offset = 0;; offset += kWindow) {
    const datainput::ReadBytes read = source->next(buffer.data(), kWindow, InputFile::kSlack);
    if (read.bytes.empty()) break;
    if (offset == 0) start = read.bytes.data();
    // The last windows, whose slack would reach past the file's end, are
    // read with read(2).
    if (read.bytes.data() != start + offset) break;
    SCOPED_TRACE(offset);
    for (std::size_t at = 0; at < read.bytes.size(); at += kPage) {
      ASSERT_TRUE(pageIsMapped(read.bytes.data() + at));
    }
    if (offset < MappedFile::kChunk + kWindow) continue;
    // The window's worth of pages that came to lie more than a chunk
    // behind it when it was lent.
    const unsigned char* const bound = start + offset - MappedFile::kChunk;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (anyMapped(bound - kWindow, bound) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(anyMapped(bound - kWindow, bound));
    ++checked;
  }
  EXPECT_GT(checked, 250u);
  EXPECT_FALSE(anyMapped(start, start + 4 * MappedFile::kChunk));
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

TEST_P(MappedFileTest, TheJudgesTakeNoSignalButALostPageAndTheCallersMaskStaysAsItWas) {
  // Every handler of the program must run on the program's own thread; a
  // lost page's SIGBUS must reach the handler on whichever thread loads it.
  // Longer than the judges may be ahead of the reader: they wait for it, and
  // stay there to be looked at.
  write("AC.DAT", recordsOf(2 * MappedFile::kAhead * kWindow));
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  const std::set<std::string> others = threads();
  auto source = open("AC.DAT");
  std::vector<unsigned char> buffer(kWindow + InputFile::kSlack);
  source->judgeAhead(std::make_shared<EchoJudge>());
  source->next(buffer.data(), kWindow, InputFile::kSlack);
  std::set<std::string> started;
  for (const std::string& thread : threads()) {
    if (!others.contains(thread)) started.insert(thread);
  }
  ASSERT_EQ(started.size(), static_cast<std::size_t>(GetParam()));
  for (const std::string& thread : started) {
    // A thread blocks everything while it is being started: looked at once
    // it has taken its own mask.
    const std::uint64_t kBus = std::uint64_t{1} << (SIGBUS - 1);
    std::uint64_t blocked = blockedSignals(thread);
    for (int wait = 0; wait < 200 && (blocked & kBus) != 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      blocked = blockedSignals(thread);
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGTTIN,
                             SIGTTOU, SIGCONT, SIGALRM, SIGCHLD, SIGUSR1}) {
      EXPECT_NE(blocked & (std::uint64_t{1} << (signal - 1)), 0u) << strsignal(signal);
    }
    EXPECT_EQ(blocked & kBus, 0u);
  }
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  for (int signal = 1; signal < 32; ++signal) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << strsignal(signal);
  }
}

/// How a SIGBUS that the handler before ours takes ends a process: by the
/// signal's own action, or with the report of a sanitizer that handles it.
bool endedByTheBusError(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
         (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

TEST_P(MappedFileTest, ABusErrorOutsideTheMappingsStillEndsTheProgram) {
  // The handler mends only its own mappings: a lost page of any other
  // mapping, or a SIGBUS sent by kill, does what it did before.
  const std::string bytes = recordsOf(kMappedFrom + kWindow);
  write("AC.DAT", bytes);
  write("OTHER.DAT", std::string(3 * kPage, 'x'));
  const auto mapAndSearch = [&] {
    auto source = open("AC.DAT");
    std::vector<unsigned char> buffer(kWindow + InputFile::kSlack);
    source->next(buffer.data(), kWindow, InputFile::kSlack);
    return source;
  };
  EXPECT_EXIT(
      {
        auto source = mapAndSearch();
        const int fd = ::open("OTHER.DAT", O_RDONLY);
        auto* pages = static_cast<volatile unsigned char*>(
            ::mmap(nullptr, 3 * kPage, PROT_READ, MAP_SHARED, fd, 0));
        static_cast<void>(::truncate("OTHER.DAT", 0));
        std::exit(pages[2 * kPage]);
      },
      endedByTheBusError, "");
  EXPECT_EXIT(
      {
        auto source = mapAndSearch();
        ::kill(::getpid(), SIGBUS);
        std::exit(0);
      },
      endedByTheBusError, "");
}

}  // namespace
}  // namespace platform
