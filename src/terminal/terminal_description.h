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
  /// A line feed (10) is Enter: a terminal's keyboard sends it for its
  /// keypad's Enter (alacritty, tmux) and for Ctrl-J alike. Redirected
  /// input, where byte 10 is not a key of the keyboard, is not decoded.
  bool lineFeedIsEnter = false;
};

/// The keys of a described terminal (and st's outside keypad-transmit
/// mode). Without an entry: no sequences of its own, and CSI P is Pause.
/// On every terminal a line feed is Enter.
KeyTable keyTableFor(const TerminalDescription& terminal);

/// The light grey the cursor is given (PC colour 7), as X11 names it.
inline constexpr std::string_view kCursorColour = "rgb:aa/aa/aa";

/// What the terminal said about its cursor when asked at start-up.
struct CursorFound {
  /// The DECSCUSR shape (0 to 6) that DECRQSS reported; -1 when not told.
  int shape = -1;
  /// The cursor colour that OSC 12 reported, as the terminal spelt it
  /// ("rgb:0000/0000/0000"); empty when not told.
  std::string colour;
};

/// Bytes that set the terminal's modes while the program runs.
struct TerminalModes {
  /// Cursor keys in application mode (smkx without its keypad part, the
  /// keypad numeric), the cursor in light grey where its colour can be given
  /// back.
  std::string atStart;
  /// Keypad transmit off (rmkx), the cursor colour and shape the terminal
  /// had: as it reported them, else the entry's Cr and Se, else DECSCUSR 0.
  std::string atExit;
};

/// The modes for a terminal, with what it reported of its cursor. Strings
/// of the entry are sent as terminfo means them: padding ($<5>) left out,
/// and a string with parameter codes (%) not used, but for Cs's colour.
TerminalModes modesFor(const TerminalDescription& terminal, const CursorFound& found = {});

}  // namespace terminal
