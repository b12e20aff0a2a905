#include "terminal/terminal_description.h"

#include <array>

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

TerminalModes modesFor(const TerminalDescription& terminal) {
  TerminalModes modes;
  if (!terminal.described) {
    modes.atExit = "\x1b[0 q";  // DECSCUSR 0: the user's cursor shape, as far as it is known
    return modes;
  }
  modes.atStart += terminal.string("smkx");  // keypad transmit: documented key sequences
  // Cs takes the colour for %p1%s; an entry of another form is not used.
  const std::string_view setColour = terminal.string("Cs");
  const std::size_t parameter = setColour.find("%p1%s");
  const bool colourSettable = parameter != std::string_view::npos && !terminal.string("Cr").empty();
  if (colourSettable) {
    modes.atStart += setColour.substr(0, parameter);
    modes.atStart += kCursorColour;
    modes.atStart += setColour.substr(parameter + 5);
  }
  std::string_view resetShape = terminal.string("Se");
  if (!colourSettable && isRxvtUnicode(terminal.name)) {
    // The entry has neither Cs nor Se; urxvt(7) has OSC 12 for the cursor
    // colour (with no way to reset it: the grey stays, visible on either
    // background) and DECSCUSR 2 for its default steady block.
    modes.atStart += "\x1b]12;";
    modes.atStart += kCursorColour;
    modes.atStart += '\a';
    if (resetShape.empty()) resetShape = "\x1b[2 q";
  }
  modes.atExit += terminal.string("rmkx");
  if (colourSettable) modes.atExit += terminal.string("Cr");
  modes.atExit += resetShape.empty() ? std::string_view("\x1b[0 q") : resetShape;
  return modes;
}

}  // namespace terminal
