#include "values/extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace values {
namespace {

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

std::string describe(Extended x) {
  return std::to_string(x.significand()) + " * 2^" + std::to_string(x.exponent());
}

TEST(Extended, LoadsA64BitIntegerExactly) {
  const struct {
    std::uint64_t value;
    std::uint64_t significand;
    int exponent;
  } cases[] = {
      {1, kTop, -63},
      {212, std::uint64_t{212} << 56, -56},
      {kTop, kTop, 0},
      {~std::uint64_t{0}, ~std::uint64_t{0}, 0},             // all 64 bits kept, none rounded
      {2120000000000000000, 2120000000000000000u << 3, -3},  // 2^60 < 2.12e18 < 2^61
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    const Extended x = Extended::fromInteger(c.value);
    EXPECT_EQ(x.significand(), c.significand) << c.value;
    EXPECT_EQ(x.exponent(), c.exponent) << c.value;
  }
  EXPECT_TRUE(Extended::fromInteger(0).isZero());
  EXPECT_EQ(Extended::fromParts(3, 10), Extended::fromParts(3u << 20, -10));
}

TEST(Extended, MultipliesRoundingToNearestWithTiesToEven) {
  const auto parts = [](std::uint64_t significand, int exponent) {
    return Extended::fromParts(significand, exponent);
  };
  const struct {
    const char* what;
    Extended a;
    Extended b;
    Extended product;
  } cases[] = {
      {"exact", parts(3, 0), parts(5, 0), parts(15, 0)},
      {"exact with exponents", parts(3, -40), parts(7, 100), parts(21, 60)},
      // (2^64 - 1)^2 = 2^128 - 2^65 + 1: the dropped 1 is far below half.
      {"below half", parts(~0ull, 0), parts(~0ull, 0), parts(~0ull - 1, 64)},
      // (2^63 + 1) · 3·2^62 = 3·2^125 + 3·2^62: 3·2^62 + 1.5 units, a tie,
      // and the odd significand goes up.
      {"tie, odd", parts(kTop + 1, 0), parts(3ull << 62, 0), parts((3ull << 62) + 2, 63)},
      // (2^63 + 3) · 3·2^62: 3·2^62 + 4.5 units; the even significand stays.
      {"tie, even", parts(kTop + 3, 0), parts(3ull << 62, 0), parts((3ull << 62) + 4, 63)},
      // (2^63 + 1)(2^64 - 2) = 2^127 - 2 rounds up to 2^127, carrying out of 64 bits.
      {"carry", parts(kTop + 1, 0), parts(~0ull - 1, 0), parts(kTop, 64)},
      {"by zero", parts(12345, 7), Extended{}, Extended{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a * c.b, c.product) << c.what << ": " << describe(c.a * c.b);
    EXPECT_EQ(c.b * c.a, c.product) << c.what << " (swapped)";
  }
}

TEST(Extended, RoundsToTheNearestDoubleIncludingSubnormals) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const auto parts = [](std::uint64_t significand, int exponent) {
    return Extended::fromParts(significand, exponent);
  };
  const struct {
    const char* what;
    Extended x;
    double expected;
  } cases[] = {
      {"zero", Extended{}, 0.0},
      {"one", parts(1, 0), 1.0},
      {"2^64 - 1 rounds up", parts(~0ull, 0), 0x1p64},
      {"2^53 + 1, tie to even below", parts((1ull << 53) + 1, 0), 0x1p53},
      {"2^53 + 3, tie to even above", parts((1ull << 53) + 3, 0), 0x1p53 + 4},
      {"just above a tie", parts(((1ull << 53) + 1) << 10 | 1, -10), 0x1p53 + 2},
      {"largest double", parts((1ull << 53) - 1, 971), DBL_MAX},
      {"just below the tie above the largest", parts((((1ull << 54) - 1) << 10) - 1, 960), DBL_MAX},
      {"tie above the largest", parts((1ull << 54) - 1, 970),
       std::numeric_limits<double>::infinity()},
      {"smallest normal", parts(1, -1022), DBL_MIN},
      {"smallest subnormal", parts(1, -1074), tiny},
      {"1.5 subnormal units, tie to 2", parts(3, -1075), 2 * tiny},
      {"2.5 subnormal units, tie to 2", parts(5, -1075), 2 * tiny},
      {"half a subnormal unit, tie to 0", parts(1, -1075), 0.0},
      {"just above half a unit", parts(kTop + 1, -1075 - 63), tiny},
      {"far below", parts(~0ull, -1200), 0.0},
      // 2^52 - 0.5 units lies halfway between the largest subnormal (odd)
      // and the smallest normal (even).
      {"rounds up into the normal range", parts((1ull << 53) - 1, -1075), DBL_MIN},
      {"largest subnormal", parts((1ull << 52) - 1, -1074), DBL_MIN - tiny},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.x.toDouble()),
              std::bit_cast<std::uint64_t>(c.expected))
        << c.what << ": " << std::hexfloat << c.x.toDouble();
  }
}

TEST(Extended, OrdersByValue) {
  const Extended zero;
  const Extended one = Extended::fromInteger(1);
  const Extended two = Extended::fromInteger(2);
  const Extended half = Extended::fromParts(1, -1);
  const Extended almostTwo = Extended::fromParts(~0ull, -63);
  EXPECT_LT(zero, half);
  EXPECT_LT(half, one);
  EXPECT_LT(one, almostTwo);
  EXPECT_LT(almostTwo, two);
  EXPECT_GT(two, zero);
  EXPECT_EQ(one, Extended::fromParts(4, -2));
  EXPECT_LE(zero, Extended{});
}

// A plain unsigned integer for the check below, built only by
// multiplication and shifts, unlike the division the powers come from.
class Wide {
 public:
  explicit Wide(std::uint64_t value)
      : limbs_{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)} {
    trim();
  }
  static Wide tenTo(int n) {
    Wide result(1);
    for (int i = 0; i < n; ++i) result.multiply(10);
    return result;
  }
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  Wide& operator*=(const Wide& other) {
    std::vector<std::uint32_t> result(limbs_.size() + other.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
        const std::uint64_t t = std::uint64_t{limbs_[i]} * other.limbs_[j] + result[i + j] + carry;
        result[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      result[i + other.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    limbs_ = result;
    trim();
    return *this;
  }
  Wide shifted(int bits) const {
    Wide result = *this;
    for (int i = 0; i < bits; ++i) result.multiply(2);
    return result;
  }
  // |a - b|
  static Wide distance(Wide a, Wide b) {
    if (a < b) std::swap(a, b);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::int64_t t = std::int64_t{a.limbs_[i]} - borrow - (i < b.limbs_.size() ? b.limbs_[i] : 0);
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      a.limbs_[i] = static_cast<std::uint32_t>(t);
    }
    a.trim();
    return a;
  }
  friend bool operator<(const Wide& a, const Wide& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i];
    }
    return false;
  }
  friend bool operator==(const Wide& a, const Wide& b) { return a.limbs_ == b.limbs_; }

 private:
  void trim() {
    while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// A correctly rounded R = s·2^x of 10^n lies within half a unit 2^x of it,
// and on a tie its significand is even. Scaled to whole numbers:
//   n >= 0:  |s·2^x − 10^n| ≤ 2^x / 2, both sides times 2^max(0, −x);
//   n < 0:   |s·10^−n − 2^−x| ≤ 10^−n / 2, the first times 10^−n·2^−x.
TEST(RoundedPowerOfTen, IsTheNearestExtendedValueForEveryExponent) {
  for (int n = -kMaxPowerOfTen; n <= kMaxPowerOfTen; ++n) {
    const Extended power = roundedPowerOfTen(n);
    ASSERT_NE(power.significand() & kTop, 0u) << n;
    const int x = power.exponent();
    Wide value(power.significand());
    Wide exact(1);
    Wide unit(1);
    if (n >= 0) {
      value = value.shifted(std::max(0, x));
      exact = Wide::tenTo(n).shifted(std::max(0, -x));
      unit = unit.shifted(std::max(0, x));
    } else {
      ASSERT_LT(x, 0) << n;
      value *= Wide::tenTo(-n);
      exact = exact.shifted(-x);
      unit = Wide::tenTo(-n);
    }
    Wide twiceDistance = Wide::distance(value, exact);
    twiceDistance.multiply(2);
    EXPECT_FALSE(unit < twiceDistance) << "10^" << n << " as " << describe(power);
    if (twiceDistance == unit) {
      EXPECT_EQ(power.significand() % 2, 0u) << n;
    }
  }
}

TEST(RoundedPowerOfTen, HoldsTheKnownSmallPowers) {
  const struct {
    int n;
    std::uint64_t significand;
    int exponent;
  } cases[] = {
      {0, kTop, -63},
      {1, 0xA000'0000'0000'0000, -60},
      {19, 10'000'000'000'000'000'000u, 0},  // the largest power below 2^64, exact
      // 10^27 = 5^27 · 2^27 with 5^27 = 7450580596923828125 below 2^63: exact.
      {27, 7450580596923828125u << 1, 26},
      // 1/10 = 0.000110011001100...: sixteen nibbles C, then 1100... rounds up.
      {-1, 0xCCCC'CCCC'CCCC'CCCD, -67},
      // 2^73 / 1000 = 9444732965739290427.392: rounds down.
      {-3, 9444732965739290427u, -73},
  };
  for (const auto& c : cases) {
    const Extended power = roundedPowerOfTen(c.n);
    EXPECT_EQ(power.significand(), c.significand) << c.n;
    EXPECT_EQ(power.exponent(), c.exponent) << c.n;
  }
  static_assert(roundedPowerOfTen(2) == Extended::fromInteger(100));
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64

// On x86-64 `long double` is the x87 format with the same 64-bit
// significand, rounding to nearest even by default.
long double asLongDouble(Extended x) {
  return std::ldexp(static_cast<long double>(x.significand()), x.exponent());
}

// A significand with a random number of significant bits: few bits make
// exact products and ties common, many bits make them rare.
std::uint64_t randomSignificand(std::mt19937_64& random) {
  const int bits = std::uniform_int_distribution<int>(1, 64)(random);
  const std::uint64_t raw = random() | kTop;
  return bits == 64 ? raw : (raw >> (64 - bits)) << (64 - bits);
}

TEST(Extended, MultipliesAsTheX87LongDouble) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> exponent(-8000, 8000);
  for (int round = 0; round < 300000; ++round) {
    const Extended a = Extended::fromParts(randomSignificand(random), exponent(random));
    const Extended b = Extended::fromParts(randomSignificand(random), exponent(random));
    const long double expected = asLongDouble(a) * asLongDouble(b);
    ASSERT_EQ(asLongDouble(a * b), expected) << describe(a) << " times " << describe(b);
  }
}

TEST(Extended, RoundsToDoubleAsTheX87LongDouble) {
  std::mt19937_64 random(11);
  // Values from far below the subnormals to the top of the double range.
  std::uniform_int_distribution<int> top(-1140, 1023);
  for (int round = 0; round < 300000; ++round) {
    const Extended x = Extended::fromParts(randomSignificand(random), top(random) - 63);
    const long double wide = asLongDouble(x);
    if (wide >= static_cast<long double>(DBL_MAX)) continue;
    const double expected = static_cast<double>(wide);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(x.toDouble()), std::bit_cast<std::uint64_t>(expected))
        << describe(x);
  }
}

TEST(RoundedPowerOfTen, AgreesWithTheCLibrarysLongDoubleReading) {
  for (int n = -kMaxPowerOfTen; n <= kMaxPowerOfTen; ++n) {
    const std::string text = "1e" + std::to_string(n);
    EXPECT_EQ(asLongDouble(roundedPowerOfTen(n)), std::strtold(text.c_str(), nullptr)) << text;
  }
}

#endif

}  // namespace
}  // namespace values
