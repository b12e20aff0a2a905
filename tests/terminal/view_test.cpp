// Which model rows a terminal of each size shows, and where the notice goes.

#include "terminal/view.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace terminal {
namespace {

TEST(ViewFor, EachWindowSizeShowsItsRows) {
  struct Case {
    int terminalRows, terminalColumns, cursorRow;
    bool row25InUse;
    View view;  // first row, rows, columns, notice row
  };
  constexpr Case kCases[] = {
      // 80 x 25 and larger: the whole model.
      {25, 80, 24, false, {1, 25, 80, 0}},
      {25, 80, 24, true, {1, 25, 80, 0}},
      {50, 132, 1, true, {1, 25, 80, 0}},
      // 80 x 24: the text window, or rows 2-25 while row 25 is in use.
      {24, 80, 24, false, {1, 24, 80, 0}},
      {24, 80, 12, false, {1, 24, 80, 0}},
      {24, 80, 24, true, {2, 24, 80, 0}},
      {24, 80, 12, true, {2, 24, 80, 0}},
      {24, 80, 1, true, {1, 24, 80, 0}},    // the cursor's row 1 stays in view
      {24, 80, 25, false, {2, 24, 80, 0}},  // so does its row 25
      {24, 132, 24, true, {2, 24, 80, 0}},
      // Fewer rows: the band holding the cursor, the notice below it.
      {20, 80, 1, false, {1, 19, 80, 20}},
      {20, 80, 19, false, {1, 19, 80, 20}},
      {20, 80, 20, false, {2, 19, 80, 20}},
      {20, 80, 24, true, {6, 19, 80, 20}},
      {20, 60, 22, false, {4, 19, 60, 20}},
      {2, 80, 13, false, {13, 1, 80, 2}},
      {1, 80, 13, false, {13, 1, 80, 0}},  // no room for a notice
      // Narrower than 80 columns: the band too, whatever the rows.
      {25, 79, 24, false, {1, 24, 79, 25}},
      {25, 79, 25, true, {2, 24, 79, 25}},
      {24, 79, 24, false, {2, 23, 79, 24}},
      {30, 40, 25, true, {1, 25, 40, 26}},
      // Sizes a terminal should not report.
      {0, 0, 1, false, {1, 1, 1, 0}},
  };
  for (const Case& c : kCases) {
    const View view = viewFor(c.terminalRows, c.terminalColumns, c.cursorRow, c.row25InUse);
    EXPECT_EQ(view, c.view) << c.terminalColumns << "x" << c.terminalRows << ", cursor row "
                            << c.cursorRow << (c.row25InUse ? ", row 25 in use" : "")
                            << ": got rows " << view.firstRow << "+" << view.rows << ", columns "
                            << view.columns << ", notice row " << view.noticeRow;
  }
}

TEST(ViewFor, TheCursorRowIsAlwaysShownAndNeverCoveredByTheNotice) {
  for (int rows = 1; rows <= 30; ++rows) {
    for (int columns : {1, 40, 79, 80, 100}) {
      for (int cursorRow = 1; cursorRow <= 25; ++cursorRow) {
        for (bool row25InUse : {false, true}) {
          const View view = viewFor(rows, columns, cursorRow, row25InUse);
          const int cursorOnTerminal = cursorRow - view.firstRow + 1;
          ASSERT_GE(cursorOnTerminal, 1) << columns << "x" << rows << " row " << cursorRow;
          ASSERT_LE(cursorOnTerminal, view.rows) << columns << "x" << rows << " row " << cursorRow;
          ASSERT_LE(view.firstRow + view.rows - 1, 25);
          ASSERT_LE(view.rows + (view.noticeRow ? 1 : 0), rows);
          ASSERT_NE(view.noticeRow, cursorOnTerminal);
          ASSERT_EQ(view.noticeRow != 0, rows >= 2 && (rows < 24 || columns < 80));
        }
      }
    }
  }
}

TEST(ViewFor, NarrowWindowsShowTheBandOfColumnsThatHoldsTheCursor) {
  struct Case {
    int terminalColumns, cursorColumn, firstColumn;
  };
  constexpr Case kCases[] =
      {
          {40, 1, 1},   {40, 40, 1},  {40, 41, 2}, {40, 44, 5},
          {40, 80, 41}, {40, 81, 41},  // past the last column: on column 80
          {79, 79, 1},  {79, 80, 2},  {79, 81, 2}, {80, 81, 1},
          {132, 81, 1}, {1, 1, 1},    {1, 80, 80}, {20, 22, 3},
      };
  for (const Case& c : kCases) {
    const View view = viewFor(24, c.terminalColumns, 3, false, c.cursorColumn);
    EXPECT_EQ(view.firstColumn, c.firstColumn)
        << c.terminalColumns << " columns, cursor in column " << c.cursorColumn;
    EXPECT_EQ(view.columns, std::min(c.terminalColumns, 80));
  }
}

}  // namespace
}  // namespace terminal
