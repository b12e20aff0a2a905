#include "values/extended.h"

#include <bit>
#include <cstdint>

namespace values {

namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

struct WideProduct {
  std::uint64_t high;
  std::uint64_t low;
};

// The full 128-bit product from 32-bit halves, so that no compiler extension
// or processor instruction decides the result.
constexpr WideProduct multiplyWide(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t aLow = a & 0xFFFF'FFFF;
  const std::uint64_t aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFF'FFFF;
  const std::uint64_t bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t highHigh = aHigh * bHigh;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFF'FFFF) + (highLow & 0xFFFF'FFFF);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
          (lowLow & 0xFFFF'FFFF) | (middle << 32)};
}

}  // namespace

Extended operator*(Extended a, Extended b) noexcept {
  if (a.isZero() || b.isZero()) return {};
  // Both significands lie in [2^63, 2^64), so the product lies in
  // [2^126, 2^128): its top bit is bit 127 or bit 126.
  const WideProduct product = multiplyWide(a.significand_, b.significand_);
  std::uint64_t significand = product.high;
  std::uint64_t rest = product.low;
  int exponent = a.exponent_ + b.exponent_ + 64;
  if ((significand & kTopBit) == 0) {
    significand = (significand << 1) | (rest >> 63);
    rest <<= 1;
    --exponent;
  }
  // `rest` holds the dropped bits as a fraction of one unit in the last place.
  if (rest > kTopBit || (rest == kTopBit && (significand & 1) != 0)) {
    ++significand;
    if (significand == 0) {
      significand = kTopBit;
      ++exponent;
    }
  }
  return Extended(significand, exponent);
}

double Extended::toDouble() const noexcept {
  if (isZero()) return 0.0;
  constexpr int kMinNormalExponent = -1022;
  constexpr int kSubnormalUnitExponent = -1074;  // the lowest bit of a subnormal
  constexpr int kExponentBias = 1023;
  // The value lies in [2^top, 2^(top+1)).
  const int top = exponent_ + 63;
  if (top > 1023) return std::bit_cast<double>(std::uint64_t{0x7FF} << 52);

  // Keep the bits from `unitExponent` up; the rest rounds to nearest, ties to even.
  const int unitExponent = top >= kMinNormalExponent ? top - 52 : kSubnormalUnitExponent;
  const int dropped = unitExponent - exponent_;  // 11 for a normal double, more below
  std::uint64_t kept = 0;
  bool above = false;
  bool half = false;
  if (dropped <= 63) {
    kept = significand_ >> dropped;
    const std::uint64_t rest = significand_ & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t halfUnit = std::uint64_t{1} << (dropped - 1);
    above = rest > halfUnit;
    half = rest == halfUnit;
  } else if (dropped == 64) {
    above = significand_ > kTopBit;
    half = significand_ == kTopBit;
  }  // else the value is below half the smallest subnormal and rounds to 0
  if (above || (half && (kept & 1) != 0)) ++kept;

  if (top < kMinNormalExponent) {
    // A subnormal's bits are its count of 2^-1074 units; a count that rounded
    // up to 2^52 reads as the smallest normal double, as it should.
    return std::bit_cast<double>(kept);
  }
  // `kept` lies in [2^52, 2^53]; adding it to the biased exponent's bits lets
  // a rounding up to 2^53 carry into the exponent, and from the largest
  // exponent into infinity.
  const auto biased = static_cast<std::uint64_t>(top + kExponentBias - 1);
  return std::bit_cast<double>((biased << 52) + kept);
}

}  // namespace values
