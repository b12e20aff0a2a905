#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/screen_model.h"
#include "runtime/errors.h"
#include "support/fakes.h"

namespace {

using console::breakKey;
using console::characterKey;
using console::extendedKey;
using console::Keyboard;
using console::KeyPress;
using console::ScreenModel;
using testing_support::CountingDisplay;
using testing_support::MemorySink;
using testing_support::ScriptedKeys;
using values::Text;

Text bytes(std::string_view b) { return Text(b); }

class KeyboardTest : public ::testing::Test {
 protected:
  ScriptedKeys keys;
  CountingDisplay display;
  MemorySink sink;
  ScreenModel screen{true, sink};
  Keyboard onConsole{true, keys, display, screen};
  Keyboard fromFile{false, keys, display, screen};
};

TEST_F(KeyboardTest, PollKeyWithNothingWaitingGivesTheEmptyText) {
  EXPECT_EQ(onConsole.pollKey(), Text());
  EXPECT_EQ(onConsole.pollKey(), Text());
}

TEST_F(KeyboardTest, PollKeyGivesEachKindOfKeyAsItsText) {
  struct Case {
    const char* name;
    KeyPress key;
    std::string_view text;
  };
  const Case kCases[] = {
      {"a", characterKey('a'), "a"},
      {"A", characterKey('A'), "A"},
      {"Enter", characterKey(13), "\r"},
      {"Escape", characterKey(27), "\x1b"},
      {"Backspace", characterKey(8), "\b"},
      {"Tab", characterKey(9), "\t"},
      {"Ctrl-C", characterKey(3), "\x03"},
      {"code page 437 letter", characterKey(130), "\x82"},
      {"code 255", characterKey(255), "\xff"},
      {"Ctrl-Break", breakKey(), std::string_view("\0\0", 2)},
      {"F1", extendedKey(59), std::string_view("\0;", 2)},
      {"F12", extendedKey(134), std::string_view("\0\x86", 2)},
      {"Right", extendedKey(77), std::string_view("\0M", 2)},
      {"Up", extendedKey(72), std::string_view("\0H", 2)},
  };
  for (const auto& c : kCases) {
    ScriptedKeys source;
    CountingDisplay shown;
    Keyboard keyboard(true, source, shown, screen);
    source.add(c.key);
    const Text text = keyboard.pollKey();
    EXPECT_EQ(text, bytes(c.text)) << c.name;
    EXPECT_EQ(keyboard.pollKey(), Text()) << c.name << ": the key left the queue";
  }
}

TEST_F(KeyboardTest, TypedAheadKeysComeOneByOneInOrder) {
  keys.type("xyz");
  EXPECT_EQ(onConsole.pollKey(), bytes("x"));
  EXPECT_EQ(onConsole.pollKey(), bytes("y"));
  EXPECT_EQ(onConsole.pollKey(), bytes("z"));
  EXPECT_EQ(onConsole.pollKey(), Text());
}

TEST_F(KeyboardTest, PollKeyAndReadKeyShareOneQueue) {
  keys.type("ab");
  keys.add(extendedKey(console::scan::kDel));
  keys.type("c");
  EXPECT_EQ(onConsole.pollKey(), bytes("a"));
  EXPECT_EQ(onConsole.readKey(), characterKey('b'));
  EXPECT_EQ(onConsole.readKey(), extendedKey(83));
  EXPECT_EQ(onConsole.pollKey(), bytes("c"));
}

TEST_F(KeyboardTest, KeyWaitingLooksWithoutTaking) {
  keys.type("q");
  EXPECT_TRUE(onConsole.keyWaiting());
  EXPECT_TRUE(onConsole.keyWaiting());
  EXPECT_EQ(onConsole.readKey(), characterKey('q'));
  EXPECT_FALSE(onConsole.keyWaiting());
}

TEST_F(KeyboardTest, KeyWaitingIsFalseWithNothingTyped) {
  EXPECT_FALSE(onConsole.keyWaiting());
  EXPECT_EQ(onConsole.pollKey(), Text());
}

TEST_F(KeyboardTest, ReadKeyShowsTheScreenBeforeItWaits) {
  keys.pause();
  keys.add(breakKey());
  EXPECT_EQ(onConsole.readKey(), breakKey());
  EXPECT_EQ(display.shows, 1);
}

TEST_F(KeyboardTest, DiscardWaitingDropsOnlyWhatIsWaiting) {
  keys.type("abc");
  keys.pause();
  keys.type("d");
  onConsole.discardWaiting();
  EXPECT_EQ(onConsole.pollKey(), bytes("d")) << "typed after the discard";
  EXPECT_EQ(onConsole.pollKey(), Text());
}

TEST_F(KeyboardTest, PollKeyTakesAKeyThatArrivesWhileItWaits) {
  keys.pause();
  keys.type("n");
  EXPECT_EQ(onConsole.pollKey(), bytes("n"));
  EXPECT_GE(display.shows, 1) << "the screen is brought up to date before the wait";
}

TEST_F(KeyboardTest, RedirectedPollKeyGivesEachByteThenEndsTheProgram) {
  keys.bytes = std::string("a\r\n\0\xe0", 5);
  EXPECT_EQ(fromFile.pollKey(), bytes("a"));
  EXPECT_EQ(fromFile.pollKey(), bytes("\r"));
  EXPECT_EQ(fromFile.pollKey(), bytes("\n"));
  EXPECT_EQ(fromFile.pollKey(), bytes(std::string_view("\0", 1)));
  EXPECT_EQ(fromFile.pollKey(), bytes("\xe0")) << "no key decoding";
  EXPECT_THROW(fromFile.pollKey(), console::EndOfInput);
}

TEST_F(KeyboardTest, RedirectedReadKeyGivesCharactersThenEndOfInput) {
  keys.bytes = std::string("\x03\0\x1b", 3);
  EXPECT_FALSE(fromFile.keyWaiting()) << "never waiting, so nothing is read ahead";
  EXPECT_EQ(fromFile.readKey(), characterKey(3));
  EXPECT_EQ(fromFile.readKey(), characterKey(0));
  EXPECT_EQ(fromFile.readKey(), characterKey(27));
  EXPECT_THROW(fromFile.readKey(), console::EndOfInput);
}

TEST_F(KeyboardTest, RedirectedDiscardWaitingReadsNothing) {
  keys.bytes = "ab";
  fromFile.discardWaiting();
  EXPECT_EQ(fromFile.pollKey(), bytes("a"));
  EXPECT_EQ(fromFile.readKey(), characterKey('b'));
}

TEST_F(KeyboardTest, PollKeyLeavesTheScreenAsItIs) {
  screen.setCursor(12, 34);
  keys.type("k");
  EXPECT_EQ(onConsole.pollKey(), bytes("k"));
  EXPECT_EQ(onConsole.pollKey(), Text());
  EXPECT_EQ(screen.row(), 12);
  EXPECT_EQ(screen.column(), 34);
  EXPECT_FALSE(screen.cursorShown);
  EXPECT_EQ(testing_support::screenText(screen),
            testing_support::screenText(ScreenModel(true, sink)))
      << "nothing is echoed";
}

// In stream mode the screen holds the bytes of a line until it ends; a
// prompt still waiting for its line end reaches the sink before the wait.
class WatchingKeys final : public console::KeySource {
 public:
  explicit WatchingKeys(const MemorySink& sink) : sink_(sink) {}
  void collect(std::deque<KeyPress>& queue, int waitMs) override {
    if (waitMs > 0) seen = sink_.data;
    queue.push_back(characterKey('y'));
  }
  std::optional<std::uint8_t> readByte() override {
    seen = sink_.data;
    return 'y';
  }
  std::string seen = "(not asked)";

 private:
  const MemorySink& sink_;
};

TEST(KeyboardStream, ALineNotEndedReachesTheSinkBeforeEveryWait) {
  for (const bool inputIsConsole : {true, false}) {
    for (const bool poll : {true, false}) {
      MemorySink sink;
      WatchingKeys keys(sink);
      CountingDisplay display;
      ScreenModel screen(false, sink);
      Keyboard keyboard(inputIsConsole, keys, display, screen);
      screen.printText(Text("First line"), true);
      screen.printText(Text("Find another? (y/n): "), false);
      if (poll) {
        keyboard.pollKey();
      } else {
        keyboard.readKey();
      }
      EXPECT_EQ(keys.seen, "First line\r\nFind another? (y/n): ")
          << "input console " << inputIsConsole << (poll ? ", pollKey" : ", readKey");
    }
  }
}

}  // namespace
