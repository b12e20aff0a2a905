// Data files that no one should ship, against the real program with
// redirected standard input and output: each run ends, by itself and in
// time, either normally or with the fatal report of the right error and
// status 255, in little memory, and the data file is never written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "support/run_binary.h"
#include "support/temp_folder.h"

namespace hardening {
namespace {

using namespace std::chrono_literals;
using testing_support::fileState;
using testing_support::FileState;
using testing_support::folderListing;
using testing_support::RunRequest;
using testing_support::RunResult;
using testing_support::runZonedex;
using testing_support::TempFolder;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

constexpr std::string_view kClosingNo = "Find another? (y/n): No\r\n";

// The message of the fatal report that ends the output ("" when the output
// does not end with one): a line end, the message, " in module ", the
// module name AC and six blanks, " at address ", the code location, a line end.
std::string reportedMessage(const std::string& output) {
  constexpr std::string_view kMiddle = " in module AC       at address ";
  constexpr std::size_t kLocation = 9;  // XXXX:XXXX
  const std::size_t middle = output.rfind(kMiddle);
  if (middle == std::string::npos) return "";
  const std::size_t location = middle + kMiddle.size();
  if (output.size() != location + kLocation + 2 || output.compare(output.size() - 2, 2, "\r\n")) {
    return "";
  }
  for (std::size_t i = 0; i < kLocation; ++i) {
    const char digit = output[location + i];
    const bool hex = (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F');
    if (i == 4 ? digit != ':' : !hex) return "";
  }
  const std::size_t start = output.rfind("\r\n", middle);
  if (start == std::string::npos) return "";
  return output.substr(start + 2, middle - start - 2);
}

bool contains(const std::string& output, std::string_view part) {
  return output.find(part) != std::string::npos;
}

bool endsWith(const std::string& output, std::string_view end) {
  return output.size() >= end.size() &&
         output.compare(output.size() - end.size(), end.size(), end) == 0;
}

// The output's end, readable in a failure message.
std::string tail(const std::string& output) {
  std::string shown = output.substr(output.size() > 300 ? output.size() - 300 : 0);
  for (char& byte : shown) {
    if (byte == '\r') byte = '<';
    if (byte == '\n') byte = '>';
  }
  return shown;
}

class HostileDataFile : public testing::Test {
 protected:
  std::string dataPath() const { return folder_.path() + "/AC.DAT"; }

  RunResult run(const std::string& input, std::chrono::milliseconds deadline = 20s) const {
    RunRequest request;
    request.folder = folder_.path();
    request.input = input;
    request.deadline = deadline;
    return runZonedex(request);
  }

  TempFolder folder_;
};

TEST_F(HostileDataFile, ADirectoryIsRefusedWithAPathFileAccessError) {
  ASSERT_EQ(::mkdir(dataPath().c_str(), 0755), 0);
  for (const std::string input : {"a212\r", "lcity\r"}) {
    SCOPED_TRACE(input);
    const RunResult result = run(input);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(reportedMessage(result.output), "Path/File access error") << tail(result.output);
  }
}

TEST_F(HostileDataFile, AFileItMayNotReadIsRefusedWithAPathFileAccessError) {
  folder_.write("AC.DAT", "212,New York City\r\n");
  ASSERT_EQ(::chmod(dataPath().c_str(), 0), 0);
  RunRequest request;
  request.folder = folder_.path();
  request.input = "a212\r";
  if (::geteuid() == 0) {
    // Root reads every file: the program runs as nobody, in a folder it may
    // enter.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody to run as";
    request.user = static_cast<int>(nobody->pw_uid);
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  }
  const RunResult result = runZonedex(request);
  ASSERT_FALSE(result.hung);
  if (result.status == 125 || result.status == 126 || result.status == 127) {
    GTEST_SKIP() << "the program could not be started as another user";
  }
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(reportedMessage(result.output), "Path/File access error") << tail(result.output);
}

TEST_F(HostileDataFile, ANamedPipeIsReadAsCatReadsItHoweverSlowItsWriter) {
  // The writer opens the pipe only after the program has, writes half of
  // the records, says nothing for 2 s, writes the other half and goes: the
  // search waits for it and lists every record, then ends normally.
  constexpr int kRecords = 40;
  std::string firstHalf;
  std::string secondHalf;
  for (int i = 0; i < kRecords; ++i) {
    (i < kRecords / 2 ? firstHalf : secondHalf) += "212,Fifo City " + std::to_string(i) + "\r\n";
  }
  ASSERT_EQ(::mkfifo(dataPath().c_str(), 0600), 0);
  std::thread writing([&] {
    std::this_thread::sleep_for(300ms);
    // Without a reader a non-blocking open fails (ENXIO): tried until the
    // program has opened the pipe, for at most 20 s.
    int writer = -1;
    for (int i = 0; i < 400 && writer < 0; ++i) {
      writer = ::open(dataPath().c_str(), O_WRONLY | O_NONBLOCK);
      if (writer < 0) std::this_thread::sleep_for(50ms);
    }
    if (writer < 0) return;
    ::fcntl(writer, F_SETFL, 0);
    if (::write(writer, firstHalf.data(), firstHalf.size()) > 0) {
      std::this_thread::sleep_for(2s);
      if (::write(writer, secondHalf.data(), secondHalf.size()) < 0) {
        // What is missing shows below.
      }
    }
    ::close(writer);
  });
  const RunResult result = run("lfifo\rn", 30s);
  writing.join();
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.status, 0) << tail(result.output);
  std::string listed;
  for (int i = 0; i < kRecords; ++i) {
    listed += "Location Found:\r\nFifo City " + std::to_string(i) + " (212)\r\n";
  }
  EXPECT_TRUE(contains(result.output, "FIFO\r\n" + listed + std::string(79, '\xC4')))
      << tail(result.output);
  EXPECT_TRUE(endsWith(result.output, kClosingNo)) << tail(result.output);
}

TEST_F(HostileDataFile, ASymbolicLinkThatLeadsNowhereIsAFileNotFound) {
  struct Case {
    const char* name;
    // Links made in the folder, each from a name to where it points.
    std::vector<std::pair<std::string, std::string>> links;
  };
  const Case cases[] = {
      {"a link to itself", {{"AC.DAT", "AC.DAT"}}},
      {"two links to each other", {{"AC.DAT", "LOOP.DAT"}, {"LOOP.DAT", "AC.DAT"}}},
      {"a link to a missing file", {{"AC.DAT", "GONE.DAT"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    for (const auto& [name, target] : c.links) {
      ASSERT_EQ(::symlink(target.c_str(), (folder.path() + "/" + name).c_str()), 0);
    }
    const FileState before = fileState(folder.path() + "/AC.DAT");
    RunRequest request;
    request.folder = folder.path();
    request.input = "a212\r";
    const RunResult result = runZonedex(request);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(reportedMessage(result.output), "File not found") << tail(result.output);
    EXPECT_EQ(fileState(folder.path() + "/AC.DAT"), before);
  }
}

// A search over a file that changes while it is read ends, normally or,
// where the end of the data falls inside a record whose location has not
// come yet, with a file that ends where an item should begin.
void expectTheSearchEnded(const RunResult& result) {
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.signal, 0);
  if (result.status == 255) {
    EXPECT_EQ(reportedMessage(result.output), "Input past end of file") << tail(result.output);
  } else {
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(endsWith(result.output, kClosingNo)) << tail(result.output);
  }
}

TEST_F(HostileDataFile, AFileThatGrowsWhileASearchReadsItEndsTheSearch) {
  constexpr std::string_view kRecord = "201,Growing Town\r\n";
  std::string start;
  while (start.size() < (1 << 20)) start += kRecord;
  folder_.write("AC.DAT", start);

  // Appends records, one write each, much slower than any build reads
  // them, until the run is over.
  std::atomic<bool> over{false};
  std::thread appending([this, &over, kRecord] {
    const int file = ::open(dataPath().c_str(), O_WRONLY | O_APPEND);
    if (file < 0) return;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!over && std::chrono::steady_clock::now() < giveUp) {
      for (int i = 0; i < 10; ++i) {
        if (::write(file, kRecord.data(), kRecord.size()) < 0) break;
      }
      std::this_thread::sleep_for(1ms);
    }
    ::close(file);
  });
  const RunResult result = run("lnowhere\rn");
  over = true;
  appending.join();

  expectTheSearchEnded(result);
}

TEST_F(HostileDataFile, AFileThatShrinksWhileASearchReadsItEndsTheSearch) {
  constexpr std::string_view kRecord = "201,Shrinking Town\r\n";
  std::string start;
  while (start.size() < (16 << 20)) start += kRecord;
  folder_.write("AC.DAT", start);

  // Cuts the file, in the middle of a record, shorter and shorter while the
  // search reads it, until the run is over.
  std::atomic<bool> over{false};
  std::thread cutting([this, &over, &start] {
    off_t size = static_cast<off_t>(start.size());
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!over && std::chrono::steady_clock::now() < giveUp && size > 4096) {
      size = size / 2 + 7;
      if (::truncate(dataPath().c_str(), size) != 0) break;
      std::this_thread::sleep_for(1ms);
    }
  });
  const RunResult result = run("lnowhere\rn");
  over = true;
  cutting.join();

  expectTheSearchEnded(result);
}

TEST_F(HostileDataFile, ALargeFileIsReadToItsEndInLittleMemory) {
  // tools/large_file_check.sh does the same with 1 GiB.
  struct Case {
    const char* name;
    bool records;
  };
  const Case cases[] = {
      {"16 MiB of records", true},
      // The first record's area code takes in every NUL byte; its location
      // then finds the end of the data.
      {"a sparse file of 256 MiB, NUL bytes only", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* file = std::fopen(dataPath().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (c.records) {
      std::string block;
      for (int code = 200; block.size() < (1 << 16); code = code == 999 ? 200 : code + 1) {
        block += std::to_string(code) + ",Somewhere " + std::to_string(code) + "\r\n";
      }
      for (int i = 0; i < 256; ++i) std::fwrite(block.data(), 1, block.size(), file);
    } else {
      ASSERT_EQ(::ftruncate(::fileno(file), off_t{256} << 20), 0);
    }
    std::fclose(file);

    const RunResult result = run("lnowhere\rn", 120s);
    ASSERT_FALSE(result.hung);
    if (c.records) {
      EXPECT_EQ(result.status, 0);
      EXPECT_TRUE(endsWith(result.output, "NOWHERE\r\n" + std::string(79, '\xc4') + "\r\n" +
                                              std::string(kClosingNo)))
          << tail(result.output);
    } else {
      EXPECT_EQ(result.status, 255);
      EXPECT_EQ(reportedMessage(result.output), "Input past end of file") << tail(result.output);
    }
    // A sanitizer's own memory is counted too.
    EXPECT_LT(result.peakKib, (kUnderSanitizer ? 32 : 16) * 1024);
  }
}

TEST_F(HostileDataFile, NulBytesAreDroppedWhereverTheyStand) {
  struct Case {
    const char* name;
    std::string data;
    const char* input;
    int status;
    // What the output ends with, or the message of its fatal report.
    std::string ending;
    const char* message;
  };
  const Case cases[] = {
      // The first record's number item is every NUL of the file and gives
      // 0; its location finds the end of the data.
      {"only NUL bytes, area-code search", std::string(1 << 16, '\0'), "a212\r", 255, "",
       "Input past end of file"},
      {"only NUL bytes, location search", std::string(1 << 16, '\0'), "lx\r", 255, "",
       "Input past end of file"},
      {"NUL bytes inside a record",
       std::string("2\0"
                   "12,New\0 York\0\r\n",
                   17),
       "a212\rn", 0,
       "AC Found:\r\nNew York\r\n" + std::string(79, '\xc4') + "\r\n" + std::string(kClosingNo),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.write("AC.DAT", c.data);
    const RunResult result = run(c.input);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.status, c.status);
    if (c.status == 255) {
      EXPECT_EQ(reportedMessage(result.output), c.message) << tail(result.output);
    } else {
      EXPECT_TRUE(endsWith(result.output, c.ending)) << tail(result.output);
    }
  }
}

TEST_F(HostileDataFile, TheLongestLocationIsReadWholeAndALongerOneIsRefused) {
  struct Case {
    const char* name;
    // The characters collected for the location: with an opening quote,
    // one of them is that quote.
    std::size_t rawLength;
    bool quoted;
    bool refused;
  };
  const Case cases[] = {
      {"32,766 characters", 32766, false, false},
      {"32,767 characters", 32767, false, true},
      {"a quote and 32,765 characters", 32766, true, false},
      {"a quote and 32,766 characters", 32767, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t length = c.quoted ? c.rawLength - 1 : c.rawLength;
    const std::string location = std::string(length - 1, 'y') + "z";
    const std::string written = c.quoted ? "\"" + location + "\"" : location;
    folder_.write("AC.DAT", "1," + written + "\r\n");
    const RunResult result = run("lz\rn");
    ASSERT_FALSE(result.hung);
    if (c.refused) {
      EXPECT_EQ(result.status, 255);
      EXPECT_EQ(reportedMessage(result.output), "Illegal function call") << tail(result.output);
    } else {
      EXPECT_EQ(result.status, 0) << tail(result.output);
      // The location leaves the 8-bit stream column at 255 (254 behind the
      // quote), past the row, so the " (" behind it begins with a line end.
      EXPECT_TRUE(contains(result.output, "Location Found:\r\n" + location + "\r\n (1)\r\n"))
          << tail(result.output);
    }
  }
}

TEST_F(HostileDataFile, NumbersAtTheSingleLimitAreReadAndBeyondItOverflow) {
  struct Case {
    const char* code;
    // How the location search shows the code, or nullptr for error 6.
    const char* shown;
  };
  const Case cases[] = {
      // The largest Single, 3.40282346...E+38, shown in seven digits.
      {"3.4028235E+38", "3.402823E+38"},
      {"-3.4028235E+38", "-3.402823E+38"},
      {"3.5E+38", nullptr},
      {"-3.5E+38", nullptr},
      // Beyond the double range, and within it but beyond the Single range.
      {"1E309", nullptr},
      {"1.7976931348623157E+308", nullptr},
      // Below half the smallest Single: 0, with no error.
      {"1E-46", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    folder_.write("AC.DAT", std::string(c.code) + ",Big\r\n");
    const RunResult result = run("lbig\rn");
    ASSERT_FALSE(result.hung);
    if (c.shown == nullptr) {
      EXPECT_EQ(result.status, 255);
      EXPECT_EQ(reportedMessage(result.output), "Overflow") << tail(result.output);
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_TRUE(
          contains(result.output, "Location Found:\r\nBig (" + std::string(c.shown) + ")\r\n"))
          << tail(result.output);
    }
  }
}

TEST(DataFile, IsNeverWrittenHoweverTheRunEnds) {
  const std::string good = "212,New York City\r\n201,Northfield\r\n";
  const std::string bad = good + "3.5E+38,Too Big\r\n";
  struct Case {
    const char* name;
    const std::string& data;
    const char* input;
    int status;
  };
  const Case cases[] = {
      {"a normal end", good, "a212\rn", 0},
      {"a restart, then a normal end", good, "a212\rylyork\rn", 0},
      {"a fatal error in the typed code", good, "a1.%\r", 255},
      {"a fatal error in the data", bad, "lyork\r", 255},
      {"the break key", good, "a21\x03", 0},
      {"input that runs out in the line", good, "a21", 255},
      {"input that runs out at the menu", good, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.write("AC.DAT", c.data);
    const std::string path = folder.path() + "/AC.DAT";
    const FileState before = fileState(path);
    const std::string listing = folderListing(folder.path());
    // Time enough for a write to show in the modification time.
    std::this_thread::sleep_for(10ms);
    RunRequest request;
    request.folder = folder.path();
    request.input = c.input;
    const RunResult result = runZonedex(request);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.status, c.status) << tail(result.output);
    EXPECT_EQ(fileState(path), before);
    EXPECT_EQ(folderListing(folder.path()), listing);
  }
}

}  // namespace
}  // namespace hardening
