#pragma once
// The 25 x 80 text screen: cells with colour bytes, the cursor with its
// deferred wrap at column 81, the text window (rows 1 to 24) that scrolls
// with row 25 held, and the stream mode used while standard output is not
// the console. Pure: the platform's renderer reads it, it never writes to a
// terminal itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/byte_sink.h"
#include "values/byte_scan.h"
#include "values/control_codes.h"
#include "values/single.h"
#include "values/text.h"

namespace console {

/// One character cell: a code page 437 code and a colour byte (bits 0-3
/// foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t code = 32;
  std::uint8_t colour = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kWindowTop = 1;
  static constexpr int kWindowBottom = 24;

  /// A model taken over with blank cells in colour 7 and the cursor at
  /// (startRow, startColumn); row 25 is taken as row 24. `sink` receives
  /// the bytes while `outputIsConsole` is false.
  ScreenModel(bool outputIsConsole, ByteSink& sink, int startRow = 1, int startColumn = 1);

  /// Writes one character at the cursor and acts on the control codes
  /// 7, 9-13 and 28-31; in stream mode writes it to the sink instead.
  void writeChar(std::uint8_t code);
  /// The same under the screen rules whatever `outputIsConsole` says (the
  /// line editor's echo).
  void writeCharOnScreen(std::uint8_t code);
  /// Ends the line: writeChar of code 13.
  void endLine() {
    if (!outputIsConsole_ && kLineSize - lineSize_ >= 2) {
      putLineEnd(line_.data() + lineSize_);
      lineSize_ += 2;
      streamColumn_ = 1;
      lineEnded();
      return;
    }
    writeChar(values::control::kCarriageReturn);
  }
  /// The line advance on the screen, whatever `outputIsConsole` says.
  void advanceLine();
  /// Prints a text, ending the line first when it does not fit into the
  /// rest of the row; with `endTheLine`, ends the line afterwards.
  void printText(const values::Text& text, bool endTheLine) { printText(text.view(), endTheLine); }
  /// printText of the bytes as a text, without making one.
  [[gnu::always_inline]] void printText(std::string_view bytes, bool endTheLine) {
    if (!outputIsConsole_ && holdPlainText(bytes, endTheLine)) return;
    printAnyText(bytes, endTheLine);
  }
  /// In stream mode the bytes printed are held, and handed to the sink in
  /// one write at the first line end that finds kHandOverAt bytes or more
  /// held (the many short texts of a few found records cost one write):
  /// the sink lacks at most a few short ended lines and the line not yet
  /// ended. This hands over all that is held, for whoever waits or writes
  /// next: the keyboard before it waits, the program before it flushes the
  /// sink, a report before its bytes. On the console, nothing.
  void passOnStream() {
    if (lineSize_ == 0) return;
    const std::size_t size = lineSize_;
    lineSize_ = 0;
    sink_.write(std::string_view(line_.data(), size));
  }
  /// Blanks rows 1-25 (row 25 shows the function-key labels while they are
  /// shown) and homes the cursor.
  void clearScreen();
  /// Raises RunTimeError 5 outside 0..31; 16..31 blink.
  void setForeground(int colour) {
    if (colour < 0 || colour > 31) colourOutOfRange();
    foreground_ = colour;
    const int blink = colour >= 16 ? 0x80 : 0;
    attribute_ = static_cast<std::uint8_t>((colour & 15) | ((background_ & 7) << 4) | blink);
  }
  /// Raises RunTimeError 5 outside rows 1-24 (25 while the key row is
  /// hidden) and columns 1-80.
  void locateCursor(int row, int column);
  /// The row in which the next character will appear.
  int cursorRow() const noexcept;
  /// The plain output of the reports: each byte lands at the cursor keeping
  /// its cell's colour, CR returns, LF moves down (scrolling at row 24); in
  /// stream mode the bytes go to the sink as they are.
  void writePlain(std::string_view bytes);

  /// Shows (true) or blanks (false) the function-key labels on row 25,
  /// in the current attribute; the cursor does not move.
  void setKeyRowShown(bool shown);
  bool keyRowShown() const noexcept { return keyRowShown_; }

  const Cell& cell(int row, int column) const noexcept { return rowCells(row)[column - 1]; }
  int row() const noexcept { return row_; }
  /// 1 to 81; 81 means past the last column.
  int column() const noexcept { return column_; }
  /// Moves the cursor to a cell of the text, rows 1-25, columns 1-81; for
  /// the line editor, which steps the cursor cell by cell.
  void setCursor(int row, int column) noexcept;
  int foreground() const noexcept { return foreground_; }
  std::uint8_t attribute() const noexcept { return attribute_; }
  /// The stream column: 8 bits unsigned, wrapping from 255 to 0.
  int streamColumn() const noexcept { return streamColumn_; }

  /// Whether the text cursor is displayed, and its shape.
  bool cursorShown = false;
  bool insertCursor = false;

  /// Counters for the display: how many bells and window scrolls happened
  /// since the start.
  std::uint64_t bellCount() const noexcept { return bellCount_; }
  std::uint64_t scrollCount() const noexcept { return scrollCount_; }

  /// How many held bytes a line end hands over in stream mode.
  static constexpr std::size_t kHandOverAt = 256;

 private:
  static constexpr std::size_t kLineSize = 512;
  // The longest text that holdPlainText takes: with a line end before and
  // after it, it fits into a line buffer that holds less than this.
  static constexpr std::size_t kPlainTextMost = 160;
  // The codes from here on move the stream column on by one; those below
  // (a line end among them) are taken one by one.
  static constexpr unsigned char kFirstPlainCode = values::control::kCarriageReturn + 1;

  [[noreturn]] static void colourOutOfRange();
  void printAnyText(std::string_view bytes, bool endTheLine);
  static void putLineEnd(char* to) noexcept {
    to[0] = '\r';
    to[1] = '\n';
  }
  /// printText in stream mode, for a text that is short and holds no code
  /// below kFirstPlainCode, with room for it in the line buffer: the bytes
  /// and the column of printAnyText, without a call. False, having done
  /// nothing, for any other text.
  [[gnu::always_inline]] bool holdPlainText(std::string_view bytes, bool endTheLine) {
    const std::size_t size = bytes.size();
    if (size > kPlainTextMost || lineSize_ > kLineSize - kPlainTextMost - 4) return false;
    // The same signed comparison as printAnyText's: a stream column beyond
    // 81 leaves a negative rest of the row.
    const bool lineEndFirst =
        streamColumn_ != 1 && static_cast<int>(size) > kColumns - (streamColumn_ - 1);
    char* const start = line_.data() + lineSize_;
    char* at = lineEndFirst ? start + 2 : start;
    if (!values::copyNoneBelow(bytes.data(), size, at, kFirstPlainCode)) return false;
    if (lineEndFirst) putLineEnd(start);
    at += size;
    int column = lineEndFirst ? 1 : streamColumn_;
    column = (column + static_cast<int>(size)) & 0xFF;
    lineSize_ = static_cast<std::size_t>(at - line_.data());
    if (endTheLine) {
      putLineEnd(at);
      lineSize_ += 2;
      column = 1;
    }
    streamColumn_ = column;
    // A line ended: what is held goes, with what follows it, once it is
    // enough for a write.
    if (lineEndFirst || endTheLine) lineEnded();
    return true;
  }
  /// A line end in stream mode: what is held goes once it is kHandOverAt
  /// bytes or more.
  void lineEnded() {
    if (lineSize_ >= kHandOverAt) passOnStream();
  }
  void scrollWindow();
  void putCell(std::uint8_t code);
  /// Codes that all occupy a cell, from the cursor on, all in its row.
  void putCells(std::string_view codes) noexcept;
  void writeStream(std::uint8_t code);
  // Stream bytes behind those of the line held, or to the sink after them
  // when they do not fit.
  void emit(std::string_view bytes) {
    if (bytes.size() <= kLineSize - lineSize_) {
      std::memcpy(line_.data() + lineSize_, bytes.data(), bytes.size());
      lineSize_ += bytes.size();
    } else {
      emitPast(bytes);
    }
  }
  void emitPast(std::string_view bytes);
  void writeKeyRow();

  using Row = std::array<Cell, kColumns>;
  /// The cells of a row (1-25). The rows of the window scroll by turning
  /// which stored row stands for each, not by copying cells.
  Row& rowCells(int row) noexcept { return cells_[order_[row - 1]]; }
  const Row& rowCells(int row) const noexcept { return cells_[order_[row - 1]]; }

  std::array<Row, kRows> cells_{};
  /// The stored row of each row of the screen, top to bottom.
  std::array<std::uint8_t, kRows> order_ = [] {
    std::array<std::uint8_t, kRows> order{};
    for (std::size_t row = 0; row < order.size(); ++row)
      order[row] = static_cast<std::uint8_t>(row);
    return order;
  }();
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 7;
  bool outputIsConsole_;
  int streamColumn_ = 1;
  bool keyRowShown_ = false;
  ByteSink& sink_;
  // Stream mode: the bytes printed last, not yet handed over.
  std::size_t lineSize_ = 0;
  std::array<char, kLineSize> line_;
  std::uint64_t bellCount_ = 0;
  std::uint64_t scrollCount_ = 0;
};

/// Prints the number's text followed by one blank, staying on the line.
void printNumber(ScreenModel& screen, values::Single value);

/// Prints the number's text without the blank before it, staying on the
/// line: printText of trimLeft(numberToText(value)).
void printTrimmedNumber(ScreenModel& screen, values::Single value);

}  // namespace console
