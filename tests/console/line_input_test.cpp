#include "console/line_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/staged_keys.h"
#include "runtime/errors.h"
#include "support/fakes.h"
#include "support/program_texts.h"
#include "values/single.h"
#include "values/text.h"

namespace {

using testing_support::kLocationPrompt;

using testing_support::MemorySink;
using testing_support::rowColours;
using testing_support::rowText;
using testing_support::shownRow;
using testing_support::StagedKeys;
using values::Text;

struct Input {
  explicit Input(bool inputIsConsole = true, bool outputIsConsole = true)
      : console(inputIsConsole, outputIsConsole, keys, display, sink) {}

  void ask(std::string_view prompt, Text& variable) {
    console::inputLine(console, console::LineRequest{Text(prompt)}, {&variable});
  }
  console::ScreenModel& screen() { return console.screen; }

  StagedKeys keys;
  console::NoDisplay display;
  MemorySink sink;
  console::Console console;
};

// The rows from row 1 on, each without its trailing blanks.
std::vector<std::string> shownRows(const console::ScreenModel& screen, int count) {
  std::vector<std::string> rows;
  for (int row = 1; row <= count; ++row) rows.push_back(shownRow(screen, row));
  return rows;
}

TEST(LineInput, PromptLineAndRefusalOnTheScreen) {
  struct Case {
    std::string_view name;
    std::string_view printedBefore;  // by the caller, staying on the line
    std::string_view prompt;
    std::string_view keys;
    std::vector<std::string> rows;
    int cursorRow, cursorColumn;
    std::string_view value;
  };
  const std::string location(kLocationPrompt);
  const Case kCases[] = {
      {"location prompt",
       "",
       kLocationPrompt,
       "Springfield{Enter}",
       {location + "Springfield", ""},
       2,
       1,
       "Springfield"},
      {"empty line", "", kLocationPrompt, "{Enter}", {location.substr(0, 38), ""}, 2, 1, ""},
      {"comma outside quotes",
       "",
       kLocationPrompt,
       "Spring, North{Enter}|Springfield{Enter}",
       {location + "Spring, North", "", "Redo from start", location + "Springfield", ""},
       5,
       1,
       "Springfield"},
      {"quoted comma",
       "",
       kLocationPrompt,
       "\"Spring, North\"{Enter}",
       {location + "\"Spring, North\"", ""},
       2,
       1,
       "Spring, North"},
      {"area code, empty prompt",
       "Area code: ",
       "",
       "2,1{Enter}|212{Enter}",
       {"Area code: 2,1", "", "Redo from start", "212", ""},
       5,
       1,
       "212"},
  };
  for (const auto& c : kCases) {
    Input input;
    input.screen().printText(Text(c.printedBefore), false);
    input.keys.script(c.keys);
    Text value(std::string_view("old"));
    input.ask(c.prompt, value);
    EXPECT_EQ(value, Text(c.value)) << c.name;
    EXPECT_EQ(shownRows(input.screen(), static_cast<int>(c.rows.size())), c.rows) << c.name;
    EXPECT_EQ(input.screen().row(), c.cursorRow) << c.name;
    EXPECT_EQ(input.screen().column(), c.cursorColumn) << c.name;
  }
}

TEST(LineInput, TypedTextStartsBehindThePromptInTheCurrentColour) {
  Input input;
  input.screen().setForeground(3);
  input.keys.script("Springfield{Enter}");
  Text value;
  input.ask(kLocationPrompt, value);
  EXPECT_EQ(rowColours(input.screen(), 1), std::string(50, '3') + std::string(30, '7'));
  EXPECT_EQ(rowText(input.screen(), 1).substr(39, 11), "Springfield");
}

TEST(LineInput, RefusedLineStoresNothing) {
  Input input;
  input.keys.script("Spring, North{Enter}|{#3}");
  Text value(std::string_view("old"));
  EXPECT_THROW(input.ask(kLocationPrompt, value), runtime::BreakRequest);
  EXPECT_EQ(value, Text(std::string_view("old")));
  // The break came at the new, empty line behind the prompt on row 4.
  EXPECT_EQ(input.screen().row(), 4);
  EXPECT_EQ(input.screen().column(), 40);
}

TEST(LineInput, QuestionMarkAndStayingOnTheLine) {
  Input input;
  input.keys.script("abc{Enter}");
  Text value;
  console::inputLine(input.console,
                     console::LineRequest{Text(std::string_view("Name")), true, true}, {&value});
  EXPECT_EQ(value, Text(std::string_view("abc")));
  EXPECT_EQ(shownRow(input.screen(), 1), "Name? abc");
  EXPECT_EQ(input.screen().row(), 1);
  EXPECT_EQ(input.screen().column(), 10);
}

TEST(LineInput, NumberAndTextItemsAreStoredInOrder) {
  Input input;
  input.keys.script("212{Enter}|212, New York{Enter}");
  values::Single code = 0;
  Text location;
  console::inputLine(input.console, console::LineRequest{}, {&code, &location});
  EXPECT_EQ(code, 212.0f);
  EXPECT_EQ(location, Text(std::string_view("New York")));
  // The first line lacks its second item and is refused.
  EXPECT_EQ(shownRows(input.screen(), 5),
            (std::vector<std::string>{"212", "", "Redo from start", "212, New York", ""}));
}

TEST(LineInput, ErrorOfATypedItemIsShownAndTheLineAskedForAgain) {
  Input input;
  input.keys.script("1E39{Enter}|7{Enter}");
  values::Single number = 5;
  console::inputLine(input.console, console::LineRequest{Text(std::string_view("N")), true},
                     {&number});
  EXPECT_EQ(number, 7.0f);
  EXPECT_EQ(shownRows(input.screen(), 6),
            (std::vector<std::string>{"N? 1E39", "", "Overflow", "Redo from start", "N? 7", ""}));
  EXPECT_EQ(input.screen().row(), 6);
}

TEST(LineInput, RedirectedInputIsTakenWithoutAKeyPressed) {
  Input input(false, true);
  input.keys.bytes = "212\r";
  Text value;
  input.ask("Code: ", value);
  EXPECT_EQ(value, Text(std::string_view("212")));
  EXPECT_EQ(shownRow(input.screen(), 1), "Code: 212");
  EXPECT_EQ(input.screen().row(), 2);
  EXPECT_EQ(input.screen().column(), 1);
}

TEST(LineInput, RedirectedInputEndingBeforeCarriageReturnRaises62) {
  Input input(false, true);
  input.keys.bytes = "212";
  Text value(std::string_view("old"));
  int number = 0;
  try {
    input.ask("Code: ", value);
  } catch (const runtime::RunTimeError& error) {
    number = error.number();
  }
  EXPECT_EQ(number, runtime::kInputPastEndOfFile);
  EXPECT_EQ(value, Text(std::string_view("old")));
}

// With standard output redirected, the prompt, the accepted line and the
// line ends go to it, and the model's cursor still moves one row per line,
// so that the row the caller reads back is that of the line just entered.
TEST(LineInput, StreamOutputGetsTheDialogueAndTheModelAdvances) {
  struct Case {
    bool inputIsConsole;
    std::vector<std::string> rows;
  };
  const Case kCases[] = {
      {true, {"a,b", "ab", ""}},
      {false, {"", "", ""}},
  };
  for (const auto& c : kCases) {
    Input input(c.inputIsConsole, false);
    if (c.inputIsConsole) {
      input.keys.script("a,b{Enter}|ab{Enter}");
    } else {
      input.keys.bytes = "a,b\rab\r";
    }
    Text value;
    input.ask("Name: ", value);
    EXPECT_EQ(value, Text(std::string_view("ab"))) << c.inputIsConsole;
    input.screen().passOnStream();
    EXPECT_EQ(input.sink.data, "Name: a,b\r\n\r\nRedo from start\r\nName: ab\r\n")
        << c.inputIsConsole;
    EXPECT_EQ(shownRows(input.screen(), 3), c.rows) << c.inputIsConsole;
    EXPECT_EQ(input.screen().row(), 3) << c.inputIsConsole;
    EXPECT_EQ(input.screen().column(), 1) << c.inputIsConsole;
    // The location search goes back to the row of the line just ended.
    EXPECT_NO_THROW(input.screen().locateCursor(input.screen().cursorRow() - 1, 40))
        << c.inputIsConsole;
  }
}

}  // namespace
