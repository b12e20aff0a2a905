#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_input.h"
#include "console/staged_keys.h"
#include "runtime/errors.h"
#include "support/fakes.h"

namespace {

using testing_support::MemorySink;
using testing_support::rowColours;
using testing_support::rowText;
using testing_support::shownRow;
using testing_support::StagedKeys;

// A console on the in-memory seams, with the cursor at row 1, column 1.
struct Editor {
  explicit Editor(bool inputIsConsole = true, bool outputIsConsole = true)
      : console(inputIsConsole, outputIsConsole, keys, display, sink) {}

  void write(std::string_view text) {
    for (const char byte : text) console.screen.writeChar(static_cast<std::uint8_t>(byte));
  }
  std::string edit() { return console::editLine(console); }
  console::ScreenModel& screen() { return console.screen; }

  StagedKeys keys;
  console::NoDisplay display;
  MemorySink sink;
  console::Console console;
};

std::string repeated(std::size_t count, char byte) { return std::string(count, byte); }

int errorNumberOf(Editor& editor) {
  try {
    editor.edit();
  } catch (const runtime::RunTimeError& error) {
    return error.number();
  }
  return 0;
}

// Each case types its keys behind the prompt "> " (columns 1 and 2), so the
// line starts in column 3 of row 1; `column` is where the cursor stands on
// row 1 after Enter.
TEST(LineEditor, EditingKeysChangeTheLineAndItsCells) {
  struct Case {
    std::string_view keys;
    std::string_view line;
    int column;
    std::string_view shown;
    int bells = 0;
  };
  const Case kCases[] = {
      // Overwrite, insert, and Left switching insert off.
      {"abc{Left}{Left}x{Enter}", "axc", 5, "> axc"},
      {"abc{Left}{Left}{Ins}x{Enter}", "axbc", 5, "> axbc"},
      {"abc{Ins}{Left}{Left}x{Enter}", "axc", 5, "> axc"},
      {"abc{Home}{#18}x{Enter}", "xabc", 4, "> xabc"},
      {"abc{Home}{Ins}{Ins}x{Enter}", "xbc", 4, "> xbc"},
      {"abc{Home}{Ins}{#10}x{Enter}", "xbc", 4, "> xbc"},
      {"abc{Home}{Ins}x{Right}y{Enter}", "xayc", 6, "> xayc"},
      // Right inside the line and at its end.
      {"ab{Right}{Enter}", "ab ", 6, "> ab"},
      {"abc{Left}{Left}{Right}{Enter}", "abc", 5, "> abc"},
      {"abc{#29}{#29}x{#28}{#28}{Enter}", "axc ", 7, "> axc"},
      {"{Left}a{Enter}", "a", 4, "> a"},
      // Backspace and Del.
      {"abc{Bs}{Enter}", "ab", 5, "> ab"},
      {"abc{Home}{Bs}{Enter}", "bc", 3, "> bc"},
      {"{Bs}{Enter}", "", 3, ">"},
      {"abcd{Left}{Left}{Del}{Enter}", "abd", 5, "> abd"},
      {"abc{Del}{Enter}", "abc", 6, "> abc"},
      // Tab stops count characters of the line, in the current mode.
      {"{Tab}x{Enter}", "        x", 12, ">         x"},
      {"abcde{Tab}x{Enter}", "abcde   x", 12, "> abcde   x"},
      {"abc{Home}{Ins}{Tab}{Enter}", "        abc", 11, ">         abc"},
      {"abcdefghij{Home}{Tab}{Enter}", "        ij", 11, ">         ij"},
      // Word moves.
      {"one  two{CtrlLeft}{Enter}", "one  two", 8, "> one  two"},
      {"one  two{CtrlLeft}{CtrlLeft}{Enter}", "one  two", 3, "> one  two"},
      {"one  two{Home}{CtrlRight}{Enter}", "one  two", 8, "> one  two"},
      {"one  two{Home}{CtrlRight}{CtrlRight}{Enter}", "one  two", 11, "> one  two"},
      {"one  two{#2}x{Enter}", "one  xwo", 9, "> one  xwo"},
      {"one  two{Home}{#6}x{Enter}", "one  xwo", 9, "> one  xwo"},
      {"ab\xE9"
       "cd{CtrlLeft}{Enter}",
       "ab\xE9"
       "cd",
       6,
       "> ab\xE9"
       "cd"},
      {"ab-cd{Home}{CtrlRight}{Enter}", "ab-cd", 6, "> ab-cd"},
      // Home and End, and their control keys.
      {"abc{Home}x{End}y{Enter}", "xbcy", 7, "> xbcy"},
      {"abc{#11}x{#14}y{Enter}", "xbcy", 7, "> xbcy"},
      // Cutting the line.
      {"abcdef{Left}{Left}{Left}{CtrlEnd}{Enter}", "abc", 6, "> abc"},
      {"abcdef{Left}{Left}{Left}{#5}{Enter}", "abc", 6, "> abc"},
      {"abc{Esc}xy{Enter}", "xy", 5, "> xy"},
      {"abc{Left}{#21}{Enter}", "", 3, ">"},
      // Control characters that are typed show their glyphs.
      {"{#1}{#4}{#15}{#16}{#17}{#19}{#22}{#26}\xFF{Enter}", "\x01\x04\x0F\x10\x11\x13\x16\x1A\xFF",
       12, "> \x01\x04\x0F\x10\x11\x13\x16\x1A\xFF"},
      // Keys without an action: the bell, or silence for the function keys;
      // neither switches insert mode off.
      {"a{Up}{Down}{PgUp}{CtrlHome}{CtrlPgDn}{#7}{#12}{#30}{#31}{X#45}b{Enter}", "ab", 5, "> ab",
       10},
      {"a{F1}{F5}{F10}{F11}{F12}b{Enter}", "ab", 5, "> ab", 0},
      {"abc{Home}{Ins}{Up}{F5}x{Enter}", "xabc", 4, "> xabc", 1},
  };
  for (const auto& c : kCases) {
    Editor editor;
    editor.write("> ");
    editor.keys.script(c.keys);
    EXPECT_EQ(editor.edit(), c.line) << c.keys;
    EXPECT_EQ(editor.screen().row(), 1) << c.keys;
    EXPECT_EQ(editor.screen().column(), c.column) << c.keys;
    EXPECT_EQ(shownRow(editor.screen(), 1), c.shown) << c.keys;
    EXPECT_EQ(editor.screen().bellCount(), static_cast<std::uint64_t>(c.bells)) << c.keys;
    EXPECT_FALSE(editor.screen().cursorShown) << c.keys;
  }
}

TEST(LineEditor, CursorIsShownOnlyWhileWaitingInTheShapeOfTheMode) {
  struct Seen {
    bool shown, insert;
    int column;
  };
  Editor editor;
  editor.write("> ");
  Seen first{}, second{}, third{};
  auto look = [&editor](Seen& seen) {
    return [&editor, &seen] {
      seen = {editor.screen().cursorShown, editor.screen().insertCursor, editor.screen().column()};
    };
  };
  editor.keys.script("abc");
  editor.keys.then(look(first));
  editor.keys.script("{Ins}");
  editor.keys.then(look(second));
  editor.keys.script("{Left}");
  editor.keys.then(look(third));
  editor.keys.script("{Enter}");
  EXPECT_EQ(editor.edit(), "abc");
  EXPECT_TRUE(first.shown);
  EXPECT_FALSE(first.insert);
  EXPECT_EQ(first.column, 6);
  EXPECT_TRUE(second.shown);
  EXPECT_TRUE(second.insert);
  EXPECT_EQ(second.column, 6);
  EXPECT_TRUE(third.shown);
  EXPECT_FALSE(third.insert);
  EXPECT_EQ(third.column, 5);
  EXPECT_FALSE(editor.screen().cursorShown);
}

// Line from column 3 of row 1: index i stands in row 1 + (2 + i) / 80,
// column (2 + i) % 80 + 1.
TEST(LineEditor, LineHoldsAtMost255CharactersAndDropsAWholeGroupBeyond) {
  struct Case {
    std::string_view name;
    std::string first;
    std::string_view then;
    std::string line;
    int bells, row, column;
  };
  const Case kCases[] = {
      {"255th accepted, 256th refused", repeated(255, 'x'), "y{Enter}", repeated(255, 'x'), 1, 4,
       18},
      {"Right at 255", repeated(255, 'x'), "{Right}{Enter}", repeated(255, 'x'), 1, 4, 18},
      {"group of which part would fit", repeated(250, 'x'), "abcdefgh{Enter}", repeated(250, 'x'),
       1, 4, 13},
      {"group that fits exactly", repeated(250, 'x'), "abcde{Enter}", repeated(250, 'x') + "abcde",
       0, 4, 18},
      {"Tab past the limit", repeated(250, 'x'), "{Tab}{Enter}", repeated(250, 'x'), 1, 4, 13},
      {"Tab up to 248", repeated(247, 'x'), "{Tab}{Enter}", repeated(248, 'x').replace(247, 1, " "),
       0, 4, 11},
  };
  for (const auto& c : kCases) {
    Editor editor;
    editor.write("> ");
    editor.keys.script(c.first);
    editor.keys.script(c.then);
    EXPECT_EQ(editor.edit(), c.line) << c.name;
    EXPECT_EQ(editor.screen().bellCount(), static_cast<std::uint64_t>(c.bells)) << c.name;
    EXPECT_EQ(editor.screen().row(), c.row) << c.name;
    EXPECT_EQ(editor.screen().column(), c.column) << c.name;
    // Nothing of a dropped group reaches the screen; row 4 holds the
    // characters from index 238 on.
    std::string row4 = c.line.substr(238);
    row4.resize(80, ' ');
    EXPECT_EQ(rowText(editor.screen(), 4), row4) << c.name;
  }
}

TEST(LineEditor, TypedAheadCharactersAreEnteredSixteenAtATime) {
  // 256 characters typed ahead: fifteen full groups fit (240), the
  // sixteenth would make 256 and is dropped whole.
  Editor editor;
  editor.keys.script(repeated(256, 'x') + "{Enter}");
  EXPECT_EQ(editor.edit(), repeated(240, 'x'));
  EXPECT_EQ(editor.screen().bellCount(), 1u);
}

TEST(LineEditor, LineEndingInColumn80LeavesTheCursorInColumn1OfTheNextRow) {
  Editor editor;
  editor.write("> ");
  int waitingRow = 0, waitingColumn = 0;
  editor.keys.script(repeated(78, 'a'));
  editor.keys.then([&] {
    waitingRow = editor.screen().row();
    waitingColumn = editor.screen().column();
  });
  editor.keys.script("{Enter}");
  EXPECT_EQ(editor.edit(), repeated(78, 'a'));
  EXPECT_EQ(waitingRow, 2);
  EXPECT_EQ(waitingColumn, 1);
  EXPECT_EQ(editor.screen().row(), 2);
  EXPECT_EQ(editor.screen().column(), 1);
  EXPECT_EQ(shownRow(editor.screen(), 1), "> " + repeated(78, 'a'));
  EXPECT_EQ(shownRow(editor.screen(), 2), "");
  // The line end from there leaves one empty row behind the input.
  editor.screen().endLine();
  EXPECT_EQ(editor.screen().row(), 3);
}

TEST(LineEditor, StepsBackFromColumn1OntoColumn80OfTheRowAbove) {
  Editor editor;
  editor.write("> ");
  editor.keys.script(repeated(78, 'a'));
  editor.keys.script("{Bs}{Enter}");
  EXPECT_EQ(editor.edit(), repeated(77, 'a'));
  EXPECT_EQ(editor.screen().row(), 1);
  EXPECT_EQ(editor.screen().column(), 80);
  EXPECT_EQ(shownRow(editor.screen(), 1), "> " + repeated(77, 'a'));
}

TEST(LineEditor, PromptEndingInColumn80StartsTheLineOnTheNextRow) {
  Editor editor;
  editor.write(repeated(80, '-'));
  ASSERT_EQ(editor.screen().column(), 81);
  editor.keys.script("ab{Enter}");
  EXPECT_EQ(editor.edit(), "ab");
  EXPECT_EQ(shownRow(editor.screen(), 1), repeated(80, '-'));
  EXPECT_EQ(shownRow(editor.screen(), 2), "ab");
  EXPECT_EQ(editor.screen().row(), 2);
  EXPECT_EQ(editor.screen().column(), 3);
}

TEST(LineEditor, EnterOnAnEarlierRowLeavesTheCursorThere) {
  Editor editor;
  editor.write("> ");
  editor.keys.script(repeated(100, 'a') + "{Home}{Right}{Enter}");
  EXPECT_EQ(editor.edit(), repeated(100, 'a'));
  EXPECT_EQ(editor.screen().row(), 1);
  EXPECT_EQ(editor.screen().column(), 4);
  EXPECT_EQ(shownRow(editor.screen(), 2), repeated(22, 'a'));
}

TEST(LineEditor, TypingPastTheBottomRowScrollsTheLineUpWithTheWindow) {
  Editor editor;
  editor.write("top\rsecond");
  editor.screen().setCursor(24, 1);
  editor.write("> ");
  std::string digits;
  for (int i = 0; i < 10; ++i) digits += "0123456789";
  int waitingRow = 0, waitingColumn = 0;
  editor.keys.script(digits);
  editor.keys.then([&] {
    waitingRow = editor.screen().row();
    waitingColumn = editor.screen().column();
  });
  editor.keys.script("{Home}X{Enter}");
  EXPECT_EQ(editor.edit(), "X" + digits.substr(1));
  EXPECT_EQ(editor.screen().scrollCount(), 1u);
  EXPECT_EQ(waitingRow, 24);
  EXPECT_EQ(waitingColumn, 23);
  EXPECT_EQ(shownRow(editor.screen(), 1), "second");
  EXPECT_EQ(shownRow(editor.screen(), 23), "> X" + digits.substr(1, 77));
  EXPECT_EQ(shownRow(editor.screen(), 24), digits.substr(78));
  EXPECT_EQ(editor.screen().row(), 23);
  EXPECT_EQ(editor.screen().column(), 4);
}

TEST(LineEditor, LineEndingInColumn80OfTheBottomRowScrollsAtOnce) {
  Editor editor;
  editor.screen().setCursor(24, 1);
  editor.write("> ");
  int waitingRow = 0, waitingColumn = 0;
  editor.keys.script(repeated(78, 'a'));
  editor.keys.then([&] {
    waitingRow = editor.screen().row();
    waitingColumn = editor.screen().column();
  });
  editor.keys.script("{Enter}");
  EXPECT_EQ(editor.edit(), repeated(78, 'a'));
  EXPECT_EQ(editor.screen().scrollCount(), 1u);
  EXPECT_EQ(waitingRow, 24);
  EXPECT_EQ(waitingColumn, 1);
  EXPECT_EQ(shownRow(editor.screen(), 23), "> " + repeated(78, 'a'));
  EXPECT_EQ(shownRow(editor.screen(), 24), "");
}

TEST(LineEditor, CtrlTShowsAndHidesTheKeyLabelsOnRow25) {
  const std::string labels =
      "1       2       3       4       5       6       7       8       9       10      ";
  Editor editor;
  editor.screen().setForeground(14);
  editor.write("> ");
  std::string shownFirst, coloursFirst, shownSecond;
  int rowFirst = 0, columnFirst = 0;
  editor.keys.script("ab{#20}");
  editor.keys.then([&] {
    shownFirst = rowText(editor.screen(), 25);
    coloursFirst = rowColours(editor.screen(), 25);
    rowFirst = editor.screen().row();
    columnFirst = editor.screen().column();
  });
  editor.keys.script("{#20}");
  editor.keys.then([&] { shownSecond = rowText(editor.screen(), 25); });
  editor.keys.script("{#20}c{Enter}");
  EXPECT_EQ(editor.edit(), "abc");
  EXPECT_EQ(shownFirst, labels);
  EXPECT_EQ(coloursFirst, repeated(80, 'E'));
  EXPECT_EQ(rowFirst, 1);
  EXPECT_EQ(columnFirst, 5);
  EXPECT_EQ(shownSecond, repeated(80, ' '));
  EXPECT_EQ(shownRow(editor.screen(), 1), "> abc");
  // The row stays switched on for the next line.
  EXPECT_TRUE(editor.screen().keyRowShown());
  editor.screen().endLine();
  editor.keys.script("d{Enter}");
  EXPECT_EQ(editor.edit(), "d");
  EXPECT_EQ(rowText(editor.screen(), 25), labels);
}

TEST(LineEditor, BreakLeavesTheCursorWhereBreakBelongs) {
  struct Case {
    std::string_view keys;
    int column;
  };
  const Case kCases[] = {
      {"abc|{#3}", 6},
      {"abc|{Break}", 6},
      // Typed ahead: the waiting characters are entered first.
      {"abc{#3}", 6},
      {"abc{Left}{Left}|{#3}", 4},
      {"abc{Left}{Left}|{Break}", 4},
  };
  for (const auto& c : kCases) {
    Editor editor;
    editor.write("> ");
    editor.keys.script(c.keys);
    EXPECT_THROW(editor.edit(), runtime::BreakRequest) << c.keys;
    EXPECT_EQ(editor.screen().row(), 1) << c.keys;
    EXPECT_EQ(editor.screen().column(), c.column) << c.keys;
    EXPECT_EQ(shownRow(editor.screen(), 1), "> abc") << c.keys;
    EXPECT_FALSE(editor.screen().cursorShown) << c.keys;
  }
}

// Standard input redirected, output on the console, behind the prompt "> ".
TEST(LineEditor, RedirectedInputTakesEachByteAsAKey) {
  struct Case {
    std::string bytes;
    std::string line;
    int column;
    int bells = 0;
  };
  const Case kCases[] = {
      {"212\r", "212", 6},
      {"ab\bc\r", "ac", 5},
      {"abc\x0B\x12x\r", "xabc", 4},
      {"abc\x0B\x12\nx\r", "xbc", 4},
      {"\tx\r", "        x", 12},
      {std::string("a\0b\r", 4), "ab", 5, 1},
      {"a\r\nb", "a", 4},
      {repeated(20, 'x') + "\r", repeated(20, 'x'), 23},
  };
  for (const auto& c : kCases) {
    Editor editor(false, true);
    editor.write("> ");
    editor.keys.bytes = c.bytes;
    EXPECT_EQ(editor.edit(), c.line) << c.bytes;
    EXPECT_EQ(editor.screen().row(), 1) << c.bytes;
    EXPECT_EQ(editor.screen().column(), c.column) << c.bytes;
    EXPECT_EQ(shownRow(editor.screen(), 1),
              "> " + c.line.substr(0, c.line.find_last_not_of(' ') + 1))
        << c.bytes;
    EXPECT_EQ(editor.screen().bellCount(), static_cast<std::uint64_t>(c.bells)) << c.bytes;
  }
}

TEST(LineEditor, RedirectedInputEndingBeforeTheLineIsAcceptedRaises62) {
  struct Case {
    std::string_view bytes;
    int column;
  };
  const Case kCases[] = {{"", 3}, {"abc", 6}, {"ab\x0B", 5}, {"ab\x0B\n", 5}};
  for (const auto& c : kCases) {
    Editor editor(false, true);
    editor.write("> ");
    editor.keys.bytes = c.bytes;
    EXPECT_EQ(errorNumberOf(editor), runtime::kInputPastEndOfFile) << c.bytes;
    EXPECT_EQ(editor.screen().column(), c.column) << c.bytes;
  }
}

TEST(LineEditor, RedirectedInputBreaksOnByte3) {
  Editor editor(false, true);
  editor.write("> ");
  editor.keys.bytes = "ab\x03";
  EXPECT_THROW(editor.edit(), runtime::BreakRequest);
  EXPECT_EQ(editor.screen().column(), 5);
  EXPECT_EQ(shownRow(editor.screen(), 1), "> ab");
}

// The same editing in the four combinations of redirected standard input
// and output; the cursor starts at row 1, column 1 with no prompt.
TEST(LineEditor, EchoFollowsWhereInputComesFromAndOutputGoes) {
  struct Case {
    bool inputIsConsole, outputIsConsole;
    std::string_view shown;
    int column;
    std::string_view written;
  };
  const Case kCases[] = {
      {true, true, "abc", 4, ""},
      // The model is echoed on; standard output receives the accepted line
      // once, after the bell of the Up key.
      {true, false, "abc", 4,
       "\x07"
       "abc"},
      {false, true, "abc", 4, ""},
      {false, false, "", 1,
       "\x07"
       "abc"},
  };
  for (const auto& c : kCases) {
    Editor editor(c.inputIsConsole, c.outputIsConsole);
    if (c.inputIsConsole) {
      editor.keys.script("abx{Bs}c{Up}{Enter}");
    } else {
      editor.keys.bytes = std::string("abx\bc\0\r", 7);
    }
    const auto label = ::testing::Message() << "input console " << c.inputIsConsole
                                            << ", output console " << c.outputIsConsole;
    EXPECT_EQ(editor.edit(), "abc") << label;
    EXPECT_EQ(shownRow(editor.screen(), 1), c.shown) << label;
    EXPECT_EQ(editor.screen().row(), 1) << label;
    EXPECT_EQ(editor.screen().column(), c.column) << label;
    editor.screen().passOnStream();
    EXPECT_EQ(editor.sink.data, c.written) << label;
  }
}

// The colour changes while the editor waits; every cell written afterwards
// takes the new colour, so the colours show which cells a key rewrote.
TEST(LineEditor, RedrawRewritesOnlyTheCellsFromTheFirstChange) {
  struct Case {
    std::string before;
    std::string_view after;
    std::string line;
    std::string colours;
  };
  const Case kCases[] = {
      // One character typed at the end of a long line: only its cell.
      {repeated(60, 'a'), "b{Enter}", repeated(60, 'a') + "b",
       "77" + repeated(60, '7') + "E" + repeated(17, '7')},
      // Inserted inside: the cells from the insertion on.
      {"abcdefghij{Home}{Right}{Right}{Right}", "{Ins}X{Enter}", "abcXdefghij",
       "77777" + repeated(8, 'E') + repeated(67, '7')},
      // Backspace at the end: the blank left behind.
      {"abcdefghij", "{Bs}{Enter}", "abcdefghi", repeated(11, '7') + "E" + repeated(68, '7')},
      // Overwrite three from the end: those three cells.
      {"abcdefghij", "{Left}{Left}{Left}Z{Enter}", "abcdefgZij",
       repeated(9, '7') + "EEE" + repeated(68, '7')},
      // Moving left rewrites nothing; Enter rewrites from the cursor on.
      {"abcdefghij", "{Left}{Left}{Left}{Enter}", "abcdefghij",
       repeated(9, '7') + "EEE" + repeated(68, '7')},
  };
  for (const auto& c : kCases) {
    Editor editor;
    editor.write("> ");
    editor.keys.script(c.before);
    editor.keys.then([&editor] { editor.screen().setForeground(14); });
    editor.keys.script(c.after);
    EXPECT_EQ(editor.edit(), c.line) << c.before << c.after;
    EXPECT_EQ(rowColours(editor.screen(), 1), c.colours) << c.before << c.after;
  }
}

}  // namespace
