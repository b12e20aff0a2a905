#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "support/fakes.h"

namespace {

using console::Cell;
using console::ScreenModel;
using testing_support::MemorySink;
using testing_support::rowColours;
using testing_support::rowText;
using values::Text;

Text text(std::string_view bytes) { return Text(bytes); }

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The function-key row: ten labels of eight columns, the key number and blanks.
const std::string kKeyRow =
    "1       2       3       4       5       6       7       8       9       10      ";

// Writes `code` directly into the cell at (row, column), in the current colour.
void putAt(ScreenModel& screen, int row, int column, char code) {
  screen.setCursor(row, column);
  screen.writeCharOnScreen(static_cast<std::uint8_t>(code));
}

// Fills row `row` with 80 copies of `code` in the current colour.
void fillRow(ScreenModel& screen, int row, char code) {
  screen.setCursor(row, 1);
  for (int column = 1; column <= ScreenModel::kColumns; ++column) {
    screen.writeCharOnScreen(static_cast<std::uint8_t>(code));
  }
}

int errorOf(auto&& action) {
  try {
    action();
  } catch (const runtime::RunTimeError& error) {
    return error.number();
  }
  return 0;
}

class ScreenModelTest : public ::testing::Test {
 protected:
  MemorySink sink;
  ScreenModel screen{true, sink};
};

TEST_F(ScreenModelTest, StartsWithTheTakenOverCursorAndColour7) {
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.attribute(), 7);
  EXPECT_EQ(screen.streamColumn(), 1);
  EXPECT_FALSE(screen.cursorShown);
  EXPECT_FALSE(screen.keyRowShown());

  ScreenModel onLastRow(true, sink, 25, 10);
  EXPECT_EQ(onLastRow.row(), 24) << "row 25 is taken as row 24";
  EXPECT_EQ(onLastRow.column(), 10);
}

TEST_F(ScreenModelTest, TextEndingInColumn80DefersTheWrap) {
  screen.setCursor(3, 1);
  screen.printText(text(std::string(80, 'x')), false);
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 81);
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(rowText(screen, 4), blanks(80)) << "nothing written on the next row yet";

  screen.endLine();
  EXPECT_EQ(screen.row(), 4) << "one row only";
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.scrollCount(), 0u);

  // The same text with the line ended by printText itself.
  screen.printText(text(std::string(80, 'y')), true);
  EXPECT_EQ(screen.row(), 5);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(rowText(screen, 4), std::string(80, 'y'));
  EXPECT_EQ(rowText(screen, 5), blanks(80));
}

TEST_F(ScreenModelTest, CursorRowReportsTheRowOfTheNextCharacter) {
  struct Case {
    int row, column, expected;
  };
  constexpr Case kCases[] = {
      {1, 1, 1}, {5, 80, 5}, {5, 81, 6}, {23, 81, 24}, {24, 81, 24}, {25, 81, 24}, {25, 10, 25},
  };
  for (const auto& c : kCases) {
    screen.setCursor(c.row, c.column);
    EXPECT_EQ(screen.cursorRow(), c.expected) << "row " << c.row << " column " << c.column;
  }
}

TEST_F(ScreenModelTest, PrintTextEndsTheLineFirstWhenTheTextDoesNotFit) {
  struct Case {
    int startColumn;
    int length;
    int firstRow, firstColumn;  // where the first character lands
    int endRow, endColumn;      // the cursor afterwards
  };
  // All cases start on row 5.
  constexpr Case kCases[] = {
      {42, 41, 6, 1, 6, 42},   // 39 cells left: starts on the next row
      {40, 41, 5, 40, 5, 81},  // 41 cells left: fills 40 to 80
      {80, 1, 5, 80, 5, 81},   // the last cell
      {80, 2, 6, 1, 6, 3},     // one cell left for two
      {81, 1, 6, 1, 6, 2},     // past the last column: the next row
      {1, 80, 5, 1, 5, 81},    // a whole row
      {1, 100, 5, 1, 6, 21},   // longer than a row, from column 1: no line end
      {10, 100, 6, 1, 7, 21},  // longer than a row elsewhere: one line end, then the wrap
  };
  for (const auto& c : kCases) {
    MemorySink unused;
    ScreenModel model(true, unused);
    model.setCursor(5, c.startColumn);
    std::string printed;
    for (int i = 0; i < c.length; ++i) printed.push_back(static_cast<char>('A' + i % 26));
    model.printText(text(printed), false);
    const std::string where =
        "column " + std::to_string(c.startColumn) + " length " + std::to_string(c.length);
    EXPECT_EQ(model.cell(c.firstRow, c.firstColumn).code, 'A') << where;
    EXPECT_EQ(model.row(), c.endRow) << where;
    EXPECT_EQ(model.column(), c.endColumn) << where;
    EXPECT_EQ(model.scrollCount(), 0u) << where;
  }
}

TEST_F(ScreenModelTest, HundredCharacterTextContinuesOnTheNextRowWithoutAGap) {
  std::string printed;
  for (int i = 0; i < 100; ++i) printed.push_back(static_cast<char>('0' + i % 10));
  screen.setCursor(7, 1);
  screen.printText(text(printed), false);
  EXPECT_EQ(rowText(screen, 7), printed.substr(0, 80));
  EXPECT_EQ(rowText(screen, 8), printed.substr(80) + blanks(60));
  EXPECT_EQ(screen.row(), 8);
  EXPECT_EQ(screen.column(), 21);
}

TEST_F(ScreenModelTest, EmptyTextOnlyEndsTheLineWhenAsked) {
  struct Case {
    int column;
    bool endTheLine;
    int endRow, endColumn;
  };
  constexpr Case kCases[] = {
      {1, false, 5, 1}, {10, false, 5, 10}, {81, false, 5, 81},
      {1, true, 6, 1},  {10, true, 6, 1},   {81, true, 6, 1},
  };
  for (const auto& c : kCases) {
    MemorySink unused;
    ScreenModel model(true, unused);
    fillRow(model, 5, 'q');
    model.setCursor(5, c.column);
    model.printText(Text(), c.endTheLine);
    EXPECT_EQ(model.row(), c.endRow) << "column " << c.column << " end " << c.endTheLine;
    EXPECT_EQ(model.column(), c.endColumn) << "column " << c.column << " end " << c.endTheLine;
    EXPECT_EQ(rowText(model, 5), std::string(80, 'q'));
    EXPECT_EQ(rowText(model, 6), blanks(80));
    EXPECT_EQ(model.bellCount(), 0u);
  }
}

TEST_F(ScreenModelTest, ControlCodesInsideATextAreActedOn) {
  // CR then LF: two rows.
  screen.setCursor(2, 1);
  screen.printText(text("ab\r\ncd"), false);
  EXPECT_EQ(rowText(screen, 2), "ab" + blanks(78));
  EXPECT_EQ(rowText(screen, 3), blanks(80));
  EXPECT_EQ(rowText(screen, 4), "cd" + blanks(78));
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.column(), 3);

  // BEL: sounds, leaves no cell.
  screen.printText(text("e\af"), false);
  EXPECT_EQ(rowText(screen, 4), "cdef" + blanks(76));
  EXPECT_EQ(screen.bellCount(), 1u);
  EXPECT_EQ(screen.column(), 5);

  // VT: home without blanking.
  screen.printText(text("\vX"), false);
  EXPECT_EQ(rowText(screen, 1), "X" + blanks(79));
  EXPECT_EQ(rowText(screen, 4), "cdef" + blanks(76));
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 2);

  // FF: clears and homes.
  screen.setForeground(3);
  screen.setCursor(10, 10);
  screen.printText(text("gh\fz"), false);
  EXPECT_EQ(rowText(screen, 1), "z" + blanks(79));
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(rowText(screen, row), blanks(80)) << "row " << row;
    EXPECT_EQ(rowColours(screen, row), std::string(80, '3')) << "row " << row;
  }
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 2);
}

TEST_F(ScreenModelTest, EveryCodeButTheActedOnOnesOccupiesACell) {
  constexpr std::string_view kActedOn("\x07\x09\x0a\x0b\x0c\x0d\x1c\x1d\x1e\x1f", 10);
  for (int code = 0; code < 256; ++code) {
    if (kActedOn.find(static_cast<char>(code)) != std::string_view::npos) continue;
    MemorySink unused;
    ScreenModel model(true, unused);
    model.setForeground(12);
    model.setCursor(3, 5);
    model.writeChar(static_cast<std::uint8_t>(code));
    EXPECT_EQ(model.cell(3, 5), (Cell{static_cast<std::uint8_t>(code), 12})) << "code " << code;
    EXPECT_EQ(model.row(), 3) << "code " << code;
    EXPECT_EQ(model.column(), 6) << "code " << code;
    EXPECT_EQ(model.bellCount(), 0u) << "code " << code;
  }
}

TEST_F(ScreenModelTest, TabWritesBlanksToTheNextStop) {
  struct Case {
    int startRow, startColumn;
    int endRow, endColumn;
    int firstBlankRow, firstBlankColumn;  // the blanks run from here to the cursor
  };
  constexpr Case kCases[] = {
      {3, 1, 3, 9, 3, 1},     // eight blanks
      {3, 5, 3, 9, 3, 5},     // four blanks
      {3, 9, 3, 17, 3, 9},    // on a stop: a whole stop's worth, at least one blank
      {3, 73, 3, 81, 3, 73},  // the last stop is past the last column
      {3, 80, 3, 81, 3, 80},  // one blank, the cursor past the last column
      {3, 81, 4, 9, 4, 1},    // wraps first, then on to column 9
  };
  for (const auto& c : kCases) {
    MemorySink unused;
    ScreenModel model(true, unused);
    fillRow(model, 3, 'x');
    fillRow(model, 4, 'x');
    model.setForeground(14);
    model.setCursor(c.startRow, c.startColumn);
    model.writeChar(9);
    const std::string where = "column " + std::to_string(c.startColumn);
    EXPECT_EQ(model.row(), c.endRow) << where;
    EXPECT_EQ(model.column(), c.endColumn) << where;
    const int blankCount = c.endColumn - c.firstBlankColumn;
    std::string expectedText = std::string(80, 'x');
    std::string expectedColours = std::string(80, '7');
    expectedText.replace(c.firstBlankColumn - 1, blankCount, blanks(blankCount));
    expectedColours.replace(c.firstBlankColumn - 1, blankCount, std::string(blankCount, 'E'));
    EXPECT_EQ(rowText(model, c.firstBlankRow), expectedText) << where;
    EXPECT_EQ(rowColours(model, c.firstBlankRow), expectedColours) << where;
  }
}

TEST_F(ScreenModelTest, TabPastTheLastColumnOfRow24Scrolls) {
  screen.setCursor(24, 81);
  screen.writeChar(9);
  EXPECT_EQ(screen.scrollCount(), 1u);
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 9);
}

TEST_F(ScreenModelTest, CursorMovementCodesFollowTheWindowRules) {
  struct Case {
    std::uint8_t code;
    int row, column;
    int endRow, endColumn;
  };
  constexpr Case kCases[] = {
      // 28: right
      {28, 5, 10, 5, 11},
      {28, 5, 80, 6, 1},
      {28, 5, 81, 6, 1},
      {28, 24, 80, 24, 80},
      {28, 25, 5, 25, 6},
      {28, 25, 80, 25, 80},
      // 29: left
      {29, 5, 10, 5, 9},
      {29, 5, 81, 5, 80},
      {29, 5, 1, 4, 80},
      {29, 1, 1, 1, 1},
      {29, 25, 1, 25, 1},
      {29, 25, 2, 25, 1},
      // 30: up
      {30, 5, 10, 4, 10},
      {30, 5, 81, 4, 81},
      {30, 1, 10, 1, 10},
      {30, 25, 10, 25, 10},
      // 31: down
      {31, 5, 10, 6, 10},
      {31, 23, 10, 24, 10},
      {31, 24, 10, 24, 10},
      {31, 25, 10, 25, 10},
  };
  for (const auto& c : kCases) {
    MemorySink unused;
    ScreenModel model(true, unused);
    model.setCursor(c.row, c.column);
    model.writeChar(c.code);
    const std::string where = "code " + std::to_string(c.code) + " at " + std::to_string(c.row) +
                              "," + std::to_string(c.column);
    EXPECT_EQ(model.row(), c.endRow) << where;
    EXPECT_EQ(model.column(), c.endColumn) << where;
    EXPECT_EQ(model.scrollCount(), 0u) << where;
    EXPECT_EQ(testing_support::screenText(model),
              testing_support::screenText(ScreenModel(true, unused)))
        << where << ": no cell is written";
  }
}

TEST_F(ScreenModelTest, LineAdvanceScrollsOnlyFromTheBottomRows) {
  struct Case {
    int row, column;
    int endRow;
    std::uint64_t scrolls;
  };
  constexpr Case kCases[] = {
      {1, 40, 2, 0}, {23, 81, 24, 0}, {24, 1, 24, 1}, {24, 81, 24, 1}, {25, 7, 24, 1},
  };
  for (const std::uint8_t code : {std::uint8_t{10}, std::uint8_t{13}}) {
    for (const auto& c : kCases) {
      MemorySink unused;
      ScreenModel model(true, unused);
      model.setCursor(c.row, c.column);
      model.writeChar(code);
      const std::string where = "code " + std::to_string(code) + " from row " +
                                std::to_string(c.row) + " column " + std::to_string(c.column);
      EXPECT_EQ(model.row(), c.endRow) << where;
      EXPECT_EQ(model.column(), 1) << where;
      EXPECT_EQ(model.scrollCount(), c.scrolls) << where;
    }
  }
}

TEST_F(ScreenModelTest, ScrollMovesTheWindowUpAndKeepsRow25) {
  for (int row = 1; row <= 24; ++row) putAt(screen, row, 1, static_cast<char>('A' + row - 1));
  putAt(screen, 25, 1, '#');
  screen.setForeground(2);
  screen.setCursor(24, 5);
  screen.endLine();

  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.scrollCount(), 1u);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(screen.cell(row, 1).code, 'A' + row) << "row " << row;
    EXPECT_EQ(rowColours(screen, row), std::string(80, '7')) << "row " << row;
  }
  EXPECT_EQ(rowText(screen, 24), blanks(80));
  EXPECT_EQ(rowColours(screen, 24), std::string(80, '2')) << "the blank row takes the colour";
  EXPECT_EQ(rowText(screen, 25), "#" + blanks(79));
  EXPECT_EQ(rowColours(screen, 25), std::string(80, '7'));
}

TEST_F(ScreenModelTest, DeferredWrapOnRow24Scrolls) {
  screen.setCursor(24, 1);
  screen.printText(text(std::string(80, 'x')), false);
  EXPECT_EQ(screen.scrollCount(), 0u);
  screen.printText(text("yz"), false);
  EXPECT_EQ(screen.scrollCount(), 1u);
  EXPECT_EQ(rowText(screen, 23), std::string(80, 'x'));
  EXPECT_EQ(rowText(screen, 24), "yz" + blanks(78));
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 3);
}

TEST_F(ScreenModelTest, SetForegroundMakesTheColourByte) {
  struct Case {
    int colour;
    std::uint8_t attribute;
  };
  constexpr Case kCases[] = {
      {0, 0x00},  {1, 0x01},  {7, 0x07},  {14, 0x0E}, {15, 0x0F},
      {16, 0x80}, {17, 0x81}, {20, 0x84}, {31, 0x8F},
  };
  for (const auto& c : kCases) {
    MemorySink unused;
    ScreenModel model(true, unused);
    model.setForeground(c.colour);
    EXPECT_EQ(model.foreground(), c.colour);
    EXPECT_EQ(model.attribute(), c.attribute) << "colour " << c.colour;
    model.writeChar('w');
    EXPECT_EQ(model.cell(1, 1).colour, c.attribute) << "colour " << c.colour;
  }
}

TEST_F(ScreenModelTest, SetForegroundOutOfRangeRaises5AndChangesNothing) {
  screen.setForeground(3);
  for (const int colour : {-1, 32, 255, -32768, 32767}) {
    EXPECT_EQ(errorOf([&] { screen.setForeground(colour); }), runtime::kIllegalFunctionCall)
        << "colour " << colour;
    EXPECT_EQ(screen.foreground(), 3) << "colour " << colour;
    EXPECT_EQ(screen.attribute(), 3) << "colour " << colour;
  }
}

TEST_F(ScreenModelTest, NewColourAppliesOnlyToLaterCells) {
  screen.printText(text("ab"), false);
  screen.setForeground(16);
  screen.printText(text("cd"), false);
  EXPECT_EQ(rowColours(screen, 1).substr(0, 5), "77**7");
  EXPECT_EQ(screen.cell(1, 3).colour, 0x80) << "blinking black";
}

TEST_F(ScreenModelTest, ClearScreenBlanksEveryRowInTheCurrentColour) {
  for (int row = 1; row <= 25; ++row) fillRow(screen, row, 'x');
  screen.setForeground(20);
  screen.setCursor(12, 40);
  screen.clearScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rowText(screen, row), blanks(80)) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.cell(row, column).colour, 0x84) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
}

TEST_F(ScreenModelTest, ClearScreenRedrawsTheKeyRowWhileItIsShown) {
  screen.setKeyRowShown(true);
  fillRow(screen, 25, 'x');
  screen.setForeground(5);
  screen.clearScreen();
  EXPECT_EQ(rowText(screen, 25), kKeyRow);
  EXPECT_EQ(rowColours(screen, 25), std::string(80, '5'));
  EXPECT_EQ(rowText(screen, 24), blanks(80));
}

TEST_F(ScreenModelTest, KeyRowShowsTenLabelsAndBlanksAgain) {
  fillRow(screen, 24, 'x');
  screen.setForeground(3);
  screen.setCursor(10, 17);
  screen.setKeyRowShown(true);
  EXPECT_TRUE(screen.keyRowShown());
  EXPECT_EQ(rowText(screen, 25), kKeyRow);
  EXPECT_EQ(rowColours(screen, 25), std::string(80, '3'));
  EXPECT_EQ(rowText(screen, 24), std::string(80, 'x'));
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 17);

  screen.setForeground(9);
  screen.setKeyRowShown(false);
  EXPECT_FALSE(screen.keyRowShown());
  EXPECT_EQ(rowText(screen, 25), blanks(80));
  EXPECT_EQ(rowColours(screen, 25), std::string(80, '9'));
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 17);
}

TEST_F(ScreenModelTest, LocateCursorChecksItsRanges) {
  struct Case {
    int row, column;
    bool keyRowShown;
    bool accepted;
  };
  constexpr Case kCases[] = {
      {1, 1, false, true},      {24, 80, false, true},  {25, 1, false, true},
      {25, 80, false, true},    {25, 1, true, false},   {24, 1, true, true},
      {0, 40, false, false},    {24, 81, false, false}, {26, 1, false, false},
      {1, 0, false, false},     {-1, 5, false, false},  {5, -1, false, false},
      {32767, 1, false, false},
  };
  for (const auto& c : kCases) {
    MemorySink unused;
    ScreenModel model(true, unused);
    model.setKeyRowShown(c.keyRowShown);
    model.setCursor(7, 8);
    const int error = errorOf([&] { model.locateCursor(c.row, c.column); });
    const std::string where = std::to_string(c.row) + "," + std::to_string(c.column) +
                              (c.keyRowShown ? " key row shown" : "");
    if (c.accepted) {
      EXPECT_EQ(error, 0) << where;
      EXPECT_EQ(model.row(), c.row) << where;
      EXPECT_EQ(model.column(), c.column) << where;
    } else {
      EXPECT_EQ(error, runtime::kIllegalFunctionCall) << where;
      EXPECT_EQ(model.row(), 7) << where;
      EXPECT_EQ(model.column(), 8) << where;
    }
  }
}

TEST_F(ScreenModelTest, LocateCursorFromPastTheLastColumnPerformsNoWrap) {
  screen.setCursor(24, 81);
  screen.locateCursor(10, 10);
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 10);
  EXPECT_EQ(screen.scrollCount(), 0u);
  EXPECT_EQ(testing_support::screenText(screen),
            testing_support::screenText(ScreenModel(true, sink)));
}

TEST_F(ScreenModelTest, PrintTextEqualsWritingOneCharacterAtATime) {
  // A long text mixing runs, wraps and control codes, written from several
  // places: the run-at-a-time path must give exactly the one-by-one result.
  std::string mixed;
  for (int i = 0; i < 700; ++i) {
    static constexpr char kPiece[] = "Zonedex\t\x1c\x1d\x1e\x1f\a\x01\xff\xc4 ";
    char byte = kPiece[i % (sizeof kPiece - 1)];
    if (i % 97 == 0) byte = '\r';
    if (i == 350) byte = '\v';
    mixed.push_back(byte);
  }
  for (const int startRow : {1, 12, 24, 25}) {
    MemorySink unused;
    ScreenModel whole(true, unused);
    ScreenModel single(true, unused);
    for (ScreenModel* model : {&whole, &single}) {
      model->setForeground(11);
      model->setCursor(startRow, 1);
    }
    whole.printText(text(mixed), true);
    for (const char byte : mixed) single.writeChar(static_cast<std::uint8_t>(byte));
    single.endLine();
    // Then in short pieces of 1 to 23 bytes, most of which fit into the
    // rest of their row (the way the found records are printed), some with
    // a control code, some of 16 bytes or more without one; and texts of 79
    // to 81 bytes, the longer ones printed from the first column.
    std::string plain;
    for (int i = 0; i < 400; ++i) {
      plain.push_back(i % 9 == 0 ? '\xc4' : static_cast<char>('a' + i % 26));
    }
    const std::string pieces = mixed + plain;
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0, size = 1; at < pieces.size(); at += size, size = size % 23 + 1) {
      sizes.push_back(size);
    }
    sizes.insert(sizes.end(), {79, 1, 80, 81, 1, 81});
    for (std::size_t at = 0, i = 0; i < sizes.size(); at += sizes[i++]) {
      const std::string piece = (pieces + plain).substr(at, sizes[i]);
      const bool endTheLine = at % 5 == 0;
      whole.printText(text(piece), endTheLine);
      if (single.column() != 1 && static_cast<int>(piece.size()) > 80 - (single.column() - 1)) {
        single.endLine();
      }
      for (const char byte : piece) single.writeChar(static_cast<std::uint8_t>(byte));
      if (endTheLine) single.endLine();
    }
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(whole.cell(row, column), single.cell(row, column))
            << "from row " << startRow << ", cell " << row << "," << column;
      }
    }
    EXPECT_EQ(whole.row(), single.row()) << "from row " << startRow;
    EXPECT_EQ(whole.column(), single.column()) << "from row " << startRow;
    EXPECT_EQ(whole.scrollCount(), single.scrollCount()) << "from row " << startRow;
    EXPECT_EQ(whole.bellCount(), single.bellCount()) << "from row " << startRow;
  }
}

TEST_F(ScreenModelTest, WriteCharOnScreenUsesTheScreenRulesInStreamMode) {
  MemorySink out;
  ScreenModel stream(false, out);
  stream.setCursor(3, 80);
  stream.writeCharOnScreen('a');
  stream.writeCharOnScreen('b');
  stream.writeCharOnScreen(7);
  EXPECT_EQ(stream.cell(3, 80).code, 'a');
  EXPECT_EQ(stream.cell(4, 1).code, 'b');
  EXPECT_EQ(stream.row(), 4);
  EXPECT_EQ(stream.column(), 2);
  EXPECT_EQ(stream.bellCount(), 1u);
  EXPECT_EQ(out.data, "");
  EXPECT_EQ(stream.streamColumn(), 1);
}

// ---- writePlain: the reports' plain output ----

TEST_F(ScreenModelTest, WritePlainKeepsEachCellsColour) {
  screen.setCursor(5, 1);
  screen.setForeground(2);
  screen.printText(text("ggggg"), false);  // columns 1-5 in green, the rest still 7
  screen.setForeground(14);
  screen.setCursor(5, 1);
  screen.writePlain("ABCDEFG");
  EXPECT_EQ(rowText(screen, 5), "ABCDEFG" + blanks(73));
  EXPECT_EQ(rowColours(screen, 5), "2222277" + std::string(73, '7'));
  EXPECT_EQ(screen.row(), 5);
  EXPECT_EQ(screen.column(), 8);
  EXPECT_EQ(sink.data, "");
}

TEST_F(ScreenModelTest, WritePlainLineEndsReturnAndMoveDown) {
  screen.setCursor(5, 10);
  screen.writePlain("ab\r\ncd\r\n");
  EXPECT_EQ(screen.cell(5, 10).code, 'a');
  EXPECT_EQ(screen.cell(5, 11).code, 'b');
  EXPECT_EQ(rowText(screen, 6), "cd" + blanks(78));
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.bellCount(), 0u);
}

TEST_F(ScreenModelTest, WritePlainWrapsAndScrollsAtTheBottom) {
  putAt(screen, 2, 1, 'k');
  putAt(screen, 25, 1, '#');
  screen.setCursor(24, 80);
  screen.writePlain("xy");
  EXPECT_EQ(screen.scrollCount(), 1u);
  EXPECT_EQ(screen.cell(1, 1).code, 'k') << "row 2 moved up";
  EXPECT_EQ(screen.cell(23, 80).code, 'x');
  EXPECT_EQ(rowText(screen, 24), "y" + blanks(79));
  EXPECT_EQ(rowText(screen, 25), "#" + blanks(79));

  screen.writePlain("\r\n");
  EXPECT_EQ(screen.scrollCount(), 2u);
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(rowText(screen, 23), "y" + blanks(79));
}

TEST_F(ScreenModelTest, WritePlainInStreamModeWritesTheBytesUnchanged) {
  MemorySink out;
  ScreenModel stream(false, out);
  const std::string report("\r\nFile not found in module AC\x07\n\r\n", 33);
  stream.writePlain(report);
  EXPECT_EQ(out.data, report);
  EXPECT_EQ(testing_support::screenText(stream),
            testing_support::screenText(ScreenModel(true, out)));
  EXPECT_EQ(stream.row(), 1);
  EXPECT_EQ(stream.column(), 1);
}

// ---- stream mode ----

class StreamModeTest : public ::testing::Test {
 protected:
  MemorySink out;
  ScreenModel screen{false, out};
};

TEST_F(StreamModeTest, LineEndIsCarriageReturnAndLineFeed) {
  screen.printText(text("abc"), true);
  screen.passOnStream();
  EXPECT_EQ(out.data, std::string({97, 98, 99, 13, 10}));
  EXPECT_EQ(screen.streamColumn(), 1);

  out.data.clear();
  screen.printText(text("a\nb\rc\r\n"), false);
  screen.writeChar(10);
  screen.writeChar(13);
  screen.endLine();
  screen.passOnStream();
  EXPECT_EQ(out.data, "a\r\nb\r\nc\r\n\r\n\r\n\r\n\r\n");
}

// Ended lines are held until a line end finds 256 bytes or more held,
// whichever way the line end is written; then all that is held goes in one
// write.
TEST(StreamModeHold, ALineEndHandsOverWhatIsHeldFrom256Bytes) {
  const std::function<void(ScreenModel&)> kLineEnds[] = {
      [](ScreenModel& model) { model.writeChar(10); },
      [](ScreenModel& model) { model.writeChar(13); },
      [](ScreenModel& model) { model.endLine(); },
      [](ScreenModel& model) { model.printText(text("\n"), false); },
      [](ScreenModel& model) { model.printText(text(""), true); },
  };
  struct Case {
    std::size_t heldBefore;  // the bytes of a line and its CR LF
    bool handedOver;
  };
  // 254 + 2 = 256 goes; 253 + 2 = 255 stays.
  const Case kCases[] = {{254, true}, {253, false}};
  int way = 0;
  for (const auto& lineEnd : kLineEnds) {
    ++way;
    for (const Case& c : kCases) {
      MemorySink sink;
      ScreenModel model(false, sink);
      const std::string line(c.heldBefore - 2, 'p');
      model.printText(text(line), true);
      EXPECT_EQ(sink.data, "") << way;
      lineEnd(model);
      EXPECT_EQ(sink.data, c.handedOver ? line + "\r\n\r\n" : "") << way << " " << c.heldBefore;
      model.passOnStream();
      EXPECT_EQ(sink.data, line + "\r\n\r\n") << way;
    }
  }
}

TEST_F(StreamModeTest, ControlCodesAreWrittenAsTheyAreAndNotActedOn) {
  const std::string codes("\x07\x09\x0b\x0c\x1c\x1d\x1e\x1f\x00\x08\x1b\xff", 12);
  screen.setCursor(6, 7);
  screen.printText(text(codes), false);
  screen.passOnStream();
  EXPECT_EQ(out.data, codes);
  EXPECT_EQ(screen.bellCount(), 0u);
  EXPECT_EQ(screen.scrollCount(), 0u);
  EXPECT_EQ(screen.row(), 6);
  EXPECT_EQ(screen.column(), 7);
  EXPECT_EQ(testing_support::screenText(screen),
            testing_support::screenText(ScreenModel(true, out)));
}

TEST_F(StreamModeTest, TextThatDoesNotFitIsPrecededByALineEnd) {
  screen.printText(text(std::string(59, 'a')), false);
  ASSERT_EQ(screen.streamColumn(), 60);
  screen.printText(text(std::string(30, 'b')), false);
  screen.passOnStream();
  EXPECT_EQ(out.data, std::string(59, 'a') + "\r\n" + std::string(30, 'b'));
  EXPECT_EQ(screen.streamColumn(), 31);
}

TEST_F(StreamModeTest, LineEndFirstRuleUsesTheStreamColumn) {
  struct Case {
    std::size_t before;  // characters written first
    std::size_t length;
    bool lineEndFirst;
  };
  constexpr Case kCases[] = {
      {59, 21, false},                     // column 60, 21 left: fits exactly
      {59, 22, true},   {80, 0, false},    // column 81, empty text: 0 > 0 is false
      {80, 1, true},    {0, 200, false},   // column 1 never ends a line first
      {100, 0, true},                      // column 101: even the empty text
      {81, 0, true},                       // column 82
      {254, 0, true},                      // column 255: the last before the wrap
      {255, 81, false},                    // wrapped to column 0: 81 cells "left"
      {255, 82, true},  {256, 80, false},  // column 1 again
      {299, 37, false},                    // column 300 is 44: 37 left
      {299, 38, true},
  };
  for (const auto& c : kCases) {
    MemorySink sink;
    ScreenModel model(false, sink);
    model.printText(text(std::string(c.before, 'a')), false);
    model.passOnStream();
    sink.data.clear();
    model.printText(text(std::string(c.length, 'b')), false);
    model.passOnStream();
    const std::string expected = (c.lineEndFirst ? "\r\n" : "") + std::string(c.length, 'b');
    EXPECT_EQ(sink.data, expected) << "after " << c.before << ", length " << c.length;
  }
}

TEST_F(StreamModeTest, StreamColumnFollowsWhatWasWritten) {
  struct Case {
    std::string written;
    int column;
  };
  const Case kCases[] = {
      {"", 1},
      {"\t", 9},
      {"1234567\t", 9},
      {"12345678\t", 17},
      {"123456789\t", 17},
      {"abc\v", 1},
      {"abc\f", 1},
      {"abc\r", 1},
      {"abc\n", 1},
      {"ab\a\x1c", 5},
      {std::string("a\0b", 3), 4},
      {"\t\t\t\t\t\t\t\t\t\t", 81},
      // The counter is 8 bits and wraps: 255, then 0, 1, ...
      {std::string(254, 'a'), 255},
      {std::string(255, 'a'), 0},
      {std::string(256, 'a'), 1},
      {std::string(300, 'a'), 45},
      {std::string(255, 'a') + "\t", 1},  // the stop above 0 is 1
      {std::string(249, 'a') + "\t", 1},  // 250 to 257, which is 1
      {std::string(247, 'a') + "\t", 249},
  };
  for (const auto& c : kCases) {
    MemorySink sink;
    ScreenModel model(false, sink);
    for (const char byte : c.written) model.writeChar(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(model.streamColumn(), c.column) << "writeChar of \"" << c.written << "\"";
    MemorySink sinkToo;
    ScreenModel printed(false, sinkToo);
    printed.printText(text(c.written), false);
    EXPECT_EQ(printed.streamColumn(), c.column) << "printText of \"" << c.written << "\"";
  }
}

TEST_F(StreamModeTest, TabToTheLastStopMakesTheNextTextEndTheLineFirst) {
  screen.printText(text(std::string(75, 'a') + "\t"), false);
  EXPECT_EQ(screen.streamColumn(), 81);
  screen.passOnStream();
  out.data.clear();
  screen.printText(text("z"), false);
  screen.passOnStream();
  EXPECT_EQ(out.data, "\r\nz");
}

TEST_F(StreamModeTest, ScreenOperationsActOnTheModelAndWriteNothing) {
  screen.locateCursor(5, 6);
  EXPECT_EQ(screen.row(), 5);
  EXPECT_EQ(screen.column(), 6);
  EXPECT_EQ(screen.cursorRow(), 5);
  screen.setForeground(12);
  EXPECT_EQ(screen.attribute(), 12);
  EXPECT_EQ(errorOf([&] { screen.setForeground(32); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { screen.locateCursor(26, 1); }), runtime::kIllegalFunctionCall);
  screen.clearScreen();
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(rowColours(screen, 24), std::string(80, 'C'));
  EXPECT_EQ(out.data, "");
}

// The texts of a line are held and handed over in one write when the line
// ends: the sink has every byte up to the last line end at once, and the
// rest when the line is passed on; the bytes and the stream column are the
// same for every kind of text: short and long, fitting the row exactly or
// by one byte too few, with control codes, and when the line buffer fills
// up.
TEST_F(StreamModeTest, TextsGiveTheirBytesAndColumnAndTheEndedLinesReachTheSink) {
  struct Piece {
    std::string text;
    bool endTheLine;
  };
  struct Case {
    std::string name;
    std::vector<Piece> pieces;
    std::string bytes;
    int column;
  };
  const std::string x59(59, 'x');
  const std::string l200(200, 'L');
  const std::string a255(255, 'a');
  const std::string h100(100, 'h');
  const Case kCases[] = {
      {"a found record",
       {{"Location Found:", true},
        {"Brooklyn, New York", false},
        {" (", false},
        {"718", false},
        {")", true}},
       "Location Found:\r\nBrooklyn, New York (718)\r\n",
       1},
      // From column 60, 21 cells are left: the text ends in column 80.
      {"fits exactly",
       {{x59, false}, {std::string(21, 'y'), false}},
       x59 + std::string(21, 'y'),
       81},
      {"then nothing fits",
       {{x59, false}, {std::string(21, 'y'), false}, {")", false}},
       x59 + std::string(21, 'y') + "\r\n)",
       2},
      {"one byte too long",
       {{x59, false}, {std::string(22, 'y'), false}},
       x59 + "\r\n" + std::string(22, 'y'),
       23},
      // Column 81 leaves 0 cells: an empty text fits (0 > 0 is false).
      {"empty texts at column 81",
       {{std::string(80, 'w'), false}, {"", false}, {"", false}, {"z", false}},
       std::string(80, 'w') + "\r\nz",
       2},
      // Column 101 leaves -20 cells: even the empty text ends the line first.
      {"empty text beyond column 81", {{h100, false}, {"", false}}, h100 + "\r\n", 1},
      {"empty text ending the line", {{"", true}, {"", true}}, "\r\n\r\n", 1},
      {"a text longer than any row",
       {{l200, false}, {" (", false}, {"212", false}},
       l200 + "\r\n (212",
       6},
      // 255 characters wrap the 8-bit column to 0, which leaves 81 cells.
      {"wrapped column",
       {{a255, false}, {std::string(81, 'b'), false}, {"c", false}},
       a255 + std::string(81, 'b') + "\r\nc",
       2},
      {"tab", {{"a\tb", false}}, "a\tb", 10},
      {"tab to the last stop",
       {{"New\t\t\t\t\t\t\t\t\t\t", false}, {" (", false}},
       "New\t\t\t\t\t\t\t\t\t\t\r\n (",
       3},
      {"carriage return and line feed inside",
       {{"p\rq", false}, {"r\ns", false}},
       "p\r\nqr\r\ns",
       2},
      {"home and form feed", {{"ab\v", false}, {"cd\f", false}, {"e", false}}, "ab\vcd\fe", 2},
      {"home at the end of a full row",
       {{std::string(79, 'v') + "\v", false}, {" (", false}},
       std::string(79, 'v') + "\v (",
       3},
      {"other codes up to 31 and above 127",
       {{std::string("\a\b\x0e\x1b\x1f\x80\xff\0", 8), false}},
       std::string("\a\b\x0e\x1b\x1f\x80\xff\0", 8),
       9},
      {"control at the end of a 20-byte text",
       {{"0123456789012345678\n", false}},
       "0123456789012345678\r\n",
       1},
      {"control first in a 17-byte text",
       {{"\r0123456789abcdef", false}},
       "\r\n0123456789abcdef",
       17},
      // Texts of 100 and 150 bytes that do not end the line fill 500 of
      // the 512 bytes a line holds; the next goes past its end.
      {"line buffer filling up",
       {{h100, false},
        {std::string(150, 'i'), false},
        {h100, false},
        {std::string(150, 'j'), false},
        {"abcdefghijklmnopqrstuvwxyz", false},
        {"k", true}},
       h100 + "\r\n" + std::string(150, 'i') + "\r\n" + h100 + "\r\n" + std::string(150, 'j') +
           "\r\nabcdefghijklmnopqrstuvwxyzk\r\n",
       1},
  };
  for (const auto& c : kCases) {
    MemorySink sink;
    ScreenModel model(false, sink);
    for (const auto& piece : c.pieces) model.printText(piece.text, piece.endTheLine);
    // Of the ended lines, less than the 256 bytes that a line end hands
    // over are still held.
    const std::size_t lastLineEnd = c.bytes.rfind("\r\n");
    const std::size_t ended = lastLineEnd == std::string::npos ? 0 : lastLineEnd + 2;
    EXPECT_LT(ended, sink.data.size() + 256) << c.name;
    EXPECT_EQ(sink.data, c.bytes.substr(0, sink.data.size())) << c.name;
    model.passOnStream();
    EXPECT_EQ(sink.data, c.bytes) << c.name;
    EXPECT_EQ(model.streamColumn(), c.column) << c.name;
  }
}

// Every control code, at every place of texts of 1 to 40 bytes among bytes
// that are none (14, 127, 128, 255), printed from column 1:
// a line end is written as CR LF, the others as they are; 10 to 13 return
// the column to 1, a tab moves it to the next stop, the rest count one.
TEST_F(StreamModeTest, TextsActOnAControlCodeAtAnyPlace) {
  const std::string others("\x0e\x7f\x80\xff", 4);
  for (int code = 0; code <= 13; ++code) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t place = 0; place < length; ++place) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text.push_back(others[i % others.size()]);
        text[place] = static_cast<char>(code);
        std::string expected = text;
        if (code == 10 || code == 13) expected.replace(place, 1, "\r\n");
        const int after = static_cast<int>(length - place - 1);
        int column = static_cast<int>(length) + 1;
        if (code >= 10) column = 1 + after;
        if (code == 9) column = (static_cast<int>(place) + 1 + 7) / 8 * 8 + 1 + after;

        MemorySink sink;
        ScreenModel model(false, sink);
        model.printText(text, false);
        model.passOnStream();
        EXPECT_EQ(sink.data, expected) << "code " << code << " at " << place << " of " << length;
        EXPECT_EQ(model.streamColumn(), column)
            << "code " << code << " at " << place << " of " << length;
      }
    }
  }
}

// On the console nothing is held for a sink: every text lands in the cells.
TEST_F(ScreenModelTest, PassingOnTheStreamDoesNothingOnTheConsole) {
  screen.printText("ab", true);
  screen.passOnStream();
  EXPECT_EQ(sink.data, "");
  EXPECT_EQ(rowText(screen, 1).substr(0, 2), "ab");
  EXPECT_EQ(screen.row(), 2);
}

TEST(PrintNumber, PrintsTheNumberAndOneBlankAsOneText) {
  struct Case {
    values::Single value;
    int startColumn;
    std::string_view shown;
    int row, firstColumn;  // where the text lands, from row 5
  };
  constexpr Case kCases[] = {
      {212.0f, 1, " 212 ", 5, 1},  {-5.0f, 10, "-5 ", 5, 10},
      {0.5f, 1, " .5 ", 5, 1},     {212.0f, 76, " 212 ", 5, 76},  // five cells left: fits
      {212.0f, 77, " 212 ", 6, 1},                                // four cells left: the next row
  };
  for (const auto& c : kCases) {
    MemorySink unused;
    ScreenModel model(true, unused);
    model.setCursor(5, c.startColumn);
    console::printNumber(model, c.value);
    std::string landed;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      landed.push_back(
          static_cast<char>(model.cell(c.row, c.firstColumn + static_cast<int>(i)).code));
    }
    EXPECT_EQ(landed, c.shown) << c.value << " at column " << c.startColumn;
    EXPECT_EQ(model.row(), c.row) << c.value << " at column " << c.startColumn;
    EXPECT_EQ(model.column(), c.firstColumn + static_cast<int>(c.shown.size()))
        << c.value << " at column " << c.startColumn;
  }

  MemorySink out;
  ScreenModel stream(false, out);
  console::printNumber(stream, 212.0f);
  console::printNumber(stream, -1.0f);
  stream.passOnStream();
  EXPECT_EQ(out.data, " 212 -1 ");
  EXPECT_EQ(stream.streamColumn(), 9);
}

TEST(PrintTrimmedNumber, PrintsTheNumberWithoutTheBlankBeforeIt) {
  // The table's whole numbers, and the others whose text is worked out.
  const struct {
    values::Single value;
    std::string_view shown;
  } kCases[] = {
      {212.0f, "212"}, {0.0f, "0"},  {999.0f, "999"}, {1000.0f, "1000"},
      {-5.0f, "-5"},   {0.5f, ".5"}, {1e7f, "1E+07"}, {-0.0f, "0"},
  };
  for (const auto& c : kCases) {
    MemorySink out;
    ScreenModel stream(false, out);
    console::printTrimmedNumber(stream, c.value);
    stream.passOnStream();
    EXPECT_EQ(out.data, c.shown) << c.value;
    EXPECT_EQ(stream.streamColumn(), 1 + static_cast<int>(c.shown.size())) << c.value;
  }
}

}  // namespace
