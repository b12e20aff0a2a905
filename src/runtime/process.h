#pragma once
// The life of the process around the finder: start-up, restartProgram,
// exitProgram, terminateProgram and the two reports.

#include <cstdint>

#include "console/byte_sink.h"
#include "console/devices.h"
#include "datainput/file_system.h"

namespace runtime {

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
};

/// Runs the finder until it ends and returns the exit status: 0 after "N",
/// after a break and after redirected input ran out at a key poll; 255
/// after a fatal run-time error.
int runProcess(const ProcessDevices& devices);

}  // namespace runtime
