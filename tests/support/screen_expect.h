#pragma once
// Whole-screen expectations written as the screen itself: each row's text
// and, beside it, its colours as run lengths ("8x51 Fx24": 51 cells of
// colour 8, then 24 of colour 15).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_model.h"
#include "support/fakes.h"

namespace testing_support {

/// One expected row: its text (padded with blanks to 80 cells) and the
/// colours of its first cells, as runs "<hex colour>x<count>" separated by
/// blanks; cells beyond the runs are not checked.
struct ExpectedRow {
  std::string text;
  std::string colours;
};

/// A text of n horizontal-line characters (code 196), as the rules draw.
inline std::string rule(int n) { return std::string(static_cast<std::size_t>(n), '\xC4'); }

/// The colour runs spelled out, one hexadecimal digit per cell.
inline std::string expandRuns(const std::string& runs) {
  std::string cells;
  std::size_t at = 0;
  while (at < runs.size()) {
    if (runs[at] == ' ') {
      ++at;
      continue;
    }
    const char colour = runs[at];
    const std::size_t x = runs.find('x', at);
    std::size_t end = runs.find(' ', x);
    if (end == std::string::npos) end = runs.size();
    cells.append(std::stoul(runs.substr(x + 1, end - x - 1)), colour);
    at = end;
  }
  return cells;
}

/// Checks the rows from `firstRow` on; a failure names the row.
inline void expectRows(const console::ScreenModel& screen, int firstRow,
                       const std::vector<ExpectedRow>& rows) {
  int row = firstRow;
  for (const auto& expected : rows) {
    std::string text = expected.text;
    text.resize(console::ScreenModel::kColumns, ' ');
    EXPECT_EQ(rowText(screen, row), text) << "text of row " << row;
    const std::string colours = expandRuns(expected.colours);
    EXPECT_EQ(rowColours(screen, row).substr(0, colours.size()), colours)
        << "colours of row " << row;
    ++row;
  }
}

/// True when the row holds only blanks.
inline bool rowIsBlank(const console::ScreenModel& screen, int row) {
  return rowText(screen, row) == std::string(console::ScreenModel::kColumns, ' ');
}

}  // namespace testing_support
