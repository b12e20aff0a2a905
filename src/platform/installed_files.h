#pragma once
// The files installed with the program, found from its own executable, so
// that any install prefix works.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The file at `relativePath` from the folder of the running executable
/// (such as "../share/zonedex/AC.DAT" from bin/), as a path without "." or
/// ".." in it, when that file exists; nullopt when it does not or the
/// executable cannot be found (/proc not mounted).
std::optional<std::string> installedFile(std::string_view relativePath);

}  // namespace platform
