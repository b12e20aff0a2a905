#include "values/upper_text_search.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "values/byte_scan.h"

namespace values {

UpperTextSearch::UpperTextSearch(const Text& pattern) : pattern_(pattern) {
  for (std::size_t code = 0; code < upper_.size(); ++code) {
    upper_[code] = upperCode(static_cast<unsigned char>(code));
  }
  const std::size_t length = pattern_.size();
  // A pattern is at most 32,767 bytes long, so every shift fits.
  std::array<std::uint16_t, 256> byUpper{};
  byUpper.fill(static_cast<std::uint16_t>(length));
  for (std::size_t i = 0; i + 1 < length; ++i) {
    byUpper[pattern_[i]] = static_cast<std::uint16_t>(length - 1 - i);
  }
  for (std::size_t code = 0; code < shift_.size(); ++code) shift_[code] = byUpper[upper_[code]];

  // The end bytes' sources: a capital letter's pair by folding, at most one
  // more byte compared as it is.
  const auto endBytesOf = [this](unsigned char target, EndBytes& ends) {
    int left = 0;
    const bool letter = target >= 'A' && target <= 'Z';
    ends.fold = letter ? 0x20 : 0;
    ends.folded = letter ? static_cast<unsigned char>(target | 0x20) : target;
    for (std::size_t code = 0; code < upper_.size(); ++code) {
      if (upper_[code] != target) continue;
      if ((code | ends.fold) == ends.folded) continue;
      ends.other = static_cast<unsigned char>(code);
      ends.hasOther = true;
      ++left;
    }
    // The byte itself must be among its sources: one that upper-casing
    // never gives is not.
    return upper_[target] == target && left <= 1;
  };
  // A one-byte pattern's first byte is its last.
  if (length >= 1) {
    const bool firstFits = endBytesOf(pattern_[0], first_);
    endsTestable_ = endBytesOf(pattern_[length - 1], last_) && firstFits;
  }

  if (length == 1) {
    for (std::size_t code = 0; code < upper_.size(); ++code) {
      if (upper_[code] == pattern_[0] && sourceCount_ < 3) {
        sources_[static_cast<std::size_t>(sourceCount_++)] = static_cast<unsigned char>(code);
      }
    }
    for (int i = sourceCount_; i > 0 && i < 3; ++i)
      sources_[static_cast<std::size_t>(i)] = sources_[0];
  }
}

std::int16_t UpperTextSearch::findIn(const Text& subject) const noexcept {
  if (subject.empty()) return 0;
  const std::size_t length = pattern_.size();
  if (length == 0) return 1;
  if (length > subject.size()) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(subject.view().data());

  if (length == 1) {
    // Any of the bytes that upper-case to it, a word at a time; none for a
    // byte that upper-casing never gives, such as a small letter.
    if (sourceCount_ == 0) return 0;
    const std::size_t at = findAnyOf(bytes, subject.size(), sources_);
    return at == subject.size() ? std::int16_t{0} : static_cast<std::int16_t>(at + 1);
  }

  const std::size_t places = subject.size() - length + 1;
  if (endsTestable_ && places >= 16) return findByEnds(bytes, subject.size());
  return findByShifts(bytes, subject.size());
}

std::int16_t UpperTextSearch::findByShifts(const unsigned char* subject,
                                           std::size_t size) const noexcept {
  // Horspool on the upper-cased bytes: every place is tried in order, or
  // skipped only where the byte under the pattern's end rules it out, so
  // the first match is the one that findText finds.
  const std::size_t length = pattern_.size();
  const unsigned char last = pattern_[length - 1];
  const std::size_t lastStart = size - length;
  for (std::size_t at = 0; at <= lastStart;) {
    const unsigned char under = subject[at + length - 1];
    if (upper_[under] == last) {
      std::size_t i = 0;
      while (i + 1 < length && upper_[subject[at + i]] == pattern_[i]) ++i;
      if (i + 1 == length) return static_cast<std::int16_t>(at + 1);
    }
    at += shift_[under];
  }
  return 0;
}

#if defined(__SSE2__)

namespace {

/// The bytes that upper-case to an end byte, as the constants of
/// foldedOrOther: with no other byte, `other` is the folded byte's own
/// capital, which the folded test takes in already.
struct EndTest {
  __m128i fold;
  __m128i folded;
  __m128i other;
  template <typename EndBytes>
  explicit EndTest(const EndBytes& ends) noexcept
      : fold(byte_scan_detail::spread(ends.fold)),
        folded(byte_scan_detail::spread(ends.folded)),
        other(byte_scan_detail::spread(
            ends.hasOther ? ends.other : static_cast<unsigned char>(ends.folded & ~ends.fold))) {}
  __m128i marks(const unsigned char* bytes) const noexcept {
    return foldedOrOther(byte_scan_detail::loadBlock(bytes), fold, folded, other);
  }
};

/// The places among the sixteen from `at` whose first and last bytes fit
/// (the last `lastOffset` bytes behind the first), marked all ones.
inline __m128i endsFit(const unsigned char* bytes, std::size_t at, std::size_t lastOffset,
                       const EndTest& first, const EndTest& last) noexcept {
  return _mm_and_si128(first.marks(bytes + at), last.marks(bytes + at + lastOffset));
}

#if defined(__x86_64__) || defined(__i386__)

/// The end bytes' constants of EndTest, thirty-two bytes wide.
struct WideEndTest {
  __m256i fold;
  __m256i folded;
  __m256i other;
};

[[gnu::target("avx2")]] inline WideEndTest widen(const EndTest& ends) noexcept {
  return {_mm256_broadcastsi128_si256(ends.fold), _mm256_broadcastsi128_si256(ends.folded),
          _mm256_broadcastsi128_si256(ends.other)};
}

/// The thirty-two places from `at` whose byte upper-cases to the end byte;
/// without kOther, for end bytes with no other source, whose `other` the
/// folded test takes in already.
template <bool kOther>
[[gnu::target("avx2")]] inline __m256i wideMarks(const unsigned char* at,
                                                 const WideEndTest& ends) noexcept {
  const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i folded = _mm256_cmpeq_epi8(_mm256_or_si256(block, ends.fold), ends.folded);
  if constexpr (!kOther) return folded;
  return _mm256_or_si256(folded, _mm256_cmpeq_epi8(block, ends.other));
}

/// The first place among whole turns of 64 from `from` (while they fit
/// below `places`) whose first and last bytes fit, or, when none does, the
/// first place left untried, with `found` false.
template <bool kOther>
[[gnu::target("avx2")]] std::size_t firstFitWide(const unsigned char* bytes, std::size_t from,
                                                 std::size_t places, std::size_t lastOffset,
                                                 const EndTest& first, const EndTest& last,
                                                 bool& found) noexcept {
  const WideEndTest head = widen(first);
  const WideEndTest tail = widen(last);
  found = false;
  for (; from + 64 <= places; from += 64) {
    const __m256i low = _mm256_and_si256(wideMarks<kOther>(bytes + from, head),
                                         wideMarks<kOther>(bytes + from + lastOffset, tail));
    const __m256i high = _mm256_and_si256(wideMarks<kOther>(bytes + from + 32, head),
                                          wideMarks<kOther>(bytes + from + 32 + lastOffset, tail));
    const __m256i both = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(both, both) == 0) {
      const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
      const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
      found = true;
      return from + static_cast<std::size_t>(
                        std::countr_zero(std::uint64_t{lowBits} | std::uint64_t{highBits} << 32));
    }
  }
  return from;
}

#endif

}  // namespace

std::int16_t UpperTextSearch::findByEnds(const unsigned char* subject,
                                         std::size_t size) const noexcept {
  const std::size_t length = pattern_.size();
  const std::size_t lastOffset = length - 1;
  const std::size_t places = size - lastOffset;
  // The places from `from` on, among the sixteen, where the pattern matches
  // whole, the first of them; or places.
  const auto matchFrom = [&](std::size_t from, unsigned marks) -> std::size_t {
    for (; marks != 0; marks &= marks - 1) {
      const std::size_t place = from + static_cast<std::size_t>(std::countr_zero(marks));
      std::size_t i = 1;
      while (i < lastOffset && upper_[subject[place + i]] == pattern_[i]) ++i;
      if (i >= lastOffset) return place;
    }
    return places;
  };
  const EndTest first(first_);
  const EndTest last(last_);
  const auto marksAt = [&](std::size_t from) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(endsFit(subject, from, lastOffset, first, last)));
  };
  std::size_t from = 0;
  for (; from + 16 <= places; from += 16) {
    if (const unsigned marks = marksAt(from)) {
      const std::size_t place = matchFrom(from, marks);
      if (place != places) return static_cast<std::int16_t>(place + 1);
    }
  }
  if (from == places) return 0;
  // The last sixteen places once more, less those already tried.
  const std::size_t tail = places - 16;
  const unsigned marks = marksAt(tail) & ~((1u << (from - tail)) - 1);
  const std::size_t place = matchFrom(tail, marks);
  return place != places ? static_cast<std::int16_t>(place + 1) : std::int16_t{0};
}

#endif

std::size_t UpperTextSearch::nextPlace(const unsigned char* bytes, std::size_t size,
                                       std::size_t from) const noexcept {
  const std::size_t length = pattern_.size();
  if (length == 0) return from < size ? from : size;
  if (size < length) return size;
  const std::size_t places = size - length + 1;
  if (from >= places) return size;
#if defined(__SSE2__)
  if (endsTestable_ && length == 1) {
    // Mostly found within a few bytes: sixteen places a turn, no more.
    const EndTest first(first_);
    for (; from + 16 <= places; from += 16) {
      if (const int marks = _mm_movemask_epi8(first.marks(bytes + from))) {
        return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marks)));
      }
    }
    for (; from < places; ++from) {
      if (upper_[bytes[from]] == pattern_[0]) return from;
    }
    return size;
  }
  if (endsTestable_) {
    const EndTest first(first_);
    const EndTest last(last_);
    const std::size_t lastOffset = length - 1;
    const auto fits = [&](std::size_t at) { return endsFit(bytes, at, lastOffset, first, last); };
#if defined(__x86_64__) || defined(__i386__)
    if (avx2_) {
      // Sixty-four places a turn while they last; what is left below.
      bool found = false;
      from = first_.hasOther || last_.hasOther
                 ? firstFitWide<true>(bytes, from, places, lastOffset, first, last, found)
                 : firstFitWide<false>(bytes, from, places, lastOffset, first, last, found);
      if (found) return from;
    }
#endif
    // Thirty-two places a turn while they last, then sixteen.
    for (; from + 32 <= places; from += 32) {
      const __m128i low = fits(from);
      const __m128i high = fits(from + 16);
      if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
        const auto marks = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
        return from + static_cast<std::size_t>(std::countr_zero(marks));
      }
    }
    for (; from + 16 <= places; from += 16) {
      if (const int marks = _mm_movemask_epi8(fits(from))) {
        return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marks)));
      }
    }
    if (from == places) return size;
    if (places >= 16) {
      // The last sixteen places once more, less those already tried.
      const std::size_t tail = places - 16;
      const unsigned marks =
          static_cast<unsigned>(_mm_movemask_epi8(fits(tail))) & ~((1u << (from - tail)) - 1);
      return marks != 0 ? tail + static_cast<std::size_t>(std::countr_zero(marks)) : size;
    }
  }
#endif
  const unsigned char first = pattern_[0];
  const unsigned char last = pattern_[length - 1];
  for (; from < places; ++from) {
    if (upper_[bytes[from]] == first && upper_[bytes[from + length - 1]] == last) return from;
  }
  return size;
}

#if !defined(__SSE2__)

std::int16_t UpperTextSearch::findByEnds(const unsigned char* subject,
                                         std::size_t size) const noexcept {
  return findByShifts(subject, size);
}

#endif

}  // namespace values
