#include "values/number_syntax.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "runtime/errors.h"
#include "values/extended.h"

namespace values {

namespace {

using runtime::RunTimeError;

// How far a number reaches: 255 characters from its first one (behind the
// radix prefix for a radix number); textToNumber looks at no more than 128.
constexpr std::size_t kMaxNumberLength = 255;
constexpr std::size_t kExaminedLength = 128;

// A decimal mantissa keeps its first 19 significant digits, truncated.
constexpr int kSignificantDigits = 19;
// The exponent's digits stop growing here.
constexpr int kMaxExponentDigits = 32767;
// With a 19-digit M, M × 10^k overflows for every k above 314 and lies
// below half the smallest subnormal for every k below -346.
constexpr int kMaxScale = 314;
constexpr int kMinScale = -346;
// Up to 15 digits, an integer is exact in a double, and the extended
// product cannot miss it: its error stays far below half a unit.
constexpr int kExactIntegerDigits = 15;

// The mantissa digits read as one integer, for the suffix checks; any
// integer from 10^19 up is held as 10^19, which fails every range.
constexpr std::uint64_t kDigitsCap = 10'000'000'000'000'000'000u;
constexpr std::uint64_t kTwoTo31 = std::uint64_t{1} << 31;
constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;

// The largest finite double, (2^53 - 1) × 2^971.
constexpr Extended kLargestDouble = Extended::fromParts(0x1F'FFFF'FFFF'FFFF, 971);

// One factor per octal digit d (1 to 7) of |k| in place j (0 to 2):
// 10^(d·8^j) with the sign of k, each rounded once to extended precision.
// Index 0 of a row is unused.
using FactorTable = std::array<std::array<Extended, 8>, 3>;
constexpr FactorTable makeFactors(int sign) {
  FactorTable table{};
  int placeValue = 1;
  for (auto& row : table) {
    for (int digit = 1; digit <= 7; ++digit) {
      row[static_cast<std::size_t>(digit)] = roundedPowerOfTen(sign * digit * placeValue);
    }
    placeValue *= 8;
  }
  return table;
}
constexpr FactorTable kPositiveFactors = makeFactors(1);
constexpr FactorTable kNegativeFactors = makeFactors(-1);

constexpr bool isLeadingSpace(unsigned char code) noexcept {
  return code == ' ' || code == '\t' || code == '\n';
}
// Inside a decimal number a carriage return is passed over too.
constexpr bool isPassedOver(unsigned char code) noexcept {
  return isLeadingSpace(code) || code == '\r';
}
constexpr bool isDecimalDigit(unsigned char code) noexcept { return code >= '0' && code <= '9'; }
// Letters of the syntax are ASCII; bytes 128 to 255 are never letters here.
constexpr unsigned char asciiUpper(unsigned char code) noexcept {
  return code >= 'a' && code <= 'z' ? static_cast<unsigned char>(code - ('a' - 'A')) : code;
}

// The value of a digit in base 8 or 16, or -1.
constexpr int radixDigit(unsigned char code, unsigned base) noexcept {
  if (code >= '0' && code <= '7') return code - '0';
  if (base == 8) return -1;
  if (code == '8' || code == '9') return code - '0';
  const unsigned char letter = asciiUpper(code);
  if (letter >= 'A' && letter <= 'F') return letter - 'A' + 10;
  return -1;
}

// M × 10^k through the extended intermediate, by the octal digits of |k|
// from the lowest up. Raises Overflow when the product is not below the
// largest finite double.
double scaleDecimal(std::uint64_t mantissa, int scale) {
  if (scale > kMaxScale) throw RunTimeError(runtime::kOverflow);
  if (scale < kMinScale) return 0.0;
  Extended value = Extended::fromInteger(mantissa);
  const auto& factors = scale < 0 ? kNegativeFactors : kPositiveFactors;
  unsigned magnitude = static_cast<unsigned>(scale < 0 ? -scale : scale);
  for (std::size_t place = 0; magnitude != 0; ++place, magnitude >>= 3) {
    const unsigned digit = magnitude & 7;
    if (digit != 0) value = value * factors[place][digit];
  }
  if (value >= kLargestDouble) throw RunTimeError(runtime::kOverflow);
  return value.toDouble();
}

// Reads one number of either kind from its first character on.
class NumberReader {
 public:
  NumberReader(std::string_view text, std::size_t position) noexcept
      : text_(text), position_(position) {}

  NumberReading readRadix();
  NumberReading readDecimal();

 private:
  bool atLimit() const noexcept { return position_ >= limit_; }
  unsigned char current() const noexcept { return static_cast<unsigned char>(text_[position_]); }
  bool currentIs(unsigned char code) const noexcept { return !atLimit() && current() == code; }
  void passOver() noexcept {
    while (!atLimit() && isPassedOver(current())) ++position_;
  }
  void startLimit() noexcept { limit_ = std::min(text_.size(), position_ + kMaxNumberLength); }

  std::string_view text_;
  std::size_t position_;
  std::size_t limit_ = 0;
};

NumberReading NumberReader::readRadix() {
  ++position_;  // the "&"
  unsigned base = 8;
  if (position_ < text_.size()) {
    const unsigned char letter = asciiUpper(current());
    if (letter == 'H') {
      base = 16;
      ++position_;
    } else if (letter == 'O') {
      ++position_;
    }
  }
  startLimit();

  // Nothing is passed over here: a blank ends a radix number.
  bool signSeen = false;
  bool negative = false;
  if (currentIs('+') || currentIs('-')) {
    signSeen = true;
    negative = current() == '-';
    ++position_;
  }
  std::uint64_t number = 0;
  bool anyDigit = false;
  while (!atLimit()) {
    const int digit = radixDigit(current(), base);
    if (digit < 0) break;
    number = number * base + static_cast<unsigned>(digit);
    if (number > 0xFFFF'FFFF) throw RunTimeError(runtime::kOverflow);
    anyDigit = true;
    ++position_;
  }
  if (signSeen && !anyDigit) throw RunTimeError(runtime::kOverflow);
  if (negative && number != 0) throw RunTimeError(runtime::kOverflow);

  const unsigned char suffix = atLimit() ? 0 : current();
  switch (suffix) {
    case '%':
      if (number > 0xFFFF) throw RunTimeError(runtime::kTypeMismatch);
      ++position_;
      break;
    case '&':
      if (number >= kTwoTo31) throw RunTimeError(runtime::kTypeMismatch);
      ++position_;
      break;
    case '!':
    case '#':
    case '@':
      ++position_;
      break;
    default:
      break;
  }
  // Up to FFFF the bits are a 16-bit integer, unless "&" asks for 32 bits.
  const double value = number <= 0xFFFF && suffix != '&'
                           ? static_cast<double>(static_cast<std::int16_t>(number))
                           : static_cast<double>(static_cast<std::int32_t>(number));
  return {value, position_};
}

NumberReading NumberReader::readDecimal() {
  startLimit();
  passOver();
  bool signSeen = false;
  bool negative = false;
  if (currentIs('+') || currentIs('-')) {
    signSeen = true;
    negative = current() == '-';
    ++position_;
    passOver();
  }

  std::uint64_t leading = 0;       // the first 19 significant digits
  int significantDigits = 0;       // all of them, beyond the 19th too
  int pointPlace = 0;              // the value is 0.(significant digits) × 10^pointPlace
  std::uint64_t digitsNumber = 0;  // every mantissa digit, for the suffix checks
  int fractionDigits = 0;
  bool anyDigit = false;
  bool point = false;
  while (!atLimit()) {
    const unsigned char code = current();
    if (isDecimalDigit(code)) {
      const unsigned digit = code - '0';
      anyDigit = true;
      if (point) ++fractionDigits;
      digitsNumber = digitsNumber >= kDigitsCap / 10 ? kDigitsCap : digitsNumber * 10 + digit;
      if (significantDigits > 0 || digit != 0) {
        if (significantDigits < kSignificantDigits) leading = leading * 10 + digit;
        ++significantDigits;
        if (!point) ++pointPlace;
      } else if (point) {
        --pointPlace;  // a zero between the point and the first significant digit
      }
      ++position_;
      passOver();
    } else if (code == '.' && !point) {
      point = true;
      ++position_;
      passOver();
    } else {
      // A second point ends the mantissa; it belongs to the number only when
      // no digit came before it.
      if (code == '.' && !anyDigit) {
        ++position_;
        passOver();
      }
      break;
    }
  }

  bool exponentLetter = false;
  int exponent = 0;
  if (!atLimit() && (asciiUpper(current()) == 'E' || asciiUpper(current()) == 'D')) {
    exponentLetter = true;
    ++position_;
    passOver();
    bool exponentNegative = false;
    if (currentIs('+') || currentIs('-')) {
      exponentNegative = current() == '-';
      ++position_;
      passOver();
    }
    while (!atLimit() && isDecimalDigit(current())) {
      exponent = std::min(kMaxExponentDigits, exponent * 10 + (current() - '0'));
      ++position_;
      passOver();
    }
    if (exponentNegative) exponent = -exponent;
  }

  double value = 0.0;
  if (significantDigits > 0) {
    if (!point && !exponentLetter && significantDigits <= kExactIntegerDigits) {
      value = static_cast<double>(leading);
    } else {
      for (int i = std::min(significantDigits, kSignificantDigits); i < kSignificantDigits; ++i) {
        leading *= 10;
      }
      value = scaleDecimal(leading, exponent + pointPlace - kSignificantDigits);
    }
    // An underflow to 0 stays +0.
    if (negative && value != 0.0) value = -value;
  }

  // The suffix checks read the digits as an integer. A number that consumed
  // nothing at all is whole, with the value 0.
  const bool consumedNothing = !signSeen && !anyDigit && !point && !exponentLetter;
  const bool integerForm = anyDigit && !point && !exponentLetter;
  const auto whole = [&](std::uint64_t largestPositive) {
    return consumedNothing ||
           (integerForm && digitsNumber <= (negative ? largestPositive + 1 : largestPositive));
  };
  const unsigned char suffix = atLimit() ? 0 : current();
  switch (suffix) {
    case '%':
      if (!whole(32767)) throw RunTimeError(runtime::kTypeMismatch);
      ++position_;
      break;
    case '&':
      if (!whole(kTwoTo31 - 1)) throw RunTimeError(runtime::kTypeMismatch);
      ++position_;
      break;
    case '@': {
      // The value times 10,000 must be a whole number in the signed 64-bit range.
      if (exponentLetter || fractionDigits > 4) throw RunTimeError(runtime::kTypeMismatch);
      std::uint64_t scaled = digitsNumber;
      bool fits = true;
      for (int i = fractionDigits; i < 4 && fits; ++i) {
        fits = scaled <= kTwoTo63 / 10;
        scaled *= 10;
      }
      fits = fits && scaled <= (negative ? kTwoTo63 : kTwoTo63 - 1);
      if (anyDigit && !fits) throw RunTimeError(runtime::kTypeMismatch);
      ++position_;
      break;
    }
    case '!':
    case '#':
      ++position_;
      break;
    default:
      break;
  }
  return {value, position_};
}

}  // namespace

NumberReading readNumber(std::string_view text, std::size_t start) {
  std::size_t position = std::min(start, text.size());
  while (position < text.size() && isLeadingSpace(static_cast<unsigned char>(text[position]))) {
    ++position;
  }
  NumberReader reader(text, position);
  if (position < text.size() && text[position] == '&') return reader.readRadix();
  return reader.readDecimal();
}

double textToNumber(const Text& text) {
  std::string_view examined = text.view();
  if (examined.size() >= kExaminedLength) {
    std::size_t first = 0;
    while (first < examined.size() && isLeadingSpace(static_cast<unsigned char>(examined[first]))) {
      ++first;
    }
    examined = examined.substr(first, kExaminedLength);
  }
  return readNumber(examined, 0).value;
}

Single toSingle(double value) {
  // 2^128 - 2^103 lies halfway between the largest finite Single and 2^128;
  // it and everything beyond round to infinity.
  constexpr double kFirstOverflowing = 0x1.ffffffp+127;
  if (!(std::fabs(value) < kFirstOverflowing)) throw RunTimeError(runtime::kOverflow);
  const auto single = static_cast<Single>(value);
  // A tiny negative value that rounds to zero is +0, as every zero is.
  return single == 0 ? Single{0} : single;
}

}  // namespace values
