#pragma once
// One pattern looked for in the upper-cased form of many texts, as the
// location search looks for the typed text in every record: the pattern is
// prepared once, and no upper-cased copy of a text is ever made.

#include <array>
#include <cstddef>
#include <cstdint>

#include "values/byte_scan.h"
#include "values/text.h"

namespace values {

/// findText of a fixed pattern in toUpper of each subject.
class UpperTextSearch {
 public:
  /// Prepares the search for `pattern`, taken as it is (not upper-cased).
  explicit UpperTextSearch(const Text& pattern);
  /// findText(toUpper(subject), pattern): the first position (1-based) at
  /// which the pattern occurs in the upper-cased subject, or 0.
  std::int16_t findIn(const Text& subject) const noexcept;
  /// The first place at or after `from` in [bytes, bytes + size) where the
  /// pattern can begin judged by two of its bytes alone, those least often
  /// met in the names of places (its first and last where it has no more
  /// than two), or `size`: the pattern occurs upper-cased in no part of the
  /// bytes that ends before the place, once a place has the whole pattern's
  /// length behind it.
  std::size_t nextPlace(const unsigned char* bytes, std::size_t size,
                        std::size_t from) const noexcept;
  /// Chooses the two bytes that nextPlace looks at by how often they occur
  /// in the first 16 KiB of `sample` (the first bytes of those it will look
  /// at, 64 KiB at least, else nothing is chosen), once: of the pattern's
  /// rarest bytes there, the two that together fit the fewest places. Every
  /// choice gives the places the contract of nextPlace asks for; this one
  /// gives the fewest that are no match.
  void fitPlacesTo(const unsigned char* sample, std::size_t size) const noexcept {
    // Called for every record the search stops at: mostly, nothing is left
    // to choose.
    if (!fitted_) fitPlaces(sample, size);
  }
  /// Whether nextPlace may look at 64 places a turn with AVX2 (where the
  /// processor has it, the default); false keeps it to SSE2, for tests.
  void allowAvx2(bool allowed) noexcept { avx2_ = allowed && processorHasAvx2(); }
  /// Whether the pattern occurs upper-cased at `bytes`, which hold at least
  /// length() bytes.
  bool matchesAt(const unsigned char* bytes) const noexcept {
    for (std::size_t i = 0; i < pattern_.size(); ++i) {
      if (upper_[bytes[i]] != pattern_[i]) return false;
    }
    return true;
  }
  /// The pattern, as it was given.
  const Text& pattern() const noexcept { return pattern_; }
  /// How many bytes the pattern has.
  std::size_t length() const noexcept { return pattern_.size(); }
  /// Whether the pattern occurs at every place nextPlace gives within a
  /// subject: the two bytes it looks at are all of it (one or two bytes).
  bool placesAreMatches() const noexcept { return length() == 1 || length() == 2; }

 private:
  Text pattern_;
  // Each byte upper-cased, as toUpper does it.
  std::array<unsigned char, 256> upper_{};
  // How far the pattern may move on when the subject byte under its last
  // byte is a given one (Horspool): the distance from the pattern's end to
  // the last place before it that holds the byte upper-cased, or the
  // pattern's length.
  std::array<std::uint16_t, 256> shift_{};
  // For a one-byte pattern: the bytes that upper-case to it (at most
  // three), padded with the first.
  std::array<unsigned char, 3> sources_{};
  int sourceCount_ = 0;

  /// The bytes that upper-case to one byte of the pattern, as a test of
  /// sixteen subject bytes at once: a byte b is one of them when
  /// (b | fold) == folded, or when b == other.
  struct EndBytes {
    unsigned char fold = 0;  // 0x20 for a capital letter, whose small one also counts
    unsigned char folded = 0;
    unsigned char other = 0;
    bool hasOther = false;
  };
  /// The first position of the pattern in the upper-cased subject, found
  /// sixteen places at a time where both end bytes can match; for subjects
  /// that hold at least sixteen places.
  std::int16_t findByEnds(const unsigned char* subject, std::size_t size) const noexcept;
  /// The same by Horspool's shifts, for any subject.
  std::int16_t findByShifts(const unsigned char* subject, std::size_t size) const noexcept;

  EndBytes first_{};
  EndBytes last_{};
  // Whether the pattern's end bytes fit the EndBytes test.
  bool endsTestable_ = false;
  // The two bytes nextPlace looks at, the first at `leadOffset_` in the
  // pattern, the second at `trailOffset_` behind it; and whether both fit
  // the EndBytes test (else nextPlace looks byte by byte).
  // Chosen once more by fitPlacesTo, which a const search may do.
  mutable EndBytes lead_{};
  mutable EndBytes trail_{};
  mutable std::size_t leadOffset_ = 0;
  mutable std::size_t trailOffset_ = 0;
  mutable bool fitted_ = false;  // or nothing to choose
  bool placesTestable_ = false;

  /// fitPlacesTo, once.
  void fitPlaces(const unsigned char* sample, std::size_t size) const noexcept;
  /// The bytes that upper-case to `target`, as the EndBytes test takes
  /// them; false when the test cannot take them all.
  bool endBytesOf(unsigned char target, EndBytes& ends) const noexcept;
  /// Makes nextPlace look at the pattern's bytes at `first` and `second`
  /// (first < second), both of which the EndBytes test takes.
  void lookAt(std::size_t first, std::size_t second) const noexcept;
  bool avx2_ = processorHasAvx2();
};

}  // namespace values
