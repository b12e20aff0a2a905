#pragma once
// One key press from the keyboard queue.

#include <cstdint>

#include "values/control_codes.h"

namespace console {

enum class KeyKind : std::uint8_t {
  /// A key that produces a character (1 to 255): letters, Enter (13),
  /// Backspace (8), Tab (9), Escape (27), Ctrl with a letter (1 to 26), ...
  Character,
  /// A key that produces no character, known by its PC scan code.
  Extended,
  /// The break key (Ctrl-Break); its code is 0.
  Break,
};

struct KeyPress {
  KeyKind kind = KeyKind::Character;
  std::uint8_t code = 0;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

constexpr KeyPress characterKey(std::uint8_t code) { return {KeyKind::Character, code}; }
constexpr KeyPress extendedKey(std::uint8_t scanCode) { return {KeyKind::Extended, scanCode}; }
constexpr KeyPress breakKey() { return {KeyKind::Break, 0}; }

/// The character code of Ctrl held with a key from @ to _ in ASCII (a
/// letter, or one of [ \ ] ^ _): the key's code less 64, so Ctrl-C is 3.
constexpr std::uint8_t ctrlKey(char key) { return static_cast<std::uint8_t>(key & 0x1F); }

/// Character codes of the keys the system names.
namespace character {
inline constexpr std::uint8_t kBackspace = values::control::kBackspace;
inline constexpr std::uint8_t kTab = values::control::kTab;
inline constexpr std::uint8_t kEnter = values::control::kCarriageReturn;
inline constexpr std::uint8_t kEscape = values::control::kEscape;  // and Ctrl-[
inline constexpr std::uint8_t kCtrlB = ctrlKey('B');
inline constexpr std::uint8_t kCtrlC = ctrlKey('C');
inline constexpr std::uint8_t kCtrlE = ctrlKey('E');
inline constexpr std::uint8_t kCtrlF = ctrlKey('F');
inline constexpr std::uint8_t kCtrlG = ctrlKey('G');
inline constexpr std::uint8_t kCtrlJ = ctrlKey('J');  // a line feed
inline constexpr std::uint8_t kCtrlK = ctrlKey('K');
inline constexpr std::uint8_t kCtrlL = ctrlKey('L');
inline constexpr std::uint8_t kCtrlN = ctrlKey('N');
inline constexpr std::uint8_t kCtrlR = ctrlKey('R');
inline constexpr std::uint8_t kCtrlT = ctrlKey('T');
inline constexpr std::uint8_t kCtrlU = ctrlKey('U');
inline constexpr std::uint8_t kCtrlBackslash = ctrlKey('\\');
inline constexpr std::uint8_t kCtrlCloseBracket = ctrlKey(']');
inline constexpr std::uint8_t kCtrl6 = ctrlKey('^');      // Ctrl-^ on a US keyboard
inline constexpr std::uint8_t kCtrlMinus = ctrlKey('_');  // Ctrl-_ on a US keyboard
}  // namespace character

/// The keys that break off line input, and a search on the console:
/// Ctrl-C and the break key.
constexpr bool isBreakKey(KeyPress key) {
  return key.kind == KeyKind::Break ||
         (key.kind == KeyKind::Character && key.code == character::kCtrlC);
}

/// PC scan codes of the extended keys. The editor acts on some; the key
/// decoder produces them all, so that a program reading keys sees the PC's.
namespace scan {
inline constexpr std::uint8_t kAltEsc = 1;
inline constexpr std::uint8_t kCtrl2 = 3;  // the PC's NUL key (Ctrl+Space too)
inline constexpr std::uint8_t kAltBackspace = 14;
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kAltQ = 16;  // the row Q to P: 16 to 25
inline constexpr std::uint8_t kAltLeftBracket = 26;
inline constexpr std::uint8_t kAltRightBracket = 27;
inline constexpr std::uint8_t kAltEnter = 28;
inline constexpr std::uint8_t kAltA = 30;  // the row A to L: 30 to 38
inline constexpr std::uint8_t kAltSemicolon = 39;
inline constexpr std::uint8_t kAltQuote = 40;
inline constexpr std::uint8_t kAltBackquote = 41;
inline constexpr std::uint8_t kAltBackslash = 43;
inline constexpr std::uint8_t kAltZ = 44;  // the row Z to M: 44 to 50
inline constexpr std::uint8_t kAltComma = 51;
inline constexpr std::uint8_t kAltPeriod = 52;
inline constexpr std::uint8_t kAltSlash = 53;
inline constexpr std::uint8_t kF1 = 59;  // F1 to F10: 59 to 68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kShiftF1 = 84;  // to 93
inline constexpr std::uint8_t kCtrlF1 = 94;   // to 103
inline constexpr std::uint8_t kAltF1 = 104;   // to 113
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt-1 to Alt-9: 120 to 128
inline constexpr std::uint8_t kAlt0 = 129;
inline constexpr std::uint8_t kAltMinus = 130;
inline constexpr std::uint8_t kAltEquals = 131;
inline constexpr std::uint8_t kCtrlPgUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;
inline constexpr std::uint8_t kCtrlUp = 141;
inline constexpr std::uint8_t kCtrlDown = 145;
inline constexpr std::uint8_t kCtrlIns = 146;
inline constexpr std::uint8_t kCtrlDel = 147;
inline constexpr std::uint8_t kCtrlTab = 148;
// The Alt codes of the cursor block, as the enhanced keyboard gives them.
inline constexpr std::uint8_t kAltHome = 151;
inline constexpr std::uint8_t kAltUp = 152;
inline constexpr std::uint8_t kAltPgUp = 153;
inline constexpr std::uint8_t kAltLeft = 155;
inline constexpr std::uint8_t kAltRight = 157;
inline constexpr std::uint8_t kAltEnd = 159;
inline constexpr std::uint8_t kAltDown = 160;
inline constexpr std::uint8_t kAltPgDn = 161;
inline constexpr std::uint8_t kAltIns = 162;
inline constexpr std::uint8_t kAltDel = 163;
inline constexpr std::uint8_t kAltTab = 165;
}  // namespace scan

}  // namespace console
