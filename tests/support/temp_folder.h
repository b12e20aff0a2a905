#pragma once
// A temporary folder of a test's own, and the state of a file in it, to show
// that a run of the program left the file as it was.

#include <string>
#include <string_view>

namespace testing_support {

/// A fresh temporary folder, removed with its files on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  /// Writes a file into the folder.
  void write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

/// A fresh temporary folder that is the current directory while it lives;
/// the one before is current again at its end, and the folder is removed
/// with its files even where a test took its owner's rights away.
class WorkingFolder {
 public:
  WorkingFolder();
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  const std::string& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::string previous_;
};

/// A file's bytes and the times that writing it would change.
struct FileState {
  bool exists = false;
  std::string bytes;
  long long modifiedNs = 0;
  long long changedNs = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};

/// The state of the file at `path` now.
FileState fileState(const std::string& path);

/// The names in a folder, sorted, joined by '/'.
std::string folderListing(const std::string& folder);

}  // namespace testing_support
