#include "datainput/field_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "datainput/input_file.h"
#include "datainput/window_scan.h"
#include "runtime/errors.h"
#include "support/checks.h"
#include "support/fakes.h"

namespace datainput {
namespace {

using testing_support::errorOf;
using testing_support::shown;

using namespace std::string_literals;
using values::Single;
using values::Text;

/// An open file over the given bytes.
InputFile fileOver(std::string bytes) {
  testing_support::MemoryFileSystem files;
  files.files["F"] = std::move(bytes);
  return InputFile(files.openForReading("F"));
}

/// Everything the stream still delivers.
std::string rest(InputFile& file) {
  std::string left;
  while (const auto code = file.nextChar()) left.push_back(static_cast<char>(*code));
  return left;
}

Single numberItem(InputFile& file) {
  return std::get<Single>(scanFileItem(file, ItemKind::Number));
}
std::string textItem(InputFile& file) {
  return std::string(std::get<Text>(scanFileItem(file, ItemKind::Text)).view());
}

// One record as the data file is read: a number item, then a text item.
struct RecordCase {
  std::string bytes;
  Single number;
  std::string text;
  std::string left;  // what the stream holds behind the record
};

TEST(ScanFileItem, ReadsANumberThenATextAndConsumesWhatFollows) {
  const std::string next = "9,Next\r\n";
  const RecordCase kCases[] = {
      {"201,\"Springfield, North\"\r\n" + next, 201, "Springfield, North", next},
      {"  201 ,  Springfield  \r\n" + next, 201, "Springfield", next},
      {"201,\"  Springfield  \"\r\n" + next, 201, "  Springfield  ", next},
      {"201,\"Spring\"field\r\n", 201, "Spring", "field\r\n"},
      {"201,Springfield, North\r\n", 201, "Springfield", " North\r\n"},
      {"\"201\",Springfield\r\n" + next, 0, "Springfield", next},
      {"201\r\nSpringfield\r\n" + next, 201, "Springfield", next},
      {"201 \r\nSpringfield\r\n" + next, 201, "Springfield", next},
      {"2 01,Springfield\r\n", 2, "01", "Springfield\r\n"},
      {"\r\n201,Springfield\r\n", 0, "201", "Springfield\r\n"},
      {"201,\"Spring\r\nfield\"\r\n" + next, 201, "Spring\r\nfield", next},
      {"201,Springfield", 201, "Springfield", ""},
      // Behind a closing quote: blanks, then one comma or one line end.
      {"201,\"Spring\"   ,field", 201, "Spring", "field"},
      {"201,\"Spring\"  \r\n" + next, 201, "Spring", next},
      {"201,\"Spring\"\rfield", 201, "Spring", "field"},
      {"201,\"Spring\"", 201, "Spring", ""},
      // Behind the blank that ends a number: likewise.
      {"201   ,Springfield", 201, "Springfield", ""},
      {"201  \rSpringfield", 201, "Springfield", ""},
      {"201 Spring field\r\n" + next, 201, "Spring field", next},
      // A carriage return not followed by a line feed is a line end alone.
      {"201\rSpringfield\r" + next, 201, "Springfield", next},
      // Only blanks are skipped before an item: a comma or a line end is
      // the item's first character and ends it empty.
      {"201,,Springfield", 201, "", "Springfield"},
      {"201,\r\nSpringfield", 201, "", "Springfield"},
      {",Springfield\r\n", 0, "Springfield", ""},
      // NUL is dropped wherever it stands, also inside quotes.
      {"2\0\x30\x31,Spr\0ing\0\r\n"s, 201, "Spring", ""},
      {"201,\"Sp\0ring\"\r\n"s, 201, "Spring", ""},
      // A line feed never ends an item: a text item drops it...
      {"201,Spring\nfield\r\n", 201, "Springfield", ""},
      {"201,Spring\n\nfield,x", 201, "Springfield", "x"},
      // ...and a carriage return right behind line feeds is dropped too...
      {"201,Spring\n\rfield\r\n", 201, "Springfield", ""},
      {"201,Spring\n\n\rfield\r\n", 201, "Springfield", ""},
      // ...but only the first one: the next carriage return ends the item.
      {"201,Spring\n\r\rfield\r\n", 201, "Spring", "field\r\n"},
      // A number item keeps its line feeds, which the number syntax passes
      // over; the carriage return behind them is dropped, so the comma ends it.
      {"2\n01,Spring", 201, "Spring", ""},
      {"201\n\r,Spring", 201, "Spring", ""},
      // Quotes are ordinary characters in an unquoted item.
      {"201,Sp\"ring\"\r\n", 201, "Sp\"ring\"", ""},
      // A tab is collected, and a text item loses only its leading tabs; a
      // quote behind them quotes the value, and what follows is dropped.
      {"201,\tSpring\t\r\n", 201, "Spring\t", ""},
      {"201,\t\"Spring\"field\r\n", 201, "Spring", ""},
      // Unquoted, the item still ends at the first comma.
      {"201,\t\"Spring, North\"\r\n", 201, "Spring", " North\"\r\n"},
      {"201,\t\"Spring\" field\r\n", 201, "Spring", ""},
      // A number item ends at a blank, a text item does not; a number item
      // collects its characters up to the terminator and reads its beginning.
      {"12AB Spring", 12, "Spring", ""},
      {"201\tSpringfield\r\nNorth\r\n", 201, "North", ""},
      // An unclosed quote runs over line ends to the end of the data.
      {"201,\"Spring\r\nfield\r\n", 201, "Spring\r\nfield\r\n", ""},
      {"201,\"", 201, "", ""},
      // Bytes 128 to 255 are plain characters.
      {"201,Z\x81rich\r\n", 201, "Z\x81rich", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shown(c.bytes));
    InputFile file = fileOver(c.bytes);
    EXPECT_EQ(numberItem(file), c.number);
    EXPECT_EQ(shown(textItem(file)), shown(c.text));
    EXPECT_EQ(shown(rest(file)), shown(c.left));
  }
}

// One item of one kind, and the error it raises.
struct ErrorCase {
  std::string bytes;
  ItemKind kind;
  int error;
};

TEST(ScanFileItem, RaisesWhenNoItemIsLeftOrTheNumberIsOutOfRange) {
  const ErrorCase kCases[] = {
      {"", ItemKind::Number, runtime::kInputPastEndOfFile},
      {"", ItemKind::Text, runtime::kInputPastEndOfFile},
      {"    ", ItemKind::Number, runtime::kInputPastEndOfFile},
      {"    ", ItemKind::Text, runtime::kInputPastEndOfFile},
      {"  \x1a"
       "201,A",
       ItemKind::Number, runtime::kInputPastEndOfFile},
      {"1E39,A", ItemKind::Number, runtime::kOverflow},
      {"-1E39,A", ItemKind::Number, runtime::kOverflow},
      {"3.5E38", ItemKind::Number, runtime::kOverflow},
      {"1.%,A", ItemKind::Number, runtime::kTypeMismatch},
      {"&H-,A", ItemKind::Number, runtime::kOverflow},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shown(c.bytes));
    InputFile file = fileOver(c.bytes);
    EXPECT_EQ(errorOf([&] { scanFileItem(file, c.kind); }), c.error);
  }
}

TEST(ScanFileItem, AnItemThatOnlyLooksEmptyIsNotTheEnd) {
  // A tab, a line feed or a line end is an item's first character: only
  // blanks are skipped before the end of the data is taken for "no item".
  const ErrorCase kCases[] = {
      {" \t", ItemKind::Text, 0},
      {" \n", ItemKind::Text, 0},
      {" \n", ItemKind::Number, 0},
      {" \r", ItemKind::Number, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shown(c.bytes));
    InputFile file = fileOver(c.bytes);
    EXPECT_EQ(errorOf([&] { scanFileItem(file, c.kind); }), c.error);
    EXPECT_TRUE(file.atEnd());
  }
}

TEST(ScanFileItem, NumbersRoundToTheNearestSingle) {
  struct Case {
    std::string bytes;
    Single number;
  };
  const Case kCases[] = {
      {"208.0,", 208},
      {"2.08E2,", 208},
      {"&H64,", 100},
      {"-5,", -5},
      {"16777217,", 16777216},  // halfway between two Singles: to the even one
      {"16777219,", 16777220},
      // Through the nearest double, which lies halfway between two Singles:
      // to the even one, not to the one nearest the digits.
      {"9007200865353727,", 9007201402224640.0f},
      {"72057624102699000,", 72057628397666304.0f},
      {"0.1,", 0.1f},
      {"3.4028235E+38,", 3.40282347e38f},
      {"1E-50,", 0},  // too small for a Single: 0, no error
      {"Code,", 0},
      {",", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    InputFile file = fileOver(c.bytes);
    EXPECT_EQ(numberItem(file), c.number);
  }
}

TEST(ScanFileItem, RawTextHoldsAtMost32766Characters) {
  struct Case {
    std::string bytes;
    ItemKind kind;
    int error;  // 0: read whole
  };
  const std::string longest(32766, 'x');
  const Case kCases[] = {
      {longest + "\r\n", ItemKind::Text, 0},
      {longest + "x\r\n", ItemKind::Text, runtime::kIllegalFunctionCall},
      // The opening quote counts, the closing one does not.
      {"\"" + std::string(32765, 'x') + "\"", ItemKind::Text, 0},
      {"\"" + std::string(32766, 'x') + "\"", ItemKind::Text, runtime::kIllegalFunctionCall},
      // Dropped characters are not collected and do not count.
      {longest + "\n\n\0\0\r\n"s, ItemKind::Text, 0},
      // Trailing blanks are collected before they are trimmed.
      {longest + " \r\n", ItemKind::Text, runtime::kIllegalFunctionCall},
      {std::string(32766, '1') + ",", ItemKind::Number, runtime::kOverflow},
      {std::string(32767, '1') + ",", ItemKind::Number, runtime::kIllegalFunctionCall},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes.size());
    InputFile file = fileOver(c.bytes);
    EXPECT_EQ(errorOf([&] { scanFileItem(file, c.kind); }), c.error);
  }
}

TEST(ScanFileItem, ALongItemIsReadWhole) {
  std::string location;
  for (int i = 0; i < 60; ++i) location += "Springfield ";
  location += "end";
  InputFile file = fileOver("201, " + location + "  \r\n202,B");
  EXPECT_EQ(numberItem(file), 201);
  EXPECT_EQ(textItem(file), location);
  EXPECT_EQ(rest(file), "202,B");
}

TEST(InterpretText, GivesTheValueAndWhereItStopped) {
  struct Case {
    std::string_view text;
    std::size_t position;
    std::string_view value;
    std::size_t follower;
  };
  constexpr Case kCases[] = {
      {"a , b", 0, "a", 2},     {"a , b", 3, "b", 5},     {" \t\n\"x, y\"  ,z", 0, "x, y", 11},
      {"\"x\"\t\n", 0, "x", 5}, {"\"x\"y", 0, "x", 3},    {"\"unclosed  ", 0, "unclosed  ", 11},
      {"  ", 0, "", 2},         {"", 0, "", 0},           {"x,", 2, "", 2},
      {"a\t ,", 0, "a\t", 3},   {"\ta\"b", 0, "a\"b", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shown(c.text) + " @" + std::to_string(c.position));
    const auto result = interpretText(c.text, c.position);
    EXPECT_EQ(result.value.view(), c.value);
    EXPECT_EQ(result.follower, c.follower);
  }
}

TEST(InterpretNumber, GivesTheSingleAndTheFollowerBehindBlanksTabsAndLineFeeds) {
  struct Case {
    std::string_view text;
    std::size_t position;
    Single value;
    std::size_t follower;
  };
  constexpr Case kCases[] = {
      {"12AB", 0, 12, 2},        {"", 0, 0, 0},         {"abc", 0, 0, 0},
      {"&HFFFF\t\n,", 0, -1, 8}, {"1,\t25 ", 2, 25, 6}, {"1e2!x", 0, 100, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shown(c.text) + " @" + std::to_string(c.position));
    const auto result = interpretNumber(c.text, c.position);
    EXPECT_EQ(result.value, c.value);
    EXPECT_EQ(result.follower, c.follower);
  }
  EXPECT_EQ(errorOf([] { interpretNumber("1E39", 0); }), runtime::kOverflow);
}

/// The typed line taken apart into one text item: its value, or "refused".
std::string oneTextItem(std::string_view line) {
  constexpr ItemKind kKinds[] = {ItemKind::Text};
  const auto items = scanLineItems(line, kKinds);
  if (!items) return "refused";
  return std::string(std::get<Text>(items->at(0)).view());
}

TEST(ScanLineItems, TakesATypedLineAsOneTextItem) {
  struct Case {
    std::string_view line;
    std::string_view result;
  };
  constexpr Case kCases[] = {
      {"  Spring field  ", "Spring field"},
      {"\"  Spring\"", "  Spring"},
      {"\"Spring, North\"", "Spring, North"},
      {"\"Spring   ", "Spring   "},
      {"\"\"", ""},
      {"", ""},
      {"   ", ""},
      {"Sp\"ring", "Sp\"ring"},
      {"\"Spring\"   ", "Spring"},
      {"\"Spring\"\t\n", "Spring"},
      {"Spring, North", "refused"},
      {"Spring,", "refused"},
      {",", "refused"},
      {"\"Spring\" North", "refused"},
      {"\"Spring\",", "refused"},
      {"\tSpring\t", "Spring\t"},
  };
  for (const auto& c : kCases) EXPECT_EQ(oneTextItem(c.line), c.result) << shown(c.line);
}

TEST(ScanLineItems, CutsSeveralItemsAtCommas) {
  struct Case {
    std::string_view line;
    std::vector<ItemKind> kinds;
    std::vector<ItemValue> items;  // empty: refused
  };
  const Case kCases[] = {
      {"201, Spring", {ItemKind::Number, ItemKind::Text}, {Single{201}, Text("Spring")}},
      {"201 Spring", {ItemKind::Number, ItemKind::Text}, {}},
      {"201", {ItemKind::Number, ItemKind::Text}, {}},
      {"201,", {ItemKind::Number, ItemKind::Text}, {Single{201}, Text()}},
      {"\"a,b\" , c", {ItemKind::Text, ItemKind::Text}, {Text("a,b"), Text("c")}},
      {"a,b,c", {ItemKind::Text, ItemKind::Text}, {}},
      {"  12  ", {ItemKind::Number}, {Single{12}}},
      {"", {ItemKind::Number}, {Single{0}}},
      {"12AB", {ItemKind::Number}, {}},
      {"1,2", {ItemKind::Number, ItemKind::Number}, {Single{1}, Single{2}}},
      // Blanks inside a decimal number are passed over: one item, 12.
      {"1 2", {ItemKind::Number, ItemKind::Number}, {}},
      {"1 2", {ItemKind::Number}, {Single{12}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const auto items = scanLineItems(c.line, c.kinds);
    if (c.items.empty()) {
      EXPECT_FALSE(items.has_value());
    } else {
      ASSERT_TRUE(items.has_value());
      EXPECT_EQ(*items, c.items);
    }
  }
}

TEST(ScanLineItems, RaisesTheErrorsOfTheNumberRule) {
  constexpr ItemKind kKinds[] = {ItemKind::Text, ItemKind::Number};
  EXPECT_EQ(errorOf([&] { scanLineItems("a,1E39", kKinds); }), runtime::kOverflow);
  EXPECT_EQ(errorOf([&] { scanLineItems("a,1.%", kKinds); }), runtime::kTypeMismatch);
}

}  // namespace
}  // namespace datainput
