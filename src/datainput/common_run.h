#pragma once
// The common-run parser: a run of common records checked a block of 64
// bytes at a time, every record in a block at once, from the block masks of
// block_classifiers.h. The block pass-over of the location search
// (window_scan.cpp) passes over such runs without reading their items.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "datainput/block_classifiers.h"
#include "datainput/item_rules.h"

namespace datainput {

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
inline constexpr std::size_t kMostBlocksToLineFeed = 4;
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
  /// next (or a record that the search stops at, which the masks mark
  /// broken). `parity` is prefixParity of the block's quotes that it looks
  /// at. The first record's code and comma are checked before.
  template <bool kFirst>
  [[gnu::always_inline]] bool take(const LineMasks& masks, std::size_t block,
                                   std::uint64_t parity) noexcept {
    const std::uint64_t keep = kFirst ? firstKept() : ~std::uint64_t{0};
    const std::uint64_t lineFeeds = masks.lineFeeds & keep;
    const std::uint64_t commas = masks.commas & keep;
    const std::uint64_t quotes = masks.quotes & keep;
    // The first record begins at first_, the others behind line feeds.
    const std::uint64_t starts = (kFirst ? std::uint64_t{1} << (first_ % kBlock) : 0) |
                                 lineFeeds << 1 | lineFeedsBefore_ >> 63;
    // Where each record's code comma and text are.
    const std::uint64_t codeCommas = starts << 3 | startsBefore_ >> 61;
    const std::uint64_t texts = starts << 4 | startsBefore_ >> 60;
    // Inside quotes, from an opening quote up to the closing one.
    const std::uint64_t quoted = parity ^ quotedBefore_;
    const std::uint64_t openings = quotes & texts;
    const std::uint64_t closings = quotes & ~texts;
    const std::uint64_t uncommon = (masks.broken & keep) |
                                   // Quotes open a text and close it right before its line end.
                                   (openings & ~quoted) | (closings & quoted) |
                                   (closings & masks.quotesNotBeforeReturns) |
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
    lineFeedsBefore_ = lineFeeds;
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
  std::uint64_t lineFeedsBefore_ = 0;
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

/// How far ahead of the block it checks the block pass asks for the bytes
/// to be brought into the cache: one read on (InputFile::kReadSize). A
/// mapped file's next window lies there, whose first look (for the NUL and
/// the byte 26) then finds its bytes at hand instead of waiting for memory
/// (10 to 12 % of a search that finds almost nothing); for a buffer read
/// with read(2), what lies there is of no use, and costs nothing more.
inline constexpr std::uintptr_t kPrefetchAhead = 64 * 1024;

/// Asks for the bytes kPrefetchAhead behind `at` to be brought into the
/// cache; never faults, whatever lies there (the address is only a number
/// to the processor).
[[gnu::always_inline]] inline void prefetchAhead(const unsigned char* at) noexcept {
  __builtin_prefetch(
      reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + kPrefetchAhead), 0, 0);
}

/// Whether the record at `bytes` begins as a common one: a three-digit
/// code (not `digits`, the code's three digit bytes, where kCode) and a
/// comma, and a text that begins with neither a blank nor a tab. The
/// classifiers check the same of every record behind a line feed.
template <bool kCode>
[[gnu::always_inline]] inline bool beginsCommonRecord(const unsigned char* bytes,
                                                      std::uint32_t digits) noexcept {
  const auto isDigit = [](unsigned char code) { return unsigned{code} - '0' <= 9; };
  if (!isDigit(bytes[0]) || !isDigit(bytes[1]) || !isDigit(bytes[2]) || bytes[3] != kComma ||
      bytes[4] == kBlank || bytes[4] == kTab) {
    return false;
  }
  return !kCode ||
         (bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16) != digits;
}

/// The PassOverBlocks and PassOverCodeBlocks of one way of classifying:
/// `classify(block, digits)` gives a block's LineMasks (for the area-code
/// search, with the records that begin with the three digit bytes
/// `digits` marked broken: those the search stops at), `parity` is
/// prefixParity or a faster equal; kCode for the area-code search. Each
/// way's functions (block_classifiers.cpp) are this inlined into a function
/// compiled for its instructions, with the classification inlined in turn.
template <auto classify, auto parity, bool kCode>
[[gnu::always_inline]] inline std::size_t passOverCommonRun(const unsigned char* bytes,
                                                            std::size_t next, std::size_t end,
                                                            std::uint32_t digits,
                                                            std::size_t& lastStart) noexcept {
  CommonRun run(next);
  const std::size_t blocks = end / kBlock;
  if (std::size_t block = next / kBlock;
      block < blocks && beginsCommonRecord<kCode>(bytes + next, digits)) {
    const unsigned char* at = bytes + block * kBlock;
    LineMasks masks = classify(at, digits);
    if (run.take<true>(masks, block, parity(masks.quotes & run.firstKept()))) {
      while (++block < blocks) {
        at = bytes + block * kBlock;
        prefetchAhead(at);
        masks = classify(at, digits);
        if (!run.take<false>(masks, block, parity(masks.quotes))) break;
      }
    }
  }
  if (run.passed() != next) lastStart = run.lastPassed();
  return run.passed();
}

}  // namespace datainput
