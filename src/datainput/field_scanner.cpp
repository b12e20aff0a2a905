// The field scanner's rules, byte by byte: the typed line, the text and
// number rules, and the file items read one character at a time. The
// reader's shortcuts (window_scan.cpp) hand every item they cannot settle to
// the readers here.

#include "datainput/field_scanner.h"

#include <array>
#include <string>

#include "datainput/input_file.h"
#include "datainput/item_rules.h"
#include "runtime/errors.h"
#include "values/number_syntax.h"

namespace datainput {

namespace {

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

/// Reads one item from its first character on, byte by byte, consuming
/// what follows it; gives its raw text, valid until the next item is read.
std::string_view collectItem(InputFile& file, ItemKind kind) {
  // skipToItem left the first character at the read position.
  const unsigned char first = *file.nextChar();
  // One space for the raw text of every item: reading a record allocates
  // nothing but the values themselves. One for each thread that reads; the
  // page's program has one thread, where a thread_local would keep its
  // build from using bulk-memory instructions.
#if defined(__EMSCRIPTEN__)
  static RawText raw;
#else
  thread_local RawText raw;
#endif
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
  StreamBytes behind(file);
  switch (end) {
    case ItemEnd::CarriageReturn:
      consumeLineFeed(behind);
      break;
    case ItemEnd::ClosingQuoteOrBlank:
      consumeSeparator(behind);
      break;
    case ItemEnd::Comma:
    case ItemEnd::EndOfData:
      break;
  }
  return raw.view();
}

}  // namespace

Interpretation<std::string_view> interpretTextIn(std::string_view text,
                                                 std::size_t position) noexcept {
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

Interpretation<values::Text> interpretText(std::string_view text, std::size_t position) {
  const Interpretation<std::string_view> item = interpretTextIn(text, position);
  return {values::Text(item.value), item.follower};
}

Interpretation<values::Single> interpretNumber(std::string_view text, std::size_t position) {
  const values::NumberReading reading = values::readNumber(text, position);
  return {values::toSingle(reading.value), skipSpacing(text, reading.end)};
}

values::Single scanNumberByBytes(InputFile& file) {
  // In the file source the follower is of no interest: the raw text 12AB
  // gives 12.
  return interpretNumber(collectItem(file, ItemKind::Number), 0).value;
}

void scanTextByBytes(InputFile& file, values::Text& into) {
  into.assign(interpretTextIn(collectItem(file, ItemKind::Text), 0).value);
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
