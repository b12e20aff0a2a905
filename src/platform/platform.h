#pragma once
// The real world: the standard streams, the terminal and the file system,
// set up on construction and put back as they were on every way out.

#include <cstdint>
#include <memory>

#include "console/byte_sink.h"
#include "console/devices.h"
#include "datainput/file_system.h"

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

  /// Whether standard input is the terminal (decided once, at start).
  bool inputIsConsole() const noexcept;
  /// Whether standard output is the terminal (decided once, at start).
  bool outputIsConsole() const noexcept;
  /// The keys: decoded from the terminal, or read from redirected input.
  console::KeySource& keys();
  /// The terminal's display, or none when output is redirected.
  console::Display& display();
  /// Standard output as a byte stream, written in large writes.
  console::ByteSink& output();
  /// Standard error, for the report that standard output could not take.
  console::ByteSink& errors();
  /// The files of the current directory.
  datainput::FileSystem& files();
  /// The first group of the fatal report's code location: where the
  /// program was loaded, which changes from run to run.
  static std::uint16_t codeSegment() noexcept;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform
