// The reader over the buffered bytes: the common item, one that lies whole
// in the file's buffer with nothing in it to drop, is found by looking at
// the buffer, and its value is taken from there without collecting it. The
// rules are those of item_rules.h; every item that the buffer cannot settle
// (it ends too soon, holds a NUL or a line feed, or is a number that is more
// than plain digits) is read byte by byte by field_scanner.cpp, from the
// same place.

#include "datainput/buffer_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZONEDEX_X86 1
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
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

/// Whether a byte ends or interrupts an unquoted text item: the byte-by-byte
/// rules decide what a NUL or a line feed means there.
constexpr bool isTextStop(unsigned char code) noexcept {
  return code == kNul || code == kLineFeed || code == kCarriageReturn || code == kComma;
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

// -- Blocks of 64 ------------------------------------------------------------

/// One block of 64 bytes as bits, bit i for its byte i.
struct BlockMasks {
  std::uint64_t quotes = 0;
  // The text stops: comma, carriage return, line feed, NUL.
  std::uint64_t stops = 0;
};

constexpr std::size_t kBlock = 64;
static_assert(InputFile::kSlack >= kBlock, "the last block of a window is read whole");

using Classifier = BlockMasks (*)(const unsigned char* bytes) noexcept;

BlockMasks classifyPlain(const unsigned char* bytes) noexcept {
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (bytes[i] == kQuote) masks.quotes |= bit;
    if (isTextStop(bytes[i])) masks.stops |= bit;
  }
  return masks;
}

#if defined(__SSE2__)

BlockMasks classifySse2(const unsigned char* bytes) noexcept {
  const __m128i quote = _mm_set1_epi8(static_cast<char>(kQuote));
  const __m128i comma = _mm_set1_epi8(static_cast<char>(kComma));
  const __m128i carriageReturn = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i lineFeed = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i zero = _mm_setzero_si128();
  BlockMasks masks;
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, zero)),
        _mm_or_si128(_mm_cmpeq_epi8(block, carriageReturn), _mm_cmpeq_epi8(block, lineFeed)));
    const auto shift = 16 * part;
    masks.quotes |=
        std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)))}
        << shift;
    masks.stops |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(stops))} << shift;
  }
  return masks;
}

#endif

#if defined(ZONEDEX_X86)

[[gnu::target("avx2")]] BlockMasks classifyAvx2(const unsigned char* bytes) noexcept {
  const __m256i quote = _mm256_set1_epi8(static_cast<char>(kQuote));
  const __m256i comma = _mm256_set1_epi8(static_cast<char>(kComma));
  const __m256i carriageReturn = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m256i lineFeed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
  const __m256i zero = _mm256_setzero_si256();
  BlockMasks masks;
  for (std::size_t part = 0; part < kBlock / 32; ++part) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
    const __m256i stops = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(block, comma), _mm256_cmpeq_epi8(block, zero)),
        _mm256_or_si256(_mm256_cmpeq_epi8(block, carriageReturn),
                        _mm256_cmpeq_epi8(block, lineFeed)));
    const auto shift = 32 * part;
    masks.quotes |= std::uint64_t{static_cast<std::uint32_t>(
                        _mm256_movemask_epi8(_mm256_cmpeq_epi8(block, quote)))}
                    << shift;
    masks.stops |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(stops))} << shift;
  }
  return masks;
}

#endif

// -- Whole blocks of common records ------------------------------------------

/// What a run of common records is checked against, one block of 64 bytes
/// as bits, bit i for its byte i.
struct LineMasks {
  std::uint64_t lineFeeds;
  std::uint64_t returns;
  std::uint64_t commas;
  std::uint64_t quotes;
  std::uint64_t digits;
  // Blanks and tabs, which the text rule strips from a text's start.
  std::uint64_t blanks;
};

inline LineMasks classifyLinesPlain(const unsigned char* bytes) noexcept {
  LineMasks into{0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const unsigned char code = bytes[i];
    if (code == kLineFeed) into.lineFeeds |= bit;
    if (code == kCarriageReturn) into.returns |= bit;
    if (code == kComma) into.commas |= bit;
    if (code == kQuote) into.quotes |= bit;
    if (unsigned{code} - '0' <= 9) into.digits |= bit;
    if (code == kBlank || code == kTab) into.blanks |= bit;
  }
  return into;
}

#if defined(__SSE2__)

inline LineMasks classifyLinesSse2(const unsigned char* bytes) noexcept {
  const __m128i lineFeed = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i carriageReturn = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i comma = _mm_set1_epi8(static_cast<char>(kComma));
  const __m128i quote = _mm_set1_epi8(static_cast<char>(kQuote));
  const __m128i zeroDigit = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i blank = _mm_set1_epi8(static_cast<char>(kBlank));
  const __m128i tab = _mm_set1_epi8(static_cast<char>(kTab));
  const auto bits = [](__m128i marks, std::size_t part) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(marks))} << (16 * part);
  };
  LineMasks into{0, 0, 0, 0, 0, 0};
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const __m128i digit = _mm_sub_epi8(v, zeroDigit);
    into.lineFeeds |= bits(_mm_cmpeq_epi8(v, lineFeed), part);
    into.returns |= bits(_mm_cmpeq_epi8(v, carriageReturn), part);
    into.commas |= bits(_mm_cmpeq_epi8(v, comma), part);
    into.quotes |= bits(_mm_cmpeq_epi8(v, quote), part);
    into.digits |= bits(_mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit), part);
    into.blanks |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab)), part);
  }
  return into;
}

#endif

#if defined(ZONEDEX_X86)

/// The marks of two halves of a block as its 64 bits.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t bits(__m256i lowMarks,
                                                                      __m256i highMarks) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lowMarks))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(highMarks))} << 32;
}

[[gnu::target("avx2"), gnu::always_inline]] inline LineMasks classifyLinesAvx2(
    const unsigned char* bytes) noexcept {
  const __m256i lineFeed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
  const __m256i carriageReturn = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m256i comma = _mm256_set1_epi8(static_cast<char>(kComma));
  const __m256i quote = _mm256_set1_epi8(static_cast<char>(kQuote));
  const __m256i zeroDigit = _mm256_set1_epi8('0');
  const __m256i nine = _mm256_set1_epi8(9);
  const __m256i blank = _mm256_set1_epi8(static_cast<char>(kBlank));
  const __m256i tab = _mm256_set1_epi8(static_cast<char>(kTab));
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
  const __m256i lowDigit = _mm256_sub_epi8(low, zeroDigit);
  const __m256i highDigit = _mm256_sub_epi8(high, zeroDigit);
  return LineMasks{
      bits(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(high, lineFeed)),
      bits(_mm256_cmpeq_epi8(low, carriageReturn), _mm256_cmpeq_epi8(high, carriageReturn)),
      bits(_mm256_cmpeq_epi8(low, comma), _mm256_cmpeq_epi8(high, comma)),
      bits(_mm256_cmpeq_epi8(low, quote), _mm256_cmpeq_epi8(high, quote)),
      bits(_mm256_cmpeq_epi8(_mm256_min_epu8(lowDigit, nine), lowDigit),
           _mm256_cmpeq_epi8(_mm256_min_epu8(highDigit, nine), highDigit)),
      bits(_mm256_or_si256(_mm256_cmpeq_epi8(low, blank), _mm256_cmpeq_epi8(low, tab)),
           _mm256_or_si256(_mm256_cmpeq_epi8(high, blank), _mm256_cmpeq_epi8(high, tab))),
  };
}

#endif

/// Bit i is the parity of bits 0 to i.
[[gnu::always_inline]] constexpr std::uint64_t prefixParity(std::uint64_t bits) noexcept {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

/// How many blocks on from the last line feed (or the first record's
/// start) the next may lie in a run of common records: a record there is
/// far shorter than a raw text may be.
constexpr std::size_t kMostBlocksToLineFeed = 4;
static_assert((kMostBlocksToLineFeed + 1) * kBlock < kMaxRawTextLength);

/// A run of common records checked a block at a time, from a record's start.
///
/// The common record is a three-digit code and a comma, a text that starts
/// with neither a blank nor a tab, and a carriage return and a line feed:
/// either a quoted text with no quote inside, or an unquoted one with no
/// comma, carriage return or line feed (and no quote, which this check
/// leaves to the record-by-record pass). Each block is checked whole, every
/// record in it at once, the blocks in turn from the one `next` lies in;
/// the run ends before the first block that holds anything else. NULs are
/// not looked for: the run stays below the first.
class CommonRun {
 public:
  explicit CommonRun(std::size_t next) noexcept : first_(next), feedsBlock_(next / kBlock) {}

  /// The bytes of the first block that the run looks at: those from the
  /// first record on.
  std::uint64_t firstKept() const noexcept { return ~std::uint64_t{0} << (first_ % kBlock); }

  /// Takes in the block `block` in (the first one, where the first record
  /// begins, or the one behind the last taken): false, and nothing of it
  /// taken, when it holds anything but common records and the start of the
  /// next. `parity` is prefixParity of the block's quotes that it looks at.
  template <bool kFirst>
  [[gnu::always_inline]] bool take(const LineMasks& masks, std::size_t block,
                                   std::uint64_t parity) noexcept {
    const std::uint64_t keep = kFirst ? firstKept() : ~std::uint64_t{0};
    const std::uint64_t lineFeeds = masks.lineFeeds & keep;
    const std::uint64_t returns = masks.returns & keep;
    const std::uint64_t commas = masks.commas & keep;
    const std::uint64_t quotes = masks.quotes & keep;
    // The first record begins at first_, the others behind line feeds.
    const std::uint64_t starts = (kFirst ? std::uint64_t{1} << (first_ % kBlock) : 0) |
                                 lineFeeds << 1 |
                                 // Behind a line feed at the block's end, which stands
                                 // behind a carriage return.
                                 (returnsBefore_ >> 62 & 1);
    // Where each record's second and third digit, code comma and text are.
    const std::uint64_t seconds = starts << 1 | startsBefore_ >> 63;
    const std::uint64_t thirds = starts << 2 | startsBefore_ >> 62;
    const std::uint64_t codeCommas = starts << 3 | startsBefore_ >> 61;
    const std::uint64_t texts = starts << 4 | startsBefore_ >> 60;
    // Inside quotes, from an opening quote up to the closing one.
    const std::uint64_t quoted = parity ^ quotedBefore_;
    const std::uint64_t openings = quotes & texts;
    const std::uint64_t closings = quotes & ~texts;
    const std::uint64_t uncommon = ((starts | seconds | thirds) & ~masks.digits) |
                                   (codeCommas & ~commas) | (texts & masks.blanks) |
                                   // Each line feed behind a carriage return, and nowhere else.
                                   ((returns << 1 | returnsBefore_ >> 63) ^ lineFeeds) |
                                   // Quotes open a text and close it right before its line end.
                                   (openings & ~quoted) | (closings & quoted) |
                                   ((closings << 1 | closingsBefore_ >> 63) & ~returns) |
                                   (lineFeeds & quoted) |
                                   // Other commas only inside quotes.
                                   (commas & ~codeCommas & ~quoted);
    if (uncommon != 0) return false;
    // Every record that ends in the block is passed over; where the last
    // two end is worked out once the run is over.
    if (lineFeeds != 0) {
      // A text as long as the raw text may be is not common: records end
      // a few blocks apart.
      if (block - feedsBlock_ > kMostBlocksToLineFeed) return false;
      feedsBefore_ = feeds_;
      feedsBlockBefore_ = feedsBlock_;
      feeds_ = lineFeeds;
      feedsBlock_ = block;
    }
    startsBefore_ = starts;
    returnsBefore_ = returns;
    closingsBefore_ = closings;
    quotedBefore_ = std::uint64_t{0} - (quoted >> 63);
    return true;
  }
  /// Where the first record not passed over begins.
  std::size_t passed() const noexcept {
    return feeds_ != 0 ? behindLast(feeds_, feedsBlock_) : first_;
  }
  /// Where the last record passed over begins.
  std::size_t lastPassed() const noexcept {
    if (feeds_ == 0) return first_;
    const std::uint64_t before = feeds_ & ~(std::uint64_t{1} << (63 - std::countl_zero(feeds_)));
    if (before != 0) return behindLast(before, feedsBlock_);
    return feedsBefore_ != 0 ? behindLast(feedsBefore_, feedsBlockBefore_) : first_;
  }

 private:
  // What the block before hands on across the boundary.
  std::uint64_t startsBefore_ = 0;
  std::uint64_t returnsBefore_ = 0;
  std::uint64_t closingsBefore_ = 0;
  std::uint64_t quotedBefore_ = 0;  // all ones while a quoted text runs on
  std::size_t first_;
  // The line feeds of the last block taken in that holds any, and of the
  // one before it: records end there.
  std::uint64_t feeds_ = 0;
  std::size_t feedsBlock_;  // until a line feed is taken, the first record's block
  std::uint64_t feedsBefore_ = 0;
  std::size_t feedsBlockBefore_ = 0;

  /// The place behind the last of the line feeds of a block.
  static std::size_t behindLast(std::uint64_t feeds, std::size_t block) noexcept {
    return block * kBlock + static_cast<std::size_t>(64 - std::countl_zero(feeds));
  }
};

/// Passes over the common records from `next`, where one begins, as far as
/// they lie in the window's whole blocks below `end`: gives where the first
/// record it left begins (`next` when it passed none) and the start of the
/// last one it passed in `lastStart`.
using PassOverBlocks = std::size_t (*)(const unsigned char* bytes, std::size_t next,
                                       std::size_t end, std::size_t& lastStart) noexcept;

// Each way has a loop of its own, so that its classification and the checks
// are compiled together with its instructions (a template cannot take on
// the instructions of the function it serves).
#define ZONEDEX_PASS_OVER_BLOCKS(classify, parity)                              \
  CommonRun run(next);                                                          \
  const std::size_t blocks = end / kBlock;                                      \
  if (std::size_t block = next / kBlock; block < blocks) {                      \
    LineMasks masks = classify(bytes + block * kBlock);                         \
    if (run.take<true>(masks, block, parity(masks.quotes & run.firstKept()))) { \
      while (++block < blocks) {                                                \
        masks = classify(bytes + block * kBlock);                               \
        if (!run.take<false>(masks, block, parity(masks.quotes))) break;        \
      }                                                                         \
    }                                                                           \
  }                                                                             \
  if (run.passed() != next) lastStart = run.lastPassed();                       \
  return run.passed()

std::size_t passOverBlocksPlain(const unsigned char* bytes, std::size_t next, std::size_t end,
                                std::size_t& lastStart) noexcept {
  ZONEDEX_PASS_OVER_BLOCKS(classifyLinesPlain, prefixParity);
}

#if defined(__SSE2__)
std::size_t passOverBlocksSse2(const unsigned char* bytes, std::size_t next, std::size_t end,
                               std::size_t& lastStart) noexcept {
  ZONEDEX_PASS_OVER_BLOCKS(classifyLinesSse2, prefixParity);
}
#endif

#if defined(ZONEDEX_X86)
/// prefixParity by one carry-less multiplication with all ones.
[[gnu::target("pclmul"), gnu::always_inline]] inline std::uint64_t prefixParityClmul(
    std::uint64_t bits) noexcept {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

// With the bit instructions that every processor with AVX2 has.
[[gnu::target("avx2,bmi,bmi2,pclmul")]] std::size_t passOverBlocksAvx2(
    const unsigned char* bytes, std::size_t next, std::size_t end,
    std::size_t& lastStart) noexcept {
  ZONEDEX_PASS_OVER_BLOCKS(classifyLinesAvx2, prefixParityClmul);
}
#endif

#undef ZONEDEX_PASS_OVER_BLOCKS

bool isAvailable(BlockPath path) noexcept {
  switch (path) {
    case BlockPath::Plain:
      return true;
    case BlockPath::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case BlockPath::Avx2:
#if defined(ZONEDEX_X86)
      // The whole-block pass takes the bit instructions that come with AVX2.
      return values::processorHasAvx2() && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("pclmul");
#else
      return false;
#endif
  }
  return false;
}

BlockPath fastestBlockPath() noexcept {
  if (isAvailable(BlockPath::Avx2)) return BlockPath::Avx2;
  if (isAvailable(BlockPath::Sse2)) return BlockPath::Sse2;
  return BlockPath::Plain;
}

/// A way, and the functions that take it.
struct ChosenPath {
  BlockPath path;
  Classifier classify;
  PassOverBlocks passOverBlocks;
};

ChosenPath functionsFor(BlockPath path) noexcept {
  switch (path) {
#if defined(ZONEDEX_X86)
    case BlockPath::Avx2:
      return {path, classifyAvx2, passOverBlocksAvx2};
#endif
#if defined(__SSE2__)
    case BlockPath::Sse2:
      return {path, classifySse2, passOverBlocksSse2};
#endif
    default:
      return {BlockPath::Plain, classifyPlain, passOverBlocksPlain};
  }
}

ChosenPath& chosenPath() noexcept {
  static ChosenPath chosen = functionsFor(fastestBlockPath());
  return chosen;
}

/// The ends of items found from the masks of the window's blocks of 64,
/// each block classified when the search first reaches it: for a run of
/// records, where one pass over each block serves every item in it.
class BlockFinder {
 public:
  explicit BlockFinder(Window window) noexcept
      : bytes_(window.data()),
        size_(window.size()),
        blocks_((window.size() + kBlock - 1) / kBlock),
        classify_(chosenPath().classify) {}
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

/// A number item of plain digits at `from`, ended by a comma, a blank or a
/// line end: where what follows it ends, or 0.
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

}  // namespace

PatternHeld scanFileRecordsToPlace(InputFile& file, values::Single& number, values::Text& text,
                                   const values::UpperTextSearch& search) {
  const Window window = file.window();
  const std::size_t length = search.length();
  const PassOverBlocks passOverBlocks = chosenPath().passOverBlocks;
  // The first place from which the search may find its pattern, as far as
  // the records read so far have needed to know.
  std::size_t place = 0;
  const auto stopAfter = [&](values::Single, std::string_view value) {
    const auto valueBegin = static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(value.data()) - window.data());
    if (place < valueBegin) place = search.nextPlace(window.data(), window.size(), valueBegin);
    return place + length <= valueBegin + value.size();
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
      if (!isThreeDigitCode(window, next, word)) return next;
      const std::size_t from = next + 4;
      if (from >= size) return next;
      // The raw text's last byte: a quoted text's closing quote, or the
      // byte before an unquoted text's stop.
      std::size_t valueBegin = from;
      std::size_t rawEnd = 0;
      if (window[from] == kQuote) {
        valueBegin = from + 1;
        rawEnd = finder.quote(valueBegin);
        if (rawEnd > nul || rawEnd - from > kMaxRawTextLength) return next;
      } else {
        // A blank or a tab first: the text rule strips them.
        if (window[from] == kBlank || window[from] == kTab) return next;
        rawEnd = finder.textStop(from);
        if (rawEnd - from > kMaxRawTextLength) return next;
        --rawEnd;
      }
      // The line end behind the text: a carriage return and a line feed.
      if (size - rawEnd < 3 || window[rawEnd + 1] != kCarriageReturn ||
          window[rawEnd + 2] != kLineFeed)
        return next;
      if (place < valueBegin) place = search.nextPlace(window.data(), size, valueBegin);
      if (place + length <= rawEnd + 1) return next;
      lastStart = next;
      next = rawEnd + 3;
    }
  };
  switch (scanRecordsInWindow(file, number, text, stopAfter, passOver)) {
    case WindowStop::Passed:
      return PatternHeld::Not;
    case WindowStop::Tested:
      // The test is that a place nextPlace gives lies in the value.
      return search.placesAreMatches() ? PatternHeld::Surely : PatternHeld::Maybe;
    case WindowStop::Untested:
      break;
  }
  return PatternHeld::Maybe;
}

bool scanFileRecordsToCode(InputFile& file, values::Single& number, values::Text& text,
                           values::Single code) {
  return scanRecordsInWindow(
             file, number, text,
             [code](values::Single recordNumber, std::string_view) { return recordNumber == code; },
             [](BlockFinder&, std::size_t next, std::size_t, std::size_t&) { return next; }) !=
         WindowStop::Passed;
}

std::vector<BlockPath> availableBlockPaths() {
  std::vector<BlockPath> paths;
  for (const BlockPath path : {BlockPath::Plain, BlockPath::Sse2, BlockPath::Avx2}) {
    if (isAvailable(path)) paths.push_back(path);
  }
  return paths;
}

BlockPath blockPath() noexcept { return chosenPath().path; }

void useBlockPath(BlockPath path) noexcept { chosenPath() = functionsFor(path); }

}  // namespace datainput
