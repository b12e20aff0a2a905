#pragma once
// The 25 x 80 text screen: cells with colour bytes, the cursor with its
// deferred wrap at column 81, the text window (rows 1 to 24) that scrolls
// with row 25 held, and the stream mode used while standard output is not
// the console. Pure: the platform's renderer reads it, it never writes to a
// terminal itself.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    if (gathering_ && kGatherSize - gatheredSize_ >= 2) {
      gatherLineEnd(gathered_.data() + gatheredSize_);
      gatheredSize_ += 2;
      streamColumn_ = 1;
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
    if (gathering_ && gatherPlainText(bytes, endTheLine)) return;
    printAnyText(bytes, endTheLine);
  }
  /// In stream mode, holds what is printed from here on until
  /// writeGathered, which hands it to the sink in one write: the bytes and
  /// the stream column are those of printing without it. For the many
  /// short texts of a found record; nothing may wait for a key between the
  /// two. On the console both do nothing.
  void gatherStream() noexcept { gathering_ = !outputIsConsole_; }
  void writeGathered() {
    gathering_ = false;
    if (gatheredSize_ == 0) return;
    const std::size_t size = gatheredSize_;
    gatheredSize_ = 0;
    sink_.write(std::string_view(gathered_.data(), size));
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

  const Cell& cell(int row, int column) const noexcept { return cells_[row - 1][column - 1]; }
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

 private:
  static constexpr std::size_t kGatherSize = 512;
  // The longest text that gatherPlainText takes: with a line end before
  // and after it, it fits into a gather buffer that holds less than this.
  static constexpr std::size_t kPlainTextMost = 160;

  [[noreturn]] static void colourOutOfRange();
  void printAnyText(std::string_view bytes, bool endTheLine);
  static void gatherLineEnd(char* to) noexcept {
    to[0] = '\r';
    to[1] = '\n';
  }
  /// Copies `size` bytes; false when one of them is below 14 (a code that
  /// a stream column does not simply count, or a line end), and then what
  /// was copied is of no use. Reads nothing beyond the bytes.
  [[gnu::always_inline]] static bool copyPlainCodes(const char* from, std::size_t size,
                                                    char* to) noexcept;
  /// printText while gathering, for a text that is short and holds no code
  /// below 14, with room for it in the gather buffer: the bytes and the
  /// column of printAnyText, without a call. False, having done nothing,
  /// for any other text.
  [[gnu::always_inline]] bool gatherPlainText(std::string_view bytes, bool endTheLine) noexcept {
    const std::size_t size = bytes.size();
    if (size > kPlainTextMost || gatheredSize_ > kGatherSize - kPlainTextMost - 4) return false;
    // The same signed comparison as printAnyText's: a stream column beyond
    // 81 leaves a negative rest of the row.
    const bool lineEndFirst =
        streamColumn_ != 1 && static_cast<int>(size) > kColumns - (streamColumn_ - 1);
    char* const start = gathered_.data() + gatheredSize_;
    char* at = lineEndFirst ? start + 2 : start;
    if (!copyPlainCodes(bytes.data(), size, at)) return false;
    if (lineEndFirst) gatherLineEnd(start);
    at += size;
    int column = lineEndFirst ? 1 : streamColumn_;
    column = (column + static_cast<int>(size)) & 0xFF;
    if (endTheLine) {
      gatherLineEnd(at);
      at += 2;
      column = 1;
    }
    gatheredSize_ = static_cast<std::size_t>(at - gathered_.data());
    streamColumn_ = column;
    return true;
  }
  void scrollWindow();
  void putCell(std::uint8_t code);
  void writeStream(std::uint8_t code);
  // Stream bytes to the sink, or after the gathered ones while gathering.
  void emit(std::string_view bytes) {
    if (gathering_ && bytes.size() <= kGatherSize - gatheredSize_) {
      std::memcpy(gathered_.data() + gatheredSize_, bytes.data(), bytes.size());
      gatheredSize_ += bytes.size();
    } else {
      emitPast(bytes);
    }
  }
  void emitPast(std::string_view bytes);
  void writeKeyRow();

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 7;
  bool outputIsConsole_;
  int streamColumn_ = 1;
  bool keyRowShown_ = false;
  ByteSink& sink_;
  bool gathering_ = false;
  std::size_t gatheredSize_ = 0;
  std::array<char, kGatherSize> gathered_;
  std::uint64_t bellCount_ = 0;
  std::uint64_t scrollCount_ = 0;
};

/// Prints the number's text followed by one blank, staying on the line.
void printNumber(ScreenModel& screen, values::Single value);

inline bool ScreenModel::copyPlainCodes(const char* from, std::size_t size, char* to) noexcept {
  // Whole pieces, the last one overlapping the one before it where the size
  // is no multiple of the piece: no call, no byte-by-byte loop.
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i highestControl = _mm_set1_epi8(13);
    __m128i controls = _mm_setzero_si128();
    const auto copyPiece = [&](std::size_t at) {
      const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      // min(b, 13) == b for the bytes up to 13, unsigned.
      controls = _mm_or_si128(controls, _mm_cmpeq_epi8(_mm_min_epu8(piece, highestControl), piece));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), piece);
    };
    for (std::size_t at = 0; at + 16 < size; at += 16) copyPiece(at);
    copyPiece(size - 16);
    return _mm_movemask_epi8(controls) == 0;
  }
#endif
  constexpr unsigned char kFirstPlain = 14;
  if (size >= 8) {
    std::uint64_t controls = 0;
    const auto copyWord = [&](std::size_t at) {
      std::uint64_t word = 0;
      std::memcpy(&word, from + at, 8);
      controls |= values::byte_scan_detail::bytesBelow(word, kFirstPlain);
      std::memcpy(to + at, &word, 8);
    };
    for (std::size_t at = 0; at + 8 < size; at += 8) copyWord(at);
    copyWord(size - 8);
    return controls == 0;
  }
  if (size >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + size - 4, 4);
    std::memcpy(to, &first, 4);
    std::memcpy(to + size - 4, &last, 4);
    const std::uint64_t both = (std::uint64_t{first} << 32) | last;
    return values::byte_scan_detail::bytesBelow(both, kFirstPlain) == 0;
  }
  if (size == 0) return true;
  // One to three bytes: the first, the middle and the last, which are all
  // of them.
  const char first = from[0];
  const char middle = from[size / 2];
  const char last = from[size - 1];
  to[0] = first;
  to[size / 2] = middle;
  to[size - 1] = last;
  return static_cast<unsigned char>(first) >= kFirstPlain &&
         static_cast<unsigned char>(middle) >= kFirstPlain &&
         static_cast<unsigned char>(last) >= kFirstPlain;
}

}  // namespace console
