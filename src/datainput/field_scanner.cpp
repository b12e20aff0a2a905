#include "datainput/field_scanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "datainput/input_file.h"
#include "runtime/errors.h"
#include "values/byte_scan.h"
#include "values/control_codes.h"
#include "values/number_syntax.h"
#include "values/upper_text_search.h"

namespace datainput {

namespace {

using values::control::kBlank;
using values::control::kCarriageReturn;
using values::control::kLineFeed;
using values::control::kNul;
using values::control::kTab;
constexpr unsigned char kQuote = 34;
constexpr unsigned char kComma = 44;

/// The longest raw text of one file item, a quoted item's opening quote
/// included.
constexpr std::size_t kMaxRawTextLength = 32766;

/// What ended the raw text of a file item; it decides what is consumed
/// behind the item.
enum class ItemEnd { Comma, CarriageReturn, ClosingQuoteOrBlank, EndOfData };

bool isSpacing(unsigned char code) { return code == kBlank || code == kTab || code == kLineFeed; }

/// The index of the first character from `position` that is not a blank,
/// a tab or a line feed, or the size of the text.
std::size_t skipSpacing(std::string_view text, std::size_t position) {
  while (position < text.size() && isSpacing(static_cast<unsigned char>(text[position]))) {
    ++position;
  }
  return position;
}

/// The text rule, giving the value as a part of `text` itself.
Interpretation<std::string_view> interpretTextIn(std::string_view text, std::size_t position) {
  position = skipSpacing(text, position);
  if (position >= text.size()) return {std::string_view(), text.size()};
  if (static_cast<unsigned char>(text[position]) == kQuote) {
    const std::size_t first = position + 1;
    const std::size_t closing = text.find(static_cast<char>(kQuote), first);
    if (closing == std::string_view::npos) return {text.substr(first), text.size()};
    return {text.substr(first, closing - first), skipSpacing(text, closing + 1)};
  }
  std::size_t end = text.find(static_cast<char>(kComma), position);
  if (end == std::string_view::npos) end = text.size();
  const std::size_t follower = end;
  // Only blanks are trimmed at the end; a trailing tab stays.
  while (end > position && static_cast<unsigned char>(text[end - 1]) == kBlank) --end;
  return {text.substr(position, end - position), follower};
}

/// The characters collected for one item, held in place: no item may grow
/// beyond kMaxRawTextLength, so the space is fixed and never allocated.
class RawText {
 public:
  void clear() noexcept { size_ = 0; }
  void collect(unsigned char code) {
    if (size_ == kMaxRawTextLength) throw runtime::RunTimeError(runtime::kIllegalFunctionCall);
    bytes_[size_++] = static_cast<char>(code);
  }
  std::string_view view() const noexcept { return {bytes_.data(), size_}; }

 private:
  std::array<char, kMaxRawTextLength> bytes_;
  std::size_t size_ = 0;
};

/// The characters of a quoted text item behind its opening quote: all but
/// NUL are kept, line ends and commas included, up to the next quote.
ItemEnd collectQuoted(InputFile& file, RawText& raw) {
  while (const auto code = file.nextChar()) {
    if (*code == kNul) continue;
    if (*code == kQuote) return ItemEnd::ClosingQuoteOrBlank;
    raw.collect(*code);
  }
  return ItemEnd::EndOfData;
}

/// The characters of a number item or an unquoted text item, from `first`.
ItemEnd collectUnquoted(InputFile& file, ItemKind kind, unsigned char first, RawText& raw) {
  const bool number = kind == ItemKind::Number;
  // A carriage return right behind line feeds belongs to a line end written
  // the wrong way round (LF CR); it is dropped instead of ending the item.
  bool afterLineFeed = false;
  for (std::optional<unsigned char> code = first; code; code = file.nextChar()) {
    switch (*code) {
      case kNul:
        // Dropped as if it were not there; it does not part a line feed
        // from the carriage return behind it.
        continue;
      case kCarriageReturn:
        if (afterLineFeed) {
          afterLineFeed = false;
          continue;
        }
        return ItemEnd::CarriageReturn;
      case kLineFeed:
        // A line feed never ends an item: a text item drops it, a number
        // item keeps it for the number syntax to pass over.
        if (number) raw.collect(*code);
        afterLineFeed = true;
        continue;
      case kComma:
        return ItemEnd::Comma;
      case kBlank:
        if (number) return ItemEnd::ClosingQuoteOrBlank;
        break;
      default:
        break;
    }
    raw.collect(*code);
    afterLineFeed = false;
  }
  return ItemEnd::EndOfData;
}

/// Behind a carriage return that ended something: its line feed goes with it.
void consumeLineFeed(InputFile& file) {
  const auto code = file.nextChar();
  if (code && *code != kLineFeed) file.unreadChar();
}

/// Behind a closing quote or the blank that ended a number: blanks, then one
/// comma or one line end.
void consumeSeparator(InputFile& file) {
  while (const auto code = file.nextChar()) {
    if (*code == kBlank) continue;
    if (*code == kCarriageReturn) {
      consumeLineFeed(file);
    } else if (*code != kComma) {
      file.unreadChar();
    }
    return;
  }
}

/// Skips the blanks before an item, byte by byte, and gives its first
/// character back. Raises 62 when the data ends first.
void skipBlanks(InputFile& file) {
  for (;;) {
    const auto code = file.nextChar();
    if (!code) throw runtime::RunTimeError(runtime::kInputPastEndOfFile);
    if (*code != kBlank) {
      file.unreadChar();
      return;
    }
  }
}

/// Leaves the item's first character at the read position: mostly there is
/// no blank to skip, and nothing to read or give back.
inline void skipToItem(InputFile& file) {
  const auto window = file.window();
  if (window.empty() || window[0] == kBlank) skipBlanks(file);
}

/// Reads one item from its first character on, byte by byte, consuming
/// what follows it; gives its raw text, valid until the next item is read.
std::string_view collectItem(InputFile& file, ItemKind kind) {
  // skipToItem left the first character at the read position.
  const unsigned char first = *file.nextChar();
  // One space for the raw text of every item: reading a record allocates
  // nothing but the values themselves.
  thread_local RawText raw;
  raw.clear();
  ItemEnd end = ItemEnd::EndOfData;
  if (kind == ItemKind::Text && first == kQuote) {
    // The opening quote stays in the raw text, so that the text rule sees
    // a quoted item and keeps its blanks.
    raw.collect(kQuote);
    end = collectQuoted(file, raw);
  } else {
    end = collectUnquoted(file, kind, first, raw);
  }
  switch (end) {
    case ItemEnd::CarriageReturn:
      consumeLineFeed(file);
      break;
    case ItemEnd::ClosingQuoteOrBlank:
      consumeSeparator(file);
      break;
    case ItemEnd::Comma:
    case ItemEnd::EndOfData:
      break;
  }
  return raw.view();
}

// The same rules once more, for the common case of an item that lies whole
// in the file's buffer with nothing in it to drop: its end is found by
// looking at the buffer, and its value is taken from there without
// collecting it. Each of these gives how many bytes the item and what
// follows it use up, or 0 when the buffer cannot tell (it ends too soon, or
// the item holds a NUL or a line feed); the item is then read byte by byte
// by collectItem, from the same place.

using Window = std::span<const unsigned char>;

/// Behind a carriage return at `at`: it and a line feed right behind it.
std::size_t lineEndUse(Window window, std::size_t at) noexcept {
  if (at + 1 >= window.size()) return 0;
  return window[at + 1] == kLineFeed ? at + 2 : at + 1;
}

/// Behind a closing quote or a number's blank, from `from`: blanks, then
/// one comma or one line end; any other character is left in place.
std::size_t separatorUse(Window window, std::size_t from) noexcept {
  std::size_t at = from;
  while (at < window.size() && window[at] == kBlank) ++at;
  if (at == window.size()) return 0;
  if (window[at] == kComma) return at + 1;
  if (window[at] == kCarriageReturn) return lineEndUse(window, at);
  return at;
}

#if defined(__SSE2__)

// Sixteen bytes at a time: a whole block even at the window's end, where
// the buffer's slack is, and the marks beyond the window are dropped.

/// The marks of the bytes of the block at `at` that lie in the window.
inline unsigned inWindow(unsigned marks, std::size_t size, std::size_t at) noexcept {
  return size - at < 16 ? marks & ((1u << (size - at)) - 1) : marks;
}

/// The first character from `from` that ends or interrupts an unquoted text
/// item (NUL, line feed, carriage return, comma), or the window's size.
std::size_t findTextStop(Window window, std::size_t from) noexcept {
  const unsigned char* bytes = window.data();
  const std::size_t size = window.size();
  const __m128i lastControl = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i comma = _mm_set1_epi8(static_cast<char>(kComma));
  for (std::size_t at = from; at < size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    // Bytes up to 13 take in NUL, line feed and carriage return at once;
    // the other control bytes among them (a tab above all) are looked past.
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(block, lastControl), block);
    unsigned marks = inWindow(static_cast<unsigned>(_mm_movemask_epi8(
                                  _mm_or_si128(controls, _mm_cmpeq_epi8(block, comma)))),
                              size, at);
    for (; marks != 0; marks &= marks - 1) {
      const std::size_t stop = at + static_cast<std::size_t>(std::countr_zero(marks));
      const unsigned char code = bytes[stop];
      if (code == kNul || code == kLineFeed || code == kCarriageReturn || code == kComma) {
        return stop;
      }
    }
  }
  return size;
}

/// The first quote from `from`, or the window's size.
inline std::size_t findQuote(Window window, std::size_t from) noexcept {
  const unsigned char* bytes = window.data();
  const std::size_t size = window.size();
  const __m128i quote = _mm_set1_epi8(static_cast<char>(kQuote));
  for (std::size_t at = from; at < size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const unsigned marks =
        inWindow(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote))), size, at);
    if (marks != 0) return at + static_cast<std::size_t>(std::countr_zero(marks));
  }
  return size;
}

#else

/// The first character from `from` that ends or interrupts an unquoted text
/// item (NUL, line feed, carriage return, comma), or the window's size.
std::size_t findTextStop(Window window, std::size_t from) noexcept {
  using namespace values::byte_scan_detail;
  const unsigned char* bytes = window.data();
  const std::size_t size = window.size();
  for (std::size_t at = from; at < size; at += 8) {
    // A whole word even at the window's end: the buffer's slack is there,
    // and the marks beyond the window are dropped.
    const std::uint64_t word = load(bytes + at);
    // Bytes below 14 take in NUL, line feed and carriage return at once;
    // the other control bytes among them (a tab above all) are looked past.
    std::uint64_t marks = bytesBelow(word, kCarriageReturn + 1) | bytesEqual(word, kComma);
    if (size - at < 8) marks &= firstBytes(size - at);
    for (; marks != 0; marks &= marks - 1) {
      const std::size_t stop = at + firstMarked(marks);
      const unsigned char code = bytes[stop];
      if (code == kNul || code == kLineFeed || code == kCarriageReturn || code == kComma) {
        return stop;
      }
    }
  }
  return size;
}

/// The first quote from `from`, or the window's size.
inline std::size_t findQuote(Window window, std::size_t from) noexcept {
  const void* quote = std::memchr(window.data() + from, kQuote, window.size() - from);
  return quote != nullptr
             ? static_cast<std::size_t>(static_cast<const unsigned char*>(quote) - window.data())
             : window.size();
}

#endif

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
    const std::size_t closing = findQuote(window, from + 1);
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

values::Single scanNumberSlow(InputFile& file);
void scanTextSlow(InputFile& file, values::Text& into);

/// A number item: from the buffer where it can, else byte by byte.
inline values::Single scanNumber(InputFile& file) {
  skipToItem(file);
  values::Single value = 0;
  if (scanNumberInWindow(file, value)) return value;
  return scanNumberSlow(file);
}

/// A text item, stored into `into`: from the buffer where it can, else byte
/// by byte.
inline void scanText(InputFile& file, values::Text& into) {
  skipToItem(file);
  if (!scanTextInWindow(file, into)) scanTextSlow(file, into);
}

}  // namespace

Interpretation<values::Text> interpretText(std::string_view text, std::size_t position) {
  const Interpretation<std::string_view> item = interpretTextIn(text, position);
  return {values::Text(item.value), item.follower};
}

Interpretation<values::Single> interpretNumber(std::string_view text, std::size_t position) {
  const values::NumberReading reading = values::readNumber(text, position);
  return {values::toSingle(reading.value), skipSpacing(text, reading.end)};
}

values::Single scanFileNumber(InputFile& file) { return scanNumber(file); }

void scanFileText(InputFile& file, values::Text& into) { scanText(file, into); }

void scanFileRecord(InputFile& file, values::Single& number, values::Text& text) {
  // Both items in one call: the common record costs no call of its own.
  number = scanNumber(file);
  scanText(file, text);
}

bool scanFileRecordsToPlace(InputFile& file, values::Single& number, values::Text& text,
                            const values::UpperTextSearch& search) {
  const Window window = file.window();
  const std::size_t nul = file.nulFreeLength();
  const std::size_t length = search.length();
  std::size_t next = 0;
  std::size_t read = 0;
  values::Single lastNumber = 0;
  std::string_view lastValue;
  // The first place from which the search may find its pattern, as far as
  // the records read so far have needed to know.
  std::size_t place = 0;
  bool possible = false;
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
    const auto valueBegin = static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(value.data()) - window.data());
    if (place < valueBegin) place = search.nextPlace(window.data(), window.size(), valueBegin);
    if (place + length <= valueBegin + value.size()) {
      possible = true;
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
  return possible;
}

namespace {

values::Single scanNumberSlow(InputFile& file) {
  // In the file source the follower is of no interest: the raw text 12AB
  // gives 12.
  return interpretNumber(collectItem(file, ItemKind::Number), 0).value;
}

void scanTextSlow(InputFile& file, values::Text& into) {
  into.assign(interpretTextIn(collectItem(file, ItemKind::Text), 0).value);
}

}  // namespace

ItemValue scanFileItem(InputFile& file, ItemKind kind) {
  if (kind == ItemKind::Number) return scanFileNumber(file);
  values::Text value;
  scanFileText(file, value);
  return value;
}

std::optional<std::vector<ItemValue>> scanLineItems(std::string_view line,
                                                    std::span<const ItemKind> kinds) {
  std::vector<ItemValue> items;
  items.reserve(kinds.size());
  std::size_t position = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    std::size_t follower = 0;
    if (kinds[i] == ItemKind::Text) {
      auto item = interpretText(line, position);
      items.emplace_back(std::move(item.value));
      follower = item.follower;
    } else {
      const auto item = interpretNumber(line, position);
      items.emplace_back(item.value);
      follower = item.follower;
    }
    const bool last = i + 1 == kinds.size();
    if (last) {
      if (follower != line.size()) return std::nullopt;
    } else {
      if (follower >= line.size() || static_cast<unsigned char>(line[follower]) != kComma) {
        return std::nullopt;
      }
      position = follower + 1;
    }
  }
  return items;
}

}  // namespace datainput
