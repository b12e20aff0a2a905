#include "platform/terminfo.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

// Last: term.h defines macros by the names of every capability.
#include <term.h>

namespace platform {

terminal::TerminalDescription describeTerminal() {
  terminal::TerminalDescription description;
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') return description;
  description.name = name;
  // With a place for the error, setupterm reports a missing entry instead
  // of printing and ending the program.
  int error = 0;
  if (::setupterm(name, STDOUT_FILENO, &error) != 0) return description;  // 0 is OK, -1 ERR
  description.described = true;
  for (std::string_view capability : terminal::wantedCapabilities()) {
    const std::string capabilityName(capability);
    const char* value = ::tigetstr(capabilityName.c_str());
    // Absent (null) or not a string capability ((char*) -1).
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
    description.strings.emplace(capabilityName, value);
  }
  ::del_curterm(cur_term);
  return description;
}

}  // namespace platform
