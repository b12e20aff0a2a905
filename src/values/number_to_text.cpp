#include "values/number_to_text.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace values {

namespace {

// A Single holds m × 2^e with m below 2^24 and e from -149 to 104. Its
// exact decimal digits come from m × 2^e (e >= 0) or m × 5^-e (e < 0,
// the value then being that integer × 10^e), held in base 10^9 so that the
// digits fall out without division. 5^149 × 2^24 has 112 digits.
class DecimalInteger {
 public:
  static constexpr std::uint32_t kBase = 1'000'000'000;

  explicit DecimalInteger(std::uint32_t value) noexcept {
    limbs_[0] = value % kBase;
    limbs_[1] = value / kBase;
    used_ = limbs_[1] != 0 ? 2 : 1;
  }
  // factor must stay below 2^34 so that limb × factor + carry fits in 64 bits.
  void multiplyBy(std::uint64_t factor) noexcept {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < used_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry != 0) {
      limbs_[used_++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }
  // Writes the decimal digits (values 0 to 9), most significant first, and
  // returns how many there are.
  std::size_t digits(std::array<std::uint8_t, 128>& out) const noexcept {
    std::size_t count = 0;
    std::uint32_t top = limbs_[used_ - 1];
    std::array<std::uint8_t, 9> topDigits{};
    std::size_t topCount = 0;
    do {
      topDigits[topCount++] = static_cast<std::uint8_t>(top % 10);
      top /= 10;
    } while (top != 0);
    while (topCount > 0) out[count++] = topDigits[--topCount];
    for (std::size_t i = used_ - 1; i-- > 0;) {
      std::uint32_t limb = limbs_[i];
      for (std::size_t j = 9; j-- > 0;) {
        out[count + j] = static_cast<std::uint8_t>(limb % 10);
        limb /= 10;
      }
      count += 9;
    }
    return count;
  }

 private:
  std::array<std::uint32_t, 14> limbs_{};
  std::size_t used_ = 1;
};

// Adds one unit at digits[last], carrying leftwards. Returns true when the
// carry ran out of the front: the digits were all nines and are now 1 0...0.
bool carryInto(std::uint8_t* digits, std::size_t last) noexcept {
  for (std::size_t i = last + 1; i-- > 0;) {
    if (digits[i] < 9) {
      ++digits[i];
      return false;
    }
    digits[i] = 0;
  }
  digits[0] = 1;
  return true;
}

}  // namespace

Text numberToText(Single value) {
  if (value == 0) return Text(" 0");
  char text[16];
  std::size_t length = 0;
  text[length++] = std::signbit(value) ? '-' : ' ';

  // The exact value: mantissa × 2^binaryExponent.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t field = (bits >> 23) & 0xFF;
  std::uint32_t mantissa = bits & 0x7F'FFFF;
  int binaryExponent = -149;
  if (field != 0) {
    mantissa |= 0x80'0000;
    binaryExponent = static_cast<int>(field) - 150;
  }
  DecimalInteger exact(mantissa);
  int tenExponent = 0;  // the value is `exact` × 10^tenExponent
  if (binaryExponent >= 0) {
    for (int left = binaryExponent; left > 0; left -= 30) {
      exact.multiplyBy(std::uint64_t{1} << (left < 30 ? left : 30));
    }
  } else {
    constexpr std::uint64_t kFivePower13 = 1'220'703'125;
    int left = -binaryExponent;
    for (; left >= 13; left -= 13) exact.multiplyBy(kFivePower13);
    std::uint64_t rest = 1;
    for (; left > 0; --left) rest *= 5;
    exact.multiplyBy(rest);
    tenExponent = binaryExponent;
  }
  std::array<std::uint8_t, 128> digits{};
  std::size_t count = exact.digits(digits);
  // The value is 0.d1 d2 ... × 10^place.
  int place = static_cast<int>(count) + tenExponent;

  // Sixteen significant digits, rounded to nearest (ties to even).
  constexpr std::size_t kExactDigits = 16;
  if (count > kExactDigits) {
    const std::uint8_t next = digits[kExactDigits];
    bool beyond = false;
    for (std::size_t i = kExactDigits + 1; i < count; ++i) beyond = beyond || digits[i] != 0;
    const bool up = next > 5 || (next == 5 && (beyond || digits[kExactDigits - 1] % 2 != 0));
    count = kExactDigits;
    if (up && carryInto(digits.data(), kExactDigits - 1)) ++place;
  }
  // Seven digits: the eighth alone decides, 5 or more rounds up.
  constexpr std::size_t kShownDigits = 7;
  if (count > kShownDigits) {
    const bool up = digits[kShownDigits] >= 5;
    count = kShownDigits;
    if (up && carryInto(digits.data(), kShownDigits - 1)) {
      ++place;
      count = 1;
    }
  }
  while (digits[count - 1] == 0) --count;

  // D has n digits; e is the power of ten of its last digit; ip digits stand
  // in front of the point.
  const int n = static_cast<int>(count);
  const int e = place - n;
  const int ip = place;
  const auto putDigits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) text[length++] = static_cast<char>('0' + digits[i]);
  };
  if (e < -7 || e > 7 || ip > 7) {
    putDigits(0, 1);
    if (count > 1) {
      text[length++] = '.';
      putDigits(1, count);
    }
    const int shown = ip - 1;
    const int magnitude = shown < 0 ? -shown : shown;
    text[length++] = 'E';
    text[length++] = shown < 0 ? '-' : '+';
    text[length++] = static_cast<char>('0' + magnitude / 10);
    text[length++] = static_cast<char>('0' + magnitude % 10);
  } else if (ip <= 0) {
    text[length++] = '.';
    for (int i = 0; i < -ip; ++i) text[length++] = '0';
    putDigits(0, count);
  } else if (ip >= n) {
    putDigits(0, count);
    for (int i = 0; i < ip - n; ++i) text[length++] = '0';
  } else {
    const auto front = static_cast<std::size_t>(ip);
    putDigits(0, front);
    text[length++] = '.';
    putDigits(front, count);
  }
  return Text(std::string_view(text, length));
}

}  // namespace values
