/*
 * Pins down the byte-level rules of the text functions: length, assignment, comparison,
 * single-byte texts, upper-casing, trimming and searching. Most tests walk a table of inputs and
 * expected results, building Texts through one small helper and printing raw byte codes or the
 * quoted input when a row fails. Error cases run inside a wrapper that turns a thrown runtime
 * error into its number, so they can be compared like ordinary values. Bytes count as unsigned
 * throughout, and NUL is an ordinary byte.
 */
#include "values/text.h"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace {

using values::Text;

Text text(std::string_view bytes) { return Text(bytes); }

// A text shown byte by byte, so that a failure names unprintable bytes.
std::string codes(const Text& t) {
  std::string shown;
  for (std::size_t i = 0; i < t.size(); ++i) shown += std::to_string(t[i]) + " ";
  return shown;
}

// Gives 0 when the action completes, so a missing error shows up as a mismatch with the expected
// number. Exceptions of other types are not caught here and fail the test by themselves.
int errorOf(auto&& action) {
  try {
    action();
  } catch (const runtime::RunTimeError& error) {
    return error.number();
  }
  return 0;
}

const char* orderName(std::strong_ordering order) {
  if (order == std::strong_ordering::less) return "less";
  if (order == std::strong_ordering::greater) return "greater";
  return "equal";
}

TEST(TextLength, CountsBytes) {
  EXPECT_EQ(values::textLength(Text()), 0);
  // The explicit length 2 is needed because a view built from the bare literal would stop at the
  // leading NUL and be empty.
  EXPECT_EQ(values::textLength(text(std::string_view("\0H", 2))), 2) << "an arrow key's text";
  EXPECT_EQ(values::textLength(text(std::string(32767, 'x'))), 32767);
}

TEST(Text, LongerThan32767BytesRaisesOutOfStringSpace) {
  EXPECT_EQ(errorOf([] { Text t(std::string(32768, 'x')); }), runtime::kOutOfStringSpace);
  Text full(std::string(32767, 'x'));
  // The text already holds 32767 bytes, so one more byte must be refused. The size check that
  // follows shows that the failed append added nothing.
  EXPECT_EQ(errorOf([&] { full.push_back('y'); }), runtime::kOutOfStringSpace);
  EXPECT_EQ(full.size(), 32767u);
}

TEST(AssignText, TheVariableHoldsItsOwnCopy) {
  Text source = text("212");
  Text variable = text("old");
  values::assignText(variable, source);
  EXPECT_EQ(variable, text("212"));
  // Growing the source after the assignment would reveal storage shared between the two.
  source.push_back('9');
  EXPECT_EQ(variable, text("212"));
}

TEST(CompareText, ComparesUnsignedBytesThenLengths) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering expected;
  };
  // The first differing byte decides, and length counts only when one text is a prefix of the
  // other: "B" beats the longer "AZZ", while "L" sorts before "L ". The "\x80" row guards against
  // signed comparison, where 128 would read as -128 and fall below 'A' at 65.
  const Case kCases[] = {
      {"A", "A", std::strong_ordering::equal},
      {"", "", std::strong_ordering::equal},
      {"A", "a", std::strong_ordering::less},
      {"a", "A", std::strong_ordering::greater},
      {"L", "L ", std::strong_ordering::less},
      {"", "A", std::strong_ordering::less},
      {"AB", "A", std::strong_ordering::greater},
      {"ABC", "ABD", std::strong_ordering::less},
      {"B", "AZZ", std::strong_ordering::greater},
      {"\x80", "A", std::strong_ordering::greater},
      {"\xff", "\x01", std::strong_ordering::greater},
      {std::string_view("\0", 1), "", std::strong_ordering::greater},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), std::strong_ordering::less},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(values::compareText(text(c.a), text(c.b)), c.expected)
        << codes(text(c.a)) << "vs " << codes(text(c.b)) << "should be " << orderName(c.expected);
  }
}

TEST(CompareText, ExtendedKeyTextEqualsNoOneByteText) {
  // Code 0 is the closest case in the loop: its text shares the leading NUL, and only the extra
  // 'H' keeps the two apart.
  const Text up = text(std::string_view("\0H", 2));
  for (int code = 0; code < 256; ++code) {
    EXPECT_NE(values::compareText(up, values::charText(code)), std::strong_ordering::equal)
        << "code " << code;
  }
}

TEST(CharText, MakesOneByteOrRaises5) {
  for (const int code : {0, 1, 65, 196, 255}) {
    const Text made = values::charText(code);
    ASSERT_EQ(made.size(), 1u) << "code " << code;
    EXPECT_EQ(made[0], code) << "code " << code;
  }
  // 256 and -1 lie just outside the range. Narrowed to a byte first they would become 0 and 255
  // and pass as valid, so the range has to be tested on the full int.
  for (const int code : {256, -1, 32767, -32768, 1000}) {
    EXPECT_EQ(errorOf([&] { values::charText(code); }), runtime::kIllegalFunctionCall)
        << "code " << code;
  }
}

// The 32 letter pairs of code page 850: lower-case byte, upper-case byte.
constexpr unsigned char kPairs[][2] = {
    {129, 154}, {130, 144}, {131, 182}, {132, 142}, {133, 183}, {134, 143}, {135, 128}, {136, 210},
    {137, 211}, {138, 212}, {139, 216}, {140, 215}, {141, 222}, {145, 146}, {147, 226}, {148, 153},
    {149, 227}, {150, 234}, {151, 235}, {152, 89},  {155, 157}, {160, 181}, {161, 214}, {162, 224},
    {163, 233}, {164, 165}, {166, 65},  {167, 79},  {198, 199}, {228, 229}, {231, 232}, {236, 237},
};

TEST(ToUpper, MapsEveryByteByTheFixedTable) {
  // What each byte must become: a-z drop by 32, the first byte of a pair
  // becomes the second; everything else, second bytes included, stays.
  unsigned char expected[256];
  // Every entry starts as itself, and the next two loops overwrite only the bytes that change.
  // This one must therefore run first; 'a' at 97 then becomes 65, and 129 becomes 154.
  for (int code = 0; code < 256; ++code) expected[code] = static_cast<unsigned char>(code);
  for (int code = 'a'; code <= 'z'; ++code) expected[code] = static_cast<unsigned char>(code - 32);
  for (const auto& pair : kPairs) expected[pair[0]] = pair[1];

  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  const Text upper = values::toUpper(text(all));
  // Stops the test on a wrong size, since the loop below indexes all 256 positions. Position and
  // input byte are the same number here, so upper[code] is the result for that byte.
  ASSERT_EQ(upper.size(), 256u);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(upper[static_cast<std::size_t>(code)], expected[code]) << "byte " << code;
    EXPECT_EQ(values::upperCode(static_cast<unsigned char>(code)), expected[code])
        << "byte " << code;
  }
}

TEST(ToUpper, Examples) {
  struct Case {
    std::string_view input, expected;
  };
  // The last row holds the neighbours of the letter ranges: '`' is 96, just before 'a', and '{' is
  // 123, just after 'z'. A range check that is off by one would alter them.
  const Case kCases[] = {
      {"Enter the [A]rea Code or the [L]ocation? ", "ENTER THE [A]REA CODE OR THE [L]OCATION? "},
      {"new york", "NEW YORK"},
      {"", ""},
      {"\x82\x84\xa4", "\x90\x8e\xa5"},  // 130 132 164 become 144 142 165
      {"\x9a", "\x9a"},                  // 154: a second byte, unchanged
      {"\xe0", "\xe0"},                  // 224 likewise
      {"\x83\xa2", "\xb6\xe0"},          // 131 becomes 182, 162 becomes 224
      {"\x98\xa6\xa7", "YAO"},           // the pairs that end in plain letters
      {"A", "A"},
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
      {"{|}~\x7f`@[", "{|}~\x7f`@["},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(values::toUpper(text(c.input)), text(c.expected)) << codes(text(c.input));
  }
}

TEST(ToUpper, LeavesItsArgumentAlone) {
  const Text lower = text("abc");
  const Text upper = values::toUpper(lower);
  EXPECT_EQ(lower, text("abc"));
  EXPECT_EQ(upper, text("ABC"));
}

TEST(TrimLeft, DropsLeadingBlanksOnly) {
  struct Case {
    std::string_view input, expected;
  };
  // Only the space, byte 32, is dropped, so a leading tab or NUL ends the trimming even when
  // spaces follow. The "\xff" literals are split because a hex escape swallows every hex digit
  // after it, and would take in the 212.
  const Case kCases[] = {
      {" 212", "212"},
      {"212", "212"},
      {"   ", ""},
      {"", ""},
      {"\t212", "\t212"},
      {"  a b  ", "a b  "},
      {std::string_view("\0 x", 3), std::string_view("\0 x", 3)},
      {"\xff"
       "212",
       "\xff"
       "212"},
      {" -5", "-5"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(values::trimLeft(text(c.input)), text(c.expected)) << "\"" << c.input << "\"";
  }
}

TEST(FindText, FindsTheFirstPosition) {
  struct Case {
    std::string_view subject, pattern;
    int expected;
  };
  // Positions count from 1, and 0 means not found: "YORK" at offset 4 gives 5. An empty pattern is
  // found at 1, except in an empty subject, which gives 0. In "ABABAC" the attempt at position 1
  // fails on its fourth byte, and the match at 3 overlaps the bytes already compared, so a search
  // that skipped past them would miss it.
  const Case kCases[] = {
      {"NEW YORK", "YORK", 5},
      {"NEW YORK", "NEW", 1},
      {"NEW YORK", "W Y", 3},
      {"NEW YORK", "YORKS", 0},
      {"NEW YORK", "NEW YORK CITY", 0},
      {"NEW YORK", "NEW YORK", 1},
      {"NEW YORK", "K", 8},
      {"NEW YORK", "new", 0},  // exact, no folding
      {"NEW YORK", "", 1},
      {"A", "", 1},
      {"", "", 0},
      {"", "A", 0},
      {"AAAB", "AAB", 2},
      {"ABABAC", "ABAC", 3},
      {"ABC", "ABD", 0},
      {"YORK YORK", "YORK", 1},
      {std::string_view("A\0B", 3), std::string_view("\0B", 2), 2},
      {"\xc4\xc4\x82", "\x82", 3},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(values::findText(text(c.subject), text(c.pattern)), c.expected)
        << "\"" << c.subject << "\" / \"" << c.pattern << "\"";
  }
}

TEST(FindText, PositionsReachTheLongestText) {
  // The subject has the full 32767 bytes with its only 'B' at the end, so the first result is also
  // the largest value of a signed 16-bit integer. "BA" is not found, because nothing follows that
  // 'B'.
  const Text subject = text(std::string(32766, 'A') + "B");
  EXPECT_EQ(values::findText(subject, text("B")), 32767);
  EXPECT_EQ(values::findText(subject, text("AB")), 32766);
  EXPECT_EQ(values::findText(subject, text("BA")), 0);
}

}  // namespace
