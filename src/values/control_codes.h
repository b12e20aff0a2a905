#pragma once
// The control codes of the character set, and the blank, named once for every
// part that reads or writes them: the data file's scanner, the screen and the
// line editor.

#include <cstdint>

namespace values::control {

inline constexpr std::uint8_t kNul = 0;
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
/// Moves the screen's cursor to row 1, column 1.
inline constexpr std::uint8_t kHome = 11;
/// Clears the screen.
inline constexpr std::uint8_t kFormFeed = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;
/// Ctrl-Z: a data file ends at its first one.
inline constexpr std::uint8_t kEndOfFile = 26;
inline constexpr std::uint8_t kEscape = 27;
/// The four codes that move the screen's cursor one cell.
inline constexpr std::uint8_t kCursorRight = 28;
inline constexpr std::uint8_t kCursorLeft = 29;
inline constexpr std::uint8_t kCursorUp = 30;
inline constexpr std::uint8_t kCursorDown = 31;
/// The first code that is not a control code.
inline constexpr std::uint8_t kBlank = 32;

}  // namespace values::control
