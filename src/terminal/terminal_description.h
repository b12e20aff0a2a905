#pragma once
// What a terminal's terminfo entry says, as plain strings, and what the
// program makes of it: the key sequences the decoder takes first, and the
// bytes sent at start and at exit. Pure: the platform looks the entry up
// (platform/terminfo.h); a test can hand over stored strings instead.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_press.h"

namespace terminal {

/// A terminal as its terminfo entry describes it.
struct TerminalDescription {
  /// TERM; empty when unset.
  std::string name;
  /// True when an entry for the name was found.
  bool described = false;
  /// String capabilities by name (of those in wantedCapabilities), as bytes.
  std::map<std::string, std::string, std::less<>> strings;

  /// A capability's string; empty when the entry has none.
  std::string_view string(std::string_view capability) const;
};

/// The names of the string capabilities the program uses: keys, keypad
/// transmit, cursor shape and colour.
std::span<const std::string_view> wantedCapabilities();

/// Key sequences of one terminal, taken before the decoder's own table.
struct KeyTable {
  std::vector<std::pair<std::string, console::KeyPress>> sequences;
  /// A bare CSI P is the Linux console's Pause (the break key); otherwise
  /// it is Del, as st sends it outside keypad-transmit mode.
  bool bareCsiPIsPause = true;
};

/// The keys of a described terminal (and st's outside keypad-transmit
/// mode). Without an entry: no sequences of its own, and CSI P is Pause.
KeyTable keyTableFor(const TerminalDescription& terminal);

/// The light grey the cursor is given (PC colour 7), as X11 names it.
inline constexpr std::string_view kCursorColour = "rgb:aa/aa/aa";

/// Bytes that set the terminal's modes while the program runs.
struct TerminalModes {
  /// Keypad transmit on (smkx), the cursor in light grey (Cs).
  std::string atStart;
  /// Keypad transmit off (rmkx), the user's cursor colour (Cr) and shape
  /// (Se; DECSCUSR 0 when the entry has none).
  std::string atExit;
};

TerminalModes modesFor(const TerminalDescription& terminal);

}  // namespace terminal
