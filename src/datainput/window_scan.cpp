// The window scan: the reader's shortcuts over the buffered bytes. The common
// item, one that lies whole in the file's buffer with nothing in it to drop,
// is found by looking at the buffer, and its value is taken from there
// without collecting it (the window fast path); a search passes over runs of
// common records without reading their items at all (the block pass-over,
// common_run.h). The rules are those of item_rules.h; every item that the
// buffer cannot settle (it ends too soon, holds a NUL or a line feed, or is
// a number that is more than plain digits) is read byte by byte by
// field_scanner.cpp, from the same place.

#include "datainput/window_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "datainput/block_classifiers.h"
#include "datainput/common_run.h"
#include "datainput/field_scanner.h"
#include "datainput/input_file.h"
#include "datainput/item_rules.h"
#include "values/byte_scan.h"
#include "values/upper_text_search.h"

namespace datainput {

namespace {

static_assert(InputFile::kSlack >= values::kWindowSlack,
              "the window finders read whole blocks past the window");
static_assert(InputFile::kSlack >= kBlock, "the last block of a window is read whole");
static_assert(kPrefetchAhead == InputFile::kReadSize, "the block pass prefetches one read on");

// Whether the shortcuts are taken: all but the tests that compare them with
// the byte-by-byte rules leave this as it is.
bool shortcuts = true;

// Each of these gives how many bytes the item and what follows it use up
// from the window's start, or 0 when the buffer cannot tell.

using Window = std::span<const unsigned char>;

/// Behind a carriage return at `at`: it and a line feed right behind it.
[[gnu::always_inline]] inline std::size_t lineEndUse(Window window, std::size_t at) noexcept {
  WindowBytes behind(window, at + 1);
  consumeLineFeed(behind);
  return behind.readEnd();
}

/// Behind a closing quote or a number's blank, from `from`.
[[gnu::always_inline]] inline std::size_t separatorUse(Window window, std::size_t from) noexcept {
  WindowBytes behind(window, from);
  consumeSeparator(behind);
  return behind.readEnd();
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
    if (isTextStop(window[stop])) return stop;
    from = stop + 1;
  }
}

/// The ends of items found one at a time, straight from the window: for the
/// single item.
class WindowFinder {
 public:
  explicit WindowFinder(Window window) noexcept : window_(window) {}
  /// The first quote from `from`, or the window's size.
  std::size_t quote(std::size_t from) const noexcept {
    return values::findInWindow(window_.data(), from, window_.size(), kQuote);
  }
  /// The first text stop from `from`, or the window's size.
  std::size_t textStop(std::size_t from) const noexcept { return findTextStop(window_, from); }

 private:
  Window window_;
};

/// The ends of items found from the masks of the window's blocks of 64,
/// each block classified when the search first reaches it: for a run of
/// records, where one pass over each block serves every item in it.
class BlockFinder {
 public:
  explicit BlockFinder(Window window) noexcept
      : bytes_(window.data()),
        size_(window.size()),
        blocks_((window.size() + kBlock - 1) / kBlock),
        classify_(blockFunctions().classify) {}
  /// The first quote from `from`, or the window's size.
  std::size_t quote(std::size_t from) noexcept { return next<&BlockMasks::quotes>(from); }
  /// The first text stop from `from`, or the window's size.
  std::size_t textStop(std::size_t from) noexcept { return next<&BlockMasks::stops>(from); }

 private:
  template <std::uint64_t BlockMasks::*kKind>
  std::size_t next(std::size_t from) noexcept {
    if (from >= size_) return size_;
    std::size_t block = from / kBlock;
    // The last block reaches into the slack, whose marks mean nothing.
    if (const std::uint64_t marks = masksOf(block).*kKind >> (from % kBlock)) {
      return std::min(from + static_cast<std::size_t>(std::countr_zero(marks)), size_);
    }
    while (++block < blocks_) {
      if (const std::uint64_t marks = masksOf(block).*kKind) {
        return std::min(block * kBlock + static_cast<std::size_t>(std::countr_zero(marks)), size_);
      }
    }
    return size_;
  }
  const BlockMasks& masksOf(std::size_t block) noexcept {
    if (block != block_) {
      masks_ = classify_(bytes_ + block * kBlock);
      block_ = block;
    }
    return masks_;
  }

  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t blocks_;
  Classifier classify_;
  std::size_t block_ = ~std::size_t{0};
  BlockMasks masks_;
};

/// Up to 15 digits, an integer is exact in a double, as the number syntax
/// reads it.
constexpr std::size_t kPlainDigits = 15;

/// Whether the window holds at `from` the common area code, three digits
/// and a comma; its four bytes are then in `word`, lowest first.
[[gnu::always_inline]] inline bool isThreeDigitCode(Window window, std::size_t from,
                                                    std::uint32_t& word) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    // Told from one word of four bytes: each of the first three holds 0x30
    // to 0x39 when its high half is 3 and adding 6 leaves it 3.
    if (window.size() - from >= 4) {
      std::memcpy(&word, window.data() + from, sizeof word);
      const std::uint32_t low = word & 0x00FFFFFFu;
      return (word >> 24) == kComma && (low & 0xF0F0F0u) == 0x303030u &&
             ((low + 0x060606u) & 0xF0F0F0u) == 0x303030u;
    }
  }
  return false;
}

/// A number item of plain digits at `from`, ended by a comma, a blank or a
/// line end: where what follows it ends, or 0.
inline std::size_t numberEnd(Window window, std::size_t from, values::Single& value) noexcept {
  if (std::uint32_t word = 0; isThreeDigitCode(window, from, word)) {
    value = static_cast<values::Single>((word & 0xFu) * 100 + (word >> 8 & 0xFu) * 10 +
                                        (word >> 16 & 0xFu));
    return from + 4;
  }
  const std::size_t most = from + std::min(window.size() - from, kPlainDigits);
  const auto digitAt = [window](std::size_t at) { return unsigned{window[at]} - '0'; };
  std::uint64_t digits = 0;
  std::size_t end = from;
  // An area code has three digits: taken at once, without the loop's
  // branch per digit.
  if (most - from >= 3 && digitAt(from) <= 9 && digitAt(from + 1) <= 9 && digitAt(from + 2) <= 9) {
    digits = digitAt(from) * 100 + digitAt(from + 1) * 10 + digitAt(from + 2);
    end = from + 3;
  }
  while (end < most && digitAt(end) <= 9) {
    digits = digits * 10 + digitAt(end);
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
template <typename Finder>
inline std::size_t textEnd(Window window, Finder& finder, std::size_t from, std::size_t nul,
                           std::string_view& value) noexcept {
  if (from >= window.size()) return 0;
  const auto* bytes = reinterpret_cast<const char*>(window.data());
  if (window[from] == kQuote) {
    const std::size_t closing = finder.quote(from + 1);
    if (closing == window.size()) return 0;
    if (closing > nul) return 0;
    // The raw text counts the opening quote.
    if (closing - from > kMaxRawTextLength) return 0;
    const std::size_t use = separatorUse(window, closing + 1);
    if (use != 0) value = std::string_view(bytes + from + 1, closing - from - 1);
    return use;
  }
  const std::size_t end = finder.textStop(from);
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
  if (!shortcuts || window.empty() || window[0] == kBlank) skipBlanks(file);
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
  WindowFinder finder(window);
  const std::size_t use = textEnd(window, finder, 0, nul, value);
  if (use == 0) return false;
  into.assign(value);
  file.advance(use);
  return true;
}

/// A number item: from the buffer where it can, else byte by byte.
inline values::Single scanNumber(InputFile& file) {
  skipToItem(file);
  values::Single value = 0;
  if (shortcuts && scanNumberInWindow(file, value)) return value;
  return scanNumberByBytes(file);
}

/// A text item, stored into `into`: from the buffer where it can, else byte
/// by byte.
inline void scanText(InputFile& file, values::Text& into) {
  skipToItem(file);
  if (!shortcuts || !scanTextInWindow(file, into)) scanTextByBytes(file, into);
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

/// Why scanRecordsInWindow stopped.
enum class WindowStop {
  Untested,  // the last record read was left to scanFileRecord
  Tested,    // stopAfter is true for the last record read
  Passed,    // stopAfter is false for every record read
};

/// Reads the records that lie plainly in the buffer, one after the other,
/// until `stopAfter(number, value)` is true for one; reads at least one, by
/// scanFileRecord when the buffer cannot settle the first. Only the last
/// one read is stored into `number` and `text`. Gives why the reading
/// stopped.
///
/// `passOver(finder, next, nul, lastStart)` may first pass over records
/// from `next` that `stopAfter` would not stop at and that the loop below
/// would read whole from the window, each ended by a carriage return and a
/// line feed: it gives where the first record it left begins, and the
/// start of the last one it passed over in `lastStart`. That record is
/// read again at the end if it was the last one read.
template <typename StopAfter, typename PassOver>
WindowStop scanRecordsInWindow(InputFile& file, values::Single& number, values::Text& text,
                               StopAfter&& stopAfter, PassOver&& passOver) {
  if (!shortcuts) {
    scanFileRecord(file, number, text);
    return WindowStop::Untested;
  }
  const Window window = file.window();
  const std::size_t nul = file.nulFreeLength();
  std::size_t next = 0;
  std::size_t read = 0;
  values::Single lastNumber = 0;
  std::string_view lastValue;
  // Where the last record read begins when passOver passed over it.
  std::size_t passedStart = 0;
  bool lastPassed = false;
  bool stopped = false;
  BlockFinder finder(window);
  for (;;) {
    if (const std::size_t left = passOver(finder, next, nul, passedStart); left != next) {
      next = left;
      lastPassed = true;
      ++read;
    }
    values::Single recordNumber = 0;
    const std::size_t textFrom = numberEnd(window, next, recordNumber);
    // A blank before the text, or a text that ends past the window: the
    // record is left to scanFileRecord.
    if (textFrom == 0 || textFrom == window.size() || window[textFrom] == kBlank) break;
    std::string_view value;
    const std::size_t end = textEnd(window, finder, textFrom, nul, value);
    if (end == 0) break;
    ++read;
    next = end;
    lastNumber = recordNumber;
    lastValue = value;
    lastPassed = false;
    if (stopAfter(recordNumber, value)) {
      stopped = true;
      break;
    }
  }
  if (read == 0) {
    scanFileRecord(file, number, text);
    return WindowStop::Untested;
  }
  if (lastPassed) {
    // The record passed over is one the loop reads whole: read here.
    const std::size_t textFrom = numberEnd(window, passedStart, lastNumber);
    textEnd(window, finder, textFrom, nul, lastValue);
  }
  number = lastNumber;
  text.assign(lastValue);
  file.advance(next);
  return stopped ? WindowStop::Tested : WindowStop::Passed;
}

/// Whether a common record begins at `next`: a three-digit code and a
/// comma (its four bytes in `word`), a text closed in the window before the
/// first NUL (`nul`), and a carriage return and a line feed. Gives where
/// its value would begin in `valueBegin` and the raw text's last byte (a
/// quoted text's closing quote, or the byte before an unquoted text's stop)
/// in `rawEnd`.
[[gnu::always_inline]] inline bool isCommonRecord(Window window, BlockFinder& finder,
                                                  std::size_t next, std::size_t nul,
                                                  std::uint32_t& word, std::size_t& valueBegin,
                                                  std::size_t& rawEnd) noexcept {
  if (!isThreeDigitCode(window, next, word)) return false;
  const std::size_t size = window.size();
  const std::size_t from = next + 4;
  if (from >= size) return false;
  valueBegin = from;
  if (window[from] == kQuote) {
    valueBegin = from + 1;
    rawEnd = finder.quote(valueBegin);
    if (rawEnd > nul || rawEnd - from > kMaxRawTextLength) return false;
  } else {
    // A blank or a tab first: the text rule strips them.
    if (window[from] == kBlank || window[from] == kTab) return false;
    rawEnd = finder.textStop(from);
    if (rawEnd - from > kMaxRawTextLength) return false;
    --rawEnd;
  }
  // The line end behind the text: a carriage return and a line feed.
  return size - rawEnd >= 3 && window[rawEnd + 1] == kCarriageReturn &&
         window[rawEnd + 2] == kLineFeed;
}

/// The three digit bytes of a common record whose code equals `code`, the
/// first lowest ("212," holds 212, "012," 12), or 0 when none can: `code`
/// is not a whole number from 0 to 999.
std::uint32_t codeDigitsOf(values::Single code) noexcept {
  if (!(code >= 0 && code <= 999) || code != static_cast<values::Single>(static_cast<int>(code))) {
    return 0;
  }
  const auto value = static_cast<std::uint32_t>(code);
  return ('0' + value / 100) | ('0' + value / 10 % 10) << 8 | ('0' + value % 10) << 16;
}

/// Where a read's run of records is judged from: behind its first line
/// feed, where a record begins unless the line feed lies inside a quoted
/// text (and then no common run can begin there that the reader, coming
/// from a record's start, ever meets inside).
std::size_t judgedRunStart(Window bytes) noexcept {
  const std::size_t lineFeed = firstPlaceOf(bytes, kLineFeed);
  return lineFeed == bytes.size() ? lineFeed : lineFeed + 1;
}

/// A verdict with a run from `from` that passes over nothing, and no places.
void startVerdict(WindowVerdict& verdict, std::size_t from) noexcept {
  verdict.runFrom = from;
  verdict.runTo = from;
  verdict.lastStart = from;
  verdict.placeCount = 0;
  verdict.placesEnd = 0;
}

/// Where the record that holds the byte before `at` begins, judged from the
/// line feeds from `from` on: behind the last of them before `at`, or
/// `from`.
std::size_t judgedRecordStart(Window bytes, std::size_t from, std::size_t at) noexcept {
  while (at > from && bytes[at - 1] != kLineFeed) --at;
  return at;
}

/// How many places a judge tells of a pattern of one or two bytes.
constexpr std::size_t kMostPlacesOfAFewBytes = 16;

// A judge's key: its kind, then what it looks for (the pattern's bytes, or
// the code's three digit bytes, first lowest, in a word of four).
constexpr char kPatternKey = 'P';
constexpr char kCodeKey = 'C';

/// The location search's judge: the run of common records from behind the
/// read's first line feed, as its block pass-over finds them, and the first
/// places where its pattern stands whole.
class PatternJudge final : public WindowJudge {
 public:
  explicit PatternJudge(const values::UpperTextSearch& search)
      : search_(search), passOverBlocks_(blockFunctions().passOverBlocks) {}
  void judge(std::span<const unsigned char> bytes, std::size_t firstNul,
             WindowVerdict& verdict) const noexcept override {
    const std::size_t size = bytes.size();
    const std::size_t from = judgedRunStart(bytes);
    startVerdict(verdict, from);
    const std::size_t end = std::min(size, firstNul);
    if (from < end && end / kBlock > from / kBlock + 2) {
      verdict.runTo = passOverBlocks_(bytes.data(), from, end, verdict.lastStart);
    }
    // A search with no pattern stops at every record: it has no places to tell.
    if (search_.length() == 0) return;
    verdict.placesEnd = size;
    // A pattern of one or two bytes the reader finds as fast as it would
    // read the places from here (and they may be a thousand a read): only
    // the first few are told, for a pattern that stands in few records.
    const std::size_t most =
        search_.placesAreMatches() ? kMostPlacesOfAFewBytes : WindowVerdict::kMostPlaces;
    for (std::size_t at = search_.nextPlace(bytes.data(), size, from); at < size;
         at = search_.nextPlace(bytes.data(), size, at + 1)) {
      if (!search_.placesAreMatches() && !search_.matchesAt(bytes.data() + at)) continue;
      const std::size_t recordStart = judgedRecordStart(bytes, from, at);
      const std::size_t recordBefore =
          recordStart > from ? judgedRecordStart(bytes, from, recordStart - 1) : from;
      verdict.places[verdict.placeCount] = {static_cast<std::uint32_t>(at),
                                            static_cast<std::uint32_t>(recordStart),
                                            static_cast<std::uint32_t>(recordBefore)};
      if (++verdict.placeCount == most) {
        verdict.placesEnd = at + 1;
        break;
      }
    }
  }
  std::string key() const override {
    const std::string_view pattern = search_.pattern().view();
    std::string key(1, kPatternKey);
    key.append(pattern);
    return key;
  }

 private:
  values::UpperTextSearch search_;
  PassOverBlocks passOverBlocks_;
};

/// The area-code search's judge: the run of common records whose digits
/// are not the code's.
class CodeJudge final : public WindowJudge {
 public:
  explicit CodeJudge(std::uint32_t digits)
      : digits_(digits), passOverBlocks_(blockFunctions().passOverCodeBlocks) {}
  void judge(std::span<const unsigned char> bytes, std::size_t firstNul,
             WindowVerdict& verdict) const noexcept override {
    const std::size_t from = judgedRunStart(bytes);
    startVerdict(verdict, from);
    const std::size_t end = std::min(bytes.size(), firstNul);
    if (from < end && end / kBlock > from / kBlock + 2) {
      verdict.runTo = passOverBlocks_(bytes.data(), from, end, digits_, verdict.lastStart);
    }
  }
  std::string key() const override {
    std::string key(1 + sizeof digits_, kCodeKey);
    std::memcpy(key.data() + 1, &digits_, sizeof digits_);
    return key;
  }

 private:
  std::uint32_t digits_;
  PassOverCodeBlocks passOverBlocks_;
};

/// Whether the judged run holds a record that begins at `next` (one the
/// reader has come to from a record's start).
[[gnu::always_inline]] inline bool inJudgedRun(Window window, const JudgedWindow& judged,
                                               std::size_t next) noexcept {
  return next >= judged.runFrom && next < judged.runTo &&
         (next == judged.runFrom || window[next - 1] == kLineFeed);
}

/// The judged places of a window in turn: the first one at or after a
/// place, looked for from the one found last while the places asked for
/// grow, as a reading's do (the window's places begin at the first one at
/// or after the read position).
class JudgedPlaces {
 public:
  explicit JudgedPlaces(const JudgedWindow& judged) noexcept : judged_(judged) {}
  /// The first judged place at or after `from` (counted from the read
  /// position), or nullptr where none is judged there.
  const JudgedPlace* firstFrom(std::size_t from) noexcept {
    const std::span<const JudgedPlace> places = judged_.places;
    seekJudgedPlace(places, next_, judged_.base + from);
    return next_ < places.size() ? &places[next_] : nullptr;
  }

 private:
  const JudgedWindow& judged_;
  std::size_t next_ = 0;
};

/// Whether a pattern of one or two bytes stands at one place in every 64
/// bytes or more of the first 16 KiB of `window`, as one common letter
/// does: its places are then so close that a judge's runs between them
/// save nothing, and a verdict tells only its first few places, which the
/// reader finds as fast itself. The judges would only cost (3 % of the
/// one-letter search of 10,000,000 records).
[[gnu::noinline, gnu::cold]] bool standsEverywhere(const values::UpperTextSearch& search,
                                                   Window window) noexcept {
  constexpr std::size_t kSample = 16 * 1024;
  if (!search.placesAreMatches() || window.size() < kSample) return false;
  std::size_t count = 0;
  for (std::size_t at = search.nextPlace(window.data(), kSample, 0); at < kSample;
       at = search.nextPlace(window.data(), kSample, at + 1)) {
    if (++count == kSample / 64) return true;
  }
  return false;
}

}  // namespace

bool scanFileRecordsToPattern(InputFile& file, values::Single& number, values::Text& text,
                              const values::UpperTextSearch& search) {
  const Window window = file.window();
  search.fitPlacesTo(window.data(), window.size());
  file.judgeAheadFor(&search, [&search, window]() -> std::shared_ptr<const WindowJudge> {
    if (standsEverywhere(search, window)) return nullptr;
    return std::make_shared<PatternJudge>(search);
  });
  const JudgedWindow judged = file.judgedFromHere().value_or(JudgedWindow{});
  const std::size_t length = search.length();
  const PassOverBlocks passOverBlocks = blockFunctions().passOverBlocks;
  // The first place from which the search may find its pattern, as far as
  // the records read so far have needed to know.
  std::size_t place = 0;
  // Where the places are judged, the first one at or after `from`; else
  // the search's nextPlace.
  JudgedPlaces judgedPlaces(judged);
  const auto placeFrom = [&](std::size_t from) {
    if (from >= judged.placesFrom && from < judged.placesEnd) {
      if (const JudgedPlace* found = judgedPlaces.firstFrom(from)) {
        return found->at - judged.base;
      }
      if (judged.placesEnd == window.size()) return window.size();
    }
    return search.nextPlace(window.data(), window.size(), from);
  };
  // A record whose value has a place is stopped at when the pattern is
  // there whole: one or two bytes are, at every place; a longer one is
  // compared at each place in turn. (An empty pattern is left to findIn.)
  const auto stopAfter = [&](values::Single, std::string_view value) {
    const auto valueBegin = static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(value.data()) - window.data());
    if (place < valueBegin) place = placeFrom(valueBegin);
    while (place + length <= valueBegin + value.size()) {
      if (search.placesAreMatches() || length == 0 || search.matchesAt(window.data() + place)) {
        return true;
      }
      place = search.nextPlace(window.data(), window.size(), place + 1);
    }
    return false;
  };
  // The common records, a three-digit code and a text closed by a line
  // end, are passed over without their items: only where each ends is
  // found. The raw text holds the value, so a pattern that cannot fit in
  // it cannot fit in the value; any other record is left to the loop.
  const auto passOver = [&](BlockFinder& finder, std::size_t next, std::size_t nul,
                            std::size_t& lastStart) {
    // Until a place is known beyond it (first of all, at the start of a
    // read, which follows a record that could hold the pattern), the
    // record is likely to be one that could: the loop reads it at once.
    if (place <= next) return next;
    const std::size_t size = window.size();
    // What a judge found ahead is passed over at once: the run's records up
    // to the one that holds the next judged place, or to the run's end where
    // no place is left.
    if (inJudgedRun(window, judged, next) && next >= judged.placesFrom && next < judged.placesEnd) {
      std::size_t to = judged.runTo;
      std::size_t last = judged.lastStart;
      const JudgedPlace* found = judgedPlaces.firstFrom(next);
      if (found != nullptr && found->recordStart - judged.base < to) {
        to = found->recordStart - judged.base;
        last = found->recordBefore - judged.base;
      }
      if ((found != nullptr || judged.placesEnd == size) && to > next &&
          to <= std::min({size, nul, place})) {
        lastStart = last;
        next = to;
      }
    }
    // Whole blocks of common records are passed over at once, below the
    // place and the first NUL, where at least two lie beyond the block of
    // the next record (for fewer, the records one by one cost less); from
    // where that stops, record by record up to the next block, and there at
    // once again.
    std::size_t wholeFrom = next;
    for (;;) {
      if (next >= wholeFrom) {
        const std::size_t end = std::min({size, nul, place});
        if (end / kBlock > next / kBlock + 2) {
          next = passOverBlocks(window.data(), next, end, lastStart);
        }
        wholeFrom = (next / kBlock + 1) * kBlock;
      }
      std::uint32_t word = 0;
      std::size_t valueBegin = 0;
      std::size_t rawEnd = 0;
      if (!isCommonRecord(window, finder, next, nul, word, valueBegin, rawEnd)) return next;
      if (place < valueBegin) place = placeFrom(valueBegin);
      if (place + length <= rawEnd + 1) return next;
      lastStart = next;
      next = rawEnd + 3;
    }
  };
  switch (scanRecordsInWindow(file, number, text, stopAfter, passOver)) {
    case WindowStop::Passed:
      return false;
    case WindowStop::Tested:
      // The test stopped where the pattern stands in the value.
      if (length > 0) return true;
      break;
    case WindowStop::Untested:
      break;
  }
  return search.findIn(text) != 0;
}

bool scanFileRecordsToCode(InputFile& file, values::Single& number, values::Text& text,
                           values::Single code) {
  const Window window = file.window();
  const PassOverCodeBlocks passOverBlocks = blockFunctions().passOverCodeBlocks;
  const std::uint32_t digits = codeDigitsOf(code);
  // The code's digits stand for the search: its judge is made once.
  file.judgeAheadFor(reinterpret_cast<const void*>(~std::uintptr_t{digits}),
                     [digits] { return std::make_shared<CodeJudge>(digits); });
  const JudgedWindow judged = file.judgedFromHere().value_or(JudgedWindow{});
  // The common records whose three digits are not the code's are passed
  // over without their items, as the location search passes over those
  // that cannot hold its pattern: whole blocks of them at once, below the
  // first NUL, where at least two lie beyond the block of the next record;
  // from where that stops, record by record up to the next block, and
  // there at once again. Any other record is left to the loop.
  const auto passOver = [&](BlockFinder& finder, std::size_t next, std::size_t nul,
                            std::size_t& lastStart) {
    const std::size_t size = window.size();
    if (inJudgedRun(window, judged, next) && judged.runTo <= std::min(size, nul)) {
      lastStart = judged.lastStart;
      next = judged.runTo;
    }
    std::size_t wholeFrom = next;
    for (;;) {
      if (next >= wholeFrom) {
        const std::size_t end = std::min(size, nul);
        if (end / kBlock > next / kBlock + 2) {
          next = passOverBlocks(window.data(), next, end, digits, lastStart);
        }
        wholeFrom = (next / kBlock + 1) * kBlock;
      }
      std::uint32_t word = 0;
      std::size_t valueBegin = 0;
      std::size_t rawEnd = 0;
      if (!isCommonRecord(window, finder, next, nul, word, valueBegin, rawEnd) ||
          (word & 0xFFFFFFu) == digits) {
        return next;
      }
      lastStart = next;
      next = rawEnd + 3;
    }
  };
  // Whether it stopped or not, the last record read tells.
  scanRecordsInWindow(
      file, number, text,
      [code](values::Single recordNumber, std::string_view) { return recordNumber == code; },
      passOver);
  return number == code;
}

ItemValue scanFileItem(InputFile& file, ItemKind kind) {
  if (kind == ItemKind::Number) return scanFileNumber(file);
  values::Text value;
  scanFileText(file, value);
  return value;
}

std::shared_ptr<const WindowJudge> judgeOfKey(std::string_view key,
                                              std::span<const unsigned char> sample) {
  if (key.empty()) return nullptr;
  const std::string_view rest = key.substr(1);
  if (key.front() == kPatternKey) {
    const values::UpperTextSearch search{values::Text(rest)};
    search.fitPlacesTo(sample.data(), sample.size());
    return std::make_shared<PatternJudge>(search);
  }
  if (key.front() == kCodeKey && rest.size() == sizeof(std::uint32_t)) {
    std::uint32_t digits = 0;
    std::memcpy(&digits, rest.data(), sizeof digits);
    return std::make_shared<CodeJudge>(digits);
  }
  return nullptr;
}

void takeShortcuts(bool take) noexcept { shortcuts = take; }

bool shortcutsTaken() noexcept { return shortcuts; }

}  // namespace datainput
