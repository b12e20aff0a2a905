// What the program makes of a terminfo entry: the decoder's own sequences
// and the bytes at start and at exit.

#include "terminal/terminal_description.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/key_press.h"
#include "terminal/decode_keys.h"
#include "terminal/key_decoder.h"

namespace terminal {
namespace {

using console::extendedKey;
using console::KeyPress;
namespace scan = console::scan;

TerminalDescription describedAs(std::string name,
                                std::vector<std::pair<std::string, std::string>> strings) {
  TerminalDescription description{std::move(name), true, {}};
  for (auto& [capability, value] : strings) description.strings.emplace(capability, value);
  return description;
}

TEST(KeyTableFor, TheEntrysKeysComeBeforeTheBuiltInOnes) {
  // An entry that names sequences the built-in table reads otherwise.
  const KeyTable table = keyTableFor(describedAs(
      "odd", {{"kf3", "\x1b[25~"}, {"kDC5", "\x1b[3^"}, {"kbs", "\x7f"}, {"kend", "\x1bOw"}}));
  struct Case {
    std::string_view bytes;
    std::vector<KeyPress> keys;
  };
  const Case kCases[] = {
      {"\x1b[25~", {extendedKey(scan::kF1 + 2)}},  // none built in: F13 and up are not keys
      {"\x1b[3^", {extendedKey(scan::kCtrlDel)}},  // as built in (urxvt)
      {"\x1bOw", {extendedKey(scan::kEnd)}},       // the keypad's 7 when built in
      {"\x1bOx", {console::characterKey('8')}},    // the built-in keypad digits stay
      {"\x7f", {console::characterKey(8)}},        // a single byte keeps its meaning
      {"\x1b[3~\x1b[25~x",
       {extendedKey(scan::kDel), extendedKey(scan::kF1 + 2), console::characterKey('x')}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(decodeSettled(table, c.bytes), c.keys) << c.bytes.substr(1);
}

TEST(KeyTableFor, BareCsiPIsPauseOnlyOnTheLinuxConsole) {
  const std::vector<KeyPress> pause = {console::breakKey()};
  const std::vector<KeyPress> del = {extendedKey(scan::kDel)};
  EXPECT_EQ(decodeSettled(keyTableFor(TerminalDescription{}), "\x1b[P"), pause);  // TERM unset
  EXPECT_EQ(decodeSettled(keyTableFor(TerminalDescription{"unknown", false, {}}), "\x1b[P"), pause);
  EXPECT_EQ(decodeSettled(keyTableFor(describedAs("linux", {})), "\x1b[P"), pause);
  EXPECT_EQ(decodeSettled(keyTableFor(describedAs("st-256color", {})), "\x1b[P"), del);
  EXPECT_EQ(decodeSettled(keyTableFor(describedAs("xterm-256color", {})), "\x1b[P"), del);
  // st's other keys outside keypad-transmit mode; CSI H is Home as built in.
  const KeyTable st = keyTableFor(describedAs("st-256color", {}));
  EXPECT_EQ(decodeSettled(st, "\x1b[4h\x1b[J\x1b[M\x1b[H"),
            (std::vector<KeyPress>{extendedKey(scan::kIns), extendedKey(scan::kCtrlEnd),
                                   extendedKey(scan::kCtrlDel), extendedKey(scan::kHome)}));
  EXPECT_EQ(decodeSettled(keyTableFor(describedAs("xterm-256color", {})), "\x1b[4h"),
            std::vector<KeyPress>{});
  // The modified F1 stays F1 everywhere.
  EXPECT_EQ(decodeSettled(keyTableFor(describedAs("st-256color", {})), "\x1b[1;2P"),
            std::vector<KeyPress>{extendedKey(scan::kShiftF1)});
}

TEST(ModesFor, CursorKeysInApplicationModeAndTheCursorGivenBackAsFound) {
  const TerminalDescription xterm = describedAs("xterm-256color", {{"smkx", "\x1b[?1h\x1b="},
                                                                   {"rmkx", "\x1b[?1l\x1b>"},
                                                                   {"Cs", "\x1b]12;%p1%s\a"},
                                                                   {"Cr", "\x1b]112\a"},
                                                                   {"Se", "\x1b[2 q"}});
  const TerminalDescription urxvt =
      describedAs("rxvt-unicode-256color", {{"smkx", "\x1b="}, {"rmkx", "\x1b>"}});
  struct Case {
    const char* what;
    TerminalDescription terminal;
    int shape;
    const char* colour;
    std::string atStart, atExit;
  };
  const std::vector<Case> kCases = {
      // The keypad stays numeric (ESC > after the cursor keys' mode); the
      // grey cursor is taken back with Cr, the shape with Se.
      {"xterm-256color, nothing reported", xterm, -1, "", "\x1b[?1h\x1b>\x1b]12;rgb:aa/aa/aa\a",
       "\x1b[?1l\x1b>\x1b]112\a\x1b[2 q"},
      {"xterm-256color, a red bar reported", xterm, 6, "rgb:ffff/0000/0000",
       "\x1b[?1h\x1b>\x1b]12;rgb:aa/aa/aa\a", "\x1b[?1l\x1b>\x1b]12;rgb:ffff/0000/0000\a\x1b[6 q"},
      {"xterm-256color, only the shape reported", xterm, 0, "",
       "\x1b[?1h\x1b>\x1b]12;rgb:aa/aa/aa\a", "\x1b[?1l\x1b>\x1b]112\a\x1b[0 q"},
      {"no Se", describedAs("screen", {{"smkx", "\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}}), -1,
       "", "\x1b[?1h\x1b>", "\x1b[?1l\x1b>\x1b[0 q"},
      {"Cs without Cr: the colour could not be given back",
       describedAs("half", {{"Cs", "\x1b]12;%p1%s\a"}}), -1, "", "", "\x1b[0 q"},
      {"no entry", TerminalDescription{"unknown", false, {}}, -1, "", "", "\x1b[0 q"},
      // urxvt's entry has neither Cs nor Cr: the colour is left alone unless
      // the terminal reported it; the shape is its default steady block.
      {"rxvt-unicode-256color, nothing reported", urxvt, -1, "", "\x1b>", "\x1b>\x1b[2 q"},
      {"rxvt-unicode-256color, its colour reported", urxvt, -1, "rgb:0000/0000/0000",
       "\x1b>\x1b]12;rgb:aa/aa/aa\a", "\x1b>\x1b]12;rgb:0000/0000/0000\a\x1b[2 q"},
      // Padding is never sent; a string with parameters it should not have
      // is not used, nor one whose $< is not padding.
      {"padding (wy75ap, ergo4000)",
       describedAs("padded", {{"smkx", "\x1b[?1h$<4>\x1b="},
                              {"rmkx", "\x1b[?1l\x1b>$<10/>"},
                              {"Cs", "\x1b]12;%p1%s$<2.5*>\a"},
                              {"Cr", "\x1b]112$<5>\a"},
                              {"Se", "\x1b[2 q$<1*/>"}}),
       -1, "", "\x1b[?1h\x1b>\x1b]12;rgb:aa/aa/aa\a", "\x1b[?1l\x1b>\x1b]112\a\x1b[2 q"},
      {"parameters where none belong, padding that is not",
       describedAs("odd", {{"smkx", "\x1b[?1h$<x>"},
                           {"rmkx", "\x1b[?1l$<4"},
                           {"Cs", "\x1b]12;%p1%d\a"},
                           {"Cr", "\x1b]112\a"},
                           {"Se", "\x1b[%p1%d q"}}),
       -1, "", "", "\x1b[0 q"},
      {"Cs without its parameter",
       describedAs("fixed", {{"Cs", "\x1b]12;red\a"}, {"Cr", "\x1b]112\a"}}), -1, "", "",
       "\x1b[0 q"},
      {"a percent sign in Cs",
       describedAs("percent", {{"Cs", "\x1b]12;%p1%s%%\a"}, {"Cr", "\x1b]112\a"}}), -1, "",
       "\x1b]12;rgb:aa/aa/aa%\a", "\x1b]112\a\x1b[0 q"},
  };
  for (const Case& c : kCases) {
    const TerminalModes modes = modesFor(c.terminal, CursorFound{c.shape, c.colour});
    EXPECT_EQ(modes.atStart, c.atStart) << c.what;
    EXPECT_EQ(modes.atExit, c.atExit) << c.what;
  }
}

}  // namespace
}  // namespace terminal
