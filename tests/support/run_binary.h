#pragma once
// Runs the real zonedex executable with redirected standard input and
// output, in a folder (a temporary one that holds the given data file),
// until it ends or a deadline passes, with its peak memory.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace testing_support {

using namespace std::chrono_literals;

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
  /// Standard input read from this file instead of a pipe carrying `input`.
  std::string inputPath;
  /// Standard output written to this file (created or emptied first)
  /// instead of the pipe that `output` is read from.
  std::string outputPath;
  /// The largest file the program may write, in bytes (ulimit -f); -1: no
  /// limit of its own.
  long long fileSizeLimit = -1;
  /// A program and its arguments that run the program under test, which
  /// follows them (strace ...).
  std::vector<std::string> wrapper;
  /// The program's arguments.
  std::vector<std::string> arguments;
  /// Variables set for the program, "NAME=value", over the caller's
  /// environment.
  std::vector<std::string> environment;
  /// The program to run instead of $ZONEDEX_BINARY (an installed copy).
  std::string binary;
};

struct RunResult {
  std::string output;
  /// What the program wrote to standard error.
  std::string errors;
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

}  // namespace testing_support
