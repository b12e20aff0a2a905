// The reader over the buffered bytes: the common item, one that lies whole
// in the file's buffer with nothing in it to drop, is found by looking at
// the buffer, and its value is taken from there without collecting it. The
// rules are those of item_rules.h; every item that the buffer cannot settle
// (it ends too soon, holds a NUL or a line feed, or is a number that is more
// than plain digits) is read byte by byte by field_scanner.cpp, from the
// same place.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "datainput/field_scanner.h"
#include "datainput/input_file.h"
#include "datainput/item_rules.h"
#include "values/byte_scan.h"
#include "values/upper_text_search.h"

namespace datainput {

namespace {

static_assert(InputFile::kSlack >= values::kWindowSlack,
              "the window finders read whole blocks past the window");

// Each of these gives how many bytes the item and what follows it use up
// from the window's start, or 0 when the buffer cannot tell.

using Window = std::span<const unsigned char>;

/// Behind a carriage return at `at`: it and a line feed right behind it.
[[gnu::always_inline]] inline std::size_t lineEndUse(Window window, std::size_t at) noexcept {
  WindowBytes behind(window, at + 1);
  consumeLineFeed(behind);
  return behind.use();
}

/// Behind a closing quote or a number's blank, from `from`.
[[gnu::always_inline]] inline std::size_t separatorUse(Window window, std::size_t from) noexcept {
  WindowBytes behind(window, from);
  consumeSeparator(behind);
  return behind.use();
}

/// The first character from `from` that ends or interrupts an unquoted text
/// item (NUL, line feed, carriage return, comma), or the window's size.
std::size_t findTextStop(Window window, std::size_t from) noexcept {
  for (;;) {
    // Bytes up to 13 take in NUL, line feed and carriage return at once;
    // the other control bytes among them (a tab above all) are looked past.
    const std::size_t stop = values::findBelowOrInWindow(window.data(), from, window.size(),
                                                         kCarriageReturn + 1, kComma);
    if (stop == window.size()) return stop;
    const unsigned char code = window[stop];
    if (code == kNul || code == kLineFeed || code == kCarriageReturn || code == kComma) return stop;
    from = stop + 1;
  }
}

/// Up to 15 digits, an integer is exact in a double, as the number syntax
/// reads it.
constexpr std::size_t kPlainDigits = 15;

/// A number item of plain digits at `from`, ended by a comma, a blank or a
/// line end: where what follows it ends, or 0.
inline std::size_t numberEnd(Window window, std::size_t from, values::Single& value) noexcept {
  const std::size_t most = from + std::min(window.size() - from, kPlainDigits);
  std::uint64_t digits = 0;
  std::size_t end = from;
  while (end < most && window[end] >= '0' && window[end] <= '9') {
    digits = digits * 10 + (window[end] - '0');
    ++end;
  }
  if (end == from || end == window.size()) return 0;
  std::size_t use = 0;
  switch (window[end]) {
    case kComma:
      use = end + 1;
      break;
    case kCarriageReturn:
      use = lineEndUse(window, end);
      break;
    case kBlank:
      use = separatorUse(window, end + 1);
      break;
    default:
      // A sixteenth digit, a point, an exponent, a suffix, a line feed...:
      // the number syntax decides.
      return 0;
  }
  // Exact as a double, so rounded once either way, as toSingle would.
  if (use != 0) value = static_cast<values::Single>(digits);
  return use;
}

/// A text item at `from` (not a blank): a quoted one closed in the window
/// before the first NUL, at `nul`, or an unquoted one ended there by a
/// comma or a line end. Gives where what follows it ends, or 0, and its
/// value as a part of the window.
inline std::size_t textEnd(Window window, std::size_t from, std::size_t nul,
                           std::string_view& value) noexcept {
  if (from >= window.size()) return 0;
  const auto* bytes = reinterpret_cast<const char*>(window.data());
  if (window[from] == kQuote) {
    const std::size_t closing =
        values::findInWindow(window.data(), from + 1, window.size(), kQuote);
    if (closing == window.size()) return 0;
    if (closing > nul) return 0;
    // The raw text counts the opening quote.
    if (closing - from > kMaxRawTextLength) return 0;
    const std::size_t use = separatorUse(window, closing + 1);
    if (use != 0) value = std::string_view(bytes + from + 1, closing - from - 1);
    return use;
  }
  const std::size_t end = findTextStop(window, from);
  if (end == window.size() || end - from > kMaxRawTextLength) return 0;
  std::size_t use = 0;
  if (window[end] == kComma) use = end + 1;
  if (window[end] == kCarriageReturn) use = lineEndUse(window, end);
  if (use == 0) return 0;
  std::string_view raw(bytes + from, end - from);
  if (window[from] == kTab) {
    // Leading tabs, and a quote behind them: the text rule.
    raw = interpretTextIn(raw, 0).value;
  } else {
    // Blanks were skipped, no comma is inside: only trailing blanks go.
    while (!raw.empty() && raw.back() == kBlank) raw.remove_suffix(1);
  }
  value = raw;
  return use;
}

/// Leaves the item's first character at the read position: mostly there is
/// no blank to skip, and nothing to read or give back.
inline void skipToItem(InputFile& file) {
  const auto window = file.window();
  if (window.empty() || window[0] == kBlank) skipBlanks(file);
}

/// A number item that lies whole in the buffer.
inline bool scanNumberInWindow(InputFile& file, values::Single& value) {
  const std::size_t use = numberEnd(file.window(), 0, value);
  if (use == 0) return false;
  file.advance(use);
  return true;
}

/// A text item that lies whole in the buffer, stored into `into`.
inline bool scanTextInWindow(InputFile& file, values::Text& into) {
  const Window window = file.window();
  if (window.empty()) return false;
  // Only a quoted item can reach a NUL before its end is found.
  const std::size_t nul = window[0] == kQuote ? file.nulFreeLength() : window.size();
  std::string_view value;
  const std::size_t use = textEnd(window, 0, nul, value);
  if (use == 0) return false;
  into.assign(value);
  file.advance(use);
  return true;
}

/// A number item: from the buffer where it can, else byte by byte.
inline values::Single scanNumber(InputFile& file) {
  skipToItem(file);
  values::Single value = 0;
  if (scanNumberInWindow(file, value)) return value;
  return scanNumberByBytes(file);
}

/// A text item, stored into `into`: from the buffer where it can, else byte
/// by byte.
inline void scanText(InputFile& file, values::Text& into) {
  skipToItem(file);
  if (!scanTextInWindow(file, into)) scanTextByBytes(file, into);
}

}  // namespace

values::Single scanFileNumber(InputFile& file) { return scanNumber(file); }

void scanFileText(InputFile& file, values::Text& into) { scanText(file, into); }

void scanFileRecord(InputFile& file, values::Single& number, values::Text& text) {
  // Both items in one call: the common record costs no call of its own.
  number = scanNumber(file);
  scanText(file, text);
}

namespace {

/// Reads the records that lie plainly in the buffer, one after the other,
/// until `stopAfter(number, value)` is true for one; reads at least one, by
/// scanFileRecord when the buffer cannot settle the first. Only the last
/// one read is stored into `number` and `text`. Gives whether the reading
/// stopped because of `stopAfter` (true too when scanFileRecord read it).
template <typename StopAfter>
bool scanRecordsInWindow(InputFile& file, values::Single& number, values::Text& text,
                         StopAfter&& stopAfter) {
  const Window window = file.window();
  const std::size_t nul = file.nulFreeLength();
  std::size_t next = 0;
  std::size_t read = 0;
  values::Single lastNumber = 0;
  std::string_view lastValue;
  bool stopped = false;
  for (;;) {
    values::Single recordNumber = 0;
    const std::size_t textFrom = numberEnd(window, next, recordNumber);
    // A blank before the text, or a text that ends past the window: the
    // record is left to scanFileRecord.
    if (textFrom == 0 || textFrom == window.size() || window[textFrom] == kBlank) break;
    std::string_view value;
    const std::size_t end = textEnd(window, textFrom, nul, value);
    if (end == 0) break;
    ++read;
    next = end;
    lastNumber = recordNumber;
    lastValue = value;
    if (stopAfter(recordNumber, value)) {
      stopped = true;
      break;
    }
  }
  if (read == 0) {
    scanFileRecord(file, number, text);
    return true;
  }
  number = lastNumber;
  text.assign(lastValue);
  file.advance(next);
  return stopped;
}

}  // namespace

bool scanFileRecordsToPlace(InputFile& file, values::Single& number, values::Text& text,
                            const values::UpperTextSearch& search) {
  const Window window = file.window();
  const std::size_t length = search.length();
  // The first place from which the search may find its pattern, as far as
  // the records read so far have needed to know.
  std::size_t place = 0;
  return scanRecordsInWindow(file, number, text, [&](values::Single, std::string_view value) {
    const auto valueBegin = static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(value.data()) - window.data());
    if (place < valueBegin) place = search.nextPlace(window.data(), window.size(), valueBegin);
    return place + length <= valueBegin + value.size();
  });
}

bool scanFileRecordsToCode(InputFile& file, values::Single& number, values::Text& text,
                           values::Single code) {
  return scanRecordsInWindow(
      file, number, text,
      [code](values::Single recordNumber, std::string_view) { return recordNumber == code; });
}

}  // namespace datainput
