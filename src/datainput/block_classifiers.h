#pragma once
// The block classifiers: each block of 64 bytes of the read buffer turned at
// once into bit masks of the bytes the item rules give a meaning to, by the
// widest vector instructions the processor has. Every way gives the same
// masks; the choice is made once at start, and tests make each in turn.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace datainput {

/// The bytes one classification looks at.
inline constexpr std::size_t kBlock = 64;

/// What the search for an item's end looks for in a block: bit i for its
/// byte i.
struct BlockMasks {
  std::uint64_t quotes = 0;
  // The text stops: comma, carriage return, line feed, NUL.
  std::uint64_t stops = 0;
};

/// What a run of common records is checked against (common_run.h), one
/// block as bits, bit i for its byte i. What lies at a fixed distance
/// behind a line feed or a carriage return is checked here, on every byte
/// at once; what depends on the quotes is left to the run.
struct LineMasks {
  std::uint64_t lineFeeds;
  std::uint64_t commas;
  std::uint64_t quotes;
  // Quotes with no carriage return right behind them.
  std::uint64_t quotesNotBeforeReturns;
  // Where the common form is broken whatever the quotes: a line feed not
  // followed by the three digits of a code (for the area-code search,
  // digits other than the code's), a comma and a first text character
  // other than a blank or a tab; a carriage return not followed by a line
  // feed, or a line feed not behind a carriage return. The bytes behind
  // the block's last ones are read from the next block (or the window's
  // slack).
  std::uint64_t broken;
};

/// Classifies the 64 bytes at `bytes`.
using Classifier = BlockMasks (*)(const unsigned char* bytes) noexcept;

/// Passes over the common records from `next`, where one begins, as far as
/// they lie in whole blocks below `end`: gives where the first record it
/// left begins (`next` when it passed none), and the start of the last one
/// it passed in `lastStart`.
using PassOverBlocks = std::size_t (*)(const unsigned char* bytes, std::size_t next,
                                       std::size_t end, std::size_t& lastStart) noexcept;

/// PassOverBlocks for the area-code search: passes over the common records
/// whose three digits are not `digits` (the three digit bytes of the code,
/// the first lowest, as codeDigitsOf gives them; 0 for a code that no
/// common record holds, which passes over them all).
using PassOverCodeBlocks = std::size_t (*)(const unsigned char* bytes, std::size_t next,
                                           std::size_t end, std::uint32_t digits,
                                           std::size_t& lastStart) noexcept;

/// The ways of classifying a block of 64 bytes.
enum class BlockPath {
  Plain,    // byte by byte, in plain C++, on every processor
  Sse2,     // four blocks of sixteen
  Avx2,     // two blocks of thirty-two
  Simd128,  // WebAssembly's SIMD128: four blocks of sixteen (the browser build)
};

/// A way, and the functions that take it.
struct BlockFunctions {
  BlockPath path;
  Classifier classify;
  PassOverBlocks passOverBlocks;
  PassOverCodeBlocks passOverCodeBlocks;
};

/// The ways this processor (or this build, for WebAssembly) can run, Plain
/// first and the fastest last.
std::vector<BlockPath> availableBlockPaths();

/// The way in use: the fastest available, unless useBlockPath chose one.
BlockPath blockPath() noexcept;

namespace block_detail {
// The way in use; made when the program starts, changed by useBlockPath.
extern BlockFunctions chosen;
}  // namespace block_detail

/// The functions of the way in use: read for every search of a read's
/// records, so without a call.
inline const BlockFunctions& blockFunctions() noexcept { return block_detail::chosen; }

/// Uses `path` from now on (it must be available); for tests.
void useBlockPath(BlockPath path) noexcept;

}  // namespace datainput
