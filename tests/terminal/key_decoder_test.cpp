#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace console {
// Failures show key presses as "Extended 115" rather than as raw bytes.
void PrintTo(const KeyPress& key, std::ostream* out) {
  switch (key.kind) {
    case KeyKind::Character:
      *out << "Character " << int{key.code};
      break;
    case KeyKind::Extended:
      *out << "Extended " << int{key.code};
      break;
    case KeyKind::Break:
      *out << "Break " << int{key.code};
      break;
  }
}
}  // namespace console

namespace {

using namespace std::chrono_literals;
using console::breakKey;
using console::characterKey;
using console::extendedKey;
using console::KeyPress;
using terminal::KeyDecoder;
using Keys = std::vector<KeyPress>;

constexpr KeyPress kEscape = characterKey(27);

// "ESC [ 1 ; 5 D" for "\x1b[1;5D": the bytes of a case, readable.
std::string spelled(std::string_view bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    if (!text.empty()) text += ' ';
    if (byte == 0x1B) {
      text += "ESC";
    } else if (byte > 0x20 && byte < 0x7F) {
      text += static_cast<char>(byte);
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      text += {'0', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return text;
}

Keys drain(KeyDecoder& decoder) {
  Keys keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

// Feeds the bytes at once, as one read delivers them.
Keys decodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  for (unsigned char byte : bytes) decoder.feed(byte);
  Keys keys = drain(decoder);
  EXPECT_FALSE(decoder.holding()) << "bytes left waiting";
  return keys;
}

// Feeds the bytes one by one with a pause just short of the timeout after
// each, as a slow link delivers them.
Keys decodeSlowly(std::string_view bytes) {
  KeyDecoder decoder;
  for (unsigned char byte : bytes) {
    decoder.feed(byte);
    decoder.idle(decoder.holdLimit() - 1ms);
  }
  return drain(decoder);
}

// Feeds the bytes, then lets every wait pass: for the rest of a sequence,
// and for the rest of one given up on.
Keys decodeThenWait(std::string_view bytes) {
  KeyDecoder decoder;
  for (unsigned char byte : bytes) decoder.feed(byte);
  decoder.idle(KeyDecoder::kSequenceTimeout * 2);
  Keys keys = drain(decoder);
  EXPECT_FALSE(decoder.holding()) << "bytes left waiting after the timeout";
  return keys;
}

struct Case {
  std::string_view bytes;
  Keys keys;
};

void expectDecodes(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(spelled(c.bytes));
    EXPECT_EQ(decodeAll(c.bytes), c.keys);
    EXPECT_EQ(decodeSlowly(c.bytes), c.keys) << "split into single bytes";
  }
}

TEST(KeyDecoder, SingleBytes) {
  expectDecodes({
      {"a", {characterKey('a')}},
      {"Z", {characterKey('Z')}},
      {" ", {characterKey(32)}},
      {"~", {characterKey('~')}},
      {"\r", {characterKey(13)}},                     // Enter
      {"\n", {characterKey(10)}},                     // Ctrl-J
      {"\t", {characterKey(9)}},                      // Tab
      {"\x7f", {characterKey(8)}},                    // Backspace
      {"\x08", {characterKey(8)}},                    // Ctrl+Backspace, Ctrl-H
      {"\x03", {characterKey(3)}},                    // Ctrl-C, with signals off
      {"\x01", {characterKey(1)}},                    // Ctrl-A
      {"\x1a", {characterKey(26)}},                   // Ctrl-Z
      {"\x11", {characterKey(17)}},                   // Ctrl-Q, with flow control off
      {"\x1c", {characterKey(28)}},                   // Ctrl-backslash
      {"\x1d", {characterKey(29)}},                   // Ctrl-]
      {"\x1e", {characterKey(30)}},                   // Ctrl-^
      {"\x1f", {characterKey(31)}},                   // Ctrl-_
      {std::string_view("\0", 1), {extendedKey(3)}},  // Ctrl+Space: the PC's Ctrl-2
      {"abc", {characterKey('a'), characterKey('b'), characterKey('c')}},
  });
}

TEST(KeyDecoder, KeysWithoutModifiers) {
  expectDecodes({
      // xterm, VTE, kitty, and tmux and screen in front of them.
      {"\x1bOP", {extendedKey(59)}},
      {"\x1bOQ", {extendedKey(60)}},
      {"\x1bOR", {extendedKey(61)}},
      {"\x1bOS", {extendedKey(62)}},
      {"\x1b[15~", {extendedKey(63)}},
      {"\x1b[17~", {extendedKey(64)}},
      {"\x1b[18~", {extendedKey(65)}},
      {"\x1b[19~", {extendedKey(66)}},
      {"\x1b[20~", {extendedKey(67)}},
      {"\x1b[21~", {extendedKey(68)}},
      {"\x1b[23~", {extendedKey(133)}},
      {"\x1b[24~", {extendedKey(134)}},
      {"\x1b[A", {extendedKey(72)}},
      {"\x1b[B", {extendedKey(80)}},
      {"\x1b[C", {extendedKey(77)}},
      {"\x1b[D", {extendedKey(75)}},
      {"\x1bOA", {extendedKey(72)}},  // cursor-key mode
      {"\x1bOB", {extendedKey(80)}},
      {"\x1bOC", {extendedKey(77)}},
      {"\x1bOD", {extendedKey(75)}},
      {"\x1b[H", {extendedKey(71)}},
      {"\x1bOH", {extendedKey(71)}},
      {"\x1b[F", {extendedKey(79)}},
      {"\x1bOF", {extendedKey(79)}},
      {"\x1b[2~", {extendedKey(82)}},
      {"\x1b[3~", {extendedKey(83)}},
      {"\x1b[5~", {extendedKey(73)}},
      {"\x1b[6~", {extendedKey(81)}},
      {"\x1b[Z", {extendedKey(15)}},
      // urxvt.
      {"\x1b[11~", {extendedKey(59)}},
      {"\x1b[12~", {extendedKey(60)}},
      {"\x1b[13~", {extendedKey(61)}},
      {"\x1b[14~", {extendedKey(62)}},
      {"\x1b[7~", {extendedKey(71)}},
      {"\x1b[8~", {extendedKey(79)}},
      // The Linux console; tmux and screen send its Home and End too.
      {"\x1b[[A", {extendedKey(59)}},
      {"\x1b[[B", {extendedKey(60)}},
      {"\x1b[[C", {extendedKey(61)}},
      {"\x1b[[D", {extendedKey(62)}},
      {"\x1b[[E", {extendedKey(63)}},
      {"\x1b[1~", {extendedKey(71)}},
      {"\x1b[4~", {extendedKey(79)}},
      {"\x1b\t", {extendedKey(15)}},
      // The numeric keypad in keypad-transmit mode (DECKPAM): what is
      // printed on its keys.
      {"\x1bOM", {characterKey(13)}},
      {"\x1bOp", {characterKey('0')}},
      {"\x1bOq", {characterKey('1')}},
      {"\x1bOr", {characterKey('2')}},
      {"\x1bOs", {characterKey('3')}},
      {"\x1bOt", {characterKey('4')}},
      {"\x1bOu", {characterKey('5')}},
      {"\x1bOv", {characterKey('6')}},
      {"\x1bOw", {characterKey('7')}},
      {"\x1bOx", {characterKey('8')}},
      {"\x1bOy", {characterKey('9')}},
      {"\x1bOj", {characterKey('*')}},
      {"\x1bOk", {characterKey('+')}},
      {"\x1bOl", {characterKey(',')}},
      {"\x1bOm", {characterKey('-')}},
      {"\x1bOn", {characterKey('.')}},
      {"\x1bOo", {characterKey('/')}},
      {"\x1bOX", {characterKey('=')}},
  });
}

TEST(KeyDecoder, XtermModifiers) {
  expectDecodes({
      {"\x1b[1;5D", {extendedKey(115)}},   // Ctrl-Left
      {"\x1b[1;5C", {extendedKey(116)}},   // Ctrl-Right
      {"\x1b[1;5A", {extendedKey(141)}},   // Ctrl-Up
      {"\x1b[1;5B", {extendedKey(145)}},   // Ctrl-Down
      {"\x1b[1;5H", {extendedKey(119)}},   // Ctrl-Home
      {"\x1b[1;5F", {extendedKey(117)}},   // Ctrl-End
      {"\x1b[5;5~", {extendedKey(132)}},   // Ctrl-PgUp
      {"\x1b[6;5~", {extendedKey(118)}},   // Ctrl-PgDn
      {"\x1b[2;5~", {extendedKey(146)}},   // Ctrl-Ins
      {"\x1b[3;5~", {extendedKey(147)}},   // Ctrl-Del
      {"\x1b[1;2P", {extendedKey(84)}},    // Shift-F1
      {"\x1b[1;2R", {extendedKey(86)}},    // Shift-F3, never a position report here
      {"\x1b[1;5R", {extendedKey(96)}},    // Ctrl-F3
      {"\x1b[1;5P", {extendedKey(94)}},    // Ctrl-F1
      {"\x1b[1;3P", {extendedKey(104)}},   // Alt-F1
      {"\x1b[1;3S", {extendedKey(107)}},   // Alt-F4
      {"\x1b[15;2~", {extendedKey(88)}},   // Shift-F5
      {"\x1b[21;2~", {extendedKey(93)}},   // Shift-F10
      {"\x1b[21;5~", {extendedKey(103)}},  // Ctrl-F10
      {"\x1b[21;3~", {extendedKey(113)}},  // Alt-F10
      {"\x1b[23;2~", {extendedKey(135)}},  // Shift-F11
      {"\x1b[24;2~", {extendedKey(136)}},  // Shift-F12
      {"\x1b[23;5~", {extendedKey(137)}},  // Ctrl-F11
      {"\x1b[24;5~", {extendedKey(138)}},  // Ctrl-F12
      {"\x1b[23;3~", {extendedKey(139)}},  // Alt-F11
      {"\x1b[24;3~", {extendedKey(140)}},  // Alt-F12
      {"\x1b[1;9P", {extendedKey(104)}},   // Meta counts as Alt
      {"\x1b[1;3D", {extendedKey(155)}},   // Alt-Left
      {"\x1b[1;3A", {extendedKey(152)}},   // Alt-Up
      {"\x1b[3;7~", {extendedKey(163)}},   // Ctrl+Alt-Del: Alt wins
      {"\x1b[1;2A", {extendedKey(72)}},    // Shift-Up: Up, as on the PC
      {"\x1b[6;2~", {extendedKey(81)}},    // Shift-PgDn
      {"\x1b[1;6D", {extendedKey(115)}},   // Ctrl+Shift-Left: Ctrl-Left
      {"\x1b[1;6P", {extendedKey(94)}},    // Ctrl+Shift-F1: Ctrl-F1
      {"\x1b[1;69D", {extendedKey(115)}},  // Ctrl-Left with Caps Lock on (kitty)
      {"\x1bO5P", {extendedKey(94)}},      // older xterm: Ctrl-F1
      {"\x1bO1;2Q", {extendedKey(85)}},    // Shift-F2
  });
}

TEST(KeyDecoder, UrxvtModifiers) {
  expectDecodes({
      {"\x1b[a", {extendedKey(72)}},         // Shift-Up
      {"\x1b[b", {extendedKey(80)}},         // Shift-Down
      {"\x1b[c", {extendedKey(77)}},         // Shift-Right
      {"\x1b[d", {extendedKey(75)}},         // Shift-Left
      {"\x1bOa", {extendedKey(141)}},        // Ctrl-Up
      {"\x1bOb", {extendedKey(145)}},        // Ctrl-Down
      {"\x1bOc", {extendedKey(116)}},        // Ctrl-Right
      {"\x1bOd", {extendedKey(115)}},        // Ctrl-Left
      {"\x1b[7^", {extendedKey(119)}},       // Ctrl-Home
      {"\x1b[8^", {extendedKey(117)}},       // Ctrl-End
      {"\x1b[5^", {extendedKey(132)}},       // Ctrl-PgUp
      {"\x1b[6^", {extendedKey(118)}},       // Ctrl-PgDn
      {"\x1b[3^", {extendedKey(147)}},       // Ctrl-Del
      {"\x1b[11^", {extendedKey(94)}},       // Ctrl-F1
      {"\x1b[7$", {extendedKey(71)}},        // Shift-Home
      {"\x1b[2$", {extendedKey(82)}},        // Shift-Ins
      {"\x1b[23$", {extendedKey(135)}},      // Shift-F11
      {"\x1b[8@", {extendedKey(117)}},       // Ctrl+Shift-End
      {"\x1b\x1b[A", {extendedKey(152)}},    // Alt-Up
      {"\x1b\x1b[11~", {extendedKey(104)}},  // Alt-F1
      {"\x1b\x1b[6~", {extendedKey(161)}},   // Alt-PgDn
      {"\x1b\x1bOd", {extendedKey(155)}},    // Ctrl+Alt-Left: Alt wins
      {"\x1b\x1b[7$", {extendedKey(151)}},   // Alt+Shift-Home
  });
}

TEST(KeyDecoder, AltWithACharacter) {
  expectDecodes({
      {"\x1bq", {extendedKey(16)}},
      {"\x1bw", {extendedKey(17)}},
      {"\x1bp", {extendedKey(25)}},
      {"\x1b"
       "a",
       {extendedKey(30)}},
      {"\x1bl", {extendedKey(38)}},
      {"\x1bz", {extendedKey(44)}},
      {"\x1bm", {extendedKey(50)}},
      {"\x1bQ", {extendedKey(16)}},  // Alt+Shift: the same key
      {"\x1bM", {extendedKey(50)}},
      {"\x1b"
       "1",
       {extendedKey(120)}},
      {"\x1b"
       "9",
       {extendedKey(128)}},
      {"\x1b"
       "0",
       {extendedKey(129)}},
      {"\x1b-", {extendedKey(130)}},
      {"\x1b=", {extendedKey(131)}},
      {"\x1b;", {extendedKey(39)}},
      {"\x1b/", {extendedKey(53)}},
      {"\x1b\r", {extendedKey(28)}},    // Alt-Enter
      {"\x1b\x7f", {extendedKey(14)}},  // Alt-Backspace
      {"\x1b!", {}},                    // no PC code: nothing
      {"\x1b ", {}},
      {"\x1b\xc3\xa9", {}},  // Alt-e acute
      // Escape typed just before a control key: both count.
      {"\x1b\x03", {kEscape, characterKey(3)}},
      {"\x1b\x15", {kEscape, characterKey(21)}},
      {std::string_view("\x1b\0", 2), {kEscape, extendedKey(3)}},
      {"\x1b\x1bq", {kEscape, extendedKey(16)}},
  });
}

TEST(KeyDecoder, Utf8IsDecodedToCodePage437) {
  expectDecodes({
      {"\xc3\xa9", {characterKey(130)}},      // e acute
      {"\xe2\x94\x80", {characterKey(196)}},  // the horizontal line
      {"\xc2\xa3", {characterKey(156)}},      // pound sign
      {"\xe2\x96\x88", {characterKey(219)}},  // full block
      {"\xc3\x9f", {characterKey(225)}},      // sharp s
      {"\xc2\xa0", {characterKey(255)}},      // no-break space
      {"\xe2\x8c\x82", {characterKey(127)}},  // the house is typed, not Backspace
      {"caf\xc3\xa9!",
       {characterKey('c'), characterKey('a'), characterKey('f'), characterKey(130),
        characterKey('!')}},
      // No glyph in code page 437: nothing.
      {"\xe2\x82\xac", {}},      // euro sign
      {"\xf0\x9f\x98\x80", {}},  // an emoji
      // Glyphs of control codes are not taken as those codes.
      {"\xe2\x99\xa5", {}},  // heart, 3: not Ctrl-C
      {"\xe2\x99\xaa", {}},  // note, 13: not Enter
      {"\xe2\x97\x8b", {}},  // circle, 9: not Tab
  });
}

TEST(KeyDecoder, MalformedUtf8LeavesNoGarbage) {
  expectDecodes({
      {"\x80", {}},  // a lone continuation byte
      {"\xbf"
       "a",
       {characterKey('a')}},           //
      {"\xff", {}},                    // never in UTF-8
      {"\xc0\xaf", {}},                // overlong slash
      {"\xe0\x80\xaf", {}},            // overlong slash
      {"\xed\xa0\x80", {}},            // a surrogate
      {"\xf4\x90\x80\x80", {}},        // past U+10FFFF
      {"\xf5\x80\x80\x80", {}},        //
      {"\xc3(", {characterKey('(')}},  // cut short by ASCII
      {"\xe2\x94"
       "A",
       {characterKey('A')}},  //
      {"a\xe9"
       "b",
       {characterKey('a'), characterKey('b')}},  // Latin-1, not UTF-8
      {"\xc3\x1b[A", {extendedKey(72)}},         // cut short by a key's sequence
      {"\xe2\xc3\xa9", {characterKey(130)}},     // cut short by another character
  });
}

TEST(KeyDecoder, BreakAndKittyKeys) {
  expectDecodes({
      {"\x1b[57362u", {breakKey()}},    // kitty's Pause
      {"\x1b[57362;5u", {breakKey()}},  // Ctrl-Pause
      {"\x1b[P", {breakKey()}},         // the Linux console's Pause
      {"\x1b[27u", {kEscape}},          // Escape in kitty's protocol
      {"\x1b[13u", {characterKey(13)}},
      {"\x1b[127u", {characterKey(8)}},
      {"\x1b[9;2u", {extendedKey(15)}},       // Shift-Tab
      {"\x1b[99;5u", {characterKey(3)}},      // Ctrl-c
      {"\x1b[97;3u", {extendedKey(30)}},      // Alt-a
      {"\x1b[13;3u", {extendedKey(28)}},      // Alt-Enter
      {"\x1b[233u", {characterKey(130)}},     // e acute
      {"\x1b[57399u", {}},                    // keypad 0, a key of its own: nothing
      {"\x1b[27;5;13~", {characterKey(10)}},  // xterm's Ctrl-Enter: a line feed
      {"\x1b[27;3;97~", {extendedKey(30)}},   // Alt-a
  });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  // Each is followed by an x, which must come through alone.
  const Keys x = {characterKey('x')};
  expectDecodes({
      {"\x1b[200~x", x},  // bracketed paste marks
      {"\x1b[201~x", x},
      {"\x1b[12;40Rx", x},  // a cursor position report
      {"\x1b[?1;2cx", x},   // device attributes
      {"\x1b[>41;380;0cx", x},
      {"\x1b[?1036;1$yx", x},  // a mode report
      {"\x1b[1;2$yx", x},
      {"\x1b[25~x", x},  // F13
      {"\x1b[Ex", x},    // keypad 5
      {"\x1b[Ix", x},    // focus in
      {"\x1b[?1ux", x},  // kitty's flags report
      {"\x1b[[Zx", x},
      {"\x1bO"
       "Ex",
       x},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\x", x},  // colour report, ended by ST
      {"\x1b]11;rgb:0/0/0\x07x", x},             // ended by BEL
      {"\x1bP1$r2 q\x1b\\x", x},                 // cursor shape report
      {"\x1b_Gi=1;OK\x1b\\x", x},                // kitty graphics answer
      {"\x1b[1;\x1b[B", {extendedKey(80)}},      // cut short by the next key
      {"\x1b[12\rx", {characterKey(13), characterKey('x')}},
      {"\x1b[\r", {extendedKey(26), characterKey(13)}},                  // Alt-[, then Enter
      {"\x1bO\r", {extendedKey(24), characterKey(13)}},                  // Alt-O, then Enter
      {"\x1bP\r", {extendedKey(25), characterKey(13)}},                  // Alt-P, then Enter
      {"\x1b[200~hi\x1b[201~", {characterKey('h'), characterKey('i')}},  // pasted text
  });
}

TEST(KeyDecoder, SequencesAndTextInOneRead) {
  expectDecodes({
      {"\x1b[Aq", {extendedKey(72), characterKey('q')}},
      {"a\x1b[1;5Db", {characterKey('a'), extendedKey(115), characterKey('b')}},
      {"\x1bOP\x1bOQ\r", {extendedKey(59), extendedKey(60), characterKey(13)}},
      {"\x1b[3~\x1b[3~", {extendedKey(83), extendedKey(83)}},
  });
}

TEST(KeyDecoder, UnfinishedBytesResolveAfterTheTimeout) {
  const std::vector<Case> cases = {
      {"\x1b", {kEscape}},
      {"\x1b\x1b", {kEscape, kEscape}},
      {"\x1b[", {extendedKey(26)}},  // Alt-[
      {"\x1bO", {extendedKey(24)}},  // Alt-O
      {"\x1bP", {extendedKey(25)}},  // Alt-P
      {"\x1b]", {extendedKey(27)}},  // Alt-]
      {"\x1b\x1b[", {kEscape, extendedKey(26)}},
      {"\x1b[1;5", {}},  // a sequence cut short
      {"\x1b[[", {}},
      {"\x1bO1;", {}},
      {"\xe2\x94", {}},  // a character cut short
      {"\x1b\xc3", {}},
      {"\x1bP1$r2", {}},  // a report cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(spelled(c.bytes));
    KeyDecoder decoder;
    for (unsigned char byte : c.bytes) decoder.feed(byte);
    EXPECT_TRUE(decoder.holding());
    // Only Escapes alone resolve after the short timeout.
    const bool escapes = c.bytes == "\x1b" || c.bytes == "\x1b\x1b";
    EXPECT_EQ(decoder.holdLimit(),
              escapes ? KeyDecoder::kEscapeTimeout : KeyDecoder::kSequenceTimeout);
    decoder.idle(decoder.holdLimit() - 1ms);
    EXPECT_EQ(decoder.next(), std::nullopt) << "resolved before the timeout";
    EXPECT_EQ(decodeThenWait(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, TheTimeoutCountsFromTheLastByte) {
  KeyDecoder decoder;
  decoder.idle(KeyDecoder::kEscapeTimeout * 2);  // nothing held: no effect
  decoder.feed(0x1B);
  decoder.idle(20ms);
  decoder.idle(19ms);
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed('[');  // starts the wait afresh
  decoder.idle(39ms);
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed('B');
  EXPECT_EQ(drain(decoder), (Keys{extendedKey(80)}));

  decoder.feed(0x1B);
  decoder.idle(20ms);
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.idle(20ms);  // 40 ms in all
  EXPECT_EQ(drain(decoder), (Keys{kEscape}));
  decoder.idle(KeyDecoder::kSequenceTimeout);  // no [ came after it
  EXPECT_FALSE(decoder.holding());
}

TEST(KeyDecoder, IdleSinceTheLastByteTellsOnlyWhatWasNotToldYet) {
  // A reader tells the whole wait since the last byte on every round.
  KeyDecoder decoder;
  decoder.feed(0x1B);
  decoder.idleSinceLastByte(20ms);
  decoder.idleSinceLastByte(39ms);  // 39 ms in all, not 59
  decoder.idleSinceLastByte(30ms);  // a clock read late tells nothing
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed('[');  // the wait starts afresh, the told part too
  decoder.idleSinceLastByte(KeyDecoder::kSequenceTimeout - 1ms);
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.idleSinceLastByte(KeyDecoder::kSequenceTimeout);
  EXPECT_EQ(drain(decoder), (Keys{extendedKey(26)}));  // Alt-[
  // Its rest is still passed over for as long again.
  EXPECT_EQ(decoder.untilDue(), KeyDecoder::kSequenceTimeout);
  decoder.idleSinceLastByte(KeyDecoder::kSequenceTimeout * 2);
  EXPECT_FALSE(decoder.holding());
}

TEST(KeyDecoder, AfterTheTimeoutTheNextBytesStartAfresh) {
  // A slow Escape followed by a letter is Escape and the letter, not Alt.
  KeyDecoder decoder;
  decoder.feed(0x1B);
  decoder.idle(KeyDecoder::kEscapeTimeout);
  decoder.feed('a');
  EXPECT_EQ(drain(decoder), (Keys{kEscape, characterKey('a')}));
  // A report cut short does not swallow what is typed after the wait.
  for (unsigned char byte : std::string_view("\x1b]11;rgb:00")) decoder.feed(byte);
  decoder.idle(KeyDecoder::kSequenceTimeout);
  decoder.feed('b');
  EXPECT_EQ(drain(decoder), (Keys{characterKey('b')}));
}

TEST(KeyDecoder, OverlongSequencesAreSkippedWithoutHoldingThem) {
  std::string sequence = "\x1b[" + std::string(5000, '1') + "Ax";
  std::string report = "\x1bP" + std::string(100000, 'z') + "\x1b\\x";
  for (const std::string& bytes : {sequence, report}) {
    SCOPED_TRACE(spelled(bytes.substr(0, 3)));
    KeyDecoder decoder;
    // Everything before the last byte of the sequence and the x.
    for (unsigned char byte : bytes.substr(0, bytes.size() - 2)) {
      decoder.feed(byte);
      ASSERT_EQ(decoder.next(), std::nullopt);
      ASSERT_TRUE(decoder.holding());
    }
    decoder.feed(static_cast<unsigned char>(bytes[bytes.size() - 2]));
    decoder.feed('x');
    EXPECT_EQ(drain(decoder), (Keys{characterKey('x')}));
    EXPECT_FALSE(decoder.holding());
  }
}

TEST(KeyDecoder, SequencesSplitByPausesOfASlowLinkStayOneKey) {
  // Ins, Up in cursor-key mode, Ctrl-Left, F1, urxvt's Alt-Ins, a report
  // and a character of two bytes, each split after every byte but its
  // ESCs by a pause, as ssh over a slow line delivers them.
  struct Split {
    std::string_view bytes;
    Keys keys;
  };
  const std::vector<Split> cases = {
      {"\x1b[2~", {extendedKey(82)}},      {"\x1bOA", {extendedKey(72)}},
      {"\x1b[1;5D", {extendedKey(115)}},   {"\x1bOP", {extendedKey(59)}},
      {"\x1b\x1b[2~", {extendedKey(162)}}, {"\x1bP1$r2 q\x1b\\", {}},
      {"\xc3\xa9", {characterKey(0x82)}},  // é
  };
  for (const auto pause : {60ms, 200ms, 450ms}) {
    for (const Split& c : cases) {
      for (std::size_t split = 1; split < c.bytes.size(); ++split) {
        // Escapes alone wait the short time (AGiveUpNeverLeaksTheRestAsText).
        if (c.bytes.substr(0, split).find_first_not_of('\x1b') == std::string_view::npos) continue;
        SCOPED_TRACE(spelled(c.bytes) + " split after byte " + std::to_string(split) + " by " +
                     std::to_string(pause.count()) + " ms");
        KeyDecoder decoder;
        for (unsigned char byte : c.bytes.substr(0, split)) decoder.feed(byte);
        decoder.idle(pause);
        EXPECT_EQ(drain(decoder), Keys{}) << "nothing before the rest";
        for (unsigned char byte : c.bytes.substr(split)) decoder.feed(byte);
        decoder.feed('x');
        Keys keys = c.keys;
        keys.push_back(characterKey('x'));
        EXPECT_EQ(drain(decoder), keys);
      }
    }
  }
}

TEST(KeyDecoder, AGiveUpNeverLeaksTheRestAsText) {
  struct GiveUp {
    std::string_view before, after;
    Keys keys;
  };
  const std::vector<GiveUp> cases = {
      // Past the long wait: the sequence is dropped, and its rest with it.
      {"\x1b[2", "~x", {characterKey('x')}},
      {"\x1b[1;5", "Dx", {characterKey('x')}},
      {"\x1bO", "Ax", {extendedKey(24), characterKey('x')}},   // Alt-O, then nothing of it
      {"\x1b[", "2~x", {extendedKey(26), characterKey('x')}},  // Alt-[
      // A lone ESC is Escape after the short wait; a [ behind it is the rest
      // of a sequence and goes, but an O is a letter typed after Escape.
      {"\x1b", "[2~x", {kEscape, characterKey('x')}},
      {"\x1b",
       "Ohio",
       {kEscape, characterKey('O'), characterKey('h'), characterKey('i'), characterKey('o')}},
      // A byte that cannot belong to a sequence ends the passing over.
      {"\x1b[2", "\x15y", {characterKey(0x15), characterKey('y')}},
  };
  for (const GiveUp& c : cases) {
    SCOPED_TRACE(spelled(c.before) + " | " + spelled(c.after));
    KeyDecoder decoder;
    for (unsigned char byte : c.before) decoder.feed(byte);
    decoder.idle(decoder.holdLimit());
    decoder.idle(50ms);
    for (unsigned char byte : c.after) decoder.feed(byte);
    EXPECT_EQ(drain(decoder), c.keys);
  }
  // Long after a give-up, what comes is typed text again.
  KeyDecoder decoder;
  for (unsigned char byte : std::string_view("\x1b[2")) decoder.feed(byte);
  decoder.idle(KeyDecoder::kSequenceTimeout * 2);
  decoder.feed('2');
  decoder.feed('~');
  EXPECT_EQ(drain(decoder), (Keys{characterKey('2'), characterKey('~')}));
}

}  // namespace
