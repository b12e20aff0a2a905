#pragma once
// One pattern looked for in the upper-cased form of many texts, as the
// location search looks for the typed text in every record: the pattern is
// prepared once, and no upper-cased copy of a text is ever made.

#include <array>
#include <cstddef>
#include <cstdint>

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
};

}  // namespace values
