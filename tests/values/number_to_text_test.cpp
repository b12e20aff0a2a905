#include "values/number_to_text.h"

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
#include <vector>

namespace values {
namespace {

struct Case {
  float value;
  std::string_view text;
};

void expectTexts(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(numberToText(c.value).view(), c.text) << std::hexfloat << c.value;
  }
}

TEST(NumberToText, WritesTheWorkedExamples) {
  expectTexts({
      {212, " 212"},
      {-5, "-5"},
      {0, " 0"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {0.05f, " .05"},
      {0.01f, " .01"},  // 0.009999999776...: the eighth digit 7 carries through seven nines
      {0.1f, " .1"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {1.5f, " 1.5"},
      {123.456f, " 123.456"},
      {3.14159265f, " 3.141593"},
      {-1234.5678f, "-1234.568"},
      {999, " 999"},
      {65535, " 65535"},
      {1200000, " 1200000"},
      {1234567, " 1234567"},
      {9999999, " 9999999"},
      {10000000, " 1E+07"},
      {12000000, " 1.2E+07"},
      {12345678, " 1.234568E+07"},
      {16777216, " 1.677722E+07"},
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {0.00012345f, " 1.2345E-04"},
      {0.01234567f, " 1.234567E-02"},
      {3.4E+38f, " 3.4E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  });
}

TEST(NumberToText, HandlesSignRoundingAndFormBoundaries) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  expectTexts({
      {-0.0f, " 0"},
      {-tiny, "-1.401298E-45"},
      {1234567.4f, " 1234567"},  // held as 1234567.375: the eighth digit is 3
      {1234567.5f, " 1234568"},  // held exactly: the eighth digit 5 rounds up
      {0.000001f, " .000001"},   // 0.00000099999999747...: seven nines carry, positional
      {0.00000001f, " 1E-08"},   // carries the same way into the exponent form
      {100000000, " 1E+08"},
      {99999999.0f, " 1E+08"},  // held as 100000000
      {9999998, " 9999998"},
      {10000001, " 1E+07"},         // eight digits: the eighth, 1, is dropped
      {10000005, " 1.000001E+07"},  // the eighth digit 5 rounds up
      {0.001f, " .001"},
      {0.0001f, " .0001"},
      {1.5e-7f, " 1.5E-07"},
      {-1.0f, "-1"},
      {2.5f, " 2.5"},
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {1e38f, " 1E+38"},
      {1e-38f, " 9.999999E-39"},  // a subnormal, 9.9999993504...E-39
  });
}

// ---------------------------------------------------------------------------
// The reference: the same rules applied to the digits that the C library
// prints for the exact value. Asked for 120 significant digits, it prints the
// whole decimal expansion of a Single, which never has more than 112.

struct ExactDigits {
  std::string digits;  // significant digits, no leading zero
  int place;           // the value is 0.digits × 10^place
};

ExactDigits exactDigits(float value) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.119e", std::fabs(static_cast<double>(value)));
  const std::string printed(buffer);
  const auto letter = printed.find('e');
  ExactDigits exact;
  exact.digits = printed.substr(0, 1) + printed.substr(2, letter - 2);
  exact.place = std::atoi(printed.c_str() + letter + 1) + 1;
  return exact;
}

// Rounds the digit string to `count` digits; `up` decides from the digits
// that follow. Returns the new place.
int roundDigits(std::string& digits, std::size_t count, bool up, int place) {
  digits.resize(count);
  if (!up) return place;
  std::size_t i = count;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits = "1" + digits;
    digits.resize(count);
    return place + 1;
  }
  ++digits[i - 1];
  return place;
}

std::string referenceText(float value) {
  if (value == 0) return " 0";
  ExactDigits exact = exactDigits(value);
  std::string d = exact.digits;
  int place = exact.place;
  if (d.size() > 16) {
    const std::string rest = d.substr(17);
    const bool beyond = rest.find_first_not_of('0') != std::string::npos;
    const bool odd = (d[15] - '0') % 2 == 1;
    const bool up = d[16] > '5' || (d[16] == '5' && (beyond || odd));
    place = roundDigits(d, 16, up, place);
  }
  if (d.size() > 7) place = roundDigits(d, 7, d[7] >= '5', place);
  while (d.back() == '0') d.pop_back();

  const int n = static_cast<int>(d.size());
  const int e = place - n;
  const int ip = place;
  std::string body;
  if (e < -7 || e > 7 || ip > 7) {
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", ip - 1 >= 0 ? '+' : '-', std::abs(ip - 1));
    body = d.substr(0, 1) + (n > 1 ? "." + d.substr(1) : "") + exponent;
  } else if (ip <= 0) {
    body = "." + std::string(static_cast<std::size_t>(-ip), '0') + d;
  } else {
    const std::string padded = d + std::string(static_cast<std::size_t>(std::max(0, ip - n)), '0');
    const auto front = static_cast<std::size_t>(ip);
    body = padded.substr(0, front) + (front < padded.size() ? "." + padded.substr(front) : "");
  }
  return (std::signbit(value) ? "-" : " ") + body;
}

TEST(NumberToTextReference, PrintsExactExpansions) {
  // 0.1f = 13421773 / 2^27 exactly.
  const ExactDigits tenth = exactDigits(0.1f);
  EXPECT_EQ(tenth.digits.substr(0, 27), "100000001490116119384765625");
  EXPECT_EQ(tenth.digits.find_first_not_of('0', 27), std::string::npos);
  EXPECT_EQ(tenth.place, 0);
  // The smallest Single, 2^-149, has 105 significant digits, ending in 5.
  const ExactDigits tiniest = exactDigits(std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(tiniest.digits.find_last_not_of('0'), 104u);
  EXPECT_EQ(tiniest.digits[104], '5');
  EXPECT_EQ(tiniest.place, -44);
}

void expectAsReference(float value) {
  ASSERT_EQ(numberToText(value).view(), referenceText(value)) << std::hexfloat << value;
}

TEST(NumberToText, AgreesWithTheExactExpansionForAllPowersOfTwo) {
  for (int exponent = -149; exponent <= 127; ++exponent) {
    const float power = std::ldexp(1.0f, exponent);
    expectAsReference(power);
    expectAsReference(-power);
    expectAsReference(std::nextafter(power, 0.0f));
    expectAsReference(std::nextafter(power, FLT_MAX));
  }
}

TEST(NumberToText, AgreesWithTheExactExpansionNearPowersOfTen) {
  for (int exponent = -45; exponent <= 38; ++exponent) {
    const std::string text = "1e" + std::to_string(exponent);
    float value = std::strtof(text.c_str(), nullptr);
    for (int step = 0; step < 3; ++step) value = std::nextafter(value, 0.0f);
    for (int step = 0; step < 7; ++step) {
      expectAsReference(value);
      value = std::nextafter(value, FLT_MAX);
    }
  }
}

// The Singles on either side of a point where the eighth digit turns from
// 4 to 5, in every decade, and of a point where the sixteenth digit could
// carry into the eighth.
TEST(NumberToText, AgreesWithTheExactExpansionAtSeventhDigitBoundaries) {
  std::mt19937 random(1985);
  std::uniform_int_distribution<int> seven(1000000, 9999999);
  for (int decade = -45; decade <= 38; ++decade) {
    std::vector<int> leads = {1000000, 1234567, 4999999, 9999998, 9999999};
    for (int i = 0; i < 40; ++i) leads.push_back(seven(random));
    for (const int lead : leads) {
      const std::string digits = std::to_string(lead);
      for (const std::string tail : {"5", "4999999995", "49999999949"}) {
        const std::string text =
            digits.substr(0, 1) + "." + digits.substr(1) + tail + "e" + std::to_string(decade);
        const float near = std::strtof(text.c_str(), nullptr);
        if (!std::isfinite(near)) continue;
        expectAsReference(near);
        expectAsReference(std::nextafter(near, 0.0f));
        expectAsReference(std::nextafter(near, FLT_MAX));
      }
    }
  }
}

TEST(NumberToText, AgreesWithTheExactExpansionForRandomSingles) {
  std::mt19937 random(4242);
  for (int round = 0; round < 300000; ++round) {
    const auto bits = static_cast<std::uint32_t>(random());
    if (((bits >> 23) & 0xFF) == 0xFF) continue;  // infinities and NaNs never reach the form
    expectAsReference(std::bit_cast<float>(bits));
  }
}

TEST(TabledNumberText, HoldsNumberToTextOfEveryWholeNumberUpTo999) {
  for (int number = 0; number <= kLargestTabledNumber; ++number) {
    const auto value = static_cast<Single>(number);
    EXPECT_EQ(tabledNumberText(value), numberToText(value).view()) << number;
  }
  EXPECT_EQ(tabledNumberText(212), " 212");
  EXPECT_EQ(tabledNumberText(7), " 7");
  EXPECT_EQ(tabledNumberText(-0.0f), " 0");
  // Every other value is left to numberToText.
  for (const Single other : {-1.0f, -212.0f, 0.5f, 211.99998f, 999.5f, 1000.0f, 1e30f,
                             std::numeric_limits<Single>::denorm_min()}) {
    EXPECT_EQ(tabledNumberText(other), "") << other;
  }
}

TEST(NumberToText, NeverExceedsThirteenCharacters) {
  std::mt19937 random(99);
  for (int round = 0; round < 100000; ++round) {
    const auto bits = static_cast<std::uint32_t>(random());
    if (((bits >> 23) & 0xFF) == 0xFF) continue;
    const auto size = numberToText(std::bit_cast<float>(bits)).size();
    ASSERT_GE(size, 2u);
    ASSERT_LE(size, 13u);
  }
}

}  // namespace
}  // namespace values
