// Every whole number a Single shows without an exponent, through the number
// syntax and back: textToNumber reads its digits exactly, and numberToText
// of the Single gives those digits again, behind a blank for the sign of a
// number that is not negative.

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <string_view>

#include "values/number_syntax.h"
#include "values/number_to_text.h"
#include "values/single.h"
#include "values/text.h"

namespace {

constexpr int kLargest = 9'999'999;

TEST(NumberRoundTrip, EveryWholeNumberUpToSevenDigitsComesBackAsItsOwnDigits) {
  int failures = 0;
  const auto fail = [&failures](int number, const std::string& what) {
    // A handful of examples say enough; the rest would only flood the log.
    if (++failures <= 10) ADD_FAILURE() << number << ": " << what;
  };
  for (int number = -kLargest; number <= kLargest; ++number) {
    // The typed form: "-" and the digits, or the digits alone; the shown
    // form puts a blank where the typed one has nothing.
    char shown[16];
    shown[0] = number < 0 ? '-' : ' ';
    const char* end =
        std::to_chars(shown + 1, shown + sizeof shown, number < 0 ? -number : number).ptr;
    const std::string_view expected(shown, static_cast<std::size_t>(end - shown));
    const std::string_view typed = number < 0 ? expected : expected.substr(1);

    const double read = values::textToNumber(values::Text(typed));
    if (read != number) fail(number, std::string(typed) + " reads as " + std::to_string(read));
    const values::Single single = values::toSingle(read);
    if (single != static_cast<values::Single>(number)) fail(number, "the Single differs");
    const values::Text text = values::numberToText(single);
    if (text.view() != expected) fail(number, "shows as \"" + std::string(text.view()) + "\"");
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
