#include "terminal/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace terminal {
namespace {

// The glyph of every byte of code page 437, as a Unicode code point. Bytes 0
// and 255 are shown as a plain blank: the first is "nothing", the second a
// no-break space that some terminals draw oddly.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 0x20 to 0x7E are ASCII
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  //
};

// Stand-ins for terminals that cannot show UTF-8, in the manner of the
// ncurses line-drawing defaults: single lines - |, double horizontal lines =,
// corners and tees +, shaded and solid blocks #, arrows < > ^ v, accented
// letters their base letter, Greek letters a Latin look-alike.
constexpr std::array<char, 128> kLowStandIns = [] {
  std::array<char, 128> table{};
  // 0x00 to 0x1F: a blank, faces, suits, bullets, signs and arrows.
  constexpr char kControls[] = " oo****oooo*****><|!PS#|^v><L-^v";
  static_assert(sizeof(kControls) - 1 == 32);
  for (int code = 0; code < 32; ++code) table[code] = kControls[code];
  for (int code = 32; code < 127; ++code) table[code] = static_cast<char>(code);
  table[0x7F] = '^';  // the house
  return table;
}();

constexpr char kHighStandIns[] =
    // 0x80: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "CueaaaaceeeiiiAA"
    // 0x90: É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "EaAooouuyOUcLYPf"
    // 0xA0: á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "aiounNao?--??"
    "!<>"  // split so that no trigraph forms
    // 0xB0: ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "###|++++++|+++++"
    // 0xC0: └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "++++-++++++++=++"
    // 0xD0: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "+++++++++++#####"
    // 0xE0: α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "aBGpSsutFOOd8fen"
    // 0xF0: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ (blank)
    "=+><||/~'..vn2# ";
static_assert(sizeof(kHighStandIns) - 1 == 128);

struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};

constexpr Utf8Glyph encodeUtf8(char32_t point) {
  Utf8Glyph glyph;
  auto put = [&glyph](unsigned value) {
    glyph.bytes[glyph.length++] = static_cast<char>(static_cast<unsigned char>(value));
  };
  if (point < 0x80) {
    put(point);
  } else if (point < 0x800) {
    put(0xC0 | (point >> 6));
    put(0x80 | (point & 0x3F));
  } else {
    // Every glyph of the table lies in the Basic Multilingual Plane.
    put(0xE0 | (point >> 12));
    put(0x80 | ((point >> 6) & 0x3F));
    put(0x80 | (point & 0x3F));
  }
  return glyph;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = [] {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t code = 0; code < table.size(); ++code) table[code] = encodeUtf8(kGlyphs[code]);
  return table;
}();

// The way back, sorted by code point for a binary search. The blank shown for
// 0 does not lead back to 0; the no-break space that 255 stands for does lead
// to 255, so that a typed U+00A0 is the character it is on a PC.
struct Reverse {
  char32_t point;
  unsigned char code;
};

constexpr std::array<Reverse, 256 - 95 - 1> kReverse = [] {
  std::array<Reverse, 256 - 95 - 1> table{};
  std::size_t used = 0;
  for (int code = 1; code < 256; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;  // ASCII maps to itself directly
    char32_t point = code == 0xFF ? char32_t{0x00A0} : kGlyphs[code];
    table[used++] = {point, static_cast<unsigned char>(code)};
  }
  std::sort(table.begin(), table.end(),
            [](const Reverse& a, const Reverse& b) { return a.point < b.point; });
  return table;
}();

}  // namespace

char32_t cp437ToUnicode(unsigned char code) noexcept { return kGlyphs[code]; }

std::string_view cp437Utf8(unsigned char code) noexcept {
  const Utf8Glyph& glyph = kUtf8[code];
  return {glyph.bytes.data(), glyph.length};
}

char cp437Ascii(unsigned char code) noexcept {
  return code < 0x80 ? kLowStandIns[code] : kHighStandIns[code - 0x80];
}

std::optional<unsigned char> unicodeToCp437(char32_t codePoint) noexcept {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<unsigned char>(codePoint);
  auto found =
      std::lower_bound(kReverse.begin(), kReverse.end(), codePoint,
                       [](const Reverse& entry, char32_t point) { return entry.point < point; });
  if (found == kReverse.end() || found->point != codePoint) return std::nullopt;
  return found->code;
}

}  // namespace terminal
