// The block classifiers, one of each kind for each instruction set: plain
// C++ on every processor, SSE2, and AVX2 (with the bit instructions every
// processor with AVX2 has), chosen when the program starts; and
// WebAssembly's SIMD128, chosen when the browser build is made with it.

#include "datainput/block_classifiers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZONEDEX_X86 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "datainput/common_run.h"
#include "datainput/item_rules.h"
#include "values/byte_scan.h"

namespace datainput {

namespace {

// -- Plain C++ ---------------------------------------------------------------

BlockMasks classifyPlain(const unsigned char* bytes) noexcept {
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (bytes[i] == kQuote) masks.quotes |= bit;
    if (isTextStop(bytes[i])) masks.stops |= bit;
  }
  return masks;
}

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

/// Bit i: the block's bytes i, i + 1 and i + 2 are the code's three digits
/// (the last two may lie in the next block, or in the window's slack).
inline std::uint64_t codePlacesPlain(const unsigned char* bytes, std::uint32_t digits) noexcept {
  std::uint64_t places = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint32_t word =
        bytes[i] | std::uint32_t{bytes[i + 1]} << 8 | std::uint32_t{bytes[i + 2]} << 16;
    if (word == digits) places |= std::uint64_t{1} << i;
  }
  return places;
}

[[gnu::flatten]] std::size_t passOverBlocksPlain(const unsigned char* bytes, std::size_t next,
                                                 std::size_t end, std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesPlain, prefixParity, noPlaces>(bytes, next, end, 0,
                                                                       lastStart);
}

[[gnu::flatten]] std::size_t passOverCodeBlocksPlain(const unsigned char* bytes, std::size_t next,
                                                     std::size_t end, std::uint32_t digits,
                                                     std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesPlain, prefixParity, codePlacesPlain>(bytes, next, end,
                                                                              digits, lastStart);
}

// -- SSE2: four parts of sixteen ---------------------------------------------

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

inline std::uint64_t codePlacesSse2(const unsigned char* bytes, std::uint32_t digits) noexcept {
  const __m128i first = _mm_set1_epi8(static_cast<char>(digits & 0xFF));
  const __m128i second = _mm_set1_epi8(static_cast<char>(digits >> 8 & 0xFF));
  const __m128i third = _mm_set1_epi8(static_cast<char>(digits >> 16 & 0xFF));
  const auto at = [bytes](std::size_t offset, __m128i digit) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset)), digit);
  };
  std::uint64_t places = 0;
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    const std::size_t from = 16 * part;
    const __m128i all =
        _mm_and_si128(_mm_and_si128(at(from, first), at(from + 1, second)), at(from + 2, third));
    places |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(all))} << from;
  }
  return places;
}

[[gnu::flatten]] std::size_t passOverBlocksSse2(const unsigned char* bytes, std::size_t next,
                                                std::size_t end, std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesSse2, prefixParity, noPlaces>(bytes, next, end, 0,
                                                                      lastStart);
}

[[gnu::flatten]] std::size_t passOverCodeBlocksSse2(const unsigned char* bytes, std::size_t next,
                                                    std::size_t end, std::uint32_t digits,
                                                    std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesSse2, prefixParity, codePlacesSse2>(bytes, next, end,
                                                                            digits, lastStart);
}

#endif

// -- AVX2: two halves of thirty-two ------------------------------------------

#if defined(ZONEDEX_X86)

// The AVX2 functions are inline, not always_inline: the template that calls
// them is compiled without AVX2, and only once inlined into the AVX2
// function below may they be inlined too, which its flatten asks for.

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

/// The marks of two halves of a block as its 64 bits.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t bits(__m256i lowMarks,
                                                                      __m256i highMarks) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lowMarks))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(highMarks))} << 32;
}

[[gnu::target("avx2")]] inline LineMasks classifyLinesAvx2(const unsigned char* bytes) noexcept {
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

/// prefixParity by one carry-less multiplication with all ones.
[[gnu::target("pclmul")]] inline std::uint64_t prefixParityClmul(std::uint64_t bits) noexcept {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

[[gnu::target("avx2")]] inline __m256i equalAt(const unsigned char* bytes, __m256i digit) noexcept {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), digit);
}

[[gnu::target("avx2")]] inline std::uint64_t codePlacesAvx2(const unsigned char* bytes,
                                                            std::uint32_t digits) noexcept {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(digits & 0xFF));
  const __m256i second = _mm256_set1_epi8(static_cast<char>(digits >> 8 & 0xFF));
  const __m256i third = _mm256_set1_epi8(static_cast<char>(digits >> 16 & 0xFF));
  const __m256i low =
      _mm256_and_si256(_mm256_and_si256(equalAt(bytes, first), equalAt(bytes + 1, second)),
                       equalAt(bytes + 2, third));
  const __m256i high =
      _mm256_and_si256(_mm256_and_si256(equalAt(bytes + 32, first), equalAt(bytes + 33, second)),
                       equalAt(bytes + 34, third));
  return bits(low, high);
}

[[gnu::target("avx2,bmi,bmi2,pclmul")]] std::size_t passOverBlocksAvx2(
    const unsigned char* bytes, std::size_t next, std::size_t end,
    std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesAvx2, prefixParityClmul, noPlaces>(bytes, next, end, 0,
                                                                           lastStart);
}

[[gnu::target("avx2,bmi,bmi2,pclmul")]] std::size_t passOverCodeBlocksAvx2(
    const unsigned char* bytes, std::size_t next, std::size_t end, std::uint32_t digits,
    std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesAvx2, prefixParityClmul, codePlacesAvx2>(bytes, next, end,
                                                                                 digits, lastStart);
}

#endif

// -- WebAssembly SIMD128: four parts of sixteen ------------------------------

#if defined(__wasm_simd128__)

/// The marks of one part of sixteen bytes as bits from `16 * part` on.
[[gnu::always_inline]] inline std::uint64_t partBits(v128_t marks, std::size_t part) noexcept {
  return std::uint64_t{static_cast<std::uint16_t>(wasm_i8x16_bitmask(marks))} << (16 * part);
}

BlockMasks classifySimd128(const unsigned char* bytes) noexcept {
  const v128_t quote = wasm_i8x16_splat(static_cast<std::int8_t>(kQuote));
  const v128_t comma = wasm_i8x16_splat(static_cast<std::int8_t>(kComma));
  const v128_t carriageReturn = wasm_i8x16_splat(static_cast<std::int8_t>(kCarriageReturn));
  const v128_t lineFeed = wasm_i8x16_splat(static_cast<std::int8_t>(kLineFeed));
  const v128_t zero = wasm_i8x16_splat(0);
  BlockMasks masks;
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    const v128_t block = wasm_v128_load(bytes + 16 * part);
    const v128_t stops = wasm_v128_or(
        wasm_v128_or(wasm_i8x16_eq(block, comma), wasm_i8x16_eq(block, zero)),
        wasm_v128_or(wasm_i8x16_eq(block, carriageReturn), wasm_i8x16_eq(block, lineFeed)));
    masks.quotes |= partBits(wasm_i8x16_eq(block, quote), part);
    masks.stops |= partBits(stops, part);
  }
  return masks;
}

[[gnu::always_inline]] inline LineMasks classifyLinesSimd128(const unsigned char* bytes) noexcept {
  const v128_t lineFeed = wasm_i8x16_splat(static_cast<std::int8_t>(kLineFeed));
  const v128_t carriageReturn = wasm_i8x16_splat(static_cast<std::int8_t>(kCarriageReturn));
  const v128_t comma = wasm_i8x16_splat(static_cast<std::int8_t>(kComma));
  const v128_t quote = wasm_i8x16_splat(static_cast<std::int8_t>(kQuote));
  const v128_t zeroDigit = wasm_i8x16_splat('0');
  const v128_t nine = wasm_i8x16_splat(9);
  const v128_t blank = wasm_i8x16_splat(static_cast<std::int8_t>(kBlank));
  const v128_t tab = wasm_i8x16_splat(static_cast<std::int8_t>(kTab));
  LineMasks into{0, 0, 0, 0, 0, 0};
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    const v128_t v = wasm_v128_load(bytes + 16 * part);
    into.lineFeeds |= partBits(wasm_i8x16_eq(v, lineFeed), part);
    into.returns |= partBits(wasm_i8x16_eq(v, carriageReturn), part);
    into.commas |= partBits(wasm_i8x16_eq(v, comma), part);
    into.quotes |= partBits(wasm_i8x16_eq(v, quote), part);
    // A digit less '0' is 0 to 9 unsigned; every other byte wraps above.
    into.digits |= partBits(wasm_u8x16_le(wasm_i8x16_sub(v, zeroDigit), nine), part);
    into.blanks |= partBits(wasm_v128_or(wasm_i8x16_eq(v, blank), wasm_i8x16_eq(v, tab)), part);
  }
  return into;
}

inline std::uint64_t codePlacesSimd128(const unsigned char* bytes, std::uint32_t digits) noexcept {
  const v128_t first = wasm_i8x16_splat(static_cast<std::int8_t>(digits & 0xFF));
  const v128_t second = wasm_i8x16_splat(static_cast<std::int8_t>(digits >> 8 & 0xFF));
  const v128_t third = wasm_i8x16_splat(static_cast<std::int8_t>(digits >> 16 & 0xFF));
  const auto at = [bytes](std::size_t offset, v128_t digit) {
    return wasm_i8x16_eq(wasm_v128_load(bytes + offset), digit);
  };
  std::uint64_t places = 0;
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    const std::size_t from = 16 * part;
    places |= partBits(
        wasm_v128_and(wasm_v128_and(at(from, first), at(from + 1, second)), at(from + 2, third)),
        part);
  }
  return places;
}

[[gnu::flatten]] std::size_t passOverBlocksSimd128(const unsigned char* bytes, std::size_t next,
                                                   std::size_t end,
                                                   std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesSimd128, prefixParity, noPlaces>(bytes, next, end, 0,
                                                                         lastStart);
}

[[gnu::flatten]] std::size_t passOverCodeBlocksSimd128(const unsigned char* bytes, std::size_t next,
                                                       std::size_t end, std::uint32_t digits,
                                                       std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesSimd128, prefixParity, codePlacesSimd128>(
      bytes, next, end, digits, lastStart);
}

#endif

// -- The choice --------------------------------------------------------------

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
    case BlockPath::Simd128:
#if defined(__wasm_simd128__)
      return true;
#else
      return false;
#endif
  }
  return false;
}

BlockPath fastestBlockPath() noexcept {
  if (isAvailable(BlockPath::Simd128)) return BlockPath::Simd128;
  if (isAvailable(BlockPath::Avx2)) return BlockPath::Avx2;
  if (isAvailable(BlockPath::Sse2)) return BlockPath::Sse2;
  return BlockPath::Plain;
}

BlockFunctions functionsFor(BlockPath path) noexcept {
  switch (path) {
#if defined(ZONEDEX_X86)
    case BlockPath::Avx2:
      return {path, classifyAvx2, passOverBlocksAvx2, passOverCodeBlocksAvx2};
#endif
#if defined(__SSE2__)
    case BlockPath::Sse2:
      return {path, classifySse2, passOverBlocksSse2, passOverCodeBlocksSse2};
#endif
#if defined(__wasm_simd128__)
    case BlockPath::Simd128:
      return {path, classifySimd128, passOverBlocksSimd128, passOverCodeBlocksSimd128};
#endif
    default:
      return {BlockPath::Plain, classifyPlain, passOverBlocksPlain, passOverCodeBlocksPlain};
  }
}

}  // namespace

// Made before main, in the program's static initialisation: the processor's
// features are looked up first.
BlockFunctions block_detail::chosen = [] {
#if defined(ZONEDEX_X86)
  __builtin_cpu_init();
#endif
  return functionsFor(fastestBlockPath());
}();

std::vector<BlockPath> availableBlockPaths() {
  std::vector<BlockPath> paths;
  for (const BlockPath path :
       {BlockPath::Plain, BlockPath::Sse2, BlockPath::Avx2, BlockPath::Simd128}) {
    if (isAvailable(path)) paths.push_back(path);
  }
  return paths;
}

BlockPath blockPath() noexcept { return block_detail::chosen.path; }

void useBlockPath(BlockPath path) noexcept { block_detail::chosen = functionsFor(path); }

}  // namespace datainput
