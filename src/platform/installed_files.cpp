#include "platform/installed_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

namespace platform {

std::optional<std::string> installedFile(std::string_view relativePath) {
  std::array<char, 4096> executable{};
  const ssize_t length = ::readlink("/proc/self/exe", executable.data(), executable.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) return std::nullopt;
  const std::filesystem::path program(
      std::string(executable.data(), static_cast<std::size_t>(length)));
  const std::string file = (program.parent_path() / relativePath).lexically_normal().string();
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;
  return file;
}

}  // namespace platform
