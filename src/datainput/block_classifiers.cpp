// The block classifiers, one of each kind for each instruction set: plain
// C++ on every processor, SSE2, and AVX2 (with the bit instructions every
// processor with AVX2 has), chosen when the program starts; and
// WebAssembly's SIMD128, chosen when the browser build is made with it.

#include "datainput/block_classifiers.h"

#include <bit>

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

/// The LineMasks of the block at `bytes`, byte by byte (the bytes behind
/// the last one read from the next block or the slack); for the area-code
/// search (kCode), with a record that begins with the three digit bytes
/// `digits` marked broken.
template <bool kCode>
inline LineMasks classifyLinesPlain(const unsigned char* bytes, std::uint32_t digits) noexcept {
  LineMasks into{0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const unsigned char code = bytes[i];
    if (code == kLineFeed) {
      into.lineFeeds |= bit;
      if (!beginsCommonRecord<kCode>(bytes + i + 1, digits)) into.broken |= bit;
    }
    if (code == kComma) into.commas |= bit;
    if (code == kQuote) {
      into.quotes |= bit;
      if (bytes[i + 1] != kCarriageReturn) into.quotesNotBeforeReturns |= bit;
    }
    if ((code == kCarriageReturn) != (bytes[i + 1] == kLineFeed)) into.broken |= bit;
  }
  return into;
}

[[gnu::flatten]] std::size_t passOverBlocksPlain(const unsigned char* bytes, std::size_t next,
                                                 std::size_t end, std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesPlain<false>, prefixParity, false>(bytes, next, end, 0,
                                                                           lastStart);
}

[[gnu::flatten]] std::size_t passOverCodeBlocksPlain(const unsigned char* bytes, std::size_t next,
                                                     std::size_t end, std::uint32_t digits,
                                                     std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesPlain<true>, prefixParity, true>(bytes, next, end, digits,
                                                                         lastStart);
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

/// LineMasks of sixteen bytes at `at` as bits from `16 * part` on, with
/// SSE2.
template <bool kCode>
[[gnu::always_inline]] inline void classifyPartSse2(const unsigned char* at, std::size_t part,
                                                    std::uint32_t digits,
                                                    LineMasks& into) noexcept {
  const auto load = [at](std::size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
  };
  const auto spread = [](unsigned code) { return _mm_set1_epi8(static_cast<char>(code)); };
  const auto bits = [part](__m128i marks) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(marks))} << (16 * part);
  };
  const __m128i here = load(0);
  const __m128i behind = load(1);
  const __m128i lineFeeds = _mm_cmpeq_epi8(here, spread(kLineFeed));
  const __m128i returnsBehind = _mm_cmpeq_epi8(behind, spread(kCarriageReturn));
  const __m128i quotes = _mm_cmpeq_epi8(here, spread(kQuote));
  // The three bytes behind a line feed less '0', at most 9 when all are
  // digits; then the comma, and the text's first character.
  const __m128i zero = spread('0');
  const __m128i most =
      _mm_max_epu8(_mm_max_epu8(_mm_sub_epi8(behind, zero), _mm_sub_epi8(load(2), zero)),
                   _mm_sub_epi8(load(3), zero));
  const __m128i textStart = load(5);
  __m128i begins = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(most, spread(9)), most),
                                 _mm_cmpeq_epi8(load(4), spread(kComma)));
  begins = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(textStart, spread(kBlank)),
                                         _mm_cmpeq_epi8(textStart, spread(kTab))),
                            begins);
  if constexpr (kCode) {
    const __m128i code =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(behind, spread(digits & 0xFF)),
                                    _mm_cmpeq_epi8(load(2), spread(digits >> 8 & 0xFF))),
                      _mm_cmpeq_epi8(load(3), spread(digits >> 16 & 0xFF)));
    begins = _mm_andnot_si128(code, begins);
  }
  const __m128i broken = _mm_or_si128(_mm_andnot_si128(begins, lineFeeds),
                                      _mm_xor_si128(_mm_cmpeq_epi8(here, spread(kCarriageReturn)),
                                                    _mm_cmpeq_epi8(behind, spread(kLineFeed))));
  into.lineFeeds |= bits(lineFeeds);
  into.commas |= bits(_mm_cmpeq_epi8(here, spread(kComma)));
  into.quotes |= bits(quotes);
  into.quotesNotBeforeReturns |= bits(_mm_andnot_si128(returnsBehind, quotes));
  into.broken |= bits(broken);
}

template <bool kCode>
inline LineMasks classifyLinesSse2(const unsigned char* bytes, std::uint32_t digits) noexcept {
  LineMasks into{0, 0, 0, 0, 0};
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    classifyPartSse2<kCode>(bytes + 16 * part, part, digits, into);
  }
  return into;
}

[[gnu::flatten]] std::size_t passOverBlocksSse2(const unsigned char* bytes, std::size_t next,
                                                std::size_t end, std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesSse2<false>, prefixParity, false>(bytes, next, end, 0,
                                                                          lastStart);
}

[[gnu::flatten]] std::size_t passOverCodeBlocksSse2(const unsigned char* bytes, std::size_t next,
                                                    std::size_t end, std::uint32_t digits,
                                                    std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesSse2<true>, prefixParity, true>(bytes, next, end, digits,
                                                                        lastStart);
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

/// The marks of one half of a block as its bits from `32 * half` on.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t halfBits(
    __m256i marks, std::size_t half) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(marks))} << (32 * half);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i loadAt(
    const unsigned char* bytes) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i spread(unsigned code) noexcept {
  return _mm256_set1_epi8(static_cast<char>(code));
}

/// LineMasks of the 32 bytes at `at` as bits from `32 * half` on, as
/// classifyPartSse2 makes them of sixteen.
template <bool kCode>
[[gnu::target("avx2"), gnu::always_inline]] inline void classifyHalfAvx2(const unsigned char* at,
                                                                         std::size_t half,
                                                                         std::uint32_t digits,
                                                                         LineMasks& into) noexcept {
  const __m256i here = loadAt(at);
  const __m256i behind = loadAt(at + 1);
  const __m256i second = loadAt(at + 2);
  const __m256i third = loadAt(at + 3);
  const __m256i lineFeeds = _mm256_cmpeq_epi8(here, spread(kLineFeed));
  const __m256i returnsBehind = _mm256_cmpeq_epi8(behind, spread(kCarriageReturn));
  const __m256i quotes = _mm256_cmpeq_epi8(here, spread(kQuote));
  const __m256i zero = spread('0');
  const __m256i most =
      _mm256_max_epu8(_mm256_max_epu8(_mm256_sub_epi8(behind, zero), _mm256_sub_epi8(second, zero)),
                      _mm256_sub_epi8(third, zero));
  const __m256i textStart = loadAt(at + 5);
  __m256i begins = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(most, spread(9)), most),
                                    _mm256_cmpeq_epi8(loadAt(at + 4), spread(kComma)));
  begins = _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(textStart, spread(kBlank)),
                                               _mm256_cmpeq_epi8(textStart, spread(kTab))),
                               begins);
  if constexpr (kCode) {
    const __m256i code =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(behind, spread(digits & 0xFF)),
                                          _mm256_cmpeq_epi8(second, spread(digits >> 8 & 0xFF))),
                         _mm256_cmpeq_epi8(third, spread(digits >> 16 & 0xFF)));
    begins = _mm256_andnot_si256(code, begins);
  }
  const __m256i broken =
      _mm256_or_si256(_mm256_andnot_si256(begins, lineFeeds),
                      _mm256_xor_si256(_mm256_cmpeq_epi8(here, spread(kCarriageReturn)),
                                       _mm256_cmpeq_epi8(behind, spread(kLineFeed))));
  into.lineFeeds |= halfBits(lineFeeds, half);
  into.commas |= halfBits(_mm256_cmpeq_epi8(here, spread(kComma)), half);
  into.quotes |= halfBits(quotes, half);
  into.quotesNotBeforeReturns |= halfBits(_mm256_andnot_si256(returnsBehind, quotes), half);
  into.broken |= halfBits(broken, half);
}

template <bool kCode>
[[gnu::target("avx2")]] inline LineMasks classifyLinesAvx2(const unsigned char* bytes,
                                                           std::uint32_t digits) noexcept {
  LineMasks into{0, 0, 0, 0, 0};
  classifyHalfAvx2<kCode>(bytes, 0, digits, into);
  classifyHalfAvx2<kCode>(bytes + 32, 1, digits, into);
  return into;
}

/// prefixParity by one carry-less multiplication with all ones.
[[gnu::target("pclmul")]] inline std::uint64_t prefixParityClmul(std::uint64_t bits) noexcept {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

[[gnu::target("avx2,bmi,bmi2,pclmul")]] std::size_t passOverBlocksAvx2(
    const unsigned char* bytes, std::size_t next, std::size_t end,
    std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesAvx2<false>, prefixParityClmul, false>(bytes, next, end, 0,
                                                                               lastStart);
}

[[gnu::target("avx2,bmi,bmi2,pclmul")]] std::size_t passOverCodeBlocksAvx2(
    const unsigned char* bytes, std::size_t next, std::size_t end, std::uint32_t digits,
    std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesAvx2<true>, prefixParityClmul, true>(bytes, next, end,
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

/// The LineMasks of the block at `bytes`, as classifyLinesPlain makes
/// them: the vectors find only each byte's own class (line feed, carriage
/// return, quote, comma); what stands behind a line feed (the code's three
/// digits, its comma and the text's first character) is checked once for
/// each line feed, by beginsCommonRecord. WebAssembly's vectors are half as
/// wide as AVX2's and a block holds one or two line feeds: checked at every
/// place with the vectors, as AVX2 does, the pass took 30 % longer (16.5
/// against 12.7 ms over 39.5 MB of records in node). On x86 the branches
/// of this loop cost more than AVX2's checks at every place.
template <bool kCode>
[[gnu::always_inline]] inline LineMasks classifyLinesSimd128(const unsigned char* bytes,
                                                             std::uint32_t digits) noexcept {
  const auto spread = [](unsigned code) {
    return wasm_i8x16_splat(static_cast<std::int8_t>(code));
  };
  std::uint64_t returns = 0;
  LineMasks into{0, 0, 0, 0, 0};
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    const v128_t here = wasm_v128_load(bytes + 16 * part);
    into.lineFeeds |= partBits(wasm_i8x16_eq(here, spread(kLineFeed)), part);
    returns |= partBits(wasm_i8x16_eq(here, spread(kCarriageReturn)), part);
    into.quotes |= partBits(wasm_i8x16_eq(here, spread(kQuote)), part);
    into.commas |= partBits(wasm_i8x16_eq(here, spread(kComma)), part);
  }
  // Bit i: what the byte behind byte i is, the last one's read from the
  // next block (or the slack).
  const std::uint64_t lineFeedsBehind =
      into.lineFeeds >> 1 | std::uint64_t{bytes[kBlock] == kLineFeed} << 63;
  const std::uint64_t returnsBehind = returns >> 1 | std::uint64_t{bytes[kBlock] == kCarriageReturn}
                                                         << 63;
  into.quotesNotBeforeReturns = into.quotes & ~returnsBehind;
  into.broken = returns ^ lineFeedsBehind;
  for (std::uint64_t feeds = into.lineFeeds; feeds != 0; feeds &= feeds - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(feeds));
    if (!beginsCommonRecord<kCode>(bytes + at + 1, digits)) into.broken |= std::uint64_t{1} << at;
  }
  return into;
}

[[gnu::flatten]] std::size_t passOverBlocksSimd128(const unsigned char* bytes, std::size_t next,
                                                   std::size_t end,
                                                   std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesSimd128<false>, prefixParity, false>(bytes, next, end, 0,
                                                                             lastStart);
}

[[gnu::flatten]] std::size_t passOverCodeBlocksSimd128(const unsigned char* bytes, std::size_t next,
                                                       std::size_t end, std::uint32_t digits,
                                                       std::size_t& lastStart) noexcept {
  return passOverCommonRun<classifyLinesSimd128<true>, prefixParity, true>(bytes, next, end, digits,
                                                                           lastStart);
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
#if defined(ZONEDEX_GLIBC_CPU_FEATURES)
      return values::processorHasAvx2() && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
             CPU_FEATURE_ACTIVE(PCLMULQDQ);
#else
      return values::processorHasAvx2() && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("pclmul");
#endif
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
// features are looked up first (the C library's are there from the start).
BlockFunctions block_detail::chosen = [] {
#if defined(ZONEDEX_X86) && !defined(ZONEDEX_GLIBC_CPU_FEATURES)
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
