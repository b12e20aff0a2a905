#pragma once
// Key presses from the terminal's keyboard: its bytes as they are read,
// decoded, with a lone Escape taken once its timeout has run out. The
// program's key source and zonedex_keys both read keys this way.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string_view>

#include "console/key_press.h"
#include "platform/terminal.h"
#include "terminal/key_decoder.h"

namespace platform {

class TerminalKeys {
 public:
  /// Runs before each look at the keyboard; takes the signals' events.
  using LookHook = std::function<void()>;
  /// Sees the bytes of every read before they are decoded.
  using BytesHook = std::function<void(std::string_view)>;

  /// Reads `terminal`'s keyboard, which must be in raw mode, decoding its
  /// own sequences in `keys` first (its terminfo entry's). Without
  /// `beforeEachLook`, the terminal's events are taken and dropped (raw
  /// mode again after a stop).
  explicit TerminalKeys(Terminal& terminal, LookHook beforeEachLook = {}, BytesHook onBytes = {},
                        terminal::KeyTable keys = {});

  /// Moves every key press that has arrived into `queue`; when none has,
  /// waits up to `waitMs` milliseconds for one (0: does not wait). A wait
  /// (`waitMs` > 0) reads no byte past the first whole key.
  void collect(std::deque<console::KeyPress>& queue, int waitMs);
  /// Keyboard bytes read before this reader was made (while the terminal's
  /// answers were awaited): decoded first.
  void feedTypedAhead(std::string_view bytes);

 private:
  void takeSignalEvents();
  static constexpr std::size_t kReadSize = 256;
  void readWaiting(std::size_t most);
  bool moveKeys(std::deque<console::KeyPress>& queue);

  using Clock = std::chrono::steady_clock;
  Terminal& terminal_;
  LookHook beforeEachLook_;
  BytesHook onBytes_;
  terminal::KeyDecoder decoder_;
  Clock::time_point lastByteAt_ = Clock::now();
};

}  // namespace platform
