#pragma once
// The life of the process around the finder: start-up, restartProgram,
// exitProgram, terminateProgram and the two reports.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/byte_sink.h"
#include "console/console.h"
#include "console/devices.h"
#include "datainput/file_system.h"
#include "datainput/input_file.h"
#include "finder/finder.h"

namespace program {

/// What the process runs on: the platform's devices, or a test's fakes.
struct ProcessDevices {
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  console::KeySource& keys;
  console::Display& display;
  console::ByteSink& output;
  datainput::FileSystem& files;
  /// The first group of the code location in the fatal report; it may
  /// differ from run to run.
  std::uint16_t codeSegment = 0;
  /// Where the fatal report goes when standard output itself has failed
  /// (standard error); none: the report is lost.
  console::ByteSink* errorOutput = nullptr;
};

/// One run of the program: the console, the file table and the finder.
class Process {
 public:
  explicit Process(const ProcessDevices& devices);
  /// Runs the finder, restarting it on "Y", until it ends; returns the exit
  /// status.
  int run();
  /// The console, for a test to read the screen model after the run.
  const console::Console& console() const noexcept { return console_; }
  const finder::Finder& finder() const noexcept { return finder_; }

 private:
  void restartProgram();
  void duringRead(bool waiting);
  void whileOutputWaits();
  void writePlain(std::string_view text);
  bool outputWrittenOut();
  void writeErrorOutput(std::string_view text);
  void reportFatalError(int number);
  void reportBreak();
  void returnPrompt();
  int terminateProgram();

  const ProcessDevices& devices_;
  console::Console console_;
  datainput::FileTable files_;
  finder::Finder finder_;
  std::chrono::steady_clock::time_point lastShown_{};
  std::chrono::steady_clock::time_point lastLookedForBreak_{};
  // A report or the end has begun: the finder runs no more.
  bool ending_ = false;
  int exitStatus_ = 0;
  int pendingMessage_ = 0;
  // The last fatal report, and whether it went to the error output.
  std::string report_;
  bool reportedOnErrorOutput_ = false;
};

/// Runs the finder until it ends and returns the exit status: 0 after "N",
/// after a break and after redirected input ran out at a key poll; 255
/// after a fatal run-time error.
int runProcess(const ProcessDevices& devices);

}  // namespace program
