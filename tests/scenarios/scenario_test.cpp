// Whole runs of the finder on the in-memory platform: scripted keys, no
// terminal, files held in memory; the screen model is read cell by cell.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "program/process.h"
#include "support/fakes.h"
#include "support/program_texts.h"
#include "support/screen_expect.h"

namespace {

using testing_support::kAreaCodePrompt;
using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;

using testing_support::expectRows;
using testing_support::rowIsBlank;
using testing_support::rowText;
using testing_support::rule;

// This is the group before the colon in every expected report, as in "1A2B:0131"; changing it
// breaks the report texts below.
constexpr std::uint16_t kSegment = 0x1A2B;

const std::string kTitle = rule(50) + "> Zonedex v2.0 by Qelvor!";
// Colour runs are written as a hex digit, "x" and a cell count. The 51 cells of colour 8 are the
// 50 of the rule and the ">"; the other 24 characters of the title are in colour F.
const std::string kTitleColours = "8x51 Fx24";

/// One run of the program on fakes.
class ProgramRun {
 public:
  testing_support::ScriptedKeys keys;
  testing_support::CountingDisplay display;
  testing_support::MemorySink output;
  testing_support::MemoryFileSystem files;
  // Set both flags before start(), which reads them when it builds the devices.
  bool inputIsConsole = true;
  bool outputIsConsole = true;

  // Builds the devices first because the process is constructed from them, and keeps both as
  // members so that a test can still read the screen after run() has returned.
  int start() {
    devices_ = std::make_unique<program::ProcessDevices>(program::ProcessDevices{
        inputIsConsole, outputIsConsole, keys, display, output, files, kSegment});
    process_ = std::make_unique<program::Process>(*devices_);
    return process_->run();
  }
  // Call only after start(); until then process_ is null.
  const console::ScreenModel& screen() const { return process_->console().screen; }
  // An empty string still creates the file, so a search finds no record. Without this call there
  // is no AC.DAT and the search ends in "File not found".
  void dataFile(std::string bytes) { files.files["AC.DAT"] = std::move(bytes); }

 private:
  // Members are destroyed in reverse order, so keeping the devices above the process lets them
  // outlive it.
  std::unique_ptr<program::ProcessDevices> devices_;
  std::unique_ptr<program::Process> process_;
};

TEST(Frame, TitleMenuAndRefusedKeysEachRepeatThePromptOnTheNextRow) {
  ProgramRun run;
  run.inputIsConsole = false;  // the input runs out at the menu: a normal end
  // Three refused keys after the first prompt make four prompts, on rows 2 to 5, and leave row 6
  // blank.
  run.keys.bytes = "x1\x1b";
  EXPECT_EQ(run.start(), 0);
  expectRows(run.screen(), 1,
             {{kTitle, kTitleColours},
              {kMenuPrompt, "Dx41 7x39"},
              {kMenuPrompt, "Dx41"},
              {kMenuPrompt, "Dx41"},
              {kMenuPrompt, "Dx41"},
              {"", "7x80"}});
  EXPECT_GT(run.display.ruleSteps, 0) << "the rule is paced on the display";
}

TEST(Frame, LetterKeysOfEitherCaseAndTheirCodePageRelativesChooseTheSearch) {
  struct Case {
    std::string key;
    std::string echo;
  };
  // The byte A6 is taken as an A, so it must echo the same words as the plain letter.
  const Case cases[] = {{"l", "Location"},
                        {"L", "Location"},
                        {"a", "Area Code"},
                        {"A", "Area Code"},
                        {"\xA6", "Area Code"}};
  for (const auto& c : cases) {
    ProgramRun run;
    run.inputIsConsole = false;
    run.keys.bytes = c.key;  // the input ends inside the search's line: error 62
    EXPECT_EQ(run.start(), 255) << c.key;
    // The echo's colour run is as long as the word: "5x8" for Location, "5x9" for Area Code.
    expectRows(run.screen(), 2,
               {{kMenuPrompt + c.echo, "Dx41 5x" + std::to_string(c.echo.size())}});
  }
}

TEST(Frame, ClosingIgnoresOtherKeysThenNoEndsWithStatusZero) {
  ProgramRun run;
  run.dataFile("");
  // The code is in range but the file is empty, so the search ends in the "Sorry" line and goes on
  // to the closing question.
  run.keys.type("a212\r");
  run.keys.add(console::extendedKey(console::scan::kF1));
  run.keys.type("x\rn");
  EXPECT_EQ(run.start(), 0);
  const auto& screen = run.screen();
  // Title, menu and code input take rows 1 to 3. The ignored x, F1 and Enter leave no trace: "No"
  // stands directly behind the 21 cells of the question.
  expectRows(screen, 4,
             {{"Sorry, 212 was not located in our extensive AC database!", "Fx56"},
              {rule(79), "8x79"},
              {kClosingQuestion + "No", "7x21 Fx2"}});
  // A normal end shows no return prompt even with both streams on the console; the cursor just
  // moves to the start of the next row.
  EXPECT_TRUE(rowIsBlank(screen, 7));
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.column(), 1);
}

TEST(Frame, YesStartsAgainFromAClearedScreen) {
  ProgramRun run;
  run.dataFile("");
  run.keys.type("a212\r\x98");  // 152 is upper-cased to Y
  // A code other than the first one shows that row 3 was drawn by the second round and is not left
  // over from before the clear.
  run.keys.type("a999\rn");
  EXPECT_EQ(run.start(), 0);
  expectRows(run.screen(), 1,
             {{kTitle, kTitleColours},
              {kMenuPrompt + "Area Code", "Dx41 5x9"},
              {kAreaCodePrompt + "999", "5x27 Dx3"},
              {"Sorry, 999 was not located in our extensive AC database!", "Fx56"},
              {rule(79), "8x79"},
              {kClosingQuestion + "No", "7x21 Fx2"},
              {"", ""}});
  // The second title was drawn after the clear in colour 15, the colour that
  // was current at "Yes": the blanks of the cleared screen carry it.
  EXPECT_EQ(run.screen().cell(10, 1).colour, 15);
}

TEST(AreaCodeSearch, ListsEveryMatchInFileOrder) {
  ProgramRun run;
  // Codes are compared as numbers, so 2.12E2 matches a typed 212. The quotes keep the comma inside
  // the first match's location and are not shown themselves.
  run.dataFile(
      "201,Northfield\r\n212,\"New York, New York City\"\r\n718,Brooklyn\r\n"
      "2.12E2,Manhattan\r\n");
  run.keys.type("a212\rn");
  EXPECT_EQ(run.start(), 0);
  expectRows(run.screen(), 3,
             {{kAreaCodePrompt + "212", "5x27 Dx3"},
              {"AC Found:", "3x9"},
              {"New York, New York City", "Bx23"},
              {"AC Found:", "3x9"},
              {"Manhattan", "Bx9"},
              {rule(79), "8x79"},
              {kClosingQuestion + "No", "7x21 Fx2"}});
}

TEST(AreaCodeSearch, RefusedCodesGoBackToTheMenuOnTheRowBelowTheInput) {
  // Neither value nor length decides alone: 0212 is worth 212 but has four characters, while 1e3
  // has three characters but is worth 1000.
  const char* refused[] = {"2121", "0212", "99", "21", "", "2 1", "1e3", "   99  "};
  for (const char* code : refused) {
    ProgramRun run;
    run.dataFile("212,New York\r\n");
    run.inputIsConsole = false;  // ends at the next menu
    run.keys.bytes = std::string("a") + code + "\r";
    EXPECT_EQ(run.start(), 0) << code;
    // The code was typed on row 3, so the repeated menu prompt must be on row 4. Only the prompt's
    // own length is compared.
    EXPECT_EQ(rowText(run.screen(), 4).substr(0, kMenuPrompt.size()), kMenuPrompt) << code;
    EXPECT_TRUE(run.files.opened.empty()) << "the file is not opened for " << code;
  }
}

TEST(AreaCodeSearch, ExponentFormsAreAcceptedAsTheCode) {
  ProgramRun run;
  run.dataFile("100,Hundred\r\n");
  // D marks an exponent just as E does: 1D2 is 1 times 10 squared, so the record with code 100
  // matches. It is also an accepted code of the lowest three-digit value.
  run.keys.type("a1D2\rn");
  EXPECT_EQ(run.start(), 0);
  expectRows(run.screen(), 4, {{"AC Found:", "3x9"}, {"Hundred", "Bx7"}});
}

TEST(AreaCodeSearch, RedoFromStartAtTheCodeInputAsksAgainWithoutAPrompt) {
  ProgramRun run;
  run.dataFile("212,New York\r\n");
  // The comma makes two values where the input takes one, so the line is rejected before any range
  // check and the 212 typed next answers the same input.
  run.keys.type("a2,1\r212\rn");
  EXPECT_EQ(run.start(), 0);
  expectRows(run.screen(), 3,
             {{kAreaCodePrompt + "2,1", "5x27 Dx3"},
              {"", ""},
              {"Redo from start", "Dx15"},
              {"212", "Dx3"},
              {"AC Found:", "3x9"},
              {"New York", "Bx8"}});
}

TEST(LocationSearch, EchoesTheTextInCapitalsAndListsTheMatchesWithTheirCodes) {
  ProgramRun run;
  run.dataFile("212,New York City\r\n416,Toronto\r\n718,\"Brooklyn, New York\"\r\n");
  run.keys.type("lyork\rn");
  EXPECT_EQ(run.start(), 0);
  // The prompt fills 39 cells, so the capitals start in column 40 and cover the typed "york". In a
  // match line the first run includes " (": 13 characters of "New York City" plus 2 make "3x15",
  // then 3 for the code and 1 for the ")".
  expectRows(run.screen(), 2,
             {{kMenuPrompt + "Location", "Dx41 5x8"},
              {kLocationPrompt + "YORK", "3x39 Bx4"},
              {"Location Found:", "Bx15"},
              {"New York City (212)", "3x15 Bx3 3x1"},
              {"Location Found:", "Bx15"},
              {"Brooklyn, New York (718)", "3x20 Bx3 3x1"},
              {rule(79), "8x79"},
              {kClosingQuestion + "No", "7x21 Fx2"}});
}

TEST(LocationSearch, MatchesAcrossWordsAndWithoutRegardToCase) {
  ProgramRun run;
  run.dataFile("212,New York City\r\n");
  // The pattern becomes "K CI", which spans the blank in "NEW YORK CITY".
  run.keys.type("lK cI\rn");
  EXPECT_EQ(run.start(), 0);
  expectRows(run.screen(), 3,
             {{kLocationPrompt + "K CI", "3x39 Bx4"}, {"Location Found:", "Bx15"}});
}

TEST(LocationSearch, NoMatchGoesStraightToTheClosingRule) {
  ProgramRun run;
  run.dataFile("212,New York City\r\n");
  run.keys.type("lparis\rn");
  EXPECT_EQ(run.start(), 0);
  // Unlike the area-code search, this one prints no "Sorry" line, so the rule is directly below
  // the input.
  expectRows(run.screen(), 3, {{kLocationPrompt + "PARIS", "3x39 Bx5"}, {rule(79), "8x79"}});
}

TEST(LocationSearch, AnEmptyTextListsEveryRecordWithALocation) {
  ProgramRun run;
  // Record 206 has an empty location and must be left out, although the records on both sides of
  // it are listed.
  run.dataFile("201,Northfield\r\n206,\r\n207,Eastbrook\r\n");
  run.keys.type("l\rn");
  EXPECT_EQ(run.start(), 0);
  expectRows(run.screen(), 3,
             {{kLocationPrompt, "3x39"},
              {"Location Found:", "Bx15"},
              {"Northfield (201)", ""},
              {"Location Found:", "Bx15"},
              {"Eastbrook (207)", ""},
              {rule(79), "8x79"}});
}

TEST(LocationSearch, BlanksBeforeTheTextLeaveTheTypedTailBehindTheCopy) {
  ProgramRun run;
  run.dataFile("");
  run.keys.type("l  york\rn");
  EXPECT_EQ(run.start(), 0);
  // The typing fills columns 40 to 45, two blanks and "york". The copy drops the blanks and covers
  // only columns 40 to 43, so the typed "rk" in columns 44 and 45 stays in colour 3.
  expectRows(run.screen(), 3, {{kLocationPrompt + "YORKrk", "3x39 Bx4 3x2"}});
}

TEST(LocationSearch, LongTextsPlaceTheCopyAsTheLineEndLeftIt) {
  // The prompt leaves 80 - 39 = 41 cells on its row, so these two lengths sit on either side of
  // the limit.
  const std::string t41(41, 'q');
  const std::string t42(42, 'q');
  {
    // 41 characters fill columns 40 to 80; the copy lands on the row below.
    ProgramRun run;
    run.dataFile("");
    run.keys.type("l" + t41 + "\rn");
    EXPECT_EQ(run.start(), 0);
    expectRows(run.screen(), 3,
               {{kLocationPrompt + t41, "3x80"},
                // The editor's blank in column 1 (carrying out the wrap) keeps
                // the typing colour.
                {std::string(39, ' ') + std::string(41, 'Q'), "3x1 7x38 Bx41"},
                {rule(79), "8x79"}});
  }
  {
    // 42 or more do not fit behind column 40: the copy starts a row of its own.
    ProgramRun run;
    run.dataFile("");
    run.keys.type("l" + t42 + "\rn");
    EXPECT_EQ(run.start(), 0);
    // The 42nd q wraps onto row 4 by itself, which puts the copy on row 5 and the rule on row 6.
    expectRows(run.screen(), 3,
               {{kLocationPrompt + t42.substr(0, 41), "3x80"},
                {"q", "3x1"},
                {std::string(42, 'Q'), "Bx42"},
                {rule(79), "8x79"}});
  }
}

TEST(LocationSearch, MatchesThatFillTheWindowScrollIt) {
  std::string file;
  for (int code = 201; code <= 215; ++code) file += std::to_string(code) + ",Springfield\r\n";
  ProgramRun run;
  run.dataFile(file);
  run.keys.type("lspring\rn");
  // The line end after "No" needs a 36th row, so the window scrolls 12 times and the last match
  // moves from row 33 to row 21.
  EXPECT_EQ(run.start(), 0);
  // 3 rows of dialogue, 30 of matches, the rule and the question: 35 rows
  // through a window of 24, so the last match is on row 21.
  expectRows(
      run.screen(), 21,
      {{"Springfield (215)", ""}, {rule(79), "8x79"}, {kClosingQuestion + "No", "7x21 Fx2"}});
  // Row 25 lies below the scrolling window, so nothing may be pushed into it.
  EXPECT_TRUE(rowIsBlank(run.screen(), 25));
}

TEST(FatalErrors, MissingDataFileReportsErrorFiftyThreeAndWaitsForAKey) {
  ProgramRun run;
  run.keys.type("a212\r");
  run.keys.pause();
  // This key answers the return prompt; the pause counted below is that prompt's.
  run.keys.type("z");
  EXPECT_EQ(run.start(), 255);
  const auto& screen = run.screen();
  expectRows(screen, 3,
             {{kAreaCodePrompt + "212", ""},
              {"", ""},
              {"File not found in module AC       at address 1A2B:0131", ""},
              {"", ""},
              {"Press any key to return to system", ""},
              {"", ""}});
  // The report is on row 5 and the prompt on row 7, each with a blank row before it; the cursor
  // ends on the row after the prompt.
  EXPECT_EQ(screen.row(), 8);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(run.display.pauses, 1);
}

TEST(FatalErrors, TypedCodesThatBreakTheNumberSyntaxEndTheProgram) {
  struct Case {
    std::string code;
    std::string message;
  };
  // These codes fail while being turned into a number, so they end the program with 255 instead of
  // going back to the menu as an out-of-range code does.
  const Case cases[] = {{"1.%", "Type mismatch"}, {"1E@", "Type mismatch"}, {"&-1", "Overflow"}};
  for (const auto& c : cases) {
    ProgramRun run;
    run.dataFile("212,New York\r\n");
    run.keys.type("a" + c.code + "\r");
    run.keys.pause();
    run.keys.type(" ");
    EXPECT_EQ(run.start(), 255) << c.code;
    // The 4 extra characters are " in ", which shows that the message ends there and the module
    // text follows.
    EXPECT_EQ(rowText(run.screen(), 5).substr(0, c.message.size() + 4), c.message + " in ")
        << c.code;
    EXPECT_TRUE(run.files.opened.empty());
  }
}

TEST(FatalErrors, TheSameFailureAlwaysReportsTheSameLocation) {
  std::string reports[2];
  for (auto& report : reports) {
    ProgramRun run;
    run.inputIsConsole = false;
    run.outputIsConsole = false;
    run.keys.bytes = "lx\r";
    EXPECT_EQ(run.start(), 255);
    // Takes everything from the report to the end of the output, so the comparison below also
    // fails if a return prompt follows. If there is no report at all, rfind gives npos and substr
    // throws.
    report = run.output.data.substr(run.output.data.rfind("File not found"));
  }
  EXPECT_EQ(reports[0], reports[1]);
  // The second group depends on where the program failed: opening the file gives 02AE in the
  // location search but 0131 in the area-code search.
  EXPECT_EQ(reports[0], "File not found in module AC       at address 1A2B:02AE\r\n");
}

TEST(FatalErrors, ADataFileThatEndsWhereALocationShouldBeginReportsSixtyTwo) {
  ProgramRun run;
  // The empty second line is read as a record's code, and the file ends before its location. The
  // match from the first record has already been printed by then and stays on the screen.
  run.dataFile("212,New York\r\n\r\n");
  run.inputIsConsole = false;
  run.keys.bytes = "a212\r";
  EXPECT_EQ(run.start(), 255);
  const auto& screen = run.screen();
  expectRows(screen, 4, {{"AC Found:", ""}, {"New York", ""}, {"", ""}});
  EXPECT_EQ(rowText(screen, 7).substr(0, 22), "Input past end of file");
  // Input is not the console, so no return prompt.
  EXPECT_TRUE(rowIsBlank(screen, 8));
}

TEST(Break, CtrlCInTheLineShowsBreakBehindTheTextAndEndsWithStatusZero) {
  ProgramRun run;
  run.dataFile("212,New York\r\n");
  run.keys.type("a21\x03");
  run.keys.pause();
  run.keys.type("q");
  EXPECT_EQ(run.start(), 0);
  // The break report joins the typed text on row 3 and the return prompt comes on the very next
  // row, without the blank rows around a fatal error.
  expectRows(run.screen(), 3,
             {{kAreaCodePrompt + "21*Break*", ""}, {"Press any key to return to system", ""}});
  EXPECT_TRUE(run.files.opened.empty());
}

TEST(Break, TheBreakKeyAtTheMenuIsAnOrdinaryRefusedKey) {
  ProgramRun run;
  run.dataFile("");
  // Break ends the program only inside a line input. At the menu it is one more refused key, so
  // the prompt is repeated and the search can still be chosen.
  run.keys.add(console::breakKey());
  run.keys.type("a212\rn");
  EXPECT_EQ(run.start(), 0);
  expectRows(run.screen(), 2, {{kMenuPrompt, ""}, {kMenuPrompt + "Area Code", ""}});
}

TEST(StreamMode, LocationSearchTranscriptIsExact) {
  ProgramRun run;
  run.inputIsConsole = false;
  run.outputIsConsole = false;
  run.dataFile("212,New York City\r\n416,Toronto\r\n");
  run.keys.bytes = "lyork\rn";
  EXPECT_EQ(run.start(), 0);
  // A stream cannot be overprinted, so the typed "york" and its copy in capitals each get a line,
  // where the screen shows only the copy.
  const std::string expected = kTitle + "\r\n" + kMenuPrompt + "Location\r\n" + kLocationPrompt +
                               "york\r\nYORK\r\nLocation Found:\r\nNew York City (212)\r\n" +
                               rule(79) + "\r\n" + kClosingQuestion + "No\r\n";
  EXPECT_EQ(run.output.data, expected);
}

TEST(StreamMode, AreaCodeTranscriptIsExact) {
  ProgramRun run;
  run.inputIsConsole = false;
  run.outputIsConsole = false;
  run.dataFile("212,New York City\r\n");
  run.keys.bytes = "a212\ry";  // the input then runs out at the menu
  EXPECT_EQ(run.start(), 0);
  // "Yes" leaves no clearing bytes in the stream: the second title simply follows on a new line.
  // The input ends at the menu, so the transcript stops right behind the prompt, without a line
  // end.
  const std::string expected = kTitle + "\r\n" + kMenuPrompt + "Area Code\r\n" + kAreaCodePrompt +
                               "212\r\nAC Found:\r\nNew York City\r\n" + rule(79) + "\r\n" +
                               kClosingQuestion + "Yes\r\n" + kTitle + "\r\n" + kMenuPrompt;
  EXPECT_EQ(run.output.data, expected);
}

}  // namespace
