#include "values/upper_text_search.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "values/byte_scan.h"

namespace values {

namespace {

/// How often an upper-cased byte is met in the names of places, roughly, in
/// parts of a thousand: the letters as in English names, the blank and the
/// punctuation of a record's location, every other byte seldom.
int placeNameWeight(unsigned char code) noexcept {
  // A to Z.
  constexpr int kLetters[26] = {90, 20, 35, 40, 100, 15, 20, 40, 70, 3,  25, 65, 30,
                                75, 75, 20, 1,  70,  60, 65, 25, 10, 20, 2,  15, 2};
  if (code >= 'A' && code <= 'Z') return kLetters[code - 'A'];
  switch (code) {
    case ' ':
      return 120;
    case ':':
    case ',':
      return 25;
    case '"':
    case '.':
    case '-':
    case '\'':
      return 10;
    default:
      return 5;
  }
}

}  // namespace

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

  // A one-byte pattern's first byte is its last.
  if (length >= 1) {
    const bool firstFits = endBytesOf(pattern_[0], first_);
    endsTestable_ = endBytesOf(pattern_[length - 1], last_) && firstFits;
  }

  // The two bytes that nextPlace looks at: of those the EndBytes test can
  // take, the two met least often, the first and the last for a pattern
  // of one or two bytes.
  if (length >= 1) {
    std::size_t picked[2] = {0, length - 1};
    if (length > 2) {
      // By weight, then by place.
      std::vector<std::pair<int, std::size_t>> testable;
      for (std::size_t at = 0; at < length; ++at) {
        EndBytes ends;
        if (endBytesOf(pattern_[at], ends))
          testable.emplace_back(placeNameWeight(pattern_[at]), at);
      }
      if (testable.size() >= 2) {
        std::partial_sort(testable.begin(), testable.begin() + 2, testable.end());
        picked[0] = std::min(testable[0].second, testable[1].second);
        picked[1] = std::max(testable[0].second, testable[1].second);
      }
    }
    leadOffset_ = picked[0];
    trailOffset_ = picked[1] - picked[0];
    const bool leadFits = endBytesOf(pattern_[picked[0]], lead_);
    placesTestable_ = endBytesOf(pattern_[picked[1]], trail_) && leadFits;
  }
  // One or two bytes are looked at whole; without the EndBytes test, the
  // choice makes no difference.
  fitted_ = length <= 2 || !placesTestable_;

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

bool UpperTextSearch::endBytesOf(unsigned char target, EndBytes& ends) const noexcept {
  // A capital letter's pair by folding, at most one more byte compared as
  // it is.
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
}

void UpperTextSearch::lookAt(std::size_t first, std::size_t second) const noexcept {
  leadOffset_ = first;
  trailOffset_ = second - first;
  lead_ = EndBytes{};
  trail_ = EndBytes{};
  endBytesOf(pattern_[first], lead_);
  endBytesOf(pattern_[second], trail_);
}

void UpperTextSearch::fitPlaces(const unsigned char* sample, std::size_t size) const noexcept {
  const std::size_t length = pattern_.size();
  // Bytes fewer than a whole read come from a short file, whose search
  // costs less than the counting would save.
  if (size < 64 * 1024) return;
  fitted_ = true;
  // Enough for the counts to tell, little against the search.
  size = 16 * 1024;
  std::array<std::uint32_t, 256> counts{};
  for (std::size_t i = 0; i < size; ++i) ++counts[upper_[sample[i]]];
  // The rarest bytes of the pattern in the sample, by place in it (a byte
  // met twice may pair with itself), at most four.
  constexpr std::size_t kMost = 4;
  std::array<std::size_t, kMost> rarest{};
  std::size_t found = 0;
  for (std::size_t at = 0; at < length; ++at) {
    EndBytes ends;
    if (!endBytesOf(pattern_[at], ends)) continue;
    const auto rarer = [&](std::size_t a, std::size_t b) {
      return counts[pattern_[a]] != counts[pattern_[b]]
                 ? counts[pattern_[a]] < counts[pattern_[b]]
                 : placeNameWeight(pattern_[a]) < placeNameWeight(pattern_[b]);
    };
    std::size_t slot = found < kMost ? found++ : kMost;
    if (slot == kMost) {
      if (!rarer(at, rarest[kMost - 1])) continue;
      slot = kMost - 1;
    }
    rarest[slot] = at;
    for (; slot > 0 && rarer(rarest[slot], rarest[slot - 1]); --slot) {
      std::swap(rarest[slot], rarest[slot - 1]);
    }
  }
  // The places each pair fits in the sample, counted up to the fewest so
  // far; the first choice stays unless another fits fewer.
  const auto placesFitting = [&](std::size_t most) {
    std::size_t fitting = 0;
    for (std::size_t at = nextPlace(sample, size, 0); at < size && fitting <= most;
         at = nextPlace(sample, size, at + 1)) {
      ++fitting;
    }
    return fitting;
  };
  std::size_t bestFirst = leadOffset_;
  std::size_t bestSecond = leadOffset_ + trailOffset_;
  std::size_t fewest = placesFitting(size);
  for (std::size_t i = 0; i < found; ++i) {
    for (std::size_t j = i + 1; j < found; ++j) {
      const std::size_t first = std::min(rarest[i], rarest[j]);
      const std::size_t second = std::max(rarest[i], rarest[j]);
      lookAt(first, second);
      if (const std::size_t fitting = placesFitting(fewest); fitting < fewest) {
        fewest = fitting;
        bestFirst = first;
        bestSecond = second;
      }
    }
  }
  lookAt(bestFirst, bestSecond);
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
  if (placesTestable_) {
    // Each place's two bytes lie leadOffset_ and leadOffset_ + trailOffset_
    // behind it.
    const unsigned char* leads = bytes + leadOffset_;
    const EndTest first(lead_);
    const EndTest last(trail_);
    const std::size_t lastOffset = trailOffset_;
    const auto fits = [&](std::size_t at) { return endsFit(leads, at, lastOffset, first, last); };
#if defined(__x86_64__) || defined(__i386__)
    if (avx2_) {
      // Sixty-four places a turn while they last; what is left below.
      bool found = false;
      from = lead_.hasOther || trail_.hasOther
                 ? firstFitWide<true>(leads, from, places, lastOffset, first, last, found)
                 : firstFitWide<false>(leads, from, places, lastOffset, first, last, found);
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
  const std::size_t second = leadOffset_ + trailOffset_;
  for (; from < places; ++from) {
    if (upper_[bytes[from + leadOffset_]] == pattern_[leadOffset_] &&
        upper_[bytes[from + second]] == pattern_[second]) {
      return from;
    }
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
