#pragma once
// Which file is the data file: the one named with --data, else AC.DAT in
// the current directory, else (for an installed program) the AC.DAT
// installed with it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "datainput/file_system.h"

namespace command {

/// The file that the program knows by the name "AC.DAT".
class DataFileSystem final : public datainput::FileSystem {
 public:
  /// Finds the installed data file, if the program has one; asked only
  /// when the current directory holds no AC.DAT.
  using InstalledFile = std::function<std::optional<std::string>()>;

  /// `files` opens the files; `namedFile` is the one named with --data.
  DataFileSystem(datainput::FileSystem& files, std::optional<std::string> namedFile,
                 InstalledFile installedFile);

  /// "AC.DAT" opens the named file when there is one: that file and no
  /// other, by its exact name. Without one it opens AC.DAT as `files`
  /// finds it in the current directory; where that raises 53 (File not
  /// found) and an installed file is there, that one. Other names go to
  /// `files` as they are. Raises what `files` raises.
  std::unique_ptr<datainput::ByteSource> openForReading(std::string_view name) override;
  void setReadCheck(datainput::ReadCheck check) override { files_.setReadCheck(std::move(check)); }

  /// The name of the data file last tried, for messages: the named file as
  /// it was given, "AC.DAT", or the installed file's path.
  const std::string& lastTried() const noexcept { return lastTried_; }

 private:
  datainput::FileSystem& files_;
  std::optional<std::string> namedFile_;
  InstalledFile installedFile_;
  std::string lastTried_;
};

}  // namespace command
