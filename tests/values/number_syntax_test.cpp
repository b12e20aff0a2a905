#include "values/number_syntax.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "runtime/errors.h"
#include "support/checks.h"

namespace values {
namespace {

using testing_support::errorOf;

using namespace std::string_literals;

/// Bytes shown with their control and high characters spelt out.
std::string shown(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == ' ') {
      out += "<SP>";
    } else if (code < 32 || code >= 127) {
      out += "<" + std::to_string(code) + ">";
    } else {
      out += byte;
    }
  }
  return out;
}

/// What a conversion gives: a value, or the number of the error it raises.
struct Outcome {
  double value = 0;
  int error = 0;
};
constexpr Outcome gives(double value) { return {value, 0}; }
constexpr Outcome raises(int error) { return {0, error}; }

/// Checks one conversion; a zero must also be +0.
void expectOutcome(const Outcome& expected, const std::string& input, bool wholeText = true) {
  double value = -1234.5;
  const int error =
      errorOf([&] { value = wholeText ? textToNumber(Text(input)) : readNumber(input, 0).value; });
  EXPECT_EQ(error, expected.error) << shown(input);
  if (expected.error == 0 && error == 0) {
    EXPECT_EQ(value, expected.value) << shown(input);
    EXPECT_EQ(std::signbit(value), std::signbit(expected.value)) << shown(input);
  }
}

struct Case {
  std::string input;
  Outcome expected;
};

constexpr int kOverflow = runtime::kOverflow;
constexpr int kTypeMismatch = runtime::kTypeMismatch;

TEST(TextToNumber, GivesTheValuesOfTheWorkedExamples) {
  const Case cases[] = {
      {"212", gives(212)},
      {" 212", gives(212)},
      {"2 1 2", gives(212)},
      {"21a", gives(21)},
      {"&H64", gives(100)},
      {"1e2", gives(100)},
      {"-5", gives(-5)},
      {"", gives(0)},
      {"abc", gives(0)},
      {".5E+1", gives(5)},
      {"1E", gives(1)},
      {"E5", gives(0)},
      {"1D2", gives(100)},
      {"&17", gives(15)},
      {"&HFFFF", gives(-1)},
      {"&HFFFF&", gives(65535)},
      {"1,000", gives(1)},
      {"$5", gives(0)},
      {"0x10", gives(0)},
      {"12%", gives(12)},
      {"1.%", raises(kTypeMismatch)},
      {".%", raises(kTypeMismatch)},
      {"1E%", raises(kTypeMismatch)},
      {"1.&", raises(kTypeMismatch)},
      {"1E@", raises(kTypeMismatch)},
      {"%", gives(0)},
      {"&-1", raises(kOverflow)},
      {"&H-", raises(kOverflow)},
      {"&+", raises(kOverflow)},
      {"&-0", gives(0)},
      {"&H", gives(0)},
      {"&8", gives(0)},
      {"1E400", raises(kOverflow)},
      {"1E-400", gives(0)},
  };
  for (const auto& c : cases) expectOutcome(c.expected, c.input);
}

// At the area-code prompt no more than three characters reach the
// conversion; only these kinds of text raise an error there.
TEST(TextToNumber, RaisesForThreeCharacterTextsOnlyAtMisplacedSuffixesAndSignedRadixPrefixes) {
  const Case cases[] = {
      // "%" or "&" behind a sign, a point or an exponent letter.
      {"1.%", raises(kTypeMismatch)},
      {".5%", raises(kTypeMismatch)},
      {"-%", raises(kTypeMismatch)},
      {"+%", raises(kTypeMismatch)},
      {"-&", raises(kTypeMismatch)},
      {".&", raises(kTypeMismatch)},
      {"E%", raises(kTypeMismatch)},
      {"d&", raises(kTypeMismatch)},
      {"1E&", raises(kTypeMismatch)},
      {"-.%", raises(kTypeMismatch)},
      {"- %", raises(kTypeMismatch)},
      // "@" behind an exponent letter.
      {"E@", raises(kTypeMismatch)},
      {"1E@", raises(kTypeMismatch)},
      {"1d@", raises(kTypeMismatch)},
      // A radix prefix, then a sign without a digit or "-" with a non-zero digit.
      {"&-1", raises(kOverflow)},
      {"&-7", raises(kOverflow)},
      {"&+", raises(kOverflow)},
      {"&-", raises(kOverflow)},
      {"&H-", raises(kOverflow)},
      {"&h+", raises(kOverflow)},
      {"&O+", raises(kOverflow)},
      {"&o-", raises(kOverflow)},
      {"&+%", raises(kOverflow)},
      // Their neighbours that pass.
      {"&+5", gives(5)},
      {"&-0", gives(0)},
      {"&+0", gives(0)},
      {"&H1", gives(1)},
      {"&-8", raises(kOverflow)},  // a sign followed by no octal digit
      {"12%", gives(12)},
      {"-1%", gives(-1)},
      {"1%", gives(1)},
      {"1 %", gives(1)},
      {"99&", gives(99)},
      {"1.@", gives(1)},
      {".5@", gives(0.5)},
      {"-@", gives(0)},
      {".@", gives(0)},
      {"@", gives(0)},
      {"1.!", gives(1)},
      {"E#", gives(0)},
      {"%5", gives(0)},
      {"5%%", gives(5)},
      {"999", gives(999)},
      {"9E9", gives(9e9)},
      {"-E9", gives(0)},
  };
  for (const auto& c : cases) expectOutcome(c.expected, c.input);
}

// Every text of up to three characters from the syntax's own alphabet: no
// decimal text overflows, an Overflow comes only from a radix prefix and a
// Type mismatch only from a suffix.
TEST(TextToNumber, ShortTextsRaiseOnlyTheErrorsOfTheirKind) {
  const std::string alphabet = "019.+-eEdDhHoOaF&%@!# \t\r\nx\x80\xFF";
  std::string text;
  const auto check = [&] {
    const int error = errorOf([&] { textToNumber(Text(text)); });
    const auto first = text.find_first_not_of(" \t\n");
    const bool radix = first != std::string::npos && text[first] == '&';
    const bool suffix = text.find_first_of("%&@") != std::string::npos;
    if (error == kOverflow) {
      EXPECT_TRUE(radix) << shown(text);
    } else if (error == kTypeMismatch) {
      EXPECT_TRUE(suffix) << shown(text);
    } else {
      EXPECT_EQ(error, 0) << shown(text);
    }
  };
  for (const char a : alphabet) {
    for (const char b : alphabet) {
      for (const char c : alphabet) {
        text = {a, b, c};
        check();
      }
      text = {a, b};
      check();
    }
  }
}

TEST(TextToNumber, PassesOverBlanksTabsLineFeedsAndCarriageReturnsInsideADecimalNumber) {
  const Case cases[] = {
      {"2 1", gives(21)},
      {"- 5", gives(-5)},
      {"+\t7", gives(7)},
      {"1\n2\r3", gives(123)},
      {"\r5", gives(5)},  // a carriage return in front belongs to the number
      {"1 . 5", gives(1.5)},
      {"1 E 2", gives(100)},
      {"1E - 2", gives(0.01)},
      {"1E 2 3", gives(1e23)},  // exact in extended, halfway between doubles: to even
      {"5-3", gives(5)},        // a sign that does not follow the letter is no exponent
      {"5 - 3", gives(5)},
      {"1E+-2", gives(1)},
      {"&H 64", gives(0)},  // nothing is passed over in a radix number
      {"& 17", gives(0)},
      {"&H6 4", gives(6)},
  };
  for (const auto& c : cases) expectOutcome(c.expected, c.input);
}

TEST(TextToNumber, ReadsMantissaPointAndExponentByTheirOwnRules) {
  const Case cases[] = {
      {"-", gives(0)},
      {"+", gives(0)},
      {".", gives(0)},
      {"E", gives(0)},
      {"d", gives(0)},
      {"1.5", gives(1.5)},
      {"1.", gives(1)},
      {".05", gives(0.05)},
      {"00012", gives(12)},
      {"1.2.3", gives(1.2)},  // a second point ends the mantissa
      {"1..5", gives(1)},
      {"..5", gives(0)},  // the second point is consumed when no digit came before it
      {"..E5", gives(0)},
      {"1.5e3", gives(1500)},
      {"1.5D-3", gives(0.0015)},
      {"2e+3", gives(2000)},
      {"1E+", gives(1)},
      {"1Ex", gives(1)},
      {"1E\xFF"
       "5",
       gives(1)},  // bytes 128 to 255 are never digits
      {"E\xB5", gives(0)},
      {"1\x80"
       "2",
       gives(1)},
      {"\xB9", gives(0)},
      {"123.456", gives(123.456)},
      {"0.1", gives(0.1)},
      {"-0.5", gives(-0.5)},
      {"3.4E+38", gives(3.4e38)},
      {"1" + std::string(30, '0'), gives(1e30)},
  };
  // The extended product lies within a few units of 2^-64 (relative) of the
  // exact value, so, away from the midpoints between doubles, the result is
  // the double nearest to the decimal, which is what the literals hold.
  for (const auto& c : cases) expectOutcome(c.expected, c.input);
}

TEST(TextToNumber, ZeroIsAlwaysPositive) {
  // -1E-325 is not zero until it is rounded to a double.
  for (const std::string input :
       {"-0", "-0.000", "-0E5", "-.", "-", "-1E-400", "-1E-325", "&-0", "-0%", "0E400", "-0E400"}) {
    expectOutcome(gives(0), input);
  }
}

TEST(TextToNumber, ExaminesAtMost128CharactersBehindTheLeadingSpace) {
  const Case cases[] = {
      {std::string(200, ' ') + "7", gives(7)},
      {std::string(150, '\t') + "\n\n 7", gives(7)},
      {"1" + std::string(200, ' ') + "2", gives(1)},
      // 128 characters: all examined. 129: the last one is not.
      {"1" + std::string(126, ' ') + "2", gives(12)},
      {"1" + std::string(127, ' ') + "2", gives(1)},
      {std::string(100, ' ') + "1" + std::string(126, ' ') + "2", gives(12)},
      {std::string(100, ' ') + "1" + std::string(127, ' ') + "2", gives(1)},
      // A carriage return is not dropped in front of the 128.
      {"\r" + std::string(127, ' ') + "5", gives(0)},
      {"\r" + std::string(126, ' ') + "5", gives(5)},
      // A suffix beyond the examined characters is not seen.
      {"1." + std::string(126, ' ') + "%", gives(1)},
      {"1." + std::string(125, ' ') + "%", raises(kTypeMismatch)},
  };
  for (const auto& c : cases) expectOutcome(c.expected, c.input);
}

TEST(TextToNumber, ChecksTypeSuffixesAgainstTheNumber) {
  const Case cases[] = {
      {"12!", gives(12)},
      {"1.5!", gives(1.5)},
      {"1E2#", gives(100)},
      {"1E#", gives(1)},
      // "%": whole and within -32768..32767.
      {"32767%", gives(32767)},
      {"32768%", raises(kTypeMismatch)},
      {"-32768%", gives(-32768)},
      {"-32769%", raises(kTypeMismatch)},
      {"-0%", gives(0)},
      {"1 2 %", gives(12)},
      {"0000000000000000000000000000012%", gives(12)},
      {"99999999999999999999999%", raises(kTypeMismatch)},
      {"1.0%", raises(kTypeMismatch)},
      {"1E0%", raises(kTypeMismatch)},
      // "&": whole and within the signed 32-bit range.
      {"32768&", gives(32768)},
      {"2147483647&", gives(2147483647)},
      {"2147483648&", raises(kTypeMismatch)},
      {"-2147483648&", gives(-2147483648.0)},
      {"-2147483649&", raises(kTypeMismatch)},
      {"-&", raises(kTypeMismatch)},
      // "@": no exponent letter, at most four digits behind the point, and
      // the value times 10,000 a whole number in the signed 64-bit range.
      {"1.2345@", gives(1.2345)},
      {"1.23456@", raises(kTypeMismatch)},
      {"1.23400@", raises(kTypeMismatch)},
      {"922337203685477.5807@", gives(922337203685477.5807)},
      {"922337203685477.5808@", raises(kTypeMismatch)},
      {"-922337203685477.5808@", gives(-922337203685477.5808)},
      {"-922337203685477.5809@", raises(kTypeMismatch)},
      {"922337203685478@", raises(kTypeMismatch)},
      {"1E2@", raises(kTypeMismatch)},
      {"+@", gives(0)},
      // An overflowing value is found before the suffix.
      {"1E400%", raises(kOverflow)},
  };
  for (const auto& c : cases) expectOutcome(c.expected, c.input);
}

TEST(TextToNumber, ReadsRadixNumbersAs16Or32BitIntegers) {
  const Case cases[] = {
      {"&h64", gives(100)},
      {"&HfF", gives(255)},
      {"&H7FFF", gives(32767)},
      {"&H8000", gives(-32768)},
      {"&HFFFF", gives(-1)},
      {"&H10000", gives(65536)},
      {"&H7FFFFFFF", gives(2147483647)},
      {"&H80000000", gives(-2147483648.0)},
      {"&HFFFFFFFF", gives(-1)},
      {"&H00000000000FFFFFFFF", gives(-1)},  // leading zeros need no bits
      {"&H100000000", raises(kOverflow)},
      {"&H+FFFF", gives(-1)},
      {"&H-0", gives(0)},
      {"&H-FFFF", raises(kOverflow)},
      {"&H1G", gives(1)},
      {"&O17", gives(15)},
      {"&o777", gives(511)},
      {"&177777", gives(-1)},
      {"&37777777777", gives(-1)},
      {"&40000000000", raises(kOverflow)},
      {"&19", gives(1)},
      {"&A", gives(0)},  // octal: A is no digit
      {"&", gives(0)},
      {"&O", gives(0)},
      // The suffixes of a radix number.
      {"&HFFFF%", gives(-1)},
      {"&H10000%", raises(kTypeMismatch)},
      {"&HFFFF!", gives(-1)},
      {"&HFFFF@", gives(-1)},
      {"&H10&", gives(16)},
      {"&H7FFFFFFF&", gives(2147483647)},
      {"&H80000000&", raises(kTypeMismatch)},
      {"&H%", gives(0)},
      {"&H-%", raises(kOverflow)},
      {"&H1 %", gives(1)},  // the blank ends the number before the suffix
  };
  for (const auto& c : cases) expectOutcome(c.expected, c.input);
}

TEST(TextToNumber, ScalesTheFirst19DigitsThroughTheExtendedIntermediate) {
  const double twoTo53 = 9007199254740992.0;
  const Case cases[] = {
      // The 20th and later digits are dropped, but still place the point.
      {"12345678901234567890123", gives(12345678901234567890000.0)},
      {"1234567890123456789012345E-6", gives(1234567890123456789.0)},
      {"1" + std::string(100, '0') + "E-100", gives(1)},
      {"." + std::string(100, '0') + "1E101", gives(1)},
      // 2^53 + 1 lies halfway between two doubles. M = 9007199254740993000
      // times 10^-3 rounded to extended (just below 1/1000) is
      // 2^53 + 1 - 0.00037..., which rounds to 2^53 + 1 in extended; the tie
      // then goes to the even double 2^53.
      {"9007199254740993", gives(twoTo53)},
      // The 1 in the 21st digit is dropped, so this too is 2^53, although
      // the exact decimal lies above the midpoint.
      {"9007199254740993.00001", gives(twoTo53)},
      {"9007199254740995", gives(twoTo53 + 4)},  // a tie, to the even neighbour above
      // 147573952589676757000 = 2^67 + 10·2^15 + 2^14 + 8: 8 above the
      // midpoint between the doubles 2^67 + 10·2^15 and 2^67 + 11·2^15. M times
      // the exact 10^2 lies exactly halfway between two extended values
      // (16 apart there) and goes to the even one, the midpoint; the
      // midpoint then goes to the even double, the lower one.
      {"147573952589676757000", gives(std::ldexp(4503599627370496.0 + 10, 15))},
      // The largest finite double and its neighbourhood: only a product
      // below it is a value.
      {"1.7976931348623157E+308", gives(DBL_MAX)},
      {"1.7976931348623158E+308", raises(kOverflow)},  // would round to it, but lies above
      {"1E308", gives(1e308)},
      {"1E309", raises(kOverflow)},
      // The subnormal range: one rounding from extended to the subnormal grid.
      {"2.2250738585072014E-308", gives(DBL_MIN)},
      {"4.9E-324", gives(std::numeric_limits<double>::denorm_min())},
      {"2.4703282292062328E-324", gives(std::numeric_limits<double>::denorm_min())},
      {"2.4703282292062327E-324", gives(0)},  // below half the smallest subnormal
      {"1E-323", gives(2 * std::numeric_limits<double>::denorm_min())},
      // The exponent's digits stop at 32767 instead of wrapping round.
      {"1E32767", raises(kOverflow)},
      {"1E65536", raises(kOverflow)},
      {"1E99999999", raises(kOverflow)},
      {"1E-99999999", gives(0)},
  };
  for (const auto& c : cases) expectOutcome(c.expected, c.input, false);
}

// The order of the products shows: each is rounded to 64 bits, lowest octal
// digit of |k| first. Worked with exact rational arithmetic (significands in
// hexadecimal, each value significand × 2^exponent):
//   4536663667446809194E-55, |k| = 55 = octal 67:
//     × 10^-7  (0xD6BF94D5E57A42BC × 2^-87)  -> 0xD3413ECA315CA177 × 2^-25
//     × 10^-48 (0xBB127C53B17EC159 × 2^-223) -> 0x9A5FEA0CC7502400 × 2^-184,
//     whose last 11 bits 0x400 are a tie for the double: to even, below the
//     correctly rounded 0x1.34bfd4198ea05p-121.
//   1782498460643126381E-21, |k| = 21 = octal 25:
//     × 10^-5  (0xA7C5AC471B478423 × 2^-80)  -> 0x81B19F0136FA1C48 × 2^-19
//     × 10^-16 (0xE69594BEC44DE15B × 2^-117) -> 0xE9A2B92FF09BBBFF × 2^-73,
//     just below the tie (0x3FF), where the exact value lies just above it.
//   2342471570853991528E15, |k| = 15 = octal 17, both factors exact:
//     × 10^7 -> 0x9B0303107DF119DE × 2^21, × 10^8 -> 0xE6FC4BB9BBEEFC00 × 2^47,
//     a tie for the double again, to even, above the correctly rounded value.
// Multiplying from the highest octal digit down gives the other neighbour
// in all three.
TEST(TextToNumber, RoundsEachProductFromTheLowestOctalDigitUp) {
  const Case cases[] = {
      {"4536663667446809194E-55", gives(0x1.34bfd4198ea04p-121)},
      {"1782498460643126381E-21", gives(0x1.d345725fe1377p-10)},
      {"2342471570853991528E15", gives(0x1.cdf8977377de0p+110)},
      {"-2342471570853991528E15", gives(-0x1.cdf8977377de0p+110)},
  };
  for (const auto& c : cases) expectOutcome(c.expected, c.input);
}

// Up to 15 digits a plain integer is exact; the same number written with a
// point or an exponent goes through the extended product and must agree.
TEST(TextToNumber, PlainIntegersAgreeWithTheirScaledForms) {
  const struct {
    std::string digits;
    double value;
  } cases[] = {
      {"212", 212},
      {"1", 1},
      {"65535", 65535},
      {"999999999999999", 999999999999999.0},
      {"123456789012345", 123456789012345.0},
      {"1000000000000000", 1e15},
      {"9007199254740992", 9007199254740992.0},
  };
  for (const auto& c : cases) {
    for (const std::string& form : {c.digits, c.digits + ".", c.digits + "E0", c.digits + ".000",
                                    "0" + c.digits, "-" + c.digits}) {
      const double expected = form[0] == '-' ? -c.value : c.value;
      expectOutcome(gives(expected), form);
    }
  }
}

// Against the correctly rounded value of the C library: the extended
// product with its three roundings and the dropped digits beyond the 19th
// may end one unit away, never more.
TEST(TextToNumber, LiesWithinOneUnitOfTheCorrectlyRoundedValue) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<int> digitCount(1, 25);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-340, 290);
  std::uniform_int_distribution<int> blanks(0, 9);
  for (int round = 0; round < 20000; ++round) {
    std::string plain;
    const int count = digitCount(random);
    const int pointAt = std::uniform_int_distribution<int>(0, count)(random);
    for (int i = 0; i < count; ++i) {
      if (i == pointAt) plain += '.';
      plain += static_cast<char>('0' + digit(random));
    }
    plain += "E" + std::to_string(exponent(random));
    const double reference = std::strtod(plain.c_str(), nullptr);
    if (!(reference < DBL_MAX / 2)) continue;
    // The same number with blanks passed over inside it.
    std::string spaced;
    for (const char c : plain) {
      spaced += c;
      if (blanks(random) == 0) spaced += ' ';
    }
    const double value = readNumber(spaced, 0).value;
    EXPECT_TRUE(value == reference || value == std::nextafter(reference, 0.0) ||
                value == std::nextafter(reference, DBL_MAX))
        << plain << " gives " << value << ", nearest " << reference;
  }
}

TEST(ReadNumber, EndsBehindTheNumberAndItsSuffix) {
  const struct {
    std::string text;
    std::size_t start;
    double value;
    std::size_t end;
  } cases[] = {
      {"212", 0, 212, 3},
      {"212,5", 0, 212, 3},
      {"  212  ,5", 0, 212, 7},  // the blanks behind a decimal number are passed over
      {"x 212", 1, 212, 5},
      {"212%,", 0, 212, 4},
      {"12 % x", 0, 12, 4},
      {"12!x", 0, 12, 3},
      {"1 2 3", 0, 123, 5},
      {"12\r\n", 0, 12, 4},
      {"\r\n12", 0, 12, 4},
      {"5-3", 0, 5, 1},
      {"1..5", 0, 1, 2},
      {"..5", 0, 0, 2},
      {"1E", 0, 1, 2},
      {"1E+", 0, 1, 3},
      {"1E+x", 0, 1, 3},
      {"abc", 0, 0, 0},
      {"  abc", 0, 0, 2},
      {"\t\n x", 0, 0, 3},
      {"-x", 0, 0, 1},
      {"", 0, 0, 0},
      {"12", 2, 0, 2},
      {"&H64 ,", 0, 100, 4},  // nothing behind a radix number is passed over
      {"&H64%", 0, 100, 5},
      {"&H1G", 0, 1, 3},
      {"&19", 0, 1, 2},
      {"&8", 0, 0, 1},
      {"&H", 0, 0, 2},
      {"&", 0, 0, 1},
      {"&H 5", 0, 0, 2},
      {"& 5", 0, 0, 1},
      {"7,&H10", 2, 16, 6},
  };
  for (const auto& c : cases) {
    const NumberReading reading = readNumber(c.text, c.start);
    EXPECT_EQ(reading.value, c.value) << shown(c.text) << " from " << c.start;
    EXPECT_EQ(reading.end, c.end) << shown(c.text) << " from " << c.start;
  }
}

TEST(ReadNumber, ExaminesAtMost255CharactersFromTheNumbersFirst) {
  const struct {
    std::string text;
    double value;
    std::size_t end;
  } cases[] = {
      {"1" + std::string(254, '0') + "5", 1e254, 255},
      {"  1" + std::string(300, '0'), 1e254, 257},
      {"1" + std::string(253, ' ') + "2", 12, 255},
      {"1" + std::string(254, ' ') + "2", 1, 255},
      {"1" + std::string(254, ' ') + "%", 1, 255},
      {"1" + std::string(253, ' ') + "!", 1, 255},  // a suffix at the limit still counts
      // Behind a radix prefix the count starts anew.
      {"&H" + std::string(254, '0') + "1", 1, 257},
      {"&H" + std::string(255, '0') + "1", 0, 257},
      {"&" + std::string(254, '0') + "7", 7, 256},
      {"&" + std::string(255, '0') + "7", 0, 256},
  };
  for (const auto& c : cases) {
    const NumberReading reading = readNumber(c.text, 0);
    EXPECT_EQ(reading.value, c.value) << shown(c.text);
    EXPECT_EQ(reading.end, c.end) << shown(c.text);
  }
}

TEST(ToSingle, RoundsToTheNearestSingleAndRaisesBeyondTheLargest) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  const struct {
    double value;
    float expected;
    int error;
  } cases[] = {
      {212, 212.0f, 0},
      {-2.5, -2.5f, 0},
      {0.1, 0.1f, 0},
      {0x1.000001p0, 1.0f, 0},                  // halfway: to the even neighbour below
      {0x1.000003p0, 0x1.000004p0f, 0},         // halfway: to the even neighbour above
      {0x1.0000010000001p0, 0x1.000002p0f, 0},  // just above halfway
      {FLT_MAX, FLT_MAX, 0},
      {0x1.fffffefffffffp127, FLT_MAX, 0},  // just below halfway to 2^128
      {-0x1.fffffefffffffp127, -FLT_MAX, 0},
      {0x1.ffffffp127, 0, kOverflow},  // halfway: the even neighbour is 2^128
      {-0x1.ffffffp127, 0, kOverflow},
      {0x1p128, 0, kOverflow},
      {1e300, 0, kOverflow},
      {-3.5e38, 0, kOverflow},
      {DBL_MAX, 0, kOverflow},
      {0x1p-149, tiny, 0},
      {0x1.8p-149, 2 * tiny, 0},  // halfway between 1 and 2 units: to 2
      {0x1p-150, 0.0f, 0},        // halfway between 0 and 1 unit: to 0
      {0x1.0000000000001p-150, tiny, 0},
      {1e-50, 0.0f, 0},
      {-1e-50, 0.0f, 0},
  };
  for (const auto& c : cases) {
    float single = -1;
    EXPECT_EQ(errorOf([&] { single = toSingle(c.value); }), c.error) << c.value;
    if (c.error == 0) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(single), std::bit_cast<std::uint32_t>(c.expected))
          << std::hexfloat << c.value;
    }
  }
}

}  // namespace
}  // namespace values
