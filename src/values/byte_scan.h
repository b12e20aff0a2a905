#pragma once
// Finding the first of a few byte values in a run of bytes, and copying a
// run while looking for a byte below a value: the one place for both,
// sixteen bytes at a time with SSE2 where the processor has it, and eight
// bytes at a time in one 64-bit word ("SWAR") in plain C++ on every other.
// The scans of the data file and of the location search look at every
// byte, and a block at a time they cost a fraction of a byte-by-byte loop.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The C library's record of the processor, where it has one; its header is
// C that g++ takes and clang++ does not (_Bool).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define ZONEDEX_GLIBC_CPU_FEATURES 1
#endif
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace values {

namespace byte_scan_detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
inline constexpr std::uint64_t kHigh = 0x8080808080808080u;

/// The high bit of each byte of the word that equals `code`, and no other
/// bit: exact for every byte, unlike the shorter borrow trick.
constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char code) noexcept {
  const std::uint64_t differs = word ^ (kOnes * code);
  // A byte is non-zero when its low seven bits carry into its high bit or
  // its high bit is set already; no carry leaves a byte.
  return ~(((differs & kLow7) + kLow7) | differs) & kHigh;
}

/// The high bit of each byte of the word that is below `limit` (1 to 128).
constexpr std::uint64_t bytesBelow(std::uint64_t word, unsigned char limit) noexcept {
  return ~(((word & kLow7) + kOnes * static_cast<unsigned char>(128 - limit)) | word) & kHigh;
}

/// The first `count` (at most 8) bytes at `bytes` as a word, the first
/// byte lowest; the bytes beyond are 0 and must be masked off by the caller.
inline std::uint64_t loadPart(const unsigned char* bytes, std::size_t count) noexcept {
  if constexpr (std::endian::native != std::endian::little) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
  }
  // Two loads that overlap in the middle, or three single bytes: no loop
  // and no byte beyond `count` read.
  if (count >= 4) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + count - 4, sizeof high);
    return low | std::uint64_t{high} << (8 * (count - 4));
  }
  if (count == 0) return 0;
  return std::uint64_t{bytes[0]} | std::uint64_t{bytes[count / 2]} << (8 * (count / 2)) |
         std::uint64_t{bytes[count - 1]} << (8 * (count - 1));
}

/// The eight bytes at `bytes` as one word, the first byte lowest.
inline std::uint64_t load(const unsigned char* bytes) noexcept {
  if constexpr (std::endian::native != std::endian::little) return loadPart(bytes, 8);
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

/// Marks of the first `count` bytes only.
constexpr std::uint64_t firstBytes(std::size_t count) noexcept {
  return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

/// The index of the first marked byte of a non-zero mark word.
constexpr std::size_t firstMarked(std::uint64_t marks) noexcept {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

}  // namespace byte_scan_detail

/// Searches a run of bytes for the first byte that `marks` marks: a
/// function object taking a word (the first byte lowest) and giving the high
/// bit of every byte it is looking for. Gives the index, or `size`.
template <typename Marks>
std::size_t findMarked(const unsigned char* bytes, std::size_t size, Marks marks) noexcept {
  using namespace byte_scan_detail;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    if (const std::uint64_t found = marks(load(bytes + at))) return at + firstMarked(found);
  }
  if (at == size) return size;
  std::uint64_t found = 0;
  std::size_t from = 0;
  if (size >= 8) {
    // The last eight bytes once more, less those already looked at: one
    // load instead of a byte-by-byte tail.
    from = size - 8;
    found = marks(load(bytes + from)) & ~firstBytes(at - from);
  } else {
    found = marks(loadPart(bytes, size)) & firstBytes(size);
  }
  return found != 0 ? from + firstMarked(found) : size;
}

/// Marks the bytes equal to one of N codes.
template <std::size_t N>
class AnyOf {
 public:
  constexpr explicit AnyOf(const std::array<unsigned char, N>& codes) noexcept {
    for (std::size_t i = 0; i < N; ++i) spread_[i] = byte_scan_detail::kOnes * codes[i];
  }
  constexpr std::uint64_t operator()(std::uint64_t word) const noexcept {
    using namespace byte_scan_detail;
    std::uint64_t found = 0;
    for (const std::uint64_t spread : spread_) {
      const std::uint64_t differs = word ^ spread;
      found |= ~(((differs & kLow7) + kLow7) | differs) & kHigh;
    }
    return found;
  }

 private:
  // Each code in every byte of a word.
  std::array<std::uint64_t, N> spread_{};
};

/// The index of the first byte in [bytes, bytes + size) that equals one of
/// `codes`, or `size`.
template <std::size_t N>
std::size_t findAnyOf(const unsigned char* bytes, std::size_t size,
                      const std::array<unsigned char, N>& codes) noexcept {
  return findMarked(bytes, size, AnyOf<N>(codes));
}

/// Copies `size` bytes from `from` to `to` and tells whether none of them
/// is below `limit` (1 to 128); when one is, what was copied is of no use.
/// Whole pieces (sixteen bytes with SSE2, else words of eight), the last
/// one overlapping the one before it where the size is no multiple of the
/// piece: no call, no byte-by-byte loop, and nothing read or written beyond
/// the bytes.
[[gnu::always_inline]] inline bool copyNoneBelow(const char* from, std::size_t size, char* to,
                                                 unsigned char limit) noexcept {
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i highest = _mm_set1_epi8(static_cast<char>(limit - 1));
    __m128i below = _mm_setzero_si128();
    const auto copyPiece = [&](std::size_t at) {
      const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      // min(b, highest) == b for the bytes up to highest, unsigned.
      below = _mm_or_si128(below, _mm_cmpeq_epi8(_mm_min_epu8(piece, highest), piece));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), piece);
    };
    for (std::size_t at = 0; at + 16 < size; at += 16) copyPiece(at);
    copyPiece(size - 16);
    return _mm_movemask_epi8(below) == 0;
  }
#endif
  if (size >= 8) {
    std::uint64_t below = 0;
    const auto copyWord = [&](std::size_t at) {
      std::uint64_t word = 0;
      std::memcpy(&word, from + at, 8);
      below |= byte_scan_detail::bytesBelow(word, limit);
      std::memcpy(to + at, &word, 8);
    };
    for (std::size_t at = 0; at + 8 < size; at += 8) copyWord(at);
    copyWord(size - 8);
    return below == 0;
  }
  if (size >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + size - 4, 4);
    std::memcpy(to, &first, 4);
    std::memcpy(to + size - 4, &last, 4);
    const std::uint64_t both = (std::uint64_t{first} << 32) | last;
    return byte_scan_detail::bytesBelow(both, limit) == 0;
  }
  if (size == 0) return true;
  // One to three bytes: the first, the middle and the last, which are all
  // of them.
  const char first = from[0];
  const char middle = from[size / 2];
  const char last = from[size - 1];
  to[0] = first;
  to[size / 2] = middle;
  to[size - 1] = last;
  return static_cast<unsigned char>(first) >= limit &&
         static_cast<unsigned char>(middle) >= limit && static_cast<unsigned char>(last) >= limit;
}

/// Whether the processor runs AVX2 instructions (never off x86): code built
/// for it with a target attribute is chosen at run time.
inline bool processorHasAvx2() noexcept {
#if defined(ZONEDEX_GLIBC_CPU_FEATURES)
  // What the C library found when the program was loaded: no cpuid again,
  // which in a virtual machine costs a trip to its host each time.
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
#else
  return false;
#endif
}

/// How many bytes past the end of a window the window finders below may
/// read (whole blocks); what those bytes hold does not matter.
inline constexpr std::size_t kWindowSlack = 16;

#if defined(__SSE2__)

namespace byte_scan_detail {

inline __m128i spread(unsigned char code) noexcept {
  return _mm_set1_epi8(static_cast<char>(code));
}

inline __m128i loadBlock(const unsigned char* bytes) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

/// The marks of the block at `at` that lie before `size`.
inline unsigned inWindow(unsigned marks, std::size_t size, std::size_t at) noexcept {
  return size - at < 16 ? marks & ((1u << (size - at)) - 1) : marks;
}

}  // namespace byte_scan_detail

/// The first byte in [from, size) of `bytes` that equals `code`, or `size`;
/// reads whole blocks, up to kWindowSlack bytes past `size`.
inline std::size_t findInWindow(const unsigned char* bytes, std::size_t from, std::size_t size,
                                unsigned char code) noexcept {
  using namespace byte_scan_detail;
  const __m128i wanted = spread(code);
  for (std::size_t at = from; at < size; at += 16) {
    const auto marks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(loadBlock(bytes + at), wanted)));
    if (const unsigned inside = inWindow(marks, size, at)) {
      return at + static_cast<std::size_t>(std::countr_zero(inside));
    }
  }
  return size;
}

/// The first byte in [from, size) of `bytes` that is below `limit` (1 to
/// 255) or equals `code`, or `size`; reads whole blocks, up to kWindowSlack
/// bytes past `size`.
inline std::size_t findBelowOrInWindow(const unsigned char* bytes, std::size_t from,
                                       std::size_t size, unsigned char limit,
                                       unsigned char code) noexcept {
  using namespace byte_scan_detail;
  const __m128i highest = spread(static_cast<unsigned char>(limit - 1));
  const __m128i wanted = spread(code);
  for (std::size_t at = from; at < size; at += 16) {
    const __m128i block = loadBlock(bytes + at);
    const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(block, highest), block);
    const auto marks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(below, _mm_cmpeq_epi8(block, wanted))));
    if (const unsigned inside = inWindow(marks, size, at)) {
      return at + static_cast<std::size_t>(std::countr_zero(inside));
    }
  }
  return size;
}

/// The bytes b of a block of sixteen with (b | fold) == folded or
/// b == other, marked all ones: the bytes that upper-case to one byte, for a
/// letter its small and capital form by folding and one more compared as it
/// is.
inline __m128i foldedOrOther(__m128i block, __m128i fold, __m128i folded, __m128i other) noexcept {
  return _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(block, fold), folded),
                      _mm_cmpeq_epi8(block, other));
}

#else

/// The first byte in [from, size) of `bytes` that equals `code`, or `size`.
inline std::size_t findInWindow(const unsigned char* bytes, std::size_t from, std::size_t size,
                                unsigned char code) noexcept {
  const void* found = std::memchr(bytes + from, code, size - from);
  return found != nullptr
             ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes)
             : size;
}

/// The first byte in [from, size) of `bytes` that is below `limit` (1 to
/// 128) or equals `code`, or `size`; reads whole words, up to kWindowSlack
/// bytes past `size`.
inline std::size_t findBelowOrInWindow(const unsigned char* bytes, std::size_t from,
                                       std::size_t size, unsigned char limit,
                                       unsigned char code) noexcept {
  using namespace byte_scan_detail;
  for (std::size_t at = from; at < size; at += 8) {
    std::uint64_t marks = bytesBelow(load(bytes + at), limit) | bytesEqual(load(bytes + at), code);
    if (size - at < 8) marks &= firstBytes(size - at);
    if (marks != 0) return at + firstMarked(marks);
  }
  return size;
}

#endif

}  // namespace values
