#include "values/upper_text_search.h"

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

  // Horspool on the upper-cased bytes: every place is tried in order, or
  // skipped only where the byte under the pattern's end rules it out, so
  // the first match is the one that findText finds.
  const unsigned char last = pattern_[length - 1];
  const std::size_t lastStart = subject.size() - length;
  for (std::size_t at = 0; at <= lastStart;) {
    const unsigned char under = bytes[at + length - 1];
    if (upper_[under] == last) {
      std::size_t i = 0;
      while (i + 1 < length && upper_[bytes[at + i]] == pattern_[i]) ++i;
      if (i + 1 == length) return static_cast<std::int16_t>(at + 1);
    }
    at += shift_[under];
  }
  return 0;
}

}  // namespace values
