// Faults of the standard streams, against the real program: reads of
// standard input and writes of standard output made to fail by strace's
// fault injection, a full device and the file-size limit. A failure is
// never reported as success: each run ends with the report of error 57,
// "Device I/O error", and status 255; the report goes to standard error
// when standard output is what failed.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_texts.h"
#include "support/run_binary.h"

namespace {

using testing_support::kAreaCodePrompt;
using testing_support::kClosingQuestion;
using testing_support::kMenuPrompt;
using testing_support::RunRequest;
using testing_support::RunResult;
using testing_support::TempFolder;
using namespace std::chrono_literals;

constexpr std::string_view kReportMiddle = " in module AC       at address ";
constexpr std::string_view kData = "212,New York City\r\n201,Northfield\r\n";

// The message of the one fatal report that `text` ends with, and what comes
// before the report's first line end; "" when `text` does not end with one
// report line.
struct Report {
  std::string message;
  std::string before;
};

Report reportAtTheEnd(const std::string& text) {
  constexpr std::size_t kLocation = 9;  // XXXX:XXXX
  const std::size_t middle = text.rfind(kReportMiddle);
  if (middle == std::string::npos) return {};
  const std::size_t location = middle + kReportMiddle.size();
  if (text.size() != location + kLocation + 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
    return {};
  }
  for (std::size_t i = 0; i < kLocation; ++i) {
    const char digit = text[location + i];
    const bool hex = (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F');
    if (i == 4 ? digit != ':' : !hex) return {};
  }
  const std::size_t start = text.rfind("\r\n", middle);
  if (start == std::string::npos) return {};
  return {text.substr(start + 2, middle - start - 2), text.substr(0, start)};
}

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Whether strace is there and may trace a child here; the reason when not.
std::string straceMissing() {
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    return "strace is not installed (tools/setup.sh installs it)";
  }
  if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0) {
    return "strace cannot trace a child process here";
  }
  return "";
}

// strace with the `index`th call of `call` on `path` failing with `error`.
std::vector<std::string> failing(const std::string& call, const std::string& error, int index,
                                 const std::string& path) {
  // LeakSanitizer cannot work under ptrace: it is off for these runs.
  return {"env",
          "ASAN_OPTIONS=detect_leaks=0",
          "strace",
          "-o",
          "/dev/null",
          "-P",
          path,
          "-e",
          "trace=" + call,
          "-e",
          "inject=" + call + ":error=" + error + ":when=" + std::to_string(index)};
}

// A location search that prints each of `records` records it finds: far
// more than the output buffer holds.
std::string manyRecords(int records) {
  std::string data;
  for (int i = 0; i < records; ++i) data += "212,New York City\r\n";
  return data;
}

TEST(StandardInputFaults, AFailingReadIsADeviceIoErrorAndNotTheEndOfTheInput) {
  if (const std::string missing = straceMissing(); !missing.empty()) GTEST_SKIP() << missing;
  // Standard input is read 4,096 bytes at a time. The keys are laid out so
  // that the first read comes at the menu, the second (byte 4,096) inside
  // the area-code line and the third (byte 8,192) at the closing question.
  std::string keys = std::string(4095, 'x') + "a" + "212\r" + "y";
  keys += std::string(8187 - keys.size(), 'x') + "a212\r";
  keys += "n";
  ASSERT_EQ(keys.size(), 8193u);
  ASSERT_EQ(keys.substr(4095, 2), "a2");
  ASSERT_EQ(keys.substr(8191, 2), "\rn");

  struct Case {
    int failingRead;
    const std::string& before;  // what the output shows last before the report
  };
  const Case cases[] = {{1, kMenuPrompt}, {2, kAreaCodePrompt}, {3, kClosingQuestion}};
  TempFolder folder;
  folder.write("AC.DAT", kData);
  folder.write("keys", keys);
  for (const Case& c : cases) {
    SCOPED_TRACE("read " + std::to_string(c.failingRead) + " fails");
    RunRequest request;
    request.folder = folder.path();
    request.inputPath = folder.path() + "/keys";
    request.wrapper = failing("read", "EIO", c.failingRead, request.inputPath);
    const RunResult result = testing_support::runZonedex(request);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 255);
    const Report report = reportAtTheEnd(result.output);
    EXPECT_EQ(report.message, "Device I/O error")
        << result.output.substr(result.output.size() - 200);
    EXPECT_TRUE(endsWith(report.before, c.before));
    EXPECT_EQ(result.errors, "");
  }
}

TEST(StandardOutputFaults, AWriteThatFailsEndsTheRunWithTheReportOnStandardError) {
  struct Case {
    const char* name;
    std::string data;
    std::string keys;
    std::string outputPath;  // "" for a file in the folder
    std::string injected;    // errno of the failing write, "" for none
    int failingWrite;
    long long fileSizeLimit;
  };
  const std::string many = manyRecords(20000);  // about 400 KB of output
  const Case cases[] = {
      {"a full device", std::string(kData), "a212\rn", "/dev/full", "", 0, -1},
      {"a full device, much output", many, "lyork\rn", "/dev/full", "", 0, -1},
      {"no file may be written (ulimit -f 0)", std::string(kData), "a212\rn", "", "", 0, 0},
      {"the file-size limit reached midway", many, "lyork\rn", "", "", 0, 100000},
      {"ENOSPC on the first write", std::string(kData), "a212\rn", "", "ENOSPC", 1, -1},
      {"EIO on the first write", std::string(kData), "a212\rn", "", "EIO", 1, -1},
      {"ENOSPC on the second write", many, "lyork\rn", "", "ENOSPC", 2, -1},
      {"EIO on the third write", many, "lyork\rn", "", "EIO", 3, -1},
  };
  const std::string missing = straceMissing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.injected.empty() && !missing.empty()) {
      std::cout << "[  SKIPPED ] " << c.name << ": " << missing << "\n";
      continue;
    }
    TempFolder folder;
    folder.write("AC.DAT", c.data);
    RunRequest request;
    request.folder = folder.path();
    request.input = c.keys;
    request.outputPath = c.outputPath.empty() ? folder.path() + "/out" : c.outputPath;
    request.fileSizeLimit = c.fileSizeLimit;
    if (!c.injected.empty()) {
      request.wrapper = failing("write", c.injected, c.failingWrite, request.outputPath);
    }
    request.deadline = 60s;
    const RunResult result = testing_support::runZonedex(request);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(reportAtTheEnd(result.errors).message, "Device I/O error") << result.errors;
    if (c.fileSizeLimit > 0) {
      // As much as the limit lets through, and that is what a run without
      // the limit writes first.
      const std::string written = readFile(request.outputPath);
      EXPECT_EQ(written.size(), static_cast<std::size_t>(c.fileSizeLimit));
      EXPECT_TRUE(written.rfind(std::string(50, '\xC4') + "> Zonedex", 0) == 0);
      EXPECT_NE(written.find("Location Found:\r\nNew York City (212)\r\n"), std::string::npos);
    }
  }
}

}  // namespace
