#pragma once
// Extended: the extended-precision intermediate of text-to-number, a
// non-negative binary number with a 64-bit significand and a wide exponent.
// It is plain integer arithmetic, so every processor gives the same results.

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace values {

/// A non-negative number significand × 2^exponent whose significand has its
/// top bit set (or is 0 for zero). Products round to nearest, ties to even.
class Extended {
 public:
  /// Zero.
  constexpr Extended() noexcept = default;

  /// Exactly the value of a 64-bit integer.
  static constexpr Extended fromInteger(std::uint64_t value) noexcept {
    return fromParts(value, 0);
  }
  /// Exactly significand × 2^exponent, normalised; a zero significand gives zero.
  static constexpr Extended fromParts(std::uint64_t significand, int exponent) noexcept {
    if (significand == 0) return {};
    const int shift = std::countl_zero(significand);
    return Extended(significand << shift, exponent - shift);
  }

  /// The 64-bit significand: top bit set, or 0 for zero.
  constexpr std::uint64_t significand() const noexcept { return significand_; }
  /// The power of two of the significand's lowest bit (0 for zero).
  constexpr int exponent() const noexcept { return exponent_; }
  constexpr bool isZero() const noexcept { return significand_ == 0; }

  /// The product rounded to 64 significant bits, to nearest, ties to even.
  friend Extended operator*(Extended a, Extended b) noexcept;

  /// The nearest double, ties to even; below the normal range the nearest
  /// subnormal or 0; a value that rounds beyond the largest finite double
  /// gives infinity.
  double toDouble() const noexcept;

  friend constexpr bool operator==(Extended a, Extended b) noexcept = default;
  /// Orders by value.
  friend constexpr std::strong_ordering operator<=>(Extended a, Extended b) noexcept {
    if (a.isZero() || b.isZero()) return !a.isZero() <=> !b.isZero();
    if (a.exponent_ != b.exponent_) return a.exponent_ <=> b.exponent_;
    return a.significand_ <=> b.significand_;
  }

 private:
  constexpr Extended(std::uint64_t significand, int exponent) noexcept
      : significand_(significand), exponent_(exponent) {}

  std::uint64_t significand_ = 0;
  int exponent_ = 0;
};

/// The largest power of ten, in magnitude, that `roundedPowerOfTen` takes.
inline constexpr int kMaxPowerOfTen = 512;

namespace detail {

// A fixed-size unsigned integer of 32-bit limbs, lowest limb first, just big
// enough to hold 10^512 exactly (1701 bits) with room for one doubling.
class WideInteger {
 public:
  static constexpr std::size_t kLimbs = 56;

  constexpr explicit WideInteger(std::uint32_t value) noexcept {
    limbs_[0] = value;
    used_ = 1;
  }
  static constexpr WideInteger powerOfTwo(int exponent) noexcept {
    WideInteger result(0);
    const auto limb = static_cast<std::size_t>(exponent / 32);
    result.limbs_[limb] = std::uint32_t{1} << (exponent % 32);
    result.used_ = limb + 1;
    return result;
  }
  constexpr void multiplyBy(std::uint32_t factor) noexcept {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < used_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_[used_++] = static_cast<std::uint32_t>(carry);
  }
  constexpr void doubleIt() noexcept {
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < used_; ++i) {
      const std::uint32_t next = limbs_[i] >> 31;
      limbs_[i] = (limbs_[i] << 1) | carry;
      carry = next;
    }
    if (carry != 0) limbs_[used_++] = carry;
  }
  // Requires *this >= other.
  constexpr void subtract(const WideInteger& other) noexcept {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < used_; ++i) {
      const std::uint64_t difference = std::uint64_t{limbs_[i]} - other.limbs_[i] - borrow;
      limbs_[i] = static_cast<std::uint32_t>(difference);
      borrow = (difference >> 32) & 1;
    }
    trim();
  }
  constexpr std::strong_ordering compare(const WideInteger& other) const noexcept {
    if (used_ != other.used_) return used_ <=> other.used_;
    for (std::size_t i = used_; i-- > 0;) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] <=> other.limbs_[i];
    }
    return std::strong_ordering::equal;
  }
  constexpr bool isZero() const noexcept { return used_ == 1 && limbs_[0] == 0; }
  // The number of bits up to and including the highest set bit.
  constexpr int bitLength() const noexcept {
    const std::uint32_t top = limbs_[used_ - 1];
    return static_cast<int>(32 * (used_ - 1)) + (32 - std::countl_zero(top));
  }
  constexpr bool bit(int index) const noexcept {
    return ((limbs_[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1) != 0;
  }
  constexpr bool anyBitBelow(int index) const noexcept {
    const auto whole = static_cast<std::size_t>(index / 32);
    for (std::size_t i = 0; i < whole; ++i) {
      if (limbs_[i] != 0) return true;
    }
    const std::uint32_t partMask = (std::uint32_t{1} << (index % 32)) - 1;
    return (limbs_[whole] & partMask) != 0;
  }
  // The 64 bits starting at bit `low`.
  constexpr std::uint64_t bitsFrom(int low) const noexcept {
    std::uint64_t result = 0;
    for (int i = 63; i >= 0; --i) {
      const int index = low + i;
      result = (result << 1) | (index < 32 * static_cast<int>(used_) && bit(index) ? 1 : 0);
    }
    return result;
  }

 private:
  constexpr void trim() noexcept {
    while (used_ > 1 && limbs_[used_ - 1] == 0) --used_;
  }

  std::array<std::uint32_t, kLimbs> limbs_{};
  std::size_t used_ = 1;
};

// Rounds significand + (roundBit, sticky) to nearest, ties to even.
constexpr Extended roundParts(std::uint64_t significand, int exponent, bool roundBit,
                              bool sticky) noexcept {
  if (roundBit && (sticky || (significand & 1) != 0)) {
    ++significand;
    if (significand == 0) return Extended::fromParts(std::uint64_t{1} << 63, exponent + 1);
  }
  return Extended::fromParts(significand, exponent);
}

constexpr WideInteger exactPowerOfTen(int exponent) noexcept {
  WideInteger power(1);
  for (; exponent >= 9; exponent -= 9) power.multiplyBy(1'000'000'000);
  for (; exponent > 0; --exponent) power.multiplyBy(10);
  return power;
}

}  // namespace detail

/// 10^exponent rounded once to the nearest Extended, ties to even, for an
/// exponent from -kMaxPowerOfTen to kMaxPowerOfTen. Exact big-integer
/// arithmetic, usable at compile time.
constexpr Extended roundedPowerOfTen(int exponent) noexcept {
  const detail::WideInteger power = detail::exactPowerOfTen(exponent < 0 ? -exponent : exponent);
  const int length = power.bitLength();
  if (exponent >= 0) {
    if (length <= 64) return Extended::fromParts(power.bitsFrom(0), 0);
    const int low = length - 64;
    return detail::roundParts(power.bitsFrom(low), low, power.bit(low - 1),
                              power.anyBitBelow(low - 1));
  }
  // 1 / 10^n by binary long division. With 2^(length-1) < 10^n < 2^length,
  // the first quotient bit of 2^length / 10^n is 1, so 64 steps from there
  // give the significand of 2^(length+63) / 10^n.
  detail::WideInteger remainder = detail::WideInteger::powerOfTwo(length);
  remainder.subtract(power);
  std::uint64_t quotient = 1;
  for (int i = 0; i < 63; ++i) {
    remainder.doubleIt();
    quotient <<= 1;
    if (remainder.compare(power) >= 0) {
      remainder.subtract(power);
      quotient |= 1;
    }
  }
  // The round bit is the next quotient bit; the sticky bit is whatever remains.
  remainder.doubleIt();
  const bool roundBit = remainder.compare(power) >= 0;
  if (roundBit) remainder.subtract(power);
  return detail::roundParts(quotient, -(length + 63), roundBit, !remainder.isZero());
}

}  // namespace values
