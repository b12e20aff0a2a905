#pragma once
// Turns the bytes a terminal sends into key presses. Pure: it is fed bytes
// and elapsed time, and never reads.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console/key_press.h"

namespace platform {

class KeyDecoder {
 public:
  /// How long a lone Escape waits for the rest of a sequence.
  static constexpr std::chrono::milliseconds kEscapeTimeout{40};

  /// Feeds one byte from the terminal.
  void feed(unsigned char byte);
  /// Tells the decoder that `elapsed` has passed with no byte since the last
  /// one: a sequence left unfinished for kEscapeTimeout is resolved (a lone
  /// Escape becomes the Escape key).
  void idle(std::chrono::milliseconds elapsed);
  /// The next decoded key press, if any.
  std::optional<console::KeyPress> next();
  /// True while bytes are held waiting for the rest of a sequence.
  bool holding() const noexcept { return !held_.empty(); }

 private:
  void decodeHeld(bool timedOut);

  std::string held_;
  std::chrono::milliseconds heldFor_{0};
  std::deque<console::KeyPress> keys_;
};

}  // namespace platform
