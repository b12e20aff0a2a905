// The real executable with standard input and output redirected: key bytes
// in, exact bytes and the exit status out.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/program_texts.h"
#include "support/run_binary.h"

namespace {

using testing_support::kAreaCodePrompt;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;

using testing_support::runZonedex;
using testing_support::TempFolder;

const std::string kTitleLine = std::string(50, '\xC4') + "> Zonedex v2.0 by Qelvor!\r\n";
const std::string kClosing = std::string(79, '\xC4') + "\r\nFind another? (y/n): ";
const std::string kData =
    "201,Northfield\r\n212,New York City\r\n416,\"Toronto, Ontario\"\r\n718,Brooklyn, New York\r\n";

struct Transcript {
  std::string name;
  std::string data;  // empty: no AC.DAT at all
  std::string keys;
  std::string output;
  int status;
};

TEST(StreamRun, TranscriptsAreExact) {
  const Transcript cases[] = {
      {"area code found", kData, "a212\rn",
       kTitleLine + kMenuPrompt + "Area Code\r\n" + kAreaCodePrompt +
           "212\r\nAC Found:\r\nNew York City\r\n" + kClosing + "No\r\n",
       0},
      {"area code not found", kData, "A999\rN",
       kTitleLine + kMenuPrompt + "Area Code\r\n" + kAreaCodePrompt +
           "999\r\nSorry, 999 was not located in our extensive AC database!\r\n" + kClosing +
           "No\r\n",
       0},
      {"location found", kData, "ltoronto\rn",
       kTitleLine + kMenuPrompt + "Location\r\n" + kLocationPrompt +
           "toronto\r\nTORONTO\r\nLocation Found:\r\nToronto, Ontario (416)\r\n" + kClosing +
           "No\r\n",
       0},
      {"refused code, then input ends at the menu", kData, "a2121\r",
       kTitleLine + kMenuPrompt + "Area Code\r\n" + kAreaCodePrompt + "2121\r\n" + kMenuPrompt, 0},
      {"input ends inside the line", kData, "a21",
       kTitleLine + kMenuPrompt + "Area Code\r\n" + kAreaCodePrompt +
           "\r\nInput past end of file in module AC       at address ????:????\r\n",
       255},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    if (!c.data.empty()) folder.write("AC.DAT", c.data);
    const auto run = runZonedex(folder.path(), c.keys);
    EXPECT_EQ(run.status, c.status) << c.name;
    if (c.output.find("????:????") != std::string::npos) {
      const std::size_t at = c.output.find("????:????");
      ASSERT_GE(run.output.size(), c.output.size()) << c.name;
      EXPECT_EQ(run.output.substr(0, at), c.output.substr(0, at)) << c.name;
      EXPECT_TRUE(
          std::regex_match(run.output.substr(at), std::regex("[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
          << c.name << ": " << run.output.substr(at);
    } else {
      EXPECT_EQ(run.output, c.output) << c.name;
    }
  }
}

// The stream column is an 8-bit counter that wraps: a location of L
// characters printed from column 1 leaves it at (1 + L) modulo 256, and the
// " (", the code and the ")" behind it each start a new line only when they
// do not fit into the rest of the row from there (and every text does not
// fit once the column is past 81).
TEST(StreamRun, LongLocationsWrapTheStreamColumnLikeAnEightBitCounter) {
  struct Case {
    std::size_t length;
    std::string_view tail;  // what follows the location
  };
  constexpr Case kCases[] = {
      {254, "\r\n (212)\r\n"},  // column 255: no text fits
      {255, " (212)\r\n"},      // column 0: 81 cells "left"
      {256, " (212)\r\n"},      // column 1 again
      {300, " (212)\r\n"},      // column 45
      {331, " (212\r\n)\r\n"},  // column 76: " (" to 78, "212" to 81, ")" does not fit
      {332, " (\r\n212)\r\n"},  // column 77: " (" to 79, "212" does not fit
      {335, "\r\n (212)\r\n"},  // column 80: one cell left
      {510, "\r\n (212)\r\n"},  // column 255 on the second round
      {511, " (212)\r\n"},      // column 0 on the second round
  };
  for (const auto& c : kCases) {
    const std::string location = "Y" + std::string(c.length - 1, 'x');
    TempFolder folder;
    folder.write("AC.DAT", "212," + location + "\r\n");
    const auto run = runZonedex(folder.path(), "ly\rn");
    EXPECT_EQ(run.status, 0) << c.length;
    EXPECT_EQ(run.output, kTitleLine + kMenuPrompt + "Location\r\n" + kLocationPrompt +
                              "y\r\nY\r\nLocation Found:\r\n" + location + std::string(c.tail) +
                              kClosing + "No\r\n")
        << c.length;
  }
}

// A quoted location keeps its control codes, and they move the stream
// column as they do anywhere: ten tabs behind "New" reach column 81, so
// " (" starts a new line; a home code behind 79 characters returns to column
// 1, so " (" stays behind it; a carriage return is written as CR LF.
TEST(StreamRun, ControlCodesInAFoundLocationMoveTheStreamColumn) {
  const std::string tabs = "New" + std::string(10, '\t');
  const std::string home = "New" + std::string(76, 'x') + "\v";
  TempFolder folder;
  folder.write("AC.DAT", "212,\"" + tabs + "\"\r\n213,\"" + home +
                             "\"\r\n214,\"New\rYork\"\r\n215,\"New\aYork\"\r\n");
  const auto run = runZonedex(folder.path(), "lnew\rn");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kTitleLine + kMenuPrompt + "Location\r\n" + kLocationPrompt +
                            "new\r\nNEW\r\n" + "Location Found:\r\n" + tabs + "\r\n (212)\r\n" +
                            "Location Found:\r\n" + home + " (213)\r\n" +
                            "Location Found:\r\nNew\r\nYork (214)\r\n" +
                            "Location Found:\r\nNew\aYork (215)\r\n" + kClosing + "No\r\n");
}

TEST(StreamRun, FatalErrorsReportTheirMessageAndEndWithStatus255) {
  struct Case {
    std::string keys;
    bool withData;
    std::string message;
  };
  const Case cases[] = {
      {"a212\r", false, "File not found"},
      {"lyork\r", false, "File not found"},
      {"a1.%\r", true, "Type mismatch"},
      {"a&-1\r", true, "Overflow"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    if (c.withData) folder.write("AC.DAT", kData);
    const auto run = runZonedex(folder.path(), c.keys);
    EXPECT_EQ(run.status, 255) << c.keys;
    const std::regex report("\r\n\r\n" + c.message +
                            " in module AC {7}at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    EXPECT_TRUE(std::regex_search(run.output, report)) << c.keys << ":\n" << run.output;
  }
}

TEST(StreamRun, TheSameFailureReportsTheSameSecondGroup) {
  std::string groups[2];
  for (auto& group : groups) {
    TempFolder folder;
    const auto run = runZonedex(folder.path(), "a212\r");
    group = run.output.substr(run.output.size() - 6, 4);
  }
  EXPECT_EQ(groups[0], groups[1]);
}

TEST(StreamRun, ALowerCaseDataFileIsFoundWhenAcDatIsMissing) {
  TempFolder folder;
  folder.write("ac.dat", "212,New York City\r\n");
  const auto run = runZonedex(folder.path(), "a212\rn");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("AC Found:\r\nNew York City\r\n"), std::string::npos);
}

TEST(StreamRun, AClosedOutputPipeDoesNotEndTheProgram) {
  TempFolder folder;
  folder.write("AC.DAT", kData);
  const auto run = runZonedex(folder.path(), "a212\rn", 20, /*closeOutputEarly=*/true);
  EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal;
  EXPECT_EQ(run.status, 0);
}

TEST(StreamRun, TheDataFileIsNeverWritten) {
  TempFolder folder;
  folder.write("AC.DAT", kData);
  const auto run = runZonedex(folder.path(),
                              "a212\ry"
                              "lyork\ry"
                              "a1.%\r");
  EXPECT_EQ(run.status, 255);
  std::ifstream file(folder.path() + "/AC.DAT", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, kData);
}

}  // namespace
