#pragma once
// Code page 437: the glyph of every byte, as Unicode, as UTF-8 and as an
// ASCII stand-in, and the way back from a typed Unicode character.

#include <optional>
#include <string_view>

namespace terminal {

/// The Unicode code point of the byte's glyph; 0 and 255 give a blank (U+0020).
char32_t cp437ToUnicode(unsigned char code) noexcept;
/// The UTF-8 bytes of the byte's glyph (never a control code).
std::string_view cp437Utf8(unsigned char code) noexcept;
/// A printable ASCII character that stands in for the glyph where the
/// terminal's locale is not UTF-8.
char cp437Ascii(unsigned char code) noexcept;
/// The byte whose glyph is this code point, if any. Printable ASCII maps to
/// itself.
std::optional<unsigned char> unicodeToCp437(char32_t codePoint) noexcept;

}  // namespace terminal
