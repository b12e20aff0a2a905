#include "platform/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminfo_entry.h"

namespace platform {

namespace {

using terminal::kMaxCompiledEntrySize;

// The directories to look in, in ncurses' order: TERMINFO, ~/.terminfo,
// each of TERMINFO_DIRS (an empty one standing for the system's), then the
// system's own.
std::vector<std::string> terminfoDirectories() {
  constexpr std::string_view kSystem = "/usr/share/terminfo";
  std::vector<std::string> directories;
  const auto fromEnvironment = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
  };
  if (const std::string_view own = fromEnvironment("TERMINFO"); !own.empty()) {
    directories.emplace_back(own);
  }
  if (const std::string_view home = fromEnvironment("HOME"); !home.empty()) {
    directories.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    std::string_view rest(list);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view directory = rest.substr(0, colon);
      directories.emplace_back(directory.empty() ? kSystem : directory);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (std::string_view system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    directories.emplace_back(system);
  }
  return directories;
}

// A name that stays inside the directory it is looked up in.
bool usableName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name.find('/') == std::string_view::npos &&
         name != "." && name != "..";
}

enum class Found : std::uint8_t { Missing, Read };

// Reads the file at `path` into `bytes` when it is a regular file of at
// most kMaxCompiledEntrySize bytes. Anything else (no file, a FIFO, a
// device, a directory, a larger file) counts as missing. The file is
// opened without waiting (a FIFO's open would wait for a writer) and looked
// at again once open, in case it was replaced in between.
Found readEntryFile(const std::string& path, std::string& bytes) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return Found::Missing;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Found::Missing;
  Found found = Found::Missing;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size <= static_cast<off_t>(kMaxCompiledEntrySize)) {
    // One byte more than the limit, to see that the file did not grow.
    bytes.assign(kMaxCompiledEntrySize + 1, '\0');
    std::size_t size = 0;
    for (;;) {
      const ssize_t count = ::read(fd, bytes.data() + size, bytes.size() - size);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        found = count == 0 ? Found::Read : Found::Missing;
        break;
      }
      size += static_cast<std::size_t>(count);
      if (size > kMaxCompiledEntrySize) break;  // larger than it said: missing
    }
    bytes.resize(size);
  }
  ::close(fd);
  return found;
}

}  // namespace

terminal::TerminalDescription describeTerminal() {
  terminal::TerminalDescription description;
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') return description;
  description.name = name;
  if (!usableName(description.name)) return description;
  // The entry for xterm lies in x/xterm, or in 78/xterm (the hexadecimal
  // code of its first letter, where file names ignore case).
  char hexFolder[3];
  std::snprintf(hexFolder, sizeof hexFolder, "%02x", static_cast<unsigned char>(name[0]));
  std::string bytes;
  for (const std::string& directory : terminfoDirectories()) {
    for (const std::string& folder : {std::string(1, name[0]), std::string(hexFolder)}) {
      if (readEntryFile(directory + "/" + folder + "/" + description.name, bytes) != Found::Read) {
        continue;
      }
      // The first entry found is the one: a malformed one gives the
      // built-in keys and modes, as a missing one does.
      terminal::readCompiledEntry(bytes, description);
      return description;
    }
  }
  return description;
}

}  // namespace platform
