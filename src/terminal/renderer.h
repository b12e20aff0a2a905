#pragma once
// Draws the 25 x 80 screen model on a terminal. Pure: it keeps what the
// terminal already shows, compares it with what the model holds and returns
// the bytes that bring the terminal up to date; the platform writes them.

#include <array>
#include <cstdint>
#include <string>

#include "console/screen_model.h"
#include "terminal/view.h"

namespace terminal {

/// How the terminal shows glyphs and colours, decided once at start.
struct RenderStyle {
  /// Glyphs as UTF-8; otherwise as printable ASCII stand-ins.
  bool utf8 = true;
  /// Colours as 24-bit RGB; otherwise as the 16 ANSI colours.
  bool trueColour = false;
};

/// What the terminal is to show: the cells, the cursor, and how many bells
/// and window scrolls have happened since the start.
struct ScreenImage {
  static constexpr int kRows = console::ScreenModel::kRows;
  static constexpr int kColumns = console::ScreenModel::kColumns;

  std::array<std::array<console::Cell, kColumns>, kRows> cells{};
  /// Rows 1-25, columns 1-81 (81: past the last column).
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorShown = false;
  bool insertCursor = false;
  std::uint64_t bellCount = 0;
  std::uint64_t scrollCount = 0;

  /// The image of the model as it stands.
  static ScreenImage of(const console::ScreenModel& model);
  /// The cell at a 1-based row and column.
  console::Cell& at(int row, int column) { return cells[row - 1][column - 1]; }
  const console::Cell& at(int row, int column) const { return cells[row - 1][column - 1]; }
};

class Renderer {
 public:
  /// DECSCUSR shapes: a blinking block while inserting, a blinking
  /// underline while overwriting, as the text console's cursor blinks.
  static constexpr int kInsertCursorShape = 1;
  static constexpr int kOverwriteCursorShape = 3;
  /// At most this many bells are sounded for one update.
  static constexpr int kMaxBellsPerUpdate = 16;

  /// A renderer for a terminal of the given size that shows nothing known
  /// yet: the first update clears it and draws everything.
  explicit Renderer(RenderStyle style = {}, int terminalRows = 25, int terminalColumns = 80);

  /// The bytes that bring the terminal from what it shows to the model;
  /// empty when nothing changed.
  std::string update(const console::ScreenModel& model);
  /// The same for an image.
  std::string update(const ScreenImage& image);
  /// Forgets what the terminal shows (it was resized, or drawn over while
  /// the program was stopped): the next update clears it and draws all.
  void invalidate(int terminalRows, int terminalColumns);

  /// Where the last update left the terminal's cursor (1-based).
  int cursorRow() const noexcept { return cursorRow_; }
  int cursorColumn() const noexcept { return cursorColumn_; }
  /// The first terminal row below everything the program shows (its last
  /// row holding a glyph, and the cursor's row unless the cursor stands in
  /// its first column); 0 when that is past the terminal's last row. At the
  /// end the rows from there on are the shell's.
  int firstFreeRow() const noexcept { return firstFreeRow_; }
  /// True while the terminal is narrower than 80 columns or has fewer than
  /// 24 rows: the band of rows around the cursor is shown, with a notice.
  bool windowTooSmall() const noexcept;
  /// The notice that the window is too small, as the last update drew it:
  /// the longest of its forms that fits the width, down to the size alone
  /// ("Window too small: 80x24 needed, now 40x10; the view follows the
  /// cursor", ..., "40x10"); empty when there is none. Never part of the
  /// model: the terminal's restore clears it with the rows below the
  /// program's screen.
  std::string noticeText() const;
  /// What the last update showed of the model (viewFor's rule).
  const View& view() const noexcept { return view_; }

  /// The SGR sequence that selects a colour byte (foreground, background,
  /// blink), resetting every other attribute.
  std::string colourSequence(std::uint8_t colour) const;
  /// The bytes that show a cell's code as its glyph; never a control code.
  std::string_view glyph(std::uint8_t code) const;

 private:
  struct ShownCell {
    console::Cell cell;
    bool known = false;
  };

  void beginDrawing(std::string& out);
  bool editsOnlyTheCursorRow(const ScreenImage& image) const;
  void moveTo(std::string& out, int row, int column);
  void autowrapOff(std::string& out);
  void scrollWindow(std::string& out, std::uint64_t scrolls);
  void drawCells(std::string& out, const ScreenImage& image);
  void drawNotice(std::string& out);
  void placeCursor(std::string& out, const ScreenImage& image);
  int wantedCursorRow(const ScreenImage& image) const noexcept;
  int firstFreeRowOf(const ScreenImage& image) const noexcept;
  int wantedCursorColumn(const ScreenImage& image) const noexcept;
  bool cursorWanted(const ScreenImage& image) const noexcept;
  int terminalRowOf(int modelRow) const noexcept { return modelRow - view_.firstRow + 1; }

  RenderStyle style_;
  int terminalRows_;
  int terminalColumns_;
  std::array<std::array<ShownCell, ScreenImage::kColumns>, ScreenImage::kRows> shown_{};
  // The part of the model shown; shown_ is indexed by terminal row.
  View view_;
  bool clearPending_ = true;
  bool drawing_ = false;
  // Whether this update hides the cursor before it draws.
  bool hideWhileDrawing_ = true;
  // Autowrap was turned off in this update and is to be turned on again.
  bool autowrapOff_ = false;
  // The colour byte the terminal's pen holds, -1 when not known.
  int pen_ = -1;
  std::uint64_t bellsSounded_ = 0;
  std::uint64_t scrollsDone_ = 0;
  // The terminal cursor: position, visibility and shape (-1: not known).
  // The column is not known after a glyph a terminal may draw two columns
  // wide; neither is the row after a write to the terminal's last column.
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool rowKnown_ = false;
  bool columnKnown_ = false;
  int cursorVisible_ = -1;
  int cursorShape_ = -1;
  int firstFreeRow_ = 0;
};

}  // namespace terminal
