#pragma once
// The terminal's terminfo entry, read with the system's terminfo library
// (libtinfo) for the name in TERM.

#include "terminal/terminal_description.h"

namespace platform {

/// The description of the terminal named by TERM: every capability of
/// terminal::wantedCapabilities that its entry has. Not described when TERM
/// is unset or names no entry.
terminal::TerminalDescription describeTerminal();

}  // namespace platform
