#pragma once
// The one form in which numbers are shown: a sign position (blank or "-"),
// at most seven significant digits, no zero before the point, and the
// exponent form for digits too far from the point.

#include "values/single.h"
#include "values/text.h"

namespace values {

/// The decimal text of a finite Single, 2 to 13 characters:
/// numberToText(212) is " 212", numberToText(0.5f) is " .5",
/// numberToText(1e7f) is " 1E+07".
Text numberToText(Single value);

}  // namespace values
