#pragma once
// What the program's screen and keys are on a terminal, for the tests that
// run the real program on one: the PC colours it uses with the palette index
// and SGR parameter a terminal shows each with, the glyph of its rules, and
// the keys as an xterm sends them.

#include <string>
#include <string_view>

namespace testing_support {

/// The PC colour numbers the program writes in.
namespace colour {
inline constexpr int kCyan = 3;
inline constexpr int kMagenta = 5;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightMagenta = 13;
inline constexpr int kWhite = 15;
}  // namespace colour

/// The palette index that a terminal shows for a PC colour number (0-15):
/// the index of its SGR colour (30-37 give 0-7, 90-97 give 8-15).
constexpr int paletteIndex(int pcColour) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey,
  // then the same, bright; SGR 30 black, 31 red, 32 green, 33 yellow/brown,
  // 34 blue, 35 magenta, 36 cyan, 37 grey.
  constexpr int kIndex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return kIndex[pcColour & 15];
}

/// The SGR foreground parameter of a PC colour: 30-37 for 0-7, 90-97 for
/// 8-15.
inline std::string sgrForeground(int pcColour) {
  const int index = paletteIndex(pcColour);
  return std::to_string(index < 8 ? 30 + index : 90 + index - 8);
}
/// The SGR parameter of the black background.
inline constexpr std::string_view kSgrBlackBackground = "40";

/// The rule character (code page 437's 196) as a terminal shows it.
inline constexpr char32_t kRule = U'\u2500';
inline constexpr std::string_view kRuleUtf8 = "\u2500";

/// Keys as an xterm sends them.
namespace xterm {
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kIns = "\x1b[2~";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlT = "\x14";
}  // namespace xterm

}  // namespace testing_support
