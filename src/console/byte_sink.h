#pragma once

#include <string_view>

namespace console {

/// Where the characters go while standard output is not the console.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Writes the bytes, or holds them for a later write. A closed pipe is
  /// ignored; any other failure raises RunTimeError 57 (Device I/O error),
  /// and from then on nothing more is written.
  virtual void write(std::string_view bytes) = 0;
  /// Writes out what is held; raises RunTimeError 57 as write does.
  virtual void flush() {}
  /// True once a write has failed (a closed pipe aside).
  virtual bool failed() const noexcept { return false; }
};

}  // namespace console
