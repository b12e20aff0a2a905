#pragma once
// The terminal's terminfo entry, found in the terminfo directories as
// ncurses looks for it and read by the program itself (terminal/
// terminfo_entry.h): only a regular file of a sane size is opened and read,
// and its bytes are checked before anything is taken from them, so that no
// entry can hang or crash the program.

#include "terminal/terminal_description.h"

namespace platform {

/// The description of the terminal named by TERM: every capability of
/// terminal::wantedCapabilities that its entry has. Not described when TERM
/// is unset, names no entry, or its entry cannot be read or is malformed
/// (the built-in keys and modes are then used). An entry that is not a
/// regular file (a FIFO, a device) or is larger than any compiled entry is
/// passed over, as if it were missing.
terminal::TerminalDescription describeTerminal();

}  // namespace platform
