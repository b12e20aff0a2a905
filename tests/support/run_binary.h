#pragma once
// Runs the real zonedex executable with redirected standard input and
// output, in a temporary folder that holds the given data file.

#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

struct BinaryRun {
  std::string output;
  /// The exit status, or -1 when the program was killed by a signal.
  int status = -1;
  int signal = 0;
};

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

/// The executable under test: $ZONEDEX_BINARY.
std::string zonedexBinary();

/// Runs the program in `folder` with `input` as its standard input and its
/// standard output captured; gives up (killing it) after `timeoutSeconds`.
/// With `closeOutputEarly`, the reading end of the output pipe is closed at
/// once, so that every write fails.
BinaryRun runZonedex(const std::string& folder, const std::string& input, int timeoutSeconds = 20,
                     bool closeOutputEarly = false);

}  // namespace testing_support
