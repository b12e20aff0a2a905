#pragma once

#include <string_view>

namespace console {

/// Where the characters go while standard output is not the console.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Writes the bytes; a failed write is ignored.
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace console
