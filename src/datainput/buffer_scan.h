#pragma once
// How the reader over the buffered bytes finds the ends of items: each block
// of 64 bytes of the read buffer is classified at once into bit masks, by
// the widest vector instructions the processor has. Every way gives the
// same records; the choice is made once at start, and tests make each in
// turn.

#include <vector>

namespace datainput {

/// The ways of classifying a block of 64 bytes.
enum class BlockPath {
  Plain,  // byte by byte, in plain C++, on every processor
  Sse2,   // four blocks of sixteen
  Avx2,   // two blocks of thirty-two
};

/// The ways this processor can run, Plain first and the fastest last.
std::vector<BlockPath> availableBlockPaths();

/// The way in use: the fastest available, unless useBlockPath chose one.
BlockPath blockPath() noexcept;

/// Uses `path` from now on (it must be available); for tests.
void useBlockPath(BlockPath path) noexcept;

}  // namespace datainput
