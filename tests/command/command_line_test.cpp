// The real program's command lines: the options, the one-shot look-ups and
// their statuses (0 found, 1 nothing found, 2 a usage error or a data file
// that cannot be read), and --data for the screen.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using testing_support::RunRequest;
using testing_support::RunResult;
using testing_support::runZonedex;
using testing_support::TempFolder;

// Code page 437 bytes: 0x82 is e with an acute accent.
const std::string kData =
    "201,Northfield\r\n"
    "212,New York City\r\n"
    "2.12E2,Manhattan\r\n"
    "416,\"Toronto, Ontario\"\r\n"
    "514,Montr\x82"
    "al\r\n"
    "718,Brooklyn New York\r\n"
    "905,Route 21 Corner\r\n"
    "99,Below The Plan\r\n";
const std::string kOther = "212,Other Place\r\n";
const std::string kHint = "Try 'zonedex --help' for more information.\n";
const std::string kYorks = "212 New York City\n718 Brooklyn New York\n";

// What the folder holds besides nothing.
enum class Folder {
  Data,          // AC.DAT (kData) and other.dat (kOther), and a folder sub/
  LowerCase,     // ac.dat (kData) only
  Empty,         // nothing
  EndsTooEarly,  // AC.DAT whose last line is empty
};

void fill(const TempFolder& folder, Folder kind) {
  switch (kind) {
    case Folder::Data:
      folder.write("AC.DAT", kData);
      folder.write("other.dat", kOther);
      ASSERT_EQ(::mkdir((folder.path() + "/sub").c_str(), 0755), 0);
      break;
    case Folder::LowerCase:
      folder.write("ac.dat", kData);
      break;
    case Folder::Empty:
      break;
    case Folder::EndsTooEarly:
      folder.write("AC.DAT", "212,New York City\r\n\r\n");
      break;
  }
}

struct Case {
  std::vector<std::string> arguments;
  Folder folder;
  std::string output;
  std::string errors;
  int status;
  // Over the tests' LANG=C.UTF-8.
  std::vector<std::string> environment = {};
};

TEST(CommandLine, LookUpsAndOptionsPrintTheirLinesAndStatus) {
  const Case cases[] = {
      // Three digits: the area-code search's rule, the code's value.
      {{"212"}, Folder::Data, "212 New York City\n212 Manhattan\n", "", 0},
      {{"999"}, Folder::Data, "", "", 1},
      // A record's code below 100 is never asked for.
      {{"099"}, Folder::Data, "", "", 1},
      // Anything else: the location search's rule, whatever the case.
      {{"york"}, Folder::Data, kYorks, "", 0},
      {{"new york"}, Folder::Data, kYorks, "", 0},
      {{"NeW yOrK"}, Folder::Data, kYorks, "", 0},
      {{"k ci"}, Folder::Data, "212 New York City\n", "", 0},
      {{"21"}, Folder::Data, "905 Route 21 Corner\n", "", 0},
      {{"2121"}, Folder::Data, "", "", 1},
      {{"nowhere"}, Folder::Data, "", "", 1},
      // The terminal's encoding: UTF-8 where the locale says so, else the
      // file's bytes.
      {{"montr"},
       Folder::Data,
       "514 Montr\xC3\xA9"
       "al\n",
       "",
       0},
      {{"montr"},
       Folder::Data,
       "514 Montr\x82"
       "al\n",
       "",
       0,
       {"LC_ALL=C"}},
      // The data file: by the case-blind rule, or named.
      {{"212"}, Folder::LowerCase, "212 New York City\n212 Manhattan\n", "", 0},
      {{"--data", "other.dat", "212"}, Folder::Data, "212 Other Place\n", "", 0},
      {{"--data=other.dat", "212"}, Folder::Data, "212 Other Place\n", "", 0},
      {{"212", "--data", "other.dat"}, Folder::Data, "212 Other Place\n", "", 0},
      {{"--data", "missing.dat", "212"},
       Folder::Data,
       "",
       "zonedex: missing.dat: File not found\n",
       2},
      {{"--data", "sub", "york"}, Folder::Data, "", "zonedex: sub: Path/File access error\n", 2},
      // Built here, not installed: no other AC.DAT to fall back to.
      {{"212"}, Folder::Empty, "", "zonedex: AC.DAT: File not found\n", 2},
      {{"york"},
       Folder::EndsTooEarly,
       "212 New York City\n",
       "zonedex: AC.DAT: Input past end of file\n",
       2},
      // "--" ends the options; a lone "-" is a text.
      {{"--", "-1"}, Folder::Data, "", "", 1},
      {{"-"}, Folder::Data, "", "", 1},
      // Usage errors.
      {{"--x"}, Folder::Data, "", "zonedex: unknown option '--x'\n" + kHint, 2},
      {{"-x", "212"}, Folder::Data, "", "zonedex: unknown option '-x'\n" + kHint, 2},
      {{"--help", "--x"}, Folder::Data, "", "zonedex: unknown option '--x'\n" + kHint, 2},
      {{"new", "york"},
       Folder::Data,
       "",
       "zonedex: one look-up at a time (a place of several words goes in quotes: \"new york\")\n" +
           kHint,
       2},
      {{"--data"}, Folder::Data, "", "zonedex: option '--data' needs a file name\n" + kHint, 2},
      {{"--data=", "212"},
       Folder::Data,
       "",
       "zonedex: option '--data' needs a file name\n" + kHint,
       2},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += " [" + argument + "]";
    SCOPED_TRACE(line);
    TempFolder folder;
    fill(folder, c.folder);
    RunRequest request;
    request.folder = folder.path();
    request.arguments = c.arguments;
    request.environment = c.environment;
    const RunResult result = runZonedex(request);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.status, c.status);
  }
}

TEST(CommandLine, AFailedWriteIsReportedWithStatus2) {
  TempFolder folder;
  fill(folder, Folder::Data);
  RunRequest request;
  request.folder = folder.path();
  request.arguments = {"york"};
  request.outputPath = "/dev/full";
  const RunResult result = runZonedex(request);
  EXPECT_EQ(result.errors, "zonedex: standard output: Device I/O error\n");
  EXPECT_EQ(result.status, 2);
}

TEST(CommandLine, ADataFileItMayNotReadIsOneLineWithStatus2) {
  TempFolder folder;
  folder.write("AC.DAT", kData);
  folder.write("locked.dat", kData);
  for (const char* name : {"AC.DAT", "locked.dat"}) {
    ASSERT_EQ(::chmod((folder.path() + "/" + name).c_str(), 0), 0);
  }
  struct LockedCase {
    std::vector<std::string> arguments;
    std::string errors;
  };
  const LockedCase cases[] = {
      {{"212"}, "zonedex: AC.DAT: Path/File access error\n"},
      {{"--data", "locked.dat", "york"}, "zonedex: locked.dat: Path/File access error\n"},
  };
  for (const LockedCase& c : cases) {
    SCOPED_TRACE(c.errors);
    RunRequest request;
    request.folder = folder.path();
    request.arguments = c.arguments;
    if (::geteuid() == 0) {
      // Root reads every file: the program runs as nobody, in a folder it
      // may enter.
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) GTEST_SKIP() << "no user nobody to run as";
      request.user = static_cast<int>(nobody->pw_uid);
      ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    }
    const RunResult result = runZonedex(request);
    if (result.status == 125 || result.status == 126 || result.status == 127) {
      GTEST_SKIP() << "the program could not be started as another user";
    }
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.status, 2);
  }
}

RunResult runIn(Folder kind, std::vector<std::string> arguments, std::string input = "") {
  TempFolder folder;
  fill(folder, kind);
  RunRequest request;
  request.folder = folder.path();
  request.arguments = std::move(arguments);
  request.input = std::move(input);
  return runZonedex(request);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(CommandLine, HelpShowsTheUsageTheDataFileAndTheOptions) {
  const RunResult help = runIn(Folder::Data, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.output.rfind("Usage: zonedex", 0), 0u) << help.output;
  const std::vector<std::string> lines = linesOf(help.output);
  auto holds = [&](const std::string& wanted) {
    for (const std::string& line : lines) {
      if (line == wanted) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds("Data file: AC.DAT")) << help.output;
  const std::regex option(R"(^  (--data FILE|-h, --help|--version) +\S.*)");
  int options = 0;
  for (const std::string& line : lines) options += std::regex_match(line, option) ? 1 : 0;
  EXPECT_EQ(options, 3) << help.output;

  // -h is --help; a look-up text beside it is not looked up.
  EXPECT_EQ(runIn(Folder::Data, {"-h"}).output, help.output);
  EXPECT_EQ(runIn(Folder::Data, {"york", "--help"}).output, help.output);

  // The data file it would use, and why it cannot.
  const std::string named = runIn(Folder::Data, {"--help", "--data", "other.dat"}).output;
  EXPECT_NE(named.find("\nData file: other.dat\n"), std::string::npos) << named;
  const RunResult missing = runIn(Folder::Empty, {"--help"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.output.find("\nData file: AC.DAT (cannot be read: File not found)\n"),
            std::string::npos)
      << missing.output;
}

TEST(CommandLine, VersionShowsTheDataFilesRecordsAndTheShippedFilesSources) {
  const std::regex sources(
      R"(Shipped data file: .*libphonenumber-js [0-9]+(\.[0-9]+)* \(libphonenumber [0-9]+(\.[0-9]+)*\))");
  struct VersionCase {
    Folder folder;
    std::vector<std::string> arguments;
    std::string dataLine;
  };
  const VersionCase cases[] = {
      {Folder::Data, {"--version"}, "Data file: AC.DAT, 8 records"},
      {Folder::Data, {"--version", "--data", "other.dat"}, "Data file: other.dat, 1 record"},
      {Folder::Empty, {"--version"}, "Data file: AC.DAT (cannot be read: File not found)"},
      {Folder::EndsTooEarly,
       {"--version"},
       "Data file: AC.DAT (cannot be read: Input past end of file)"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.dataLine);
    const RunResult result = runIn(c.folder, c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    const std::vector<std::string> lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(lines[0], "zonedex 2.0");
    EXPECT_EQ(lines[1], c.dataLine);
    EXPECT_TRUE(std::regex_match(lines[2], sources)) << lines[2];
  }
}

TEST(CommandLine, TheScreenReadsTheNamedDataFile) {
  const RunResult named = runIn(Folder::Data, {"--data", "other.dat"}, "a212\rn");
  EXPECT_EQ(named.status, 0);
  EXPECT_NE(named.output.find("\r\nAC Found:\r\nOther Place\r\n"), std::string::npos)
      << named.output;
  EXPECT_EQ(named.output.find("New York City"), std::string::npos);

  // Built here, not installed: the missing AC.DAT is the fatal error it
  // always was.
  const RunResult missing = runIn(Folder::Empty, {}, "a212\r");
  EXPECT_EQ(missing.status, 255);
  EXPECT_NE(missing.output.find("\r\nFile not found in module AC       at address "),
            std::string::npos)
      << missing.output;
}

}  // namespace
