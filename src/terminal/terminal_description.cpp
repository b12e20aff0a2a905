#include "terminal/terminal_description.h"

#include <array>
#include <optional>
#include <string>

namespace terminal {
namespace {

namespace scan = console::scan;
using console::extendedKey;

struct KeyCapability {
  std::string_view name;
  std::uint8_t scanCode;
};

// terminfo's key capabilities and the PC key each names. The forms with 5
// are Ctrl, 3 Alt, and the bare capital ones Shift, which leaves the cursor
// block's keys as they are on the PC. kf13 and up are left out: terminals
// number them differently (xterm's kf13 is Shift-F1, urxvt's Shift-F3).
constexpr std::array<KeyCapability, 53> kKeyCapabilities = {{
    {"kcuu1", scan::kUp},       {"kcud1", scan::kDown},     {"kcuf1", scan::kRight},
    {"kcub1", scan::kLeft},     {"khome", scan::kHome},     {"kend", scan::kEnd},
    {"kpp", scan::kPgUp},       {"knp", scan::kPgDn},       {"kich1", scan::kIns},
    {"kdch1", scan::kDel},      {"kcbt", scan::kShiftTab},  {"kf1", scan::kF1},
    {"kf2", scan::kF1 + 1},     {"kf3", scan::kF1 + 2},     {"kf4", scan::kF1 + 3},
    {"kf5", scan::kF1 + 4},     {"kf6", scan::kF1 + 5},     {"kf7", scan::kF1 + 6},
    {"kf8", scan::kF1 + 7},     {"kf9", scan::kF1 + 8},     {"kf10", scan::kF10},
    {"kf11", scan::kF11},       {"kf12", scan::kF12},       {"kUP", scan::kUp},
    {"kDN", scan::kDown},       {"kRIT", scan::kRight},     {"kLFT", scan::kLeft},
    {"kHOM", scan::kHome},      {"kEND", scan::kEnd},       {"kPRV", scan::kPgUp},
    {"kNXT", scan::kPgDn},      {"kIC", scan::kIns},        {"kDC", scan::kDel},
    {"kUP5", scan::kCtrlUp},    {"kDN5", scan::kCtrlDown},  {"kRIT5", scan::kCtrlRight},
    {"kLFT5", scan::kCtrlLeft}, {"kHOM5", scan::kCtrlHome}, {"kEND5", scan::kCtrlEnd},
    {"kPRV5", scan::kCtrlPgUp}, {"kNXT5", scan::kCtrlPgDn}, {"kIC5", scan::kCtrlIns},
    {"kDC5", scan::kCtrlDel},   {"kUP3", scan::kAltUp},     {"kDN3", scan::kAltDown},
    {"kRIT3", scan::kAltRight}, {"kLFT3", scan::kAltLeft},  {"kHOM3", scan::kAltHome},
    {"kEND3", scan::kAltEnd},   {"kPRV3", scan::kAltPgUp},  {"kNXT3", scan::kAltPgDn},
    {"kIC3", scan::kAltIns},    {"kDC3", scan::kAltDel},
}};

constexpr auto kWanted = [] {
  std::array<std::string_view, kKeyCapabilities.size() + 6> names{};
  std::size_t at = 0;
  for (const KeyCapability& key : kKeyCapabilities) names[at++] = key.name;
  for (std::string_view mode : {"smkx", "rmkx", "Se", "Ss", "Cs", "Cr"}) names[at++] = mode;
  return names;
}();

// The Linux console by its TERM (linux, linux-16color, ...).
bool isLinuxConsole(std::string_view name) { return name == "linux" || name.starts_with("linux-"); }

// st (st, st-256color, stterm-256color, ...).
bool isSt(std::string_view name) {
  return name == "st" || name.starts_with("st-") || name.starts_with("stterm");
}

// rxvt-unicode (rxvt-unicode, rxvt-unicode-256color).
bool isRxvtUnicode(std::string_view name) { return name.starts_with("rxvt-unicode"); }

// What st sends outside keypad-transmit mode (recorded: its entry names only
// the keypad-transmit forms); its Del there, CSI P, is the bare CSI P rule's.
constexpr std::array<KeyCapability, 3> kStWithoutKeypadTransmit = {{
    {"\x1b[4h", scan::kIns},
    {"\x1b[J", scan::kCtrlEnd},
    {"\x1b[M", scan::kCtrlDel},
}};

}  // namespace

std::string_view TerminalDescription::string(std::string_view capability) const {
  const auto found = strings.find(capability);
  return found == strings.end() ? std::string_view() : std::string_view(found->second);
}

std::span<const std::string_view> wantedCapabilities() { return kWanted; }

KeyTable keyTableFor(const TerminalDescription& terminal) {
  KeyTable table;
  table.lineFeedIsEnter = true;
  if (!terminal.described) return table;
  table.bareCsiPIsPause = isLinuxConsole(terminal.name);
  for (const KeyCapability& key : kKeyCapabilities) {
    const std::string_view bytes = terminal.string(key.name);
    // Only escape sequences: a single byte keeps its meaning as a character.
    if (bytes.size() < 2 || bytes[0] != '\x1b') continue;
    table.sequences.emplace_back(std::string(bytes), extendedKey(key.scanCode));
  }
  if (isSt(terminal.name)) {
    for (const KeyCapability& key : kStWithoutKeypadTransmit) {
      table.sequences.emplace_back(std::string(key.name), extendedKey(key.scanCode));
    }
  }
  return table;
}

namespace {

// A string of the entry with its padding ($<10>, $<5*/>) left out: the
// delays are for terminals of long ago, and no byte of them is meant to be
// sent. Nothing when a $< is not padding.
std::optional<std::string> withoutPadding(std::string_view value) {
  std::string bytes;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value.substr(at, 2) == "$<") {
      const std::size_t end = value.find('>', at + 2);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view delay = value.substr(at + 2, end - at - 2);
      if (delay.empty() || delay.find_first_not_of("0123456789.*/") != std::string_view::npos)
        return std::nullopt;
      at = end;
    } else {
      bytes += value[at];
    }
  }
  return bytes;
}

// A string that takes no parameters, as bytes to send. Nothing when it
// holds parameter codes (%): sent unexpanded they would show as text.
std::optional<std::string> plainString(std::string_view value) {
  std::optional<std::string> bytes = withoutPadding(value);
  if (bytes && bytes->find('%') != std::string::npos) return std::nullopt;
  return bytes;
}

// Cs with the colour for its one parameter: %p1%s takes the colour, %% is a
// percent sign; any other parameter code makes it unusable.
std::optional<std::string> withColour(std::string_view setColour, std::string_view colour) {
  const std::optional<std::string> bytes = withoutPadding(setColour);
  if (!bytes) return std::nullopt;
  const std::string_view text = *bytes;
  if (text.find("%p1%s") == std::string_view::npos) return std::nullopt;
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      out += text[at];
    } else if (text.substr(at, 5) == "%p1%s") {
      out += colour;
      at += 4;
    } else if (text.substr(at, 2) == "%%") {
      out += '%';
      ++at;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

TerminalModes modesFor(const TerminalDescription& terminal, const CursorFound& found) {
  TerminalModes modes;
  const auto usable = [&terminal](std::string_view capability) {
    return plainString(terminal.string(capability)).value_or(std::string());
  };
  std::string keypadOff;
  if (terminal.described) {
    // Keypad transmit for the cursor keys, whose application mode (CSI ?1h)
    // the entry's key strings assume; not for the keypad (ESC =), whose
    // cursor keys would then send the keypad's digit codes with Num Lock
    // off (rxvt-unicode, st). Where the entry switches the keypad back with
    // ESC >, that is sent too, for a keypad left in application mode.
    std::string keypadOn = usable("smkx");
    for (std::size_t at; (at = keypadOn.find("\x1b=")) != std::string::npos;) keypadOn.erase(at, 2);
    modes.atStart += keypadOn;
    keypadOff = usable("rmkx");
    if (keypadOff.find("\x1b>") != std::string::npos) modes.atStart += "\x1b>";  // DECKPNM
  }
  // The cursor colour, only where it can be given back: as the terminal
  // reported it (OSC 12 with that colour), or by the entry's Cr.
  std::optional<std::string> setColour;
  const std::string resetColour = usable("Cr");
  if (!found.colour.empty()) {
    setColour =
        std::string("\x1b]12;") + std::string(kCursorColour) + '\a';  // OSC 12: cursor colour
  } else if (terminal.described && !resetColour.empty()) {
    setColour = withColour(terminal.string("Cs"), kCursorColour);
  }
  if (setColour) modes.atStart += *setColour;

  modes.atExit += keypadOff;
  if (setColour) {
    if (!found.colour.empty()) {
      modes.atExit += "\x1b]12;";  // OSC 12: the colour as reported
      modes.atExit += found.colour;
      modes.atExit += '\a';
    } else {
      modes.atExit += resetColour;
    }
  }
  if (found.shape >= 0) {
    // DECSCUSR: the shape as reported
    modes.atExit += "\x1b[";
    modes.atExit += std::to_string(found.shape);
    modes.atExit += " q";
  } else {
    std::string resetShape = terminal.described ? usable("Se") : std::string();
    // rxvt-unicode's entry has no Se: its default is a steady block.
    if (resetShape.empty() && terminal.described && isRxvtUnicode(terminal.name))
      resetShape = "\x1b[2 q";
    modes.atExit += resetShape.empty() ? std::string("\x1b[0 q") : resetShape;
  }
  return modes;
}

}  // namespace terminal
