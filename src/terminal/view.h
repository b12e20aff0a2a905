#pragma once
// Which rows of the 25 x 80 screen model a terminal of any size shows. Pure:
// a rule of the terminal's size, the cursor's row and whether row 25 is in
// use.

namespace terminal {

/// The part of the model a terminal shows: model rows firstRow to
/// firstRow + rows - 1 on terminal rows 1 to rows, model columns
/// firstColumn to firstColumn + columns - 1 on terminal columns 1 to
/// columns, and where the notice that the window is too small goes.
struct View {
  int firstRow = 1;
  int rows = 25;
  int columns = 80;
  /// The terminal row holding the notice; 0 for none.
  int noticeRow = 0;
  int firstColumn = 1;

  friend bool operator==(const View&, const View&) = default;
};

/// The view of a terminal of the given size, with the model's cursor on
/// `cursorRow` (1-25) and row 25 holding something or not (the key row).
/// - 25 rows or more and 80 columns: everything.
/// - 24 rows and 80 columns: the text window, rows 1-24, with no notice;
///   while row 25 is in use (or holds the cursor) rows 2-25 instead, unless
///   the cursor stands on row 1.
/// - Anything smaller or narrower: the band of rows that holds the cursor,
///   from row 1 while the cursor is within the first rows that fit, else
///   ending on the cursor's row; the notice on the row below the band, so
///   never on the row being typed on. A window of one row shows the
///   cursor's row alone.
/// - Narrower than 80 columns: in the same way the band of columns that
///   holds the cursor (`cursorColumn`, 1-81; 81 stands on column 80), from
///   column 1 while the cursor is within the first columns that fit, else
///   ending on the cursor's column, so that the cursor and the text just
///   before it are always seen.
View viewFor(int terminalRows, int terminalColumns, int cursorRow, bool row25InUse,
             int cursorColumn = 1);

}  // namespace terminal
