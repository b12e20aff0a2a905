#include "terminal/key_decoder.h"

#include <array>
#include <optional>
#include <string_view>

#include "terminal/cp437.h"

namespace terminal {
namespace {

using console::KeyPress;

constexpr unsigned char kEsc = 0x1B;
// Held bytes of one unfinished sequence beyond which it is skipped instead.
constexpr std::size_t kLongestSequence = 64;

// Modifier bits as the xterm family numbers them (the parameter less one).
constexpr std::uint8_t kShift = 1;
constexpr std::uint8_t kAlt = 2;
constexpr std::uint8_t kCtrl = 4;
constexpr std::uint8_t kMeta = 8;  // counts as Alt

// The keys that terminals send as sequences.
// clang-format off
enum class Named : std::uint8_t {
  Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, ShiftTab
};
// clang-format on

// PC scan codes of a named key, alone and with each modifier. Shift leaves
// the cursor block unchanged, as on the PC; the Alt codes of the cursor
// block are those of the enhanced keyboard.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<ScanCodes, 23> kScanCodes = {{
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {77, 77, 116, 157},    // Right
    {75, 75, 115, 155},    // Left
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // PgUp
    {81, 81, 118, 161},    // PgDn
    {82, 82, 146, 162},    // Ins
    {83, 83, 147, 163},    // Del
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 15, 15},      // Shift-Tab
}};

// What a run of bytes names, before its modifiers make it a KeyPress.
struct Key {
  enum class Kind : std::uint8_t { None, Named, Character, Break };
  Kind kind = Kind::None;
  char32_t value = 0;  // a Named, or a character's code point
  std::uint8_t modifiers = 0;
};

constexpr Key noKey() { return {}; }
constexpr Key namedKey(Named named, std::uint8_t modifiers = 0) {
  return {Key::Kind::Named, static_cast<char32_t>(named), modifiers};
}
constexpr Key charKey(char32_t point, std::uint8_t modifiers = 0) {
  return {Key::Kind::Character, point, modifiers};
}
constexpr Key escapeKey() { return charKey(kEsc); }

// The decoding of the bytes at the start of the held ones.
struct Item {
  bool complete = false;   // false: the bytes so far may begin a longer sequence
  std::size_t length = 0;  // bytes consumed when complete
  Key key;
  bool opensString = false;  // the bytes begin a control string, skipped to its end
};

constexpr Item needMore() { return {}; }
constexpr Item done(std::size_t length, Key key) { return {true, length, key, false}; }

constexpr bool isFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool isParameterOrIntermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
constexpr bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// A modifier parameter m = 1 + bits; an absent or zero one means none. Caps
// Lock and Num Lock (64, 128 in kitty's numbering) are left out.
constexpr std::uint8_t modifiersOf(std::uint32_t parameter) {
  return parameter < 2 ? 0 : static_cast<std::uint8_t>((parameter - 1) & 0x0F);
}

// The PC's code for Alt with a character key: letters by their row on the
// keyboard, the digit row, and the punctuation keys that have one.
constexpr std::array<std::uint8_t, 26> kAltLetters = [] {
  std::array<std::uint8_t, 26> codes{};
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr std::uint8_t kRowStarts[] = {16, 30, 44};
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t key = 0; key < kRows[row].size(); ++key)
      codes[kRows[row][key] - 'a'] = static_cast<std::uint8_t>(kRowStarts[row] + key);
  return codes;
}();

std::optional<KeyPress> altCharacter(char32_t point) {
  if (point >= 'A' && point <= 'Z') point += 'a' - 'A';
  if (point >= 'a' && point <= 'z') return console::extendedKey(kAltLetters[point - 'a']);
  if (point >= '1' && point <= '9')
    return console::extendedKey(static_cast<std::uint8_t>(console::scan::kAlt1 + (point - '1')));
  switch (point) {
    case '0':
      return console::extendedKey(129);
    case '-':
      return console::extendedKey(130);
    case '=':
      return console::extendedKey(131);
    case '[':
      return console::extendedKey(26);
    case ']':
      return console::extendedKey(27);
    case ';':
      return console::extendedKey(39);
    case '\'':
      return console::extendedKey(40);
    case '`':
      return console::extendedKey(41);
    case '\\':
      return console::extendedKey(43);
    case ',':
      return console::extendedKey(51);
    case '.':
      return console::extendedKey(52);
    case '/':
      return console::extendedKey(53);
    case 27:
      return console::extendedKey(1);  // Alt-Esc
    case 8:
    case 127:
      return console::extendedKey(14);  // Alt-Backspace
    case 9:
      return console::extendedKey(165);  // Alt-Tab
    case 13:
      return console::extendedKey(28);  // Alt-Enter
    default:
      return std::nullopt;  // the PC has no code for it
  }
}

// Ctrl with a character key, as the PC gives it.
std::optional<KeyPress> ctrlCharacter(char32_t point) {
  if (point >= 'a' && point <= 'z')
    return console::characterKey(static_cast<std::uint8_t>(point - 'a' + 1));
  if (point >= 'A' && point <= 'Z')
    return console::characterKey(static_cast<std::uint8_t>(point - 'A' + 1));
  switch (point) {
    case '@':
    case '2':
    case ' ':
      return console::extendedKey(3);  // Ctrl-2, the PC's NUL key
    case '[':
      return console::characterKey(27);
    case '\\':
      return console::characterKey(28);
    case ']':
      return console::characterKey(29);
    case '^':
    case '6':
      return console::characterKey(30);
    case '_':
    case '-':
      return console::characterKey(31);
    case 13:
      return console::characterKey(10);  // Ctrl-Enter is a line feed
    case 9:
      return console::extendedKey(148);  // Ctrl-Tab
    case 8:
    case 127:
      return console::characterKey(8);  // Ctrl-Backspace is Backspace here
    case 27:
      return console::characterKey(27);
    default:
      return std::nullopt;
  }
}

// A character with no modifier, or with Shift only.
std::optional<KeyPress> plainCharacter(char32_t point, bool shift) {
  if (point == 0) return console::extendedKey(3);  // NUL (Ctrl+Space): the PC's Ctrl-2
  if (point == 127 || point == 8) return console::characterKey(8);  // Backspace
  if (point == 9 && shift) return console::extendedKey(console::scan::kShiftTab);
  if (shift && point >= 'a' && point <= 'z') point -= 'a' - 'A';
  if (point < 0x80) return console::characterKey(static_cast<std::uint8_t>(point));
  // A typed glyph. Those of the bytes below 32 are not taken: a pasted note
  // or heart must not act as Enter or Ctrl-C.
  std::optional<unsigned char> code = unicodeToCp437(point);
  if (!code || *code < 0x20) return std::nullopt;
  return console::characterKey(*code);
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

// One UTF-8 character at `at`, its length counted from `at`. A malformed
// start is dropped by itself; a malformed continuation drops the bytes before
// it, and the offending byte is decoded anew.
Item parseUtf8(std::string_view held, std::size_t at) {
  auto lead = static_cast<unsigned char>(held[at]);
  std::size_t length = 0;
  unsigned char low = 0x80;   // the range allowed for the second byte, which
  unsigned char high = 0xBF;  // rules out overlong forms and surrogates
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return done(1, noKey());
  }
  char32_t point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= held.size()) return needMore();
    auto next = static_cast<unsigned char>(held[at + i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return done(i, noKey());
    point = (point << 6) | (next & 0x3F);
  }
  return done(length, charKey(point));
}

// The numeric parameters of a control sequence: a list separated by ';',
// each taken up to a ':' (kitty's sub-parameters). Empty ones are 0.
struct Parameters {
  std::array<std::uint32_t, 4> values{};
  std::size_t count = 0;
  bool valid = true;

  std::uint32_t operator[](std::size_t index) const { return index < count ? values[index] : 0; }
};

Parameters parseParameters(std::string_view text) {
  Parameters parameters;
  if (text.empty()) return parameters;
  bool inSubParameter = false;
  parameters.count = 1;
  for (char byte : text) {
    if (byte == ';') {
      if (parameters.count == parameters.values.size()) return {{}, 0, false};
      ++parameters.count;
      inSubParameter = false;
    } else if (byte == ':') {
      inSubParameter = true;
    } else if (isDigit(static_cast<unsigned char>(byte))) {
      if (inSubParameter) continue;
      std::uint32_t& value = parameters.values[parameters.count - 1];
      if (value > 0x10FFFF) return {{}, 0, false};
      value = value * 10 + static_cast<std::uint32_t>(byte - '0');
    } else {
      return {{}, 0, false};  // a private marker or an intermediate: no key of ours
    }
  }
  return parameters;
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
      return namedKey(static_cast<Named>(static_cast<std::uint32_t>(Named::F1) + number - 11),
                      modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:  // F6-F10
      return namedKey(static_cast<Named>(static_cast<std::uint32_t>(Named::F6) + number - 17),
                      modifiers);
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

// What CSI body final names; body holds the parameter and intermediate bytes.
Key csiKey(std::string_view body, unsigned char final) {
  Parameters parameters = parseParameters(body);
  if (!parameters.valid) return noKey();
  std::uint8_t modifiers = modifiersOf(parameters[1]);
  bool numberIsOne = parameters.count == 0 || parameters[0] <= 1;
  if (const auto named = cursorKeyOf(final)) return namedKey(*named, modifiers);
  switch (final) {
    case 'P':
      // CSI P alone is the Linux console's Pause; CSI 1;m P is a modified F1.
      if (parameters.count == 0) return {Key::Kind::Break};
      return numberIsOne ? namedKey(Named::F1, modifiers) : noKey();
    case 'Q':
    case 'R':  // a cursor position report has a row other than 1: not a key
    case 'S':
      if (!numberIsOne) return noKey();
      return namedKey(static_cast<Named>(static_cast<int>(Named::F2) + (final - 'Q')), modifiers);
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
      if (parameters[0] == 57362) return {Key::Kind::Break};
      return charKey(parameters[0], modifiers);
    default:
      return noKey();
  }
}

// ESC [ ... : a control sequence, or the Linux console's ESC [ [ letter.
Item parseCsi(std::string_view held) {
  if (held.size() == 2) return needMore();
  if (held[2] == '[') {
    if (held.size() == 3) return needMore();
    auto letter = static_cast<unsigned char>(held[3]);
    if (!isFinal(letter)) return done(3, noKey());
    if (letter >= 'A' && letter <= 'E')
      return done(4, namedKey(static_cast<Named>(static_cast<int>(Named::F1) + (letter - 'A'))));
    return done(4, noKey());
  }
  for (std::size_t at = 2; at < held.size(); ++at) {
    auto byte = static_cast<unsigned char>(held[at]);
    std::string_view body = held.substr(2, at - 2);
    // urxvt ends its Shift form of the ~ keys in '$', an intermediate byte.
    if (byte == '$' && !body.empty() &&
        body.find_first_not_of("0123456789") == std::string_view::npos)
      return done(at + 1, tildeKey(parseParameters(body)[0], kShift));
    if (isFinal(byte)) return done(at + 1, csiKey(body, byte));
    if (isParameterOrIntermediate(byte)) continue;
    // Not part of a sequence: right after ESC [ it was Alt-[ followed by
    // another key; later the sequence is broken and dropped.
    if (at == 2) return done(2, charKey('[', kAlt));
    return done(at, noKey());
  }
  return needMore();
}

// What SS3 parameters final names.
Key ss3Key(std::string_view body, unsigned char final) {
  Parameters parameters = parseParameters(body);
  if (!parameters.valid) return noKey();
  // Old forms put the modifier alone (SS3 5 P) or after a 1 (SS3 1;5 P).
  std::uint8_t modifiers = modifiersOf(parameters.count ? parameters[parameters.count - 1] : 0);
  if (const auto named = cursorKeyOf(final)) return namedKey(*named, modifiers);
  switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return namedKey(static_cast<Named>(static_cast<int>(Named::F1) + (final - 'P')), modifiers);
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
      return charKey(13);
    case 'X':
      return charKey('=');
    default:
      if (final >= 'j' && final <= 'y') return charKey(U"*+,-./0123456789"[final - 'j']);
      return noKey();
  }
}

// ESC O ... : a single shift 3 key.
Item parseSs3(std::string_view held) {
  for (std::size_t at = 2; at < held.size(); ++at) {
    auto byte = static_cast<unsigned char>(held[at]);
    if (isFinal(byte)) return done(at + 1, ss3Key(held.substr(2, at - 2), byte));
    if (byte >= 0x30 && byte <= 0x3F) continue;
    if (at == 2) return done(2, charKey('O', kAlt));  // Alt-O, then another key
    return done(at, noKey());
  }
  return needMore();
}

// The introducers of control strings, which run to ST (ESC \) or BEL: DCS,
// SOS, OSC, PM and APC. Terminals answer queries with them.
constexpr bool opensString(unsigned char byte) {
  return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

Item parseItem(std::string_view held);

// ESC and what follows it.
Item parseEscape(std::string_view held) {
  if (held.size() == 1) return needMore();
  auto second = static_cast<unsigned char>(held[1]);
  if (second == '[') return parseCsi(held);
  if (second == 'O') return parseSs3(held);
  if (second == kEsc) {
    // urxvt's Alt puts ESC before a key's sequence; otherwise this was
    // Escape, and the second ESC starts afresh.
    if (held.size() == 2) return needMore();
    if (held[2] != '[' && held[2] != 'O') return done(1, escapeKey());
    Item inner = parseEscape(held.substr(1));
    if (!inner.complete) return needMore();
    inner.key.modifiers |= kAlt;
    return done(inner.length + 1, inner.key);
  }
  if (opensString(second)) {
    // Alone it is Alt with the letter; followed by text it is a report.
    if (held.size() == 2) return needMore();
    auto third = static_cast<unsigned char>(held[2]);
    if (third >= 0x20 && third <= 0x7E) return {true, 3, noKey(), true};
    return done(2, charKey(second, kAlt));
  }
  if (second == 9) return done(2, namedKey(Named::ShiftTab));  // the Linux console's Shift-Tab
  if (second == 8 || second == 127 || second == 13) return done(2, charKey(second, kAlt));
  // Escape typed just before a control key: both count, Ctrl-C above all.
  if (second < 0x20) return done(1, escapeKey());
  if (second < 0x80) return done(2, charKey(second, kAlt));
  Item character = parseUtf8(held, 1);
  if (!character.complete) return needMore();
  if (character.key.kind == Key::Kind::None) return done(1, escapeKey());
  character.key.modifiers = kAlt;  // Alt with a glyph, which the PC has no code for
  return done(character.length + 1, character.key);
}

Item parseItem(std::string_view held) {
  auto first = static_cast<unsigned char>(held[0]);
  if (first == kEsc) return parseEscape(held);
  if (first < 0x80) return done(1, charKey(first));
  return parseUtf8(held, 0);
}

// What held bytes that have waited for kEscapeTimeout come to.
Item resolveUnfinished(std::string_view held) {
  if (static_cast<unsigned char>(held[0]) != kEsc) return done(held.size(), noKey());  // cut UTF-8
  if (held.size() == 1) return done(1, escapeKey());
  auto second = static_cast<unsigned char>(held[1]);
  if (second == kEsc) return done(1, escapeKey());
  // ESC [, ESC O, ESC P ...: Alt with the key, where the PC has a code for it.
  if (held.size() == 2 && second < 0x80) return done(2, charKey(second, kAlt));
  return done(held.size(), noKey());  // a sequence cut short
}

}  // namespace

void KeyDecoder::feed(unsigned char byte) {
  heldFor_ = std::chrono::milliseconds{0};
  accept(byte);
}

void KeyDecoder::accept(unsigned char byte) {
  switch (skipping_) {
    case Skipping::Nothing:
      break;
    case Skipping::Sequence:
      if (isParameterOrIntermediate(byte)) return;
      skipping_ = Skipping::Nothing;
      if (isFinal(byte)) return;
      break;  // a byte that cannot belong to it ends it and counts on its own
    case Skipping::String:
      if (byte == kEsc) {
        skipping_ = Skipping::StringEscape;
      } else if (byte == 0x07 || byte == 0x18 || byte == 0x1A) {
        skipping_ = Skipping::Nothing;  // BEL ends it (xterm's OSC); CAN and SUB cancel it
      }
      return;
    case Skipping::StringEscape:
      skipping_ = Skipping::Nothing;
      if (byte == '\\') return;                  // ST
      held_.push_back(static_cast<char>(kEsc));  // the ESC begins something else
      decodeHeld(false);
      break;
  }
  held_.push_back(static_cast<char>(byte));
  decodeHeld(false);
}

void KeyDecoder::idle(std::chrono::milliseconds elapsed) {
  if (!holding()) return;
  heldFor_ += elapsed;
  if (heldFor_ < kEscapeTimeout) return;
  heldFor_ = std::chrono::milliseconds{0};
  skipping_ = Skipping::Nothing;  // whatever was being skipped was cut short
  decodeHeld(true);
}

std::optional<console::KeyPress> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::decodeHeld(bool timedOut) {
  while (!held_.empty()) {
    Item item = parseItem(held_);
    if (!item.complete) {
      if (!timedOut) {
        if (held_.size() >= kLongestSequence) {
          held_.clear();
          skipping_ = Skipping::Sequence;
        }
        return;
      }
      item = resolveUnfinished(held_);
    }
    if (std::optional<KeyPress> key = toKeyPress(item.key)) keys_.push_back(*key);
    if (item.opensString) {
      std::string rest = held_.substr(item.length);
      held_.clear();
      skipping_ = Skipping::String;
      for (unsigned char byte : rest) accept(byte);
      return;
    }
    held_.erase(0, item.length);
  }
}

}  // namespace terminal
