#include "console/screen_model.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "runtime/errors.h"
#include "values/byte_scan.h"
#include "values/control_codes.h"
#include "values/number_to_text.h"

namespace console {

namespace {

using values::control::kBell;
using values::control::kBlank;
using values::control::kCarriageReturn;
using values::control::kCursorDown;
using values::control::kCursorLeft;
using values::control::kCursorRight;
using values::control::kCursorUp;
using values::control::kFormFeed;
using values::control::kHome;
using values::control::kLineFeed;
using values::control::kTab;

// The codes that writeChar acts on instead of storing them in a cell.
constexpr std::uint32_t kActedOnCodes =
    (1u << kBell) | (1u << kTab) | (1u << kLineFeed) | (1u << kHome) | (1u << kFormFeed) |
    (1u << kCarriageReturn) | (1u << kCursorRight) | (1u << kCursorLeft) | (1u << kCursorUp) |
    (1u << kCursorDown);

constexpr bool isActedOn(std::uint8_t code) noexcept {
  return code < kBlank && ((kActedOnCodes >> code) & 1u) != 0;
}

// Past the last column: the cursor may stand in column 81 until the next
// character that occupies a cell, or the next line end, moves it on.
constexpr int kPastLastColumn = ScreenModel::kColumns + 1;

// putCells writes a cell as its code and its colour byte, in that order.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, code) == 0 && offsetof(Cell, colour) == 1);

// The tab stop above a stream column: the columns 8k + 1 (1 and 8 give 9,
// 9 gives 17; 0, which the counter reaches by wrapping, gives 1).
constexpr int nextTabStop(int column) noexcept { return (column + 7) / 8 * 8 + 1; }

// The stream column after writing `code` at `column`. The counter is 8 bits
// unsigned and wraps like one: 255 and one more character give 0, and a
// location of 300 characters printed from column 1 leaves it at 45.
constexpr int streamColumnAfter(int column, std::uint8_t code) noexcept {
  switch (code) {
    case kLineFeed:
    case kHome:
    case kFormFeed:
    case kCarriageReturn:
      return 1;
    case kTab:
      return nextTabStop(column) & 0xFF;
    default:
      return (column + 1) & 0xFF;
  }
}

}  // namespace

ScreenModel::ScreenModel(bool outputIsConsole, ByteSink& sink, int startRow, int startColumn)
    : outputIsConsole_(outputIsConsole), sink_(sink) {
  // The system cursor may stand on row 25, outside the window: it is taken
  // as the window's last row.
  row_ = std::clamp(startRow, kWindowTop, kWindowBottom);
  column_ = std::clamp(startColumn, 1, kColumns);
}

void ScreenModel::writeChar(std::uint8_t code) {
  if (outputIsConsole_) {
    writeCharOnScreen(code);
  } else {
    writeStream(code);
  }
}

void ScreenModel::writeCharOnScreen(std::uint8_t code) {
  if (!isActedOn(code)) {
    putCell(code);
    return;
  }
  const bool insideWindow = row_ >= kWindowTop && row_ <= kWindowBottom;
  switch (code) {
    case kBell:
      ++bellCount_;
      break;
    case kTab:
      // Each blank goes through the cell rule, so one written past the last
      // column wraps first; the stops are 9, 17, ..., 81.
      do {
        putCell(kBlank);
      } while ((column_ - 1) % 8 != 0);
      break;
    case kLineFeed:
    case kCarriageReturn:
      advanceLine();
      break;
    case kHome:
      row_ = 1;
      column_ = 1;
      break;
    case kFormFeed:
      clearScreen();
      break;
    case kCursorRight:
      if (column_ + 1 <= kColumns) {
        ++column_;
      } else if (insideWindow && row_ < kWindowBottom) {
        ++row_;
        column_ = 1;
      }
      break;
    case kCursorLeft:
      if (column_ - 1 >= 1) {
        --column_;
      } else if (insideWindow && row_ > kWindowTop) {
        --row_;
        column_ = kColumns;
      }
      break;
    case kCursorUp:
      if (insideWindow && row_ > kWindowTop) --row_;
      break;
    case kCursorDown:
      if (insideWindow && row_ < kWindowBottom) ++row_;
      break;
    default:
      break;
  }
}

void ScreenModel::advanceLine() {
  column_ = 1;
  if (row_ > kWindowBottom) row_ = kWindowBottom;
  if (row_ == kWindowBottom) {
    scrollWindow();
  } else {
    ++row_;
  }
}

void ScreenModel::scrollWindow() {
  // The top row's store becomes the new bottom row.
  const std::uint8_t top = order_[kWindowTop - 1];
  for (int row = kWindowTop; row < kWindowBottom; ++row) order_[row - 1] = order_[row];
  order_[kWindowBottom - 1] = top;
  Row& bottom = rowCells(kWindowBottom);
#if defined(__SSE2__)
  // Sixteen bytes, eight blank cells, a store.
  const __m128i blanks = _mm_unpacklo_epi8(_mm_set1_epi8(static_cast<char>(kBlank)),
                                           _mm_set1_epi8(static_cast<char>(attribute_)));
  static_assert(kColumns % 8 == 0);
  for (std::size_t column = 0; column < kColumns; column += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom.data() + column), blanks);
  }
#else
  bottom.fill(Cell{kBlank, attribute_});
#endif
  ++scrollCount_;
}

void ScreenModel::putCell(std::uint8_t code) {
  if (column_ == kPastLastColumn) advanceLine();
  rowCells(row_)[column_ - 1] = Cell{code, attribute_};
  ++column_;
}

void ScreenModel::putCells(std::string_view codes) noexcept {
  Cell* const target = &rowCells(row_)[column_ - 1];
  const std::size_t count = codes.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen or eight codes a turn, each paired with the attribute: the
  // cells' bytes are the codes and the attribute interleaved. The last turn
  // ends with the last code, putting some cells a second time.
  const __m128i attribute = _mm_set1_epi8(static_cast<char>(attribute_));
  const auto putSixteen = [&](std::size_t from) {
    const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes.data() + from));
    auto* const to = reinterpret_cast<__m128i*>(target + from);
    _mm_storeu_si128(to, _mm_unpacklo_epi8(part, attribute));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi8(part, attribute));
  };
  const auto putEight = [&](std::size_t from) {
    const __m128i part = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes.data() + from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + from), _mm_unpacklo_epi8(part, attribute));
  };
  if (count >= 16) {
    for (; i + 16 <= count; i += 16) putSixteen(i);
    if (i < count) putSixteen(count - 16);
    i = count;
  } else if (count >= 8) {
    putEight(0);
    putEight(count - 8);
    i = count;
  }
#endif
  for (; i < count; ++i) target[i] = Cell{static_cast<std::uint8_t>(codes[i]), attribute_};
  column_ += static_cast<int>(count);
}

void ScreenModel::writeStream(std::uint8_t code) {
  if (code == kLineFeed || code == kCarriageReturn) {
    emit("\r\n");
    streamColumn_ = 1;
    lineEnded();
    return;
  }
  const char byte = static_cast<char>(code);
  emit(std::string_view(&byte, 1));
  streamColumn_ = streamColumnAfter(streamColumn_, code);
}

void ScreenModel::emitPast(std::string_view bytes) {
  // Too long for the rest of the line buffer: what it holds goes first.
  passOnStream();
  sink_.write(bytes);
}

void ScreenModel::printAnyText(std::string_view bytes, bool endTheLine) {
  const int length = static_cast<int>(bytes.size());

  if (!outputIsConsole_) {
    // The rule compares signed numbers: a stream column beyond 81 leaves a
    // negative rest of the row, so even an empty text ends the line first.
    if (streamColumn_ != 1 && length > kColumns - (streamColumn_ - 1)) endLine();
    // The text goes to the sink as it stands, in runs between the line
    // feeds and carriage returns, which are written as CR LF; the column
    // follows each byte as writeChar would count it.
    const auto* codes = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t runStart = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
      // Every code above 13 moves the column on by one; those up to 13
      // (the tab, the line ends, home and form feed among them) are taken
      // one by one.
      const std::size_t control =
          at + values::findMarked(codes + at, bytes.size() - at, [](std::uint64_t word) {
            return values::byte_scan_detail::bytesBelow(word, kCarriageReturn + 1);
          });
      streamColumn_ = (streamColumn_ + static_cast<int>(control - at)) & 0xFF;
      if (control == bytes.size()) break;
      const std::uint8_t code = codes[control];
      if (code == kLineFeed || code == kCarriageReturn) {
        if (control > runStart) emit(bytes.substr(runStart, control - runStart));
        emit("\r\n");
        lineEnded();
        runStart = control + 1;
      }
      streamColumn_ = streamColumnAfter(streamColumn_, code);
      at = control + 1;
    }
    if (runStart < bytes.size()) emit(bytes.substr(runStart));
    if (endTheLine) endLine();
    return;
  }

  // The rest of the row is 0 past the last column, so every non-empty text
  // printed there starts on the next row.
  if (column_ != 1 && length > kColumns - (column_ - 1)) endLine();

  // Mostly the text fits into the rest of the row and holds no code below
  // 32: its cells at once, without looking at each code on its own.
  if (bytes.size() <= static_cast<std::size_t>(kPastLastColumn - column_) &&
      values::findMarked(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         [](std::uint64_t word) {
                           return values::byte_scan_detail::bytesBelow(word, kBlank);
                         }) == bytes.size()) {
    putCells(bytes);
    if (endTheLine) endLine();
    return;
  }

  // Runs of codes that occupy cells are copied a row piece at a time; the
  // result is that of writing them one by one, the deferred wrap included.
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto code = static_cast<std::uint8_t>(bytes[at]);
    if (isActedOn(code)) {
      writeCharOnScreen(code);
      ++at;
      continue;
    }
    std::size_t runEnd = at + 1;
    while (runEnd < bytes.size() && !isActedOn(static_cast<std::uint8_t>(bytes[runEnd]))) {
      ++runEnd;
    }
    while (at < runEnd) {
      if (column_ == kPastLastColumn) advanceLine();
      const std::size_t room = static_cast<std::size_t>(kPastLastColumn - column_);
      const std::size_t count = std::min(room, runEnd - at);
      putCells(bytes.substr(at, count));
      at += count;
    }
  }

  if (endTheLine) endLine();
}

void ScreenModel::clearScreen() {
  for (int row = kWindowTop; row <= kWindowBottom; ++row) {
    rowCells(row).fill(Cell{kBlank, attribute_});
  }
  if (keyRowShown_) {
    writeKeyRow();
  } else {
    rowCells(kRows).fill(Cell{kBlank, attribute_});
  }
  row_ = 1;
  column_ = 1;
}

void ScreenModel::colourOutOfRange() { throw runtime::RunTimeError(runtime::kIllegalFunctionCall); }

void ScreenModel::locateCursor(int row, int column) {
  const int lastRow = keyRowShown_ ? kWindowBottom : kRows;
  if (row < 1 || row > lastRow || column < 1 || column > kColumns) {
    throw runtime::RunTimeError(runtime::kIllegalFunctionCall);
  }
  row_ = row;
  column_ = column;
}

int ScreenModel::cursorRow() const noexcept {
  if (column_ <= kColumns) return row_;
  return row_ < kWindowBottom ? row_ + 1 : kWindowBottom;
}

void ScreenModel::writePlain(std::string_view bytes) {
  if (!outputIsConsole_) {
    passOnStream();
    sink_.write(bytes);
    for (const char byte : bytes) {
      streamColumn_ = streamColumnAfter(streamColumn_, static_cast<std::uint8_t>(byte));
    }
    return;
  }
  // The plain console output: no colour is set, so each character takes on
  // the colour byte its cell already holds; a line feed moves down only.
  const auto lineDown = [this] {
    if (row_ >= kWindowBottom) {
      row_ = kWindowBottom;
      scrollWindow();
    } else {
      ++row_;
    }
  };
  for (const char byte : bytes) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code == kCarriageReturn) {
      column_ = 1;
    } else if (code == kLineFeed) {
      lineDown();
    } else {
      if (column_ == kPastLastColumn) {
        column_ = 1;
        lineDown();
      }
      rowCells(row_)[column_ - 1].code = code;
      ++column_;
    }
  }
}

void ScreenModel::setKeyRowShown(bool shown) {
  keyRowShown_ = shown;
  if (shown) {
    writeKeyRow();
  } else {
    rowCells(kRows).fill(Cell{kBlank, attribute_});
  }
}

void ScreenModel::writeKeyRow() {
  // Ten labels of 8 columns: the key's number, then blanks; no key carries
  // a label text.
  auto& keyRow = rowCells(kRows);
  keyRow.fill(Cell{kBlank, attribute_});
  for (int key = 1; key <= 10; ++key) {
    const int first = (key - 1) * 8;
    if (key < 10) {
      keyRow[first].code = static_cast<std::uint8_t>('0' + key);
    } else {
      keyRow[first].code = '1';
      keyRow[first + 1].code = '0';
    }
  }
}

void ScreenModel::setCursor(int row, int column) noexcept {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kPastLastColumn);
}

void printNumber(ScreenModel& screen, values::Single value) {
  // A number is followed by one blank, and the pair is printed as one text,
  // so that it moves to the next row whole when it does not fit.
  std::string shown(values::numberToText(value).view());
  shown.push_back(static_cast<char>(kBlank));
  screen.printText(std::string_view(shown), false);
}

void printTrimmedNumber(ScreenModel& screen, values::Single value) {
  // A whole number's text in the table is the sign's blank and the digits,
  // so the blank is all that goes, and no text is made.
  if (const std::string_view tabled = values::tabledNumberText(value); !tabled.empty()) {
    screen.printText(tabled.substr(1), false);
  } else {
    screen.printText(values::trimLeft(values::numberToText(value)), false);
  }
}

}  // namespace console
