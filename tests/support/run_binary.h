#pragma once
// Runs the real zonedex executable with redirected standard input and
// output, in a folder (a temporary one that holds the given data file),
// until it ends or a deadline passes, with its peak memory; and the state of
// a file, to show that a run left it as it was.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace testing_support {

using namespace std::chrono_literals;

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

/// The executable under test: $ZONEDEX_BINARY, as an absolute path.
std::string zonedexBinary();

struct RunRequest {
  /// The working directory: where the program looks for AC.DAT.
  std::string folder;
  /// Standard input, written whole, then closed.
  std::string input;
  /// Past this the program is killed and the run counts as hung.
  std::chrono::milliseconds deadline = 20s;
  /// Closes the reading end of standard output at once, so that every write
  /// of the program fails.
  bool closeOutput = false;
  /// Called with the program's process id once it runs.
  std::function<void(pid_t)> started;
  /// Runs the program as this user (and its group) instead of the caller;
  /// -1 keeps the caller's.
  int user = -1;
};

struct RunResult {
  std::string output;
  /// The exit status, or -1 when the program did not exit by itself.
  int status = -1;
  /// The signal that ended the program, or 0.
  int signal = 0;
  /// The deadline passed and the program was killed.
  bool hung = false;
  /// The largest resident set size the program reached, in KiB.
  long peakKib = 0;
};

/// Runs the program as the request says.
RunResult runZonedex(const RunRequest& request);
/// Runs the program in `folder` with `input` as its standard input, for at
/// most `timeoutSeconds`; with `closeOutputEarly`, every write fails.
RunResult runZonedex(const std::string& folder, const std::string& input, int timeoutSeconds = 20,
                     bool closeOutputEarly = false);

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
