#include "terminal/key_sequences.h"

#include <string_view>

#include "terminal/cp437.h"

namespace terminal::sequences {
namespace {

using console::KeyPress;
namespace scan = console::scan;
namespace character = console::character;

constexpr char32_t kDelete = 0x7F;  // DEL, which terminals send for Backspace

// PC scan codes of a named key, alone and with each modifier. Shift leaves
// the cursor block unchanged, as on the PC; the Alt codes of the cursor
// block are those of the enhanced keyboard.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr ScanCodes functionKey(std::uint8_t offset) {
  return {static_cast<std::uint8_t>(scan::kF1 + offset),
          static_cast<std::uint8_t>(scan::kShiftF1 + offset),
          static_cast<std::uint8_t>(scan::kCtrlF1 + offset),
          static_cast<std::uint8_t>(scan::kAltF1 + offset)};
}

// In the order of Named.
constexpr std::array<ScanCodes, 23> kScanCodes = {{
    {scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {scan::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {scan::kPgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {scan::kPgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel},
    functionKey(0),
    functionKey(1),
    functionKey(2),
    functionKey(3),
    functionKey(4),
    functionKey(5),
    functionKey(6),
    functionKey(7),
    functionKey(8),
    functionKey(9),
    {scan::kF11, scan::kShiftF11, scan::kCtrlF11, scan::kAltF11},
    {scan::kF12, scan::kShiftF12, scan::kCtrlF12, scan::kAltF12},
    {scan::kShiftTab, scan::kShiftTab, scan::kShiftTab, scan::kShiftTab},
}};

// A modifier parameter m = 1 + bits; an absent or zero one means none. Caps
// Lock and Num Lock (64, 128 in kitty's numbering) are left out.
constexpr std::uint8_t modifiersOf(std::uint32_t parameter) {
  return parameter < 2 ? 0 : static_cast<std::uint8_t>((parameter - 1) & 0x0F);
}

constexpr Named offsetFrom(Named first, std::uint32_t offset) {
  return static_cast<Named>(static_cast<std::uint32_t>(first) + offset);
}

// The PC's code for Alt with a letter, by the letter's row on the keyboard.
constexpr std::array<std::uint8_t, 26> kAltLetters = [] {
  std::array<std::uint8_t, 26> codes{};
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr std::uint8_t kRowStarts[] = {scan::kAltQ, scan::kAltA, scan::kAltZ};
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t key = 0; key < kRows[row].size(); ++key)
      codes[kRows[row][key] - 'a'] = static_cast<std::uint8_t>(kRowStarts[row] + key);
  return codes;
}();

// Alt with a character key: letters, the digit row, and the punctuation and
// control keys that have a code.
std::optional<KeyPress> altCharacter(char32_t point) {
  if (point >= 'A' && point <= 'Z') point += 'a' - 'A';
  if (point >= 'a' && point <= 'z') return console::extendedKey(kAltLetters[point - 'a']);
  if (point >= '1' && point <= '9')
    return console::extendedKey(static_cast<std::uint8_t>(scan::kAlt1 + (point - '1')));
  switch (point) {
    case '0':
      return console::extendedKey(scan::kAlt0);
    case '-':
      return console::extendedKey(scan::kAltMinus);
    case '=':
      return console::extendedKey(scan::kAltEquals);
    case '[':
      return console::extendedKey(scan::kAltLeftBracket);
    case ']':
      return console::extendedKey(scan::kAltRightBracket);
    case ';':
      return console::extendedKey(scan::kAltSemicolon);
    case '\'':
      return console::extendedKey(scan::kAltQuote);
    case '`':
      return console::extendedKey(scan::kAltBackquote);
    case '\\':
      return console::extendedKey(scan::kAltBackslash);
    case ',':
      return console::extendedKey(scan::kAltComma);
    case '.':
      return console::extendedKey(scan::kAltPeriod);
    case '/':
      return console::extendedKey(scan::kAltSlash);
    case character::kEscape:
      return console::extendedKey(scan::kAltEsc);
    case character::kBackspace:
    case kDelete:
      return console::extendedKey(scan::kAltBackspace);
    case character::kTab:
      return console::extendedKey(scan::kAltTab);
    case character::kEnter:
      return console::extendedKey(scan::kAltEnter);
    default:
      return std::nullopt;  // the PC has no code for it
  }
}

// Ctrl with a character key, as the PC gives it.
std::optional<KeyPress> ctrlCharacter(char32_t point) {
  if (point >= 'a' && point <= 'z') point -= 'a' - 'A';
  if (point >= 'A' && point <= 'Z')
    return console::characterKey(console::ctrlKey(static_cast<char>(point)));
  switch (point) {
    case '@':
    case '2':
    case ' ':
      return console::extendedKey(scan::kCtrl2);
    case '[':
    case character::kEscape:
      return console::characterKey(character::kEscape);
    case '\\':
      return console::characterKey(character::kCtrlBackslash);
    case ']':
      return console::characterKey(character::kCtrlCloseBracket);
    case '^':
    case '6':
      return console::characterKey(character::kCtrl6);
    case '_':
    case '-':
      return console::characterKey(character::kCtrlMinus);
    case character::kEnter:
      return console::characterKey(character::kCtrlJ);  // Ctrl-Enter is a line feed
    case character::kTab:
      return console::extendedKey(scan::kCtrlTab);
    case character::kBackspace:
    case kDelete:
      return console::characterKey(character::kBackspace);  // Ctrl-Backspace is Backspace here
    default:
      return std::nullopt;
  }
}

// A character with no modifier, or with Shift only.
std::optional<KeyPress> plainCharacter(char32_t point, bool shift) {
  if (point == 0) return console::extendedKey(scan::kCtrl2);  // NUL (Ctrl+Space)
  if (point == kDelete || point == character::kBackspace)
    return console::characterKey(character::kBackspace);  // terminals send DEL for it
  if (point == character::kTab && shift) return console::extendedKey(scan::kShiftTab);
  if (shift && point >= 'a' && point <= 'z') point -= 'a' - 'A';
  if (point < 0x80) return console::characterKey(static_cast<std::uint8_t>(point));
  // A typed glyph. Those of the bytes below 32 are not taken: a pasted note
  // or heart must not act as Enter or Ctrl-C.
  std::optional<unsigned char> code = unicodeToCp437(point);
  if (!code || *code < 0x20) return std::nullopt;
  return console::characterKey(*code);
}

// The keys sent as CSI number ~ (and urxvt's ^ @ $ forms).
Key tildeKey(std::uint32_t number, std::uint8_t modifiers) {
  switch (number) {
    case 1:
      return namedKey(Named::Home, modifiers);  // Linux console, tmux, screen
    case 2:
      return namedKey(Named::Ins, modifiers);
    case 3:
      return namedKey(Named::Del, modifiers);
    case 4:
      return namedKey(Named::End, modifiers);  // Linux console, tmux, screen
    case 5:
      return namedKey(Named::PgUp, modifiers);
    case 6:
      return namedKey(Named::PgDn, modifiers);
    case 7:
      return namedKey(Named::Home, modifiers);  // urxvt
    case 8:
      return namedKey(Named::End, modifiers);  // urxvt
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:  // urxvt F1-F4; F5 everywhere
      return namedKey(offsetFrom(Named::F1, number - 11), modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:  // F6-F10
      return namedKey(offsetFrom(Named::F6, number - 17), modifiers);
    case 23:
      return namedKey(Named::F11, modifiers);
    case 24:
      return namedKey(Named::F12, modifiers);
    default:
      return noKey();  // bracketed paste marks 200/201, F13 and up, ...
  }
}

// The cursor keys and Home/End, named by the same finals after CSI and SS3.
std::optional<Named> cursorKeyOf(unsigned char final) {
  switch (final) {
    case 'A':
      return Named::Up;
    case 'B':
      return Named::Down;
    case 'C':
      return Named::Right;
    case 'D':
      return Named::Left;
    case 'H':
      return Named::Home;
    case 'F':
      return Named::End;
    default:
      return std::nullopt;
  }
}

}  // namespace

Key csiKey(const Parameters& parameters, unsigned char final) {
  if (!parameters.valid) return noKey();
  std::uint8_t modifiers = modifiersOf(parameters[1]);
  bool numberIsOne = parameters.count == 0 || parameters[0] <= 1;
  if (const auto named = cursorKeyOf(final)) return namedKey(*named, modifiers);
  switch (final) {
    case 'P':
      // CSI P alone is the Linux console's Pause; CSI 1;m P is a modified F1.
      if (parameters.count == 0) return breakKey();
      return numberIsOne ? namedKey(Named::F1, modifiers) : noKey();
    case 'Q':
    case 'R':  // a cursor position report has a row other than 1: not a key
    case 'S':
      if (!numberIsOne) return noKey();
      return namedKey(offsetFrom(Named::F2, final - 'Q'), modifiers);
    case 'Z':
      return namedKey(Named::ShiftTab);
    // urxvt's Shift with the arrows.
    case 'a':
      return parameters.count == 0 ? namedKey(Named::Up, kShift) : noKey();
    case 'b':
      return parameters.count == 0 ? namedKey(Named::Down, kShift) : noKey();
    case 'c':
      return parameters.count == 0 ? namedKey(Named::Right, kShift) : noKey();
    case 'd':
      return parameters.count == 0 ? namedKey(Named::Left, kShift) : noKey();
    case '~':
      // xterm's modifyOtherKeys: CSI 27;m;code ~.
      if (parameters[0] == 27 && parameters.count == 3) return charKey(parameters[2], modifiers);
      return tildeKey(parameters[0], modifiers);
    // urxvt's Ctrl and Ctrl+Shift on the ~ keys.
    case '^':
      return parameters.count == 1 ? tildeKey(parameters[0], kCtrl) : noKey();
    case '@':
      return parameters.count == 1 ? tildeKey(parameters[0], kCtrl | kShift) : noKey();
    case 'u':
      // kitty's keyboard protocol: CSI code;m u. 57362 is its Pause key.
      if (parameters.count == 0) return noKey();
      if (parameters[0] == 57362) return breakKey();
      return charKey(parameters[0], modifiers);
    default:
      return noKey();
  }
}

Key csiDollarKey(std::uint32_t number) { return tildeKey(number, kShift); }

Key linuxFunctionKey(unsigned char letter) {
  if (letter >= 'A' && letter <= 'E') return namedKey(offsetFrom(Named::F1, letter - 'A'));
  return noKey();
}

Key ss3Key(const Parameters& parameters, unsigned char final) {
  if (!parameters.valid) return noKey();
  // Old forms put the modifier alone (SS3 5 P) or after a 1 (SS3 1;5 P).
  std::uint8_t modifiers = modifiersOf(parameters.count ? parameters[parameters.count - 1] : 0);
  if (const auto named = cursorKeyOf(final)) return namedKey(*named, modifiers);
  switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return namedKey(offsetFrom(Named::F1, final - 'P'), modifiers);
    // urxvt's Ctrl with the arrows.
    case 'a':
      return namedKey(Named::Up, kCtrl);
    case 'b':
      return namedKey(Named::Down, kCtrl);
    case 'c':
      return namedKey(Named::Right, kCtrl);
    case 'd':
      return namedKey(Named::Left, kCtrl);
    // The numeric keypad, should a terminal be left in keypad mode.
    case 'M':
      return charKey(character::kEnter);
    case 'X':
      return charKey('=');
    default:
      if (final >= 'j' && final <= 'y') return charKey(U"*+,-./0123456789"[final - 'j']);
      return noKey();
  }
}

std::optional<KeyPress> toKeyPress(const Key& key) {
  bool alt = (key.modifiers & (kAlt | kMeta)) != 0;
  bool ctrl = (key.modifiers & kCtrl) != 0;
  bool shift = (key.modifiers & kShift) != 0;
  switch (key.kind) {
    case Key::Kind::None:
      return std::nullopt;
    case Key::Kind::Break:
      return console::breakKey();
    case Key::Kind::Named: {
      const ScanCodes& codes = kScanCodes[key.value];
      return console::extendedKey(alt     ? codes.alt
                                  : ctrl  ? codes.ctrl
                                  : shift ? codes.shift
                                          : codes.plain);
    }
    case Key::Kind::Character:
      if (alt) return altCharacter(key.value);
      if (ctrl) return ctrlCharacter(key.value);
      return plainCharacter(key.value, shift);
  }
  return std::nullopt;
}

}  // namespace terminal::sequences
