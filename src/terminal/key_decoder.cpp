#include "terminal/key_decoder.h"

#include <array>
#include <optional>
#include <string_view>

#include "terminal/key_sequences.h"

namespace terminal {
namespace {

using console::KeyPress;
using namespace sequences;

// Held bytes of one unfinished sequence beyond which it is skipped instead.
constexpr std::size_t kLongestSequence = 64;

// The decoding of the bytes at the start of the held ones.
struct Item {
  bool complete = false;   // false: the bytes so far may begin a longer sequence
  std::size_t length = 0;  // bytes consumed when complete
  Key key;
  bool opensString = false;       // the bytes begin a control string, skipped to its end
  std::optional<KeyPress> press;  // the key as the terminal's own table names it
};

constexpr Item needMore() { return {}; }
constexpr Item done(std::size_t length, Key key) {
  return {true, length, key, false, std::nullopt};
}

constexpr bool isFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool isParameterOrIntermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
constexpr bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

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

// The parameters of a control sequence from its parameter bytes; a private
// marker or an intermediate makes them invalid.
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

// ESC [ ... : a control sequence, or the Linux console's ESC [ [ letter.
Item parseCsi(std::string_view held) {
  if (held.size() == 2) return needMore();
  if (held[2] == '[') {
    if (held.size() == 3) return needMore();
    auto letter = static_cast<unsigned char>(held[3]);
    if (!isFinal(letter)) return done(3, noKey());
    return done(4, linuxFunctionKey(letter));
  }
  for (std::size_t at = 2; at < held.size(); ++at) {
    auto byte = static_cast<unsigned char>(held[at]);
    std::string_view body = held.substr(2, at - 2);
    // urxvt ends its Shift form of the ~ keys in '$', an intermediate byte.
    if (byte == '$' && !body.empty() &&
        body.find_first_not_of("0123456789") == std::string_view::npos)
      return done(at + 1, csiDollarKey(parseParameters(body)[0]));
    if (isFinal(byte)) return done(at + 1, csiKey(parseParameters(body), byte));
    if (isParameterOrIntermediate(byte)) continue;
    // Not part of a sequence: right after ESC [ it was Alt-[ followed by
    // another key; later the sequence is broken and dropped.
    if (at == 2) return done(2, charKey('[', kAlt));
    return done(at, noKey());
  }
  return needMore();
}

// ESC O ... : a single shift 3 key.
Item parseSs3(std::string_view held) {
  for (std::size_t at = 2; at < held.size(); ++at) {
    auto byte = static_cast<unsigned char>(held[at]);
    if (isFinal(byte)) return done(at + 1, ss3Key(parseParameters(held.substr(2, at - 2)), byte));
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
    if (third >= 0x20 && third <= 0x7E) return {true, 3, noKey(), true, std::nullopt};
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

// The terminal's own sequences first: the longest one the held bytes begin
// with, unless they may still grow into a longer one. Then the built-in ones.
Item parseWithTable(std::string_view held, const KeyTable& table) {
  if (static_cast<unsigned char>(held[0]) == kEsc && !table.sequences.empty()) {
    const std::pair<std::string, KeyPress>* longest = nullptr;
    for (const auto& entry : table.sequences) {
      const std::string_view bytes = entry.first;
      if (bytes.size() > held.size()) {
        if (bytes.starts_with(held)) return needMore();
      } else if (held.starts_with(bytes) && (!longest || bytes.size() > longest->first.size())) {
        longest = &entry;
      }
    }
    if (longest) {
      Item item = done(longest->first.size(), noKey());
      item.press = longest->second;
      return item;
    }
  }
  Item item = parseItem(held);
  // A line feed from a terminal's keyboard is its keypad's Enter (alacritty
  // in both keypad modes, tmux outside keypad mode) or Ctrl-J, which no
  // terminal tells apart from it: both accept the line, as Enter does.
  if (table.lineFeedIsEnter && item.complete && item.length == 1 &&
      item.key.kind == Key::Kind::Character && item.key.value == 10) {
    item.key = charKey(13);
  }
  // CSI P alone: Pause on the Linux console, Del where st sends it.
  if (!table.bareCsiPIsPause && item.complete && item.key.kind == Key::Kind::Break &&
      held.substr(0, item.length) == "\x1b[P") {
    item.key = namedKey(Named::Del);
  }
  return item;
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
  idleTold_ = std::chrono::milliseconds{0};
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
    case Skipping::AfterEscape:
      skipping_ = Skipping::Nothing;
      if (byte == '[') {
        skipping_ = Skipping::Sequence;
        return;
      }
      break;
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

std::chrono::milliseconds KeyDecoder::holdLimit() const noexcept {
  // A lone Escape, or two (Escape pressed twice; urxvt's Alt before a key's
  // sequence comes in one piece with it).
  const bool escapesOnly = skipping_ == Skipping::Nothing && !held_.empty() && held_.size() <= 2 &&
                           held_.find_first_not_of(static_cast<char>(kEsc)) == std::string::npos;
  return escapesOnly ? kEscapeTimeout : kSequenceTimeout;
}

void KeyDecoder::idle(std::chrono::milliseconds elapsed) {
  heldFor_ += elapsed;
  // Each wait that runs out resolves what is held; the time left over
  // counts for what is held after it.
  while (holding() && heldFor_ >= holdLimit()) {
    heldFor_ -= holdLimit();
    if (skipping_ != Skipping::Nothing) {
      skipping_ = Skipping::Nothing;  // whatever was being skipped was cut short
      decodeHeld(true);
      continue;
    }
    // A control sequence cut short (ESC [ ..., ESC O ..., urxvt's ESC ESC
    // [ ...): the rest of it, should it still come, is passed over. After
    // a lone Escape only a [ is: an O is far more often a typed letter.
    const bool sequenceCut = held_.size() >= 2 && (held_[1] == '[' || held_[1] == 'O' ||
                                                   (held_[1] == kEsc && held_.size() >= 3));
    const bool escapesOnly = holdLimit() == kEscapeTimeout;
    decodeHeld(true);
    if (sequenceCut) skipping_ = Skipping::Sequence;
    if (escapesOnly) skipping_ = Skipping::AfterEscape;
  }
  if (!holding()) heldFor_ = std::chrono::milliseconds{0};
}

void KeyDecoder::idleSinceLastByte(std::chrono::milliseconds waited) {
  if (!holding() || waited <= idleTold_) return;
  const std::chrono::milliseconds elapsed = waited - idleTold_;
  idleTold_ = waited;
  idle(elapsed);
}

std::optional<console::KeyPress> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::decodeHeld(bool timedOut) {
  while (!held_.empty()) {
    Item item = parseWithTable(held_, table_);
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
    if (item.press) {
      keys_.push_back(*item.press);
    } else if (std::optional<KeyPress> key = toKeyPress(item.key)) {
      keys_.push_back(*key);
    }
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
