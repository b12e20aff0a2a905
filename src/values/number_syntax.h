#pragma once
// The number syntax shared by typed codes and data-file items: radix numbers
// (&H, &O, &), decimal numbers with blanks passed over, the exponent letters
// E and D, and the type suffixes ! # % & @.

#include <cstddef>
#include <string_view>

#include "values/single.h"
#include "values/text.h"

namespace values {

/// Where a number was read and what it is.
struct NumberReading {
  double value = 0;
  /// Index behind the number and its type suffix. A decimal number passes
  /// over the blanks, tabs, line feeds and carriage returns behind its last
  /// part, so its end lies behind them; a radix number ends at the first
  /// character that is not one of its digits or its suffix.
  std::size_t end = 0;
};

/// Reads one number from `start` of `text`: skips blanks, tabs and line
/// feeds, then examines at most 255 characters (counted behind the radix
/// prefix for a radix number). Text that holds no number gives 0.
/// Raises RunTimeError 6 "Overflow" or 13 "Type mismatch".
NumberReading readNumber(std::string_view text, std::size_t start);

/// The value of the beginning of a text, as a double. When the text has 128
/// characters or more, its leading blanks, tabs and line feeds are dropped
/// and at most the next 128 characters are examined.
/// Raises RunTimeError 6 or 13, as `readNumber`.
double textToNumber(const Text& text);

/// The nearest Single, ties to even, a zero always +0; a value whose rounding
/// lies beyond the largest finite Single raises RunTimeError 6 "Overflow".
Single toSingle(double value);

}  // namespace values
