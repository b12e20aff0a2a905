#pragma once
// The real program with redirected standard input and output, run in a
// folder until it ends or a deadline passes, with its peak memory; and the
// state of a file, to show that a run left it as it was.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace hardening {

using namespace std::chrono_literals;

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

/// Runs $ZONEDEX_BINARY as the request says.
RunResult runRedirected(const RunRequest& request);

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

}  // namespace hardening
