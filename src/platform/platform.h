#pragma once
// The real world: the standard streams, the terminal and the file system,
// set up on construction and put back as they were on every way out.

#include <memory>

#include "runtime/process.h"

namespace platform {

class Platform {
 public:
  /// Decides once whether standard input and output are a terminal, takes
  /// the terminal over (raw mode, signal handlers) where one is used.
  Platform();
  /// Shows the last screen and restores the terminal.
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  /// The devices the process runs on.
  runtime::ProcessDevices devices();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform
