#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using terminal::cp437Ascii;
using terminal::cp437ToUnicode;
using terminal::cp437Utf8;
using terminal::unicodeToCp437;

// Decodes one UTF-8 character that fills the whole view; nullopt when the
// view is not exactly one well-formed character.
std::optional<char32_t> decodeOne(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || bytes.size() != length) return std::nullopt;
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  return point;
}

TEST(Cp437, GlyphsOfChosenBytes) {
  struct Case {
    unsigned char code;
    char32_t glyph;
    std::string_view utf8;
  };
  constexpr Case kCases[] = {
      {0x00, U' ', " "},                  // nothing: a blank
      {0x01, U'\u263A', "\xE2\x98\xBA"},  // white smiling face
      {0x0D, U'\u266A', "\xE2\x99\xAA"},  // eighth note
      {0x1B, U'\u2190', "\xE2\x86\x90"},  // left arrow
      {0x41, U'A', "A"},                  // ASCII is itself
      {0x7E, U'~', "~"},                  //
      {0x7F, U'\u2302', "\xE2\x8C\x82"},  // house
      {0x82, U'\u00E9', "\xC3\xA9"},      // e acute
      {0x9C, U'\u00A3', "\xC2\xA3"},      // pound sign
      {0xB3, U'\u2502', "\xE2\x94\x82"},  // light vertical
      {0xC4, U'\u2500', "\xE2\x94\x80"},  // light horizontal, the rule
      {0xC9, U'\u2554', "\xE2\x95\x94"},  // double down and right
      {0xDB, U'\u2588', "\xE2\x96\x88"},  // full block
      {0xE1, U'\u00DF', "\xC3\x9F"},      // sharp s
      {0xE3, U'\u03C0', "\xCF\x80"},      // pi
      {0xFE, U'\u25A0', "\xE2\x96\xA0"},  // black square
      {0xFF, U' ', " "},                  // no-break space, shown as a blank
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.code});
    EXPECT_EQ(cp437ToUnicode(c.code), c.glyph);
    EXPECT_EQ(cp437Utf8(c.code), c.utf8);
  }
}

TEST(Cp437, Utf8OfEveryByteIsItsGlyphAndNeverAControlCode) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "byte " << code);
    std::string_view bytes = cp437Utf8(static_cast<unsigned char>(code));
    for (char byte : bytes) {
      auto value = static_cast<unsigned char>(byte);
      EXPECT_FALSE(value < 0x20 || value == 0x7F) << "control byte " << int{value};
    }
    EXPECT_EQ(decodeOne(bytes), cp437ToUnicode(static_cast<unsigned char>(code)));
  }
}

TEST(Cp437, AsciiStandIns) {
  struct Case {
    unsigned char code;
    char standIn;
  };
  constexpr Case kCases[] = {
      {0x00, ' '}, {0xFF, ' '},                             // blanks
      {'a', 'a'},  {'~', '~'},  {' ', ' '},                 // ASCII is itself
      {0xC4, '-'}, {0xB3, '|'}, {0xBA, '|'},  {0xCD, '='},  // lines
      {0xDA, '+'}, {0xD9, '+'}, {0xC5, '+'},  {0xB9, '+'},  // corners, crossings, tees
      {0xB0, '#'}, {0xB2, '#'}, {0xDB, '#'},  {0xDF, '#'},  // shades and blocks
      {0x18, '^'}, {0x19, 'v'}, {0x1A, '>'},  {0x1B, '<'},  // arrows
      {0x10, '>'}, {0x11, '<'}, {0x1E, '^'},  {0x1F, 'v'},  // pointers
      {0x80, 'C'}, {0x82, 'e'}, {0x8E, 'A'},  {0x99, 'O'},  // accented letters
      {0xA4, 'n'}, {0xA5, 'N'}, {0x98, 'y'},                //
      {0xF2, '>'}, {0xF3, '<'}, {0xF8, '\''},               // signs
  };
  for (const auto& c : kCases)
    EXPECT_EQ(cp437Ascii(c.code), c.standIn) << "byte 0x" << std::hex << int{c.code};
}

TEST(Cp437, EveryStandInIsPrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    char standIn = cp437Ascii(static_cast<unsigned char>(code));
    EXPECT_TRUE(standIn >= 0x20 && standIn < 0x7F) << "byte " << code << " gives " << int{standIn};
  }
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  // 0 and 255 are both shown as a blank, which leads back to 32.
  for (int code = 1; code < 255; ++code) {
    auto byte = static_cast<unsigned char>(code);
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(byte)), std::optional<unsigned char>(byte))
        << "byte " << code;
  }
  EXPECT_EQ(unicodeToCp437(cp437ToUnicode(0)), std::optional<unsigned char>(' '));
  EXPECT_EQ(unicodeToCp437(cp437ToUnicode(255)), std::optional<unsigned char>(' '));
}

TEST(Cp437, CodePointsWithoutAGlyph) {
  struct Case {
    char32_t point;
    std::optional<unsigned char> code;
  };
  const Case kCases[] = {
      {U'\u00A0', 0xFF},          // the no-break space is byte 255
      {U'\u2302', 0x7F},          // the house, though byte 127 is not typed as itself
      {U'\u00E8', 0x8A},          // e grave
      {U'\u2593', 0xB2},          // dark shade
      {0x0000, std::nullopt},     // control codes have no glyph
      {0x000D, std::nullopt},     //
      {0x007F, std::nullopt},     //
      {0x0080, std::nullopt},     //
      {U'\u20AC', std::nullopt},  // euro sign
      {U'\u00E3', std::nullopt},  // a tilde
      {U'\u2501', std::nullopt},  // heavy horizontal, next to the light one
      {0x1F600, std::nullopt},    // an emoji, outside the Basic Multilingual Plane
      {0x10FFFF, std::nullopt},   // the last code point
  };
  for (const auto& c : kCases)
    EXPECT_EQ(unicodeToCp437(c.point), c.code) << "U+" << std::hex << std::uint32_t{c.point};
}

}  // namespace
