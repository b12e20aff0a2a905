// The reader of compiled terminfo entries over arbitrary bytes. It never
// reads past them (the sanitizers stop the run if it does), an entry it
// refuses leaves the description as it was, and every string it takes is a
// capability the program uses and lies inside the entry, without its NUL.
// The modes are made of any entry it reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "terminal/terminal_description.h"
#include "terminal/terminfo_entry.h"

using fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  terminal::TerminalDescription description;
  description.name = "fuzzed";
  if (!terminal::readCompiledEntry(bytes, description)) {
    require(!description.described && description.strings.empty(),
            "a refused entry leaves the description as it was");
    return 0;
  }
  require(description.described, "a read entry is described");
  for (const auto& [capability, value] : description.strings) {
    bool known = false;
    for (std::string_view wanted : terminal::wantedCapabilities()) known |= wanted == capability;
    require(known, "only the capabilities the program uses are taken");
    require(value.size() < size, "a string lies inside the entry");
    require(value.find('\0') == std::string::npos, "a string ends at its NUL");
    require(bytes.find(value) != std::string_view::npos, "a string is the entry's own bytes");
  }
  // And the modes made of it, whatever its strings hold.
  const terminal::TerminalModes modes = terminal::modesFor(description);
  require(modes.atExit.size() <= 3 * size + 64, "the modes come from the entry's strings");
  return 0;
}
