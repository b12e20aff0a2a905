#pragma once
// The key decoder's tables: what each control sequence a terminal sends
// names, and which PC key press a named key with its modifiers becomes. The
// byte parser (key_decoder.cpp) finds where a sequence starts and ends and
// hands its parameters and final byte here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/key_press.h"

namespace terminal::sequences {

inline constexpr unsigned char kEsc = 0x1B;

// Modifier bits as the xterm family numbers them (the parameter less one).
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;
inline constexpr std::uint8_t kMeta = 8;  // counts as Alt

/// The keys that terminals send as sequences.
// clang-format off
enum class Named : std::uint8_t {
  Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, ShiftTab
};
// clang-format on

/// What a run of bytes names, before its modifiers make it a KeyPress.
struct Key {
  enum class Kind : std::uint8_t { None, Named, Character, Break };
  Kind kind = Kind::None;
  char32_t value = 0;  // a Named, or a character's code point
  std::uint8_t modifiers = 0;
};

constexpr Key noKey() { return {}; }
constexpr Key breakKey() { return {Key::Kind::Break}; }
constexpr Key namedKey(Named named, std::uint8_t modifiers = 0) {
  return {Key::Kind::Named, static_cast<char32_t>(named), modifiers};
}
constexpr Key charKey(char32_t point, std::uint8_t modifiers = 0) {
  return {Key::Kind::Character, point, modifiers};
}
constexpr Key escapeKey() { return charKey(kEsc); }

/// The numeric parameters of a control sequence: a list separated by ';',
/// each taken up to a ':' (kitty's sub-parameters). Empty ones are 0.
struct Parameters {
  std::array<std::uint32_t, 4> values{};
  std::size_t count = 0;
  bool valid = true;

  std::uint32_t operator[](std::size_t index) const { return index < count ? values[index] : 0; }
};

/// What CSI parameters final names.
Key csiKey(const Parameters& parameters, unsigned char final);
/// urxvt's Shift form of the ~ keys, CSI number $.
Key csiDollarKey(std::uint32_t number);
/// The Linux console's F1-F5, ESC [ [ letter.
Key linuxFunctionKey(unsigned char letter);
/// What SS3 parameters final names.
Key ss3Key(const Parameters& parameters, unsigned char final);

/// The PC key press a key comes to; none where the PC has no code for it.
std::optional<console::KeyPress> toKeyPress(const Key& key);

}  // namespace terminal::sequences
