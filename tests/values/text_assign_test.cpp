/*
 * Exercises replacing the content of an existing Text through assign, from outside bytes and from
 * a view of the same object. Each test builds a fresh Text, assigns once and compares the view
 * afterwards. The last test covers the length limit of 32767 bytes, where the assignment raises an
 * error.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/errors.h"
#include "support/checks.h"
#include "values/text.h"

namespace {

using testing_support::errorOf;
using values::Text;

TEST(TextAssign, HoldsACopyOfTheBytes) {
  struct Case {
    std::string before;
    std::string bytes;
  };
  const Case kCases[] = {
      {"", ""},
      {"", "Springfield"},
      {"A much longer location than the one that follows", "Short"},
      {"Short", "A much longer location than the one that was there"},
      {"x", std::string(32767, 'y')},
  };
  for (const auto& c : kCases) {
    Text text(c.before);
    std::string source = c.bytes;
    text.assign(source);
    // The text is its own: changing the source changes nothing.
    if (!source.empty()) source[0] = '!';
    EXPECT_EQ(text.view(), std::string_view(c.bytes)) << c.before << " <- " << c.bytes.size();
  }
}

TEST(TextAssign, TakesAPartOfItself) {
  struct Case {
    std::size_t from;
    std::size_t length;
    std::string_view result;
  };
  constexpr Case kCases[] = {
      {0, 8, "New York"}, {4, 4, "York"}, {9, 4, "City"}, {0, 13, "New York City"}, {13, 0, ""}};
  for (const auto& c : kCases) {
    Text text("New York City");
    // The argument points into the very bytes being replaced, so assign must not destroy them
    // before they are copied. With {4, 4}, "York" has to move from offset 4 to the front. The row
    // {13, 0} starts exactly at the end, which substr still accepts and answers with an empty
    // view.
    text.assign(text.view().substr(c.from, c.length));
    EXPECT_EQ(text.view(), c.result) << c.from << "+" << c.length;
  }
}

TEST(TextAssign, RefusesMoreThanTheLongestTextAndStaysAsItWas) {
  Text text("old");
  const std::string tooLong(32768, 'y');
  EXPECT_EQ(errorOf([&] { text.assign(tooLong); }), runtime::kOutOfStringSpace);
  EXPECT_EQ(text.view(), "old");
}

}  // namespace
