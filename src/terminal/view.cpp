#include "terminal/view.h"

#include <algorithm>

namespace terminal {
namespace {

constexpr int kModelRows = 25;
constexpr int kModelColumns = 80;
constexpr int kWindowBottom = 24;  // the text window's last row; row 25 lies outside it

}  // namespace

View viewFor(int terminalRows, int terminalColumns, int cursorRow, bool row25InUse,
             int cursorColumn) {
  terminalRows = std::max(terminalRows, 1);
  terminalColumns = std::max(terminalColumns, 1);
  cursorRow = std::clamp(cursorRow, 1, kModelRows);
  cursorColumn = std::clamp(cursorColumn, 1, kModelColumns);
  const int columns = std::min(terminalColumns, kModelColumns);
  const int firstColumn = cursorColumn <= columns ? 1 : cursorColumn - columns + 1;
  if (columns == kModelColumns && terminalRows >= kModelRows) return {1, kModelRows, columns, 0};
  if (columns == kModelColumns && terminalRows == kWindowBottom) {
    const bool row25Wanted = row25InUse || cursorRow == kModelRows;
    return {row25Wanted && cursorRow != 1 ? 2 : 1, kWindowBottom, columns, 0};
  }
  // Too small: one row for the notice, the rest (up to the model's 25) for
  // the band that holds the cursor.
  const int noticeRows = terminalRows >= 2 ? 1 : 0;
  const int rows = std::min(terminalRows - noticeRows, kModelRows);
  const int firstRow = cursorRow <= rows ? 1 : cursorRow - rows + 1;
  return {firstRow, rows, columns, noticeRows ? rows + 1 : 0, firstColumn};
}

}  // namespace terminal
