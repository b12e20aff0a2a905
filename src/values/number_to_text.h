#pragma once
// The one form in which numbers are shown: a sign position (blank or "-"),
// at most seven significant digits, no zero before the point, and the
// exponent form for digits too far from the point.

#include <array>
#include <cstddef>
#include <string_view>

#include "values/single.h"
#include "values/text.h"

namespace values {

/// The decimal text of a finite Single, 2 to 13 characters:
/// numberToText(212) is " 212", numberToText(0.5f) is " .5",
/// numberToText(1e7f) is " 1E+07".
Text numberToText(Single value);

/// The largest of the whole numbers whose texts `tabledNumberText` holds.
inline constexpr int kLargestTabledNumber = 999;

namespace number_text_detail {

/// The texts of the whole numbers 0 to kLargestTabledNumber: a blank for
/// the sign, then the digits.
struct NumberTexts {
  static constexpr std::size_t kWidth = 4;
  std::array<std::array<char, kWidth>, kLargestTabledNumber + 1> texts{};
  std::array<unsigned char, kLargestTabledNumber + 1> lengths{};
  constexpr NumberTexts() {
    for (int number = 0; number <= kLargestTabledNumber; ++number) {
      auto& text = texts[static_cast<std::size_t>(number)];
      std::size_t length = 1;
      text[0] = ' ';
      if (number >= 100) text[length++] = static_cast<char>('0' + number / 100);
      if (number >= 10) text[length++] = static_cast<char>('0' + number / 10 % 10);
      text[length++] = static_cast<char>('0' + number % 10);
      lengths[static_cast<std::size_t>(number)] = static_cast<unsigned char>(length);
    }
  }
};

inline constexpr NumberTexts kNumberTexts;

}  // namespace number_text_detail

/// numberToText of a whole number from 0 to kLargestTabledNumber (every
/// area code), from a table made when the program is built: a view that
/// stays valid for the whole run. Empty for every other value, which
/// numberToText must work out. Inline: the location search asks for it
/// for every record it prints.
inline std::string_view tabledNumberText(Single value) noexcept {
  using number_text_detail::kNumberTexts;
  // Negative zero is a whole 0 too, and prints as zero does.
  if (!(value >= 0 && value <= static_cast<Single>(kLargestTabledNumber))) return {};
  // In range, so an int holds it (a signed conversion is the cheaper one).
  const int number = static_cast<int>(value);
  if (static_cast<Single>(number) != value) return {};
  const auto at = static_cast<std::size_t>(number);
  return {kNumberTexts.texts[at].data(), kNumberTexts.lengths[at]};
}

}  // namespace values
