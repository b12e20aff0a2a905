// Arbitrary bytes through the number syntax, by both ways in: textToNumber
// (the typed area code) and the number rule of the field scanner. Only
// Overflow or Type mismatch may be raised, every value is finite, every zero
// is +0, blanks in front change nothing, and the two ways agree where they
// examine the same characters.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "datainput/field_scanner.h"
#include "fuzz_check.h"
#include "runtime/errors.h"
#include "values/number_syntax.h"
#include "values/text.h"

namespace {

using fuzzing::require;

// A reading: its value, or the number of the error it raised.
struct Outcome {
  double value = 0;
  int error = 0;
  friend bool operator==(const Outcome& a, const Outcome& b) {
    return a.error == b.error && a.value == b.value &&
           std::signbit(a.value) == std::signbit(b.value);
  }
};

int allowedError(const runtime::RunTimeError& error) {
  require(error.number() == runtime::kOverflow || error.number() == runtime::kTypeMismatch,
          "the number syntax raises only 6 Overflow and 13 Type mismatch");
  return error.number();
}

Outcome textToNumberOf(std::string_view bytes) {
  try {
    return {values::textToNumber(values::Text(bytes)), 0};
  } catch (const runtime::RunTimeError& error) {
    return {0, allowedError(error)};
  }
}

struct NumberItem {
  Outcome outcome;
  std::size_t follower = 0;
};

NumberItem interpretNumberOf(std::string_view bytes, std::size_t position) {
  try {
    const auto item = datainput::interpretNumber(bytes, position);
    return {{item.value, 0}, item.follower};
  } catch (const runtime::RunTimeError& error) {
    return {{0, allowedError(error)}, 0};
  }
}

void checkValue(const Outcome& outcome) {
  if (outcome.error != 0) return;
  require(std::isfinite(outcome.value), "a value is finite");
  require(outcome.value != 0 || !std::signbit(outcome.value), "every zero is +0");
}

bool isSpacing(char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }

// A sign and 1 to 15 digits, nothing else: a whole number a double holds
// exactly.
bool wholeNumberText(std::string_view bytes, double& value) {
  std::size_t at = 0;
  bool negative = false;
  if (at < bytes.size() && (bytes[at] == '-' || bytes[at] == '+')) negative = bytes[at++] == '-';
  const std::size_t digits = bytes.size() - at;
  if (digits == 0 || digits > 15) return false;
  double magnitude = 0;
  for (; at < bytes.size(); ++at) {
    if (bytes[at] < '0' || bytes[at] > '9') return false;
    magnitude = magnitude * 10 + (bytes[at] - '0');
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data),
                               std::min(size, values::kMaxTextLength - 1));

  const Outcome number = textToNumberOf(bytes);
  checkValue(number);

  // Blanks, tabs and line feeds in front of a number are skipped, and for a
  // long text they are dropped before its 128 characters are counted.
  const std::string spaced = std::string(1, " \t\n"[bytes.size() % 3]) + std::string(bytes);
  require(textToNumberOf(spaced) == number, "spacing in front changes nothing");

  double whole = 0;
  if (wholeNumberText(bytes, whole)) {
    require(number.error == 0 && number.value == whole, "a whole number is read exactly");
  }

  // The number rule, from the start and from a position inside.
  const std::size_t inside = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  for (const std::size_t position : {std::size_t{0}, inside}) {
    const NumberItem item = interpretNumberOf(bytes, position);
    checkValue(item.outcome);
    if (item.outcome.error != 0) continue;
    require(std::fabs(item.outcome.value) <= std::numeric_limits<float>::max(),
            "the number rule gives a finite Single");
    require(static_cast<double>(static_cast<float>(item.outcome.value)) == item.outcome.value,
            "the number rule gives a Single");
    require(item.follower >= position && item.follower <= bytes.size(),
            "the follower lies behind the start");
    require(item.follower == bytes.size() || !isSpacing(bytes[item.follower]),
            "the follower is not a blank, a tab or a line feed");
  }

  // Below 128 characters both ways examine the whole text: the number rule
  // gives the nearest Single of the same value, or the same error, or
  // Overflow for a value beyond the Single range.
  if (bytes.size() < 128) {
    const NumberItem item = interpretNumberOf(bytes, 0);
    if (number.error != 0) {
      require(item.outcome.error == number.error, "the same error both ways");
    } else {
      Outcome single;
      try {
        single.value = values::toSingle(number.value);
      } catch (const runtime::RunTimeError& error) {
        require(error.number() == runtime::kOverflow, "toSingle raises only Overflow");
        single.error = error.number();
      }
      require(item.outcome == single, "the number rule is textToNumber rounded to a Single");
    }
  }
  return 0;
}
