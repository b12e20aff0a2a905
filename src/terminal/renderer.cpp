#include "terminal/renderer.h"

#include <algorithm>

#include "terminal/cp437.h"

namespace terminal {

namespace {

// The 16 colours of the PC text palette as RGB.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// PC colour numbers keep blue in bit 0, ANSI ones red: swap bits 0 and 2.
constexpr int ansiColour(int pcColour) {
  return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

void appendNumber(std::string& out, long long value) { out += std::to_string(value); }

// CUP: cursor to a 1-based row and column.
void appendCursorPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

void appendRgb(std::string& out, std::uint32_t rgb) {
  appendNumber(out, (rgb >> 16) & 0xFF);
  out += ';';
  appendNumber(out, (rgb >> 8) & 0xFF);
  out += ';';
  appendNumber(out, rgb & 0xFF);
}

}  // namespace

ScreenImage ScreenImage::of(const console::ScreenModel& model) {
  ScreenImage image;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column)
      image.at(row, column) = model.cell(row, column);
  }
  image.cursorRow = model.row();
  image.cursorColumn = model.column();
  image.cursorShown = model.cursorShown;
  image.insertCursor = model.insertCursor;
  image.bellCount = model.bellCount();
  image.scrollCount = model.scrollCount();
  return image;
}

Renderer::Renderer(RenderStyle style, int terminalRows, int terminalColumns) : style_(style) {
  invalidate(terminalRows, terminalColumns);
}

void Renderer::invalidate(int terminalRows, int terminalColumns) {
  terminalRows_ = std::max(terminalRows, 1);
  terminalColumns_ = std::max(terminalColumns, 1);
  for (auto& row : shown_) row.fill(ShownCell{});
  clearPending_ = true;
  pen_ = -1;
  rowKnown_ = false;
  columnKnown_ = false;
  cursorVisible_ = -1;
  cursorShape_ = -1;
}

bool Renderer::windowTooSmall() const noexcept {
  return terminalRows_ < console::ScreenModel::kWindowBottom ||
         terminalColumns_ < ScreenImage::kColumns;
}

namespace {

// Row 25 is in use while it holds anything but blanks: the key row.
bool row25InUse(const ScreenImage& image) {
  for (int column = 1; column <= ScreenImage::kColumns; ++column) {
    const std::uint8_t code = image.at(ScreenImage::kRows, column).code;
    if (code != ' ' && code != 0 && code != 0xFF) return true;  // 0 and 255 show as blanks
  }
  return false;
}

}  // namespace

std::string Renderer::colourSequence(std::uint8_t colour) const {
  const int foreground = colour & 0x0F;
  const int background = (colour >> 4) & 0x07;
  const bool blink = (colour & 0x80) != 0;
  // SGR 0 first, so that nothing of an earlier pen (bold, reverse, ...)
  // survives; the background is always given, since the user's default
  // one may be white.
  std::string out = "\x1b[0;";
  if (style_.trueColour) {
    out += "38;2;";
    appendRgb(out, kPalette[foreground]);
    out += ";48;2;";
    appendRgb(out, kPalette[background]);
  } else {
    appendNumber(out, 40 + ansiColour(background));
    out += ';';
    // 90-97 for the bright half, not bold: not every terminal makes bold bright.
    appendNumber(out,
                 foreground < 8 ? 30 + ansiColour(foreground) : 90 + ansiColour(foreground - 8));
  }
  if (blink) out += ";5";  // SGR 5: blink
  out += 'm';
  return out;
}

std::string_view Renderer::glyph(std::uint8_t code) const {
  if (style_.utf8) return cp437Utf8(code);
  // One printable ASCII character for each byte, kept for the whole run.
  static const std::array<char, 256> kStandIns = [] {
    std::array<char, 256> standIns{};
    for (int byte = 0; byte < 256; ++byte) {
      const char standIn = cp437Ascii(static_cast<unsigned char>(byte));
      standIns[byte] = (standIn >= 0x20 && standIn < 0x7F) ? standIn : ' ';
    }
    return standIns;
  }();
  return std::string_view(&kStandIns[code], 1);
}

void Renderer::beginDrawing(std::string& out) {
  if (drawing_) return;
  drawing_ = true;
  if (hideWhileDrawing_ && cursorVisible_ != 0) {
    out += "\x1b[?25l";  // hide the cursor while drawing
    cursorVisible_ = 0;
  }
}

// True when every cell to draw lies on the row where the terminal's cursor
// stands and stays: an edit of the line being typed, drawn with the cursor
// shown, as the cursor moves along that row anyway.
bool Renderer::editsOnlyTheCursorRow(const ScreenImage& image) const {
  const int cursorRow = wantedCursorRow(image);
  if (!rowKnown_ || cursorRow_ != cursorRow) return false;
  for (int row = 1; row <= view_.rows; ++row) {
    if (row == cursorRow) continue;
    for (int column = 1; column <= view_.columns; ++column) {
      const ShownCell& shown = shown_[row - 1][column - 1];
      if (!shown.known ||
          !(shown.cell == image.at(view_.firstRow + row - 1, view_.firstColumn + column - 1)))
        return false;
    }
  }
  return true;
}

void Renderer::moveTo(std::string& out, int row, int column) {
  if (rowKnown_ && row == cursorRow_) {
    if (columnKnown_ && column == cursorColumn_) return;
    // CHA: to a column of the cursor's row.
    std::string move = "\x1b[";
    appendNumber(move, column);
    move += 'G';
    if (columnKnown_) {
      // CUF / CUB: that many columns right / left, when it is shorter.
      const int distance = column > cursorColumn_ ? column - cursorColumn_ : cursorColumn_ - column;
      std::string relative = "\x1b[";
      if (distance != 1) appendNumber(relative, distance);
      relative += column > cursorColumn_ ? 'C' : 'D';
      if (relative.size() < move.size()) move = relative;
    }
    out += move;
  } else {
    appendCursorPosition(out, row, column);
  }
  cursorRow_ = row;
  cursorColumn_ = column;
  rowKnown_ = true;
  columnKnown_ = true;
}

// Autowrap off for the rest of this update: writing the terminal's
// bottom-right cell must not scroll the screen, and a glyph drawn two
// columns wide in the last column must not wrap onto the next row. It is
// turned on again at the end of the update, so that a program killed
// between updates leaves a shell whose lines wrap.
void Renderer::autowrapOff(std::string& out) {
  if (autowrapOff_) return;
  out += "\x1b[?7l";  // DECAWM off
  autowrapOff_ = true;
}

// The text window's rows that are shown scroll on the terminal, in a scroll
// region that holds row 25 in place. Done only while the view stays as it
// was and takes the full width without a notice.
void Renderer::scrollWindow(std::string& out, std::uint64_t scrolls) {
  if (view_.noticeRow != 0 || view_.columns < ScreenImage::kColumns) return;  // redraw instead
  const int kBottom = terminalRowOf(console::ScreenModel::kWindowBottom);
  if (scrolls >= static_cast<std::uint64_t>(kBottom)) return;  // every row is new anyway
  beginDrawing(out);
  // DECSTBM: scroll region rows 1 to the window's last, row 25 held
  out += "\x1b[1;";
  appendNumber(out, kBottom);
  out += 'r';
  appendCursorPosition(out, kBottom, 1);  // to the region's last row
  // Each line feed there scrolls the region up one row; fewer than kBottom.
  out.append(static_cast<std::size_t>(scrolls), '\n');
  out += "\x1b[r";  // DECSTBM: region back to the whole screen (homes the cursor)
  rowKnown_ = false;
  columnKnown_ = false;
  const int moved = static_cast<int>(scrolls);
  for (int row = 1; row <= kBottom; ++row) {
    auto& target = shown_[row - 1];
    if (row + moved <= kBottom) {
      target = shown_[row + moved - 1];
    } else {
      // The new rows are blank in whatever colour the terminal chose (its
      // own default background on some): drawn again, blanks and all.
      target.fill(ShownCell{});
    }
  }
}

void Renderer::drawCells(std::string& out, const ScreenImage& image) {
  for (int row = 1; row <= view_.rows; ++row) {
    auto& shownRow = shown_[row - 1];
    for (int column = 1; column <= view_.columns; ++column) {
      const console::Cell& cell =
          image.at(view_.firstRow + row - 1, view_.firstColumn + column - 1);
      ShownCell& shown = shownRow[column - 1];
      if (shown.known && shown.cell == cell) continue;
      beginDrawing(out);
      moveTo(out, row, column);
      if (cell.colour != pen_) {
        out += colourSequence(cell.colour);
        pen_ = cell.colour;
      }
      const std::string_view bytes = glyph(cell.code);
      const bool lastColumn = column >= terminalColumns_;
      if (lastColumn && (row >= terminalRows_ || bytes.size() > 1)) autowrapOff(out);
      out += bytes;
      shown = ShownCell{cell, true};
      if (lastColumn) {
        // The cursor waits to wrap, or has wrapped, or stayed: move it
        // explicitly before the next write.
        rowKnown_ = false;
        columnKnown_ = false;
      } else if (bytes.size() > 1) {
        // A terminal that draws ambiguous-width glyphs two columns wide
        // has moved its cursor two columns.
        columnKnown_ = false;
      } else {
        cursorColumn_ = column + 1;
      }
    }
  }
}

std::string Renderer::noticeText() const {
  if (view_.noticeRow == 0) return {};
  const std::string size = std::to_string(terminalColumns_) + "x" + std::to_string(terminalRows_);
  // The longest that fits; the sizes are never cut.
  const std::string forms[] = {
      "Window too small: 80x24 needed, now " + size + "; the view follows the cursor",
      "Window too small: 80x24 needed, now " + size,
      "Too small: 80x24 needed, now " + size,
      "80x24 needed, now " + size,
      "now " + size,
      size,
  };
  for (const std::string& form : forms) {
    if (form.size() <= static_cast<std::size_t>(terminalColumns_)) return form;
  }
  return {};
}

void Renderer::drawNotice(std::string& out) {
  const std::string notice = noticeText();
  if (notice.empty()) return;
  beginDrawing(out);
  moveTo(out, view_.noticeRow, 1);
  out += "\x1b[0;30;47m";  // black on light grey, apart from the program's screen
  if (notice.size() >= static_cast<std::size_t>(terminalColumns_)) autowrapOff(out);
  out += notice;
  pen_ = -1;
  rowKnown_ = false;
  columnKnown_ = false;
}

// Column 81 (past the last column) shows the cursor on column 80. The view
// always holds its row and its column.
int Renderer::wantedCursorRow(const ScreenImage& image) const noexcept {
  return std::clamp(terminalRowOf(std::clamp(image.cursorRow, 1, ScreenImage::kRows)), 1,
                    view_.rows);
}

int Renderer::wantedCursorColumn(const ScreenImage& image) const noexcept {
  return std::clamp(
      std::clamp(image.cursorColumn, 1, ScreenImage::kColumns) - view_.firstColumn + 1, 1,
      view_.columns);
}

bool Renderer::cursorWanted(const ScreenImage& image) const noexcept {
  const int row = terminalRowOf(std::clamp(image.cursorRow, 1, ScreenImage::kRows));
  const int column =
      std::clamp(image.cursorColumn, 1, ScreenImage::kColumns) - view_.firstColumn + 1;
  return image.cursorShown && row >= 1 && row <= view_.rows && column >= 1 &&
         column <= view_.columns;
}

void Renderer::placeCursor(std::string& out, const ScreenImage& image) {
  moveTo(out, wantedCursorRow(image), wantedCursorColumn(image));
  if (cursorWanted(image)) {
    const int shape = image.insertCursor ? kInsertCursorShape : kOverwriteCursorShape;
    if (shape != cursorShape_) {
      // DECSCUSR: cursor shape
      out += "\x1b[";
      appendNumber(out, shape);
      out += " q";
      cursorShape_ = shape;
    }
    if (cursorVisible_ != 1) {
      out += "\x1b[?25h";  // show the cursor
      cursorVisible_ = 1;
    }
  } else if (cursorVisible_ != 0) {
    out += "\x1b[?25l";  // hide the cursor
    cursorVisible_ = 0;
  }
}

std::string Renderer::update(const console::ScreenModel& model) {
  return update(ScreenImage::of(model));
}

std::string Renderer::update(const ScreenImage& image) {
  std::string out;
  drawing_ = false;
  autowrapOff_ = false;
  const View view = viewFor(terminalRows_, terminalColumns_, image.cursorRow, row25InUse(image),
                            image.cursorColumn);
  bool viewMoved = false;
  if (view != view_) {
    // Other model rows on the same terminal rows: each is drawn again.
    view_ = view;
    viewMoved = true;
    for (auto& row : shown_) row.fill(ShownCell{});
  }
  // The cursor is hidden first unless it is to stay shown and the update
  // only redraws cells of its own row.
  hideWhileDrawing_ = clearPending_ || image.scrollCount > scrollsDone_ || !cursorWanted(image) ||
                      !editsOnlyTheCursorRow(image);
  if (clearPending_) {
    beginDrawing(out);
    out += colourSequence(0x07);
    out += "\x1b[2J";  // ED 2: erase the whole screen, in black where the terminal can
    pen_ = 0x07;
    clearPending_ = false;
    drawNotice(out);
  } else if (image.scrollCount > scrollsDone_ && !viewMoved) {
    scrollWindow(out, image.scrollCount - scrollsDone_);
  }
  // The cells always match what the terminal shows, so a scroll that was
  // not done by the terminal is simply redrawn where it changed things.
  scrollsDone_ = image.scrollCount;
  drawCells(out, image);
  if (autowrapOff_) {
    out += "\x1b[?7h";  // DECAWM on again
    autowrapOff_ = false;
  }
  // The pen keeps its colours between updates: every cell is drawn with an
  // explicit foreground and background, and the program's exit puts SGR 0.
  placeCursor(out, image);
  if (image.bellCount > bellsSounded_) {
    const std::uint64_t bells =
        std::min<std::uint64_t>(image.bellCount - bellsSounded_, kMaxBellsPerUpdate);
    out.append(static_cast<std::size_t>(bells), '\a');  // BEL
  }
  bellsSounded_ = image.bellCount;
  drawing_ = false;
  firstFreeRow_ = firstFreeRowOf(image);
  return out;
}

int Renderer::firstFreeRowOf(const ScreenImage& image) const noexcept {
  int lastUsed = wantedCursorRow(image) - (image.cursorColumn <= 1 ? 1 : 0);
  for (int row = view_.rows; row > lastUsed; --row) {
    const auto& cells = image.cells[view_.firstRow + row - 2];
    const bool holdsGlyph = std::any_of(cells.begin(), cells.end(), [](const console::Cell& cell) {
      return cell.code != ' ' && cell.code != 0 && cell.code != 0xFF;  // 0 and 255 show as blanks
    });
    if (holdsGlyph) {
      lastUsed = row;
      break;
    }
  }
  return lastUsed + 1 <= terminalRows_ ? lastUsed + 1 : 0;
}

}  // namespace terminal
