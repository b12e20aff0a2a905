// Whole walkthroughs of the real program on a pseudo-terminal, read back
// through libvterm: what the user types, what the screen shows cell by cell
// in which colour, how the program ends and the terminal it leaves behind.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_texts.h"
#include "support/terminal_codes.h"
#include "terminal/pty_session.h"

namespace terminal_test {
namespace {

using testing_support::kAreaCodePrompt;
using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;
using testing_support::kReturnPrompt;

using Clock = std::chrono::steady_clock;

using testing_support::kRule;
using testing_support::colour::kCyan;
using testing_support::colour::kDarkGrey;
using testing_support::colour::kLightCyan;
using testing_support::colour::kLightGrey;
using testing_support::colour::kLightMagenta;
using testing_support::colour::kMagenta;
using testing_support::colour::kWhite;
using testing_support::xterm::kBackspace;
using testing_support::xterm::kCtrlC;
using testing_support::xterm::kCtrlT;
using testing_support::xterm::kEnd;
using testing_support::xterm::kEscape;
using testing_support::xterm::kHome;
using testing_support::xterm::kIns;
using testing_support::xterm::kLeft;
using testing_support::xterm::kRight;

// Row 25 while the function-key row is shown: each key's number, then
// blanks to the 8th column of its label.
constexpr std::string_view kKeyLabels =
    "1       2       3       4       5       6       7       8       9       10      ";

std::u32string ascii(std::string_view text) { return std::u32string(text.begin(), text.end()); }

// A run of cells in one row: their glyphs and their foreground colour.
struct Span {
  int row;
  int first;
  std::u32string glyphs;
  int colour;
};

// The whole 25 x 80 screen as the user must see it: the listed spans, and
// blanks everywhere else; every cell on explicit black, nothing blinking.
class ExpectedScreen {
 public:
  ExpectedScreen& add(const Span& span) {
    for (std::size_t i = 0; i < span.glyphs.size(); ++i) {
      Expected& cell = cells_[span.row - 1][span.first - 1 + static_cast<int>(i)];
      cell.glyph = span.glyphs[i];
      cell.colour = span.colour;
    }
    return *this;
  }
  ExpectedScreen& add(int row, int first, std::string_view text, int colour) {
    return add({row, first, ascii(text), colour});
  }
  // Row 1 after start: the 50-character rule and ">" in dark grey, the
  // title in bright white.
  ExpectedScreen& title() {
    add({1, 1, std::u32string(50, kRule), kDarkGrey});
    add(1, 51, ">", kDarkGrey);
    return add(1, 52, " Zonedex v2.0 by Qelvor!", kWhite);
  }
  ExpectedScreen& rule79(int row) { return add({row, 1, std::u32string(79, kRule), kDarkGrey}); }
  /// The program ended with its last line above `row`: from there down the
  /// rows are the shell's, blank in the terminal's default colours.
  ExpectedScreen& shellFrom(int row) {
    shellFrom_ = row;
    return *this;
  }

  /// Compares every cell; a failure lists the first differing cells. On a
  /// terminal of fewer rows, its row r shows row firstRow + r - 1.
  testing::AssertionResult matches(const VirtualScreen& screen, int firstRow = 1) const {
    std::ostringstream differences;
    int count = 0;
    for (int row = 1; row <= std::min(25, screen.rows()); ++row) {
      for (int column = 1; column <= 80; ++column) {
        const Expected& want = cells_[firstRow + row - 2][column - 1];
        const ScreenCell got = screen.cell(row, column);
        const bool blank = got.glyph == 0 || got.glyph == U' ';
        bool same = want.glyph == U' ' ? blank : got.glyph == want.glyph;
        if (shellFrom_ > 0 && firstRow + row - 1 >= shellFrom_) {
          same = blank && got.backgroundIsDefault && got.foregroundIsDefault && !got.blink;
        } else {
          if (want.colour >= 0 && got.foreground != paletteIndex(want.colour)) same = false;
          if (got.background != 0 || got.backgroundIsDefault || got.blink) same = false;
        }
        if (!same && ++count <= 12) {
          differences << "  row " << row << ", column " << column << ": want U+" << std::hex
                      << std::uint32_t{want.glyph} << std::dec;
          if (want.colour >= 0) {
            differences << " in PC colour " << want.colour << " (index "
                        << paletteIndex(want.colour) << ")";
          }
          differences << ", got U+" << std::hex << std::uint32_t{got.glyph} << std::dec
                      << " in index " << got.foreground << " on " << got.background
                      << (got.backgroundIsDefault ? " (default)" : "")
                      << (got.blink ? ", blinking" : "") << "\n";
        }
      }
    }
    if (count == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << count << " cells differ:\n"
                                       << differences.str() << screen.dump();
  }

 private:
  static constexpr int kAnyColour = -1;
  struct Expected {
    char32_t glyph = U' ';
    int colour = kAnyColour;
  };
  std::array<std::array<Expected, 80>, 25> cells_{};
  int shellFrom_ = 0;
};

// What the terminal must be like after the program, however it ended.
void expectTerminalRestored(PtySession& session) {
  const VirtualScreen& screen = session.screen();
  EXPECT_TRUE(sameAttributes(session.attributesAtStart(), session.attributesNow()))
      << describeDifference(session.attributesAtStart(), session.attributesNow());
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
}

void expectCursorAt(const VirtualScreen& screen, int row, int column) {
  EXPECT_EQ(screen.cursorRow(), row) << screen.dump();
  EXPECT_EQ(screen.cursorColumn(), column);
}

// The exit status of a program that ended by itself, or -1.
int exitStatus(const std::optional<int>& waitStatus) {
  if (!waitStatus || !WIFEXITED(*waitStatus)) return -1;
  return WEXITSTATUS(*waitStatus);
}

class Walkthrough : public testing::Test {
 protected:
  // Starts the program in a folder that holds `dataFile` as AC.DAT, or no
  // AC.DAT at all.
  std::unique_ptr<PtySession> start(std::optional<std::string_view> dataFile, int rows = 25) {
    if (dataFile) directory_.write("AC.DAT", *dataFile);
    SessionOptions options;
    options.workingDirectory = directory_.path();
    options.rows = rows;
    auto session = std::make_unique<PtySession>(options);
    if (!session->waitForText(2, 1, kMenuPrompt)) {
      throw std::runtime_error("no menu:\n" + session->screen().dump());
    }
    return session;
  }

  // Waits until the line editor shows its cursor at a cell, in a shape.
  static bool waitForCursor(PtySession& session, int row, int column, int shape) {
    VirtualScreen& screen = session.screen();
    return session.waitFor([&] {
      return screen.cursorVisible() && screen.cursorRow() == row &&
             screen.cursorColumn() == column && screen.cursorShape() == shape;
    });
  }

  // The return prompt drops the keys typed before its wait begins, so the
  // key is typed again until the program ends.
  static std::optional<int> pressKeyUntilExit(PtySession& session) {
    const auto end = Clock::now() + 15s;
    while (Clock::now() < end) {
      try {
        session.send("k");
      } catch (const std::runtime_error&) {
        // The program has just ended and closed the terminal.
      }
      if (auto status = session.waitForExit(300ms)) return status;
    }
    return std::nullopt;
  }

  TemporaryDirectory directory_;
};

constexpr int kUnderline = VTERM_PROP_CURSORSHAPE_UNDERLINE;
constexpr int kBlock = VTERM_PROP_CURSORSHAPE_BLOCK;

TEST_F(Walkthrough, EditingKeysShapeTheTypedLineAndTheCursorShowsTheMode) {
  auto session = start("212,New York City\r\n416,Toronto\r\n");
  VirtualScreen& screen = session->screen();
  session->send("l");
  // The location prompt fills columns 1 to 39; typing starts in column 40,
  // in overwrite mode: an underline cursor.
  ASSERT_TRUE(waitForCursor(*session, 3, 40, kUnderline)) << screen.dump();
  EXPECT_TRUE(screen.cursorBlinks());

  // Each step: the keys, then the line in columns 40 on, and where the
  // cursor waits in which shape. Worked out by the editing rules.
  struct Step {
    std::string keys;
    std::string_view line;  // columns 40 on, blanks included
    int cursorColumn;
    int shape;
    const char* what;
  };
  const Step steps[] = {
      {"garbage", "garbage", 47, kUnderline, "typed at the end"},
      // A lone Escape, on its own: the line and its cells are blanked.
      {std::string(kEscape), "       ", 40, kUnderline, "Escape clears the line"},
      {"nw yrk", "nw yrk", 46, kUnderline, "typed again from column 40"},
      {std::string(kHome), "nw yrk", 40, kUnderline, "Home"},
      {std::string(kRight), "nw yrk", 41, kUnderline, "Right inside the line"},
      {std::string(kIns), "nw yrk", 41, kBlock, "Ins: insert mode"},
      {"e", "new yrk", 42, kBlock, "inserted; typing keeps insert mode"},
      {std::string(kEnd), "new yrk", 47, kUnderline, "End switches insert mode off"},
      {std::string(kLeft) + std::string(kLeft), "new yrk", 45, kUnderline, "two Lefts"},
      {std::string(kIns), "new yrk", 45, kBlock, "Ins again"},
      {"o", "new york", 46, kBlock, "inserted before the r"},
      {std::string(kEnd) + "xx", "new yorkxx", 50, kUnderline, "End, then appended"},
      {std::string(kBackspace) + std::string(kBackspace), "new york  ", 48, kUnderline,
       "two Backspaces blank the cells they free"},
      {std::string(kHome) + "N", "New york", 41, kUnderline, "overwritten at the start"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    session->send(step.keys);
    ASSERT_TRUE(session->waitFor([&] {
      return screen.text(3, 40, 39 + static_cast<int>(step.line.size())) == step.line &&
             screen.cursorVisible() && screen.cursorColumn() == step.cursorColumn &&
             screen.cursorShape() == step.shape;
    })) << "cursor at column "
        << screen.cursorColumn() << ", shape " << screen.cursorShape() << "\n"
        << screen.dump();
    EXPECT_EQ(screen.cursorRow(), 3);
  }
  // What was typed is in the typing colour, cyan.
  ExpectedScreen typed;
  typed.title()
      .add(2, 1, kMenuPrompt, kLightMagenta)
      .add(2, 42, "Location", kMagenta)
      .add(3, 1, kLocationPrompt, kCyan)
      .add(3, 40, "New york", kCyan);
  EXPECT_TRUE(typed.matches(screen));

  // Enter: the item is New york; its upper-case copy overwrites it, and it
  // matches the first record.
  session->send("\r");
  ASSERT_TRUE(session->waitForText(7, 1, kClosingQuestion)) << screen.dump();
  session->send("n");
  EXPECT_EQ(exitStatus(session->waitForExit()), 0);
  ExpectedScreen done;
  done.title()
      .add(2, 1, kMenuPrompt, kLightMagenta)
      .add(2, 42, "Location", kMagenta)
      .add(3, 1, kLocationPrompt, kCyan)
      .add(3, 40, "NEW YORK", kLightCyan)
      .add(4, 1, "Location Found:", kLightCyan)
      .add(5, 1, "New York City (", kCyan)
      .add(5, 16, "212", kLightCyan)
      .add(5, 19, ")", kCyan)
      .rule79(6)
      .add(7, 1, kClosingQuestion, kLightGrey)
      .add(7, 22, "No", kWhite);
  EXPECT_TRUE(done.shellFrom(8).matches(screen));
  expectCursorAt(screen, 8, 1);
  expectTerminalRestored(*session);
}

TEST_F(Walkthrough, CtrlTShowsTheKeyLabelsOnRow25AndTakesThemAway) {
  auto session = start("212,New York City\r\n");
  VirtualScreen& screen = session->screen();
  session->send("l");
  ASSERT_TRUE(waitForCursor(*session, 3, 40, kUnderline)) << screen.dump();
  session->send("ab");
  ASSERT_TRUE(waitForCursor(*session, 3, 42, kUnderline)) << screen.dump();

  ExpectedScreen typing;
  typing.title()
      .add(2, 1, kMenuPrompt, kLightMagenta)
      .add(2, 42, "Location", kMagenta)
      .add(3, 1, kLocationPrompt, kCyan)
      .add(3, 40, "ab", kCyan);
  ExpectedScreen withLabels = typing;
  // The labels take the colour current when they are drawn: the typing
  // colour.
  withLabels.add(25, 1, kKeyLabels, kCyan);

  session->send(kCtrlT);
  ASSERT_TRUE(session->waitForText(25, 1, kKeyLabels)) << screen.dump();
  // The cursor is back behind the typed text; the line is unchanged.
  ASSERT_TRUE(waitForCursor(*session, 3, 42, kUnderline)) << screen.dump();
  EXPECT_TRUE(withLabels.matches(screen));

  session->send(kCtrlT);
  ASSERT_TRUE(session->waitForText(25, 1, std::string(80, ' '))) << screen.dump();
  ASSERT_TRUE(waitForCursor(*session, 3, 42, kUnderline)) << screen.dump();
  EXPECT_TRUE(typing.matches(screen));

  // Shown again, the row stays through the search and the closing
  // question, and goes when the program ends.
  session->send(kCtrlT);
  ASSERT_TRUE(session->waitForText(25, 1, kKeyLabels)) << screen.dump();
  session->send("\r");
  ASSERT_TRUE(session->waitForText(5, 1, kClosingQuestion)) << screen.dump();
  EXPECT_EQ(screen.text(25), kKeyLabels);
  session->send("n");
  EXPECT_EQ(exitStatus(session->waitForExit()), 0);
  ExpectedScreen done;
  done.title()
      .add(2, 1, kMenuPrompt, kLightMagenta)
      .add(2, 42, "Location", kMagenta)
      .add(3, 1, kLocationPrompt, kCyan)
      .add(3, 40, "AB", kLightCyan)
      .rule79(4)
      .add(5, 1, kClosingQuestion, kLightGrey)
      .add(5, 22, "No", kWhite);
  EXPECT_TRUE(done.shellFrom(6).matches(screen));
  expectTerminalRestored(*session);
}

TEST_F(Walkthrough, SearchesListTheirResultsInTheirColours) {
  struct Case {
    const char* name;
    std::string_view dataFile;
    std::string_view menuKey;
    std::string_view typed;
    // Rows 2 on, title and menu prompt aside.
    std::vector<Span> spans;
    int closingRow;
  };
  const std::string_view kNotFound = "Sorry, 212 was not located in our extensive AC database!";
  const Case cases[] = {
      {"area code found",
       "201,Northfield\r\n212,New York City\r\n718,Brooklyn\r\n",
       "a",
       "212",
       {{2, 42, ascii("Area Code"), kMagenta},
        {3, 1, ascii(kAreaCodePrompt), kMagenta},
        {3, 28, ascii("212"), kLightMagenta},
        {4, 1, ascii("AC Found:"), kCyan},
        {5, 1, ascii("New York City"), kLightCyan}},
       7},
      {"area code not found",
       "201,Northfield\r\n718,Brooklyn\r\n",
       "a",
       "212",
       {{2, 42, ascii("Area Code"), kMagenta},
        {3, 1, ascii(kAreaCodePrompt), kMagenta},
        {3, 28, ascii("212"), kLightMagenta},
        {4, 1, ascii(kNotFound), kWhite}},
       6},
      {"location found twice",
       "212,New York City\r\n416,Toronto\r\n718,\"Brooklyn, New York\"\r\n",
       "l",
       "york",
       {{2, 42, ascii("Location"), kMagenta},
        {3, 1, ascii(kLocationPrompt), kCyan},
        {3, 40, ascii("YORK"), kLightCyan},
        {4, 1, ascii("Location Found:"), kLightCyan},
        {5, 1, ascii("New York City"), kCyan},
        {5, 14, ascii(" ("), kCyan},
        {5, 16, ascii("212"), kLightCyan},
        {5, 19, ascii(")"), kCyan},
        {6, 1, ascii("Location Found:"), kLightCyan},
        {7, 1, ascii("Brooklyn, New York"), kCyan},
        {7, 19, ascii(" ("), kCyan},
        {7, 21, ascii("718"), kLightCyan},
        {7, 24, ascii(")"), kCyan}},
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = start(c.dataFile);
    VirtualScreen& screen = session->screen();
    session->send(c.menuKey);
    ASSERT_TRUE(session->waitFor([&] { return screen.cursorVisible(); })) << screen.dump();
    session->send(std::string(c.typed) + "\r");
    ASSERT_TRUE(session->waitForText(c.closingRow, 1, kClosingQuestion)) << screen.dump();
    // Waiting for the answer shows no cursor.
    EXPECT_FALSE(screen.cursorVisible());
    session->send("n");
    EXPECT_EQ(exitStatus(session->waitForExit()), 0);

    ExpectedScreen expected;
    expected.title().add(2, 1, kMenuPrompt, kLightMagenta);
    for (const Span& span : c.spans) expected.add(span);
    // The closing rule leaves column 80 empty; the question starts the
    // next row.
    expected.rule79(c.closingRow - 1)
        .add(c.closingRow, 1, kClosingQuestion, kLightGrey)
        .add(c.closingRow, 22, "No", kWhite);
    EXPECT_TRUE(expected.shellFrom(c.closingRow + 1).matches(screen));
    expectCursorAt(screen, c.closingRow + 1, 1);
    expectTerminalRestored(*session);
  }
}

TEST_F(Walkthrough, MatchesThatOverflowTheWindowScrollRows1To24AndRow25Stays) {
  // 15 matches: 3 rows of dialogue, 30 of matches, the rule, the question
  // and the row below "No" make 36 rows through a window of 24 rows, so
  // 12 scrolls: transcript row r ends on screen row r - 12.
  std::string dataFile;
  for (int code = 201; code <= 215; ++code) {
    dataFile += std::to_string(code) + ",Springfield\r\n";
  }
  for (const bool keyRow : {false, true}) {
    SCOPED_TRACE(keyRow ? "function-key row shown" : "function-key row hidden");
    auto session = start(dataFile);
    VirtualScreen& screen = session->screen();
    session->send("l");
    ASSERT_TRUE(waitForCursor(*session, 3, 40, kUnderline)) << screen.dump();
    if (keyRow) {
      session->send(kCtrlT);
      ASSERT_TRUE(session->waitForText(25, 1, kKeyLabels)) << screen.dump();
    }
    session->send("spring\r");
    // Before "No" the question stands on row 24, after 11 scrolls.
    ASSERT_TRUE(session->waitForText(24, 1, kClosingQuestion)) << screen.dump();
    EXPECT_EQ(screen.text(22), "Springfield (215)" + std::string(63, ' '));
    EXPECT_EQ(screen.text(25), keyRow ? std::string(kKeyLabels) : std::string(80, ' '));
    session->send("n");
    EXPECT_EQ(exitStatus(session->waitForExit()), 0);

    ExpectedScreen expected;
    for (int row = 1; row <= 21; ++row) {
      // Transcript row r + 12; match k (1 to 15) holds transcript rows
      // 2k + 2 and 2k + 3.
      const int transcriptRow = row + 12;
      const int match = (transcriptRow - 2) / 2;
      if (transcriptRow % 2 == 0) {
        expected.add(row, 1, "Location Found:", kLightCyan);
      } else {
        expected.add(row, 1, "Springfield (", kCyan)
            .add(row, 14, std::to_string(200 + match), kLightCyan)
            .add(row, 17, ")", kCyan);
      }
    }
    expected.rule79(22).add(23, 1, kClosingQuestion, kLightGrey).add(23, 22, "No", kWhite);
    // Row 25 ends blank: the labels go with the program.
    EXPECT_TRUE(expected.shellFrom(24).matches(screen));
    expectCursorAt(screen, 24, 1);
    expectTerminalRestored(*session);
  }
}

TEST_F(Walkthrough, AnOverflowingSearchIn80x24ShowsTheRowsInUseWithoutANotice) {
  // As above, through a window of 24 rows: the text window, rows 1-24, is
  // shown whole; while the key row holds row 25, rows 2-25 are.
  std::string dataFile;
  for (int code = 201; code <= 215; ++code) {
    dataFile += std::to_string(code) + ",Springfield\r\n";
  }
  for (const bool keyRow : {false, true}) {
    SCOPED_TRACE(keyRow ? "function-key row shown" : "function-key row hidden");
    auto session = start(dataFile, 24);
    VirtualScreen& screen = session->screen();
    const int firstRow = keyRow ? 2 : 1;  // the model row on the terminal's row 1
    session->send("l");
    ASSERT_TRUE(waitForCursor(*session, 3, 40, kUnderline)) << screen.dump();
    if (keyRow) {
      session->send(kCtrlT);
      ASSERT_TRUE(session->waitForText(24, 1, kKeyLabels)) << screen.dump();
      ASSERT_TRUE(waitForCursor(*session, 2, 40, kUnderline)) << screen.dump();
    }
    session->send("spring");
    ASSERT_TRUE(waitForCursor(*session, 4 - firstRow, 46, kUnderline)) << screen.dump();
    EXPECT_EQ(screen.text(4 - firstRow, 1, 45), kLocationPrompt + "spring");
    session->send("\r");
    // The question on the model's row 24, after 11 scrolls: rows 1-22 hold
    // transcript rows 12-33, the matches.
    ASSERT_TRUE(session->waitForText(25 - firstRow, 1, kClosingQuestion)) << screen.dump();
    ExpectedScreen asked;
    for (int row = 1; row <= 22; ++row) {
      const int transcriptRow = row + 11;
      const int match = (transcriptRow - 2) / 2;
      if (transcriptRow % 2 == 0) {
        asked.add(row, 1, "Location Found:", kLightCyan);
      } else {
        asked.add(row, 1, "Springfield (", kCyan)
            .add(row, 14, std::to_string(200 + match), kLightCyan)
            .add(row, 17, ")", kCyan);
      }
    }
    asked.rule79(23).add(24, 1, kClosingQuestion, kLightGrey);
    if (keyRow) asked.add(25, 1, kKeyLabels, kCyan);  // in the colour of the typed text
    EXPECT_TRUE(asked.matches(screen, firstRow));
    EXPECT_EQ(screen.text(24),
              keyRow ? std::string(kKeyLabels) : kClosingQuestion + std::string(59, ' '));

    session->send("n");
    EXPECT_EQ(exitStatus(session->waitForExit()), 0);
    ExpectedScreen ended;
    for (int row = 1; row <= 21; ++row) {
      const int transcriptRow = row + 12;
      const int match = (transcriptRow - 2) / 2;
      if (transcriptRow % 2 == 0) {
        ended.add(row, 1, "Location Found:", kLightCyan);
      } else {
        ended.add(row, 1, "Springfield (", kCyan)
            .add(row, 14, std::to_string(200 + match), kLightCyan)
            .add(row, 17, ")", kCyan);
      }
    }
    ended.rule79(22).add(23, 1, kClosingQuestion, kLightGrey).add(23, 22, "No", kWhite);
    // The labels go with the program: the text window is shown again.
    EXPECT_TRUE(ended.shellFrom(24).matches(screen));
    expectCursorAt(screen, 24, 1);
    expectTerminalRestored(*session);
  }
}

TEST_F(Walkthrough, MissingDataFileIsReportedAndTheReturnPromptWaitsForAKey) {
  auto session = start(std::nullopt);
  VirtualScreen& screen = session->screen();
  session->send("a");
  ASSERT_TRUE(waitForCursor(*session, 3, 28, kUnderline)) << screen.dump();
  session->send("212\r");
  ASSERT_TRUE(session->waitForText(7, 1, kReturnPrompt)) << screen.dump();
  EXPECT_FALSE(screen.cursorVisible());
  const auto status = pressKeyUntilExit(*session);
  EXPECT_EQ(exitStatus(status), 255);

  // The report: the message, " in ", "module ", the module name with its six
  // blanks, " at address ", then four hexadecimal digits, ":", four more.
  const std::string report = screen.text(5, 1, 54);
  EXPECT_EQ(report.substr(0, 45), "File not found in module AC       at address ") << report;
  for (int column : {46, 47, 48, 49, 51, 52, 53, 54}) {
    const char32_t digit = screen.cell(5, column).glyph;
    EXPECT_TRUE((digit >= U'0' && digit <= U'9') || (digit >= U'A' && digit <= U'F'))
        << "column " << column << " of " << report;
  }
  EXPECT_EQ(screen.cell(5, 50).glyph, U':');
  // The report and the prompt are plain characters: they keep the colour
  // of the cells they land on, cleared in light grey at the start.
  ExpectedScreen expected;
  expected.title()
      .add(2, 1, kMenuPrompt, kLightMagenta)
      .add(2, 42, "Area Code", kMagenta)
      .add(3, 1, kAreaCodePrompt, kMagenta)
      .add(3, 28, "212", kLightMagenta)
      .add(5, 1, "File not found in module AC       at address ", kLightGrey)
      .add(7, 1, kReturnPrompt, kLightGrey);
  for (int column = 46; column <= 54; ++column) {
    expected.add({5, column, std::u32string(1, screen.cell(5, column).glyph), kLightGrey});
  }
  EXPECT_TRUE(expected.shellFrom(8).matches(screen));
  // After the key the cursor moves to the row below the prompt.
  expectCursorAt(screen, 8, 1);
  expectTerminalRestored(*session);
}

TEST_F(Walkthrough, CtrlCShowsBreakBehindTheTypedTextAndEndsWithStatusZero) {
  auto session = start("212,New York City\r\n");
  VirtualScreen& screen = session->screen();
  session->send("a");
  ASSERT_TRUE(waitForCursor(*session, 3, 28, kUnderline)) << screen.dump();
  session->send("21");
  ASSERT_TRUE(waitForCursor(*session, 3, 30, kUnderline)) << screen.dump();
  session->send(kCtrlC);
  ASSERT_TRUE(session->waitForText(4, 1, kReturnPrompt)) << screen.dump();
  const auto status = pressKeyUntilExit(*session);
  EXPECT_EQ(exitStatus(status), 0);

  ExpectedScreen expected;
  expected.title()
      .add(2, 1, kMenuPrompt, kLightMagenta)
      .add(2, 42, "Area Code", kMagenta)
      .add(3, 1, kAreaCodePrompt, kMagenta)
      .add(3, 28, "21", kLightMagenta)
      // Plain characters on cells never written since the start.
      .add(3, 30, "*Break*", kLightGrey)
      .add(4, 1, kReturnPrompt, kLightGrey);
  EXPECT_TRUE(expected.shellFrom(5).matches(screen));
  expectCursorAt(screen, 5, 1);
  expectTerminalRestored(*session);
}

TEST_F(Walkthrough, YesStartsAgainFromAClearedScreen) {
  auto session = start("212,New York City\r\n416,Toronto\r\n");
  VirtualScreen& screen = session->screen();
  session->send("a");
  ASSERT_TRUE(waitForCursor(*session, 3, 28, kUnderline)) << screen.dump();
  session->send("212\r");
  ASSERT_TRUE(session->waitForText(7, 1, kClosingQuestion)) << screen.dump();
  session->send("y");
  // The new menu prompt alone on row 2: the old "Area Code" behind it is gone.
  ASSERT_TRUE(session->waitFor([&] {
    return screen.text(2) == std::string(kMenuPrompt) + std::string(39, ' ') &&
           screen.text(1, 52, 75) == " Zonedex v2.0 by Qelvor!";
  })) << screen.dump();
  ExpectedScreen restarted;
  restarted.title().add(2, 1, kMenuPrompt, kLightMagenta);
  EXPECT_TRUE(restarted.matches(screen));

  session->send("l");
  ASSERT_TRUE(waitForCursor(*session, 3, 40, kUnderline)) << screen.dump();
  session->send("toronto\r");
  ASSERT_TRUE(session->waitForText(7, 1, kClosingQuestion)) << screen.dump();
  session->send("n");
  EXPECT_EQ(exitStatus(session->waitForExit()), 0);
  ExpectedScreen done;
  done.title()
      .add(2, 1, kMenuPrompt, kLightMagenta)
      .add(2, 42, "Location", kMagenta)
      .add(3, 1, kLocationPrompt, kCyan)
      .add(3, 40, "TORONTO", kLightCyan)
      .add(4, 1, "Location Found:", kLightCyan)
      .add(5, 1, "Toronto (", kCyan)
      .add(5, 10, "416", kLightCyan)
      .add(5, 13, ")", kCyan)
      .rule79(6)
      .add(7, 1, kClosingQuestion, kLightGrey)
      .add(7, 22, "No", kWhite);
  EXPECT_TRUE(done.shellFrom(8).matches(screen));
  expectTerminalRestored(*session);
}

}  // namespace
}  // namespace terminal_test
