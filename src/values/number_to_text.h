#pragma once
// The one form in which numbers are shown: a sign position (blank or "-"),
// at most seven significant digits, no zero before the point, and the
// exponent form for digits too far from the point.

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

/// numberToText of a whole number from 0 to kLargestTabledNumber (every
/// area code), from a table made when the program is built: a view that
/// stays valid for the whole run. Empty for every other value, which
/// numberToText must work out.
std::string_view tabledNumberText(Single value) noexcept;

}  // namespace values
