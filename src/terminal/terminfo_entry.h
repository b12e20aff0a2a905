#pragma once
// A compiled terminfo entry (term(5): the legacy format with 16-bit numbers
// and the one with 32-bit numbers, each with or without the extended
// capabilities) taken apart by its own rules, with every size and offset
// checked against the bytes that are there. Pure: the platform finds and
// reads the file.

#include <cstddef>
#include <string_view>

#include "terminal/terminal_description.h"

namespace terminal {

/// The largest compiled entry that is read (ncurses writes at most this).
inline constexpr std::size_t kMaxCompiledEntrySize = 32768;

/// Takes the capabilities of wantedCapabilities() out of a compiled entry
/// into `description.strings` and marks it described. False, with the
/// description left as it was, when the bytes are not a well-formed entry:
/// a wrong magic number, a section or an offset beyond the bytes, a string
/// without its end.
bool readCompiledEntry(std::string_view bytes, TerminalDescription& description);

}  // namespace terminal
