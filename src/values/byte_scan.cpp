#include "values/byte_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace values {

namespace {

#if defined(__x86_64__) || defined(__i386__)

/// The bytes of the 32 at `at` that equal `a` or `b`, marked all ones.
[[gnu::target("avx2")]] inline __m256i eitherMarks(const unsigned char* at, __m256i a,
                                                   __m256i b) noexcept {
  const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_or_si256(_mm256_cmpeq_epi8(block, a), _mm256_cmpeq_epi8(block, b));
}

/// findEitherOf over whole turns of 128 bytes, 32 at a time, while they fit
/// below `size`: the first found, or where the turns stopped.
[[gnu::target("avx2")]] std::size_t findEitherWide(const unsigned char* bytes, std::size_t size,
                                                   unsigned char first, unsigned char second,
                                                   bool& found) noexcept {
  const __m256i a = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i b = _mm256_set1_epi8(static_cast<char>(second));
  found = false;
  std::size_t at = 0;
  for (; at + 128 <= size; at += 128) {
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(eitherMarks(bytes + at, a, b), eitherMarks(bytes + at + 32, a, b)),
        _mm256_or_si256(eitherMarks(bytes + at + 64, a, b), eitherMarks(bytes + at + 96, a, b)));
    if (_mm256_testz_si256(any, any) == 0) {
      // One of the four parts holds it.
      for (;; at += 32) {
        const auto bits =
            static_cast<unsigned>(_mm256_movemask_epi8(eitherMarks(bytes + at, a, b)));
        if (bits != 0) {
          found = true;
          return at + static_cast<std::size_t>(std::countr_zero(bits));
        }
      }
    }
  }
  return at;
}

#endif

}  // namespace

std::size_t findEitherOf(const unsigned char* bytes, std::size_t size, unsigned char first,
                         unsigned char second) noexcept {
  std::size_t from = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (processorHasAvx2()) {
    bool found = false;
    from = findEitherWide(bytes, size, first, second, found);
    if (found) return from;
  }
#endif
  const std::array<unsigned char, 2> codes{first, second};
  return from + findAnyOf(bytes + from, size - from, codes);
}

}  // namespace values
