#pragma once

#include <functional>
#include <string_view>

namespace console {

/// Where the characters go while standard output is not the console.
class ByteSink {
 public:
  /// Called while a write-out waits for the output to take its bytes,
  /// whenever keys have come; it may raise (runtime::BreakRequest: the
  /// break keys end a search), which ends the wait with the bytes still
  /// held.
  using WaitCheck = std::function<void()>;

  virtual ~ByteSink() = default;
  /// Writes the bytes, or holds them for a later write. A closed pipe is
  /// ignored; any other failure raises RunTimeError 57 (Device I/O error),
  /// and from then on nothing more is written.
  virtual void write(std::string_view bytes) = 0;
  /// Writes out what is held; raises RunTimeError 57 as write does.
  virtual void flush() {}
  /// True once a write has failed (a closed pipe aside).
  virtual bool failed() const noexcept { return false; }
  /// Sets what runs while a write-out waits (the default: nothing waits).
  virtual void setWaitCheck(WaitCheck check) { static_cast<void>(check); }
  /// The user has asked the program to end: from now on a write-out waits
  /// at most a second for a reader that takes nothing, then drops what is
  /// held and writes nothing more, as for a closed pipe.
  virtual void stopWaitingForAStuckReader() {}
};

}  // namespace console
