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
  /// next, or a record that begins at one of the places `refused` (one the
  /// search stops at). `parity` is prefixParity of the block's quotes that
  /// it looks at.
  template <bool kFirst>
  [[gnu::always_inline]] bool take(const LineMasks& masks, std::size_t block, std::uint64_t parity,
                                   std::uint64_t refused) noexcept {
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
                                   (commas & ~codeCommas & ~quoted) | (starts & refused);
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

/// No place refused: the location search passes over every common record
/// (the place of its pattern bounds the run instead).
[[gnu::always_inline]] inline std::uint64_t noPlaces(const unsigned char*, std::uint32_t) noexcept {
  return 0;
}

/// The PassOverBlocks and PassOverCodeBlocks of one way of classifying:
/// `classify` gives a block's LineMasks, `parity` is prefixParity or a
/// faster equal, `refused(block, digits)` the places in a block where a
/// record that the search stops at would begin (noPlaces, or those where
/// the code's three digits stand). Each way's functions
/// (block_classifiers.cpp) are this inlined into a function compiled for
/// its instructions, with the classification inlined in turn.
template <auto classify, auto parity, auto refused>
[[gnu::always_inline]] inline std::size_t passOverCommonRun(const unsigned char* bytes,
                                                            std::size_t next, std::size_t end,
                                                            std::uint32_t digits,
                                                            std::size_t& lastStart) noexcept {
  CommonRun run(next);
  const std::size_t blocks = end / kBlock;
  if (std::size_t block = next / kBlock; block < blocks) {
    const unsigned char* at = bytes + block * kBlock;
    LineMasks masks = classify(at);
    if (run.take<true>(masks, block, parity(masks.quotes & run.firstKept()), refused(at, digits))) {
      while (++block < blocks) {
        at = bytes + block * kBlock;
        masks = classify(at);
        if (!run.take<false>(masks, block, parity(masks.quotes), refused(at, digits))) break;
      }
    }
  }
  if (run.passed() != next) lastStart = run.lastPassed();
  return run.passed();
}

}  // namespace datainput
