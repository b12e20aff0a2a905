#pragma once
// The terminal the program runs on: raw mode for its keyboard, the bytes
// that put its screen back, the signals that can end or stop the program,
// and its window size. Whatever is changed here is put back on every way
// out: the destructor, exit, std::terminate, and the signals that end the
// process.

#include <signal.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/one_per_process.h"

namespace platform {

/// The terminal window in character cells.
struct WindowSize {
  int rows = 25;
  int columns = 80;
};

/// What signals have asked for since the last look.
struct TerminalEvents {
  /// The window was resized (SIGWINCH).
  bool resized = false;
  /// The program was stopped and continued (SIGTSTP, SIGCONT): the screen
  /// may have been drawn over.
  bool continued = false;
};

/// Installs, once per process, what puts things back on every way out: the
/// handlers of the signals that end or stop the program, an atexit hook and
/// a std::terminate handler. Each writes out the stream buffer
/// (writeStreamBufferFromSignal) and restores the terminal where one was
/// taken over.
void installExitHooks();

/// The signals whose handlers write out the stream buffer and restore the
/// terminal: blocked while a write must not be cut in half.
sigset_t exitSignals() noexcept;

/// The signal handlers and the saved state are global: a second Terminal
/// while one lives throws std::logic_error.
class Terminal {
 public:
  /// Takes the terminal over, with the signal handlers and exit hooks that
  /// put it back. With `rawInput` the keys come from standard input, a
  /// terminal in raw mode; the screen is drawn on standard output when
  /// `drawsOnOutput`, else on the keys' own terminal (the line being typed
  /// stays visible while standard output is redirected). Without
  /// `rawInput` the terminal is standard output, in raw mode with no echo
  /// but with its signal keys, since the keys come from elsewhere.
  Terminal(bool rawInput, bool drawsOnOutput);
  /// Restores the terminal.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// Puts the terminal back as it was found: attributes, and (once
  /// something was drawn) colours, scroll region, cursor shape and
  /// visibility, autowrap, cursor where the last output left it.
  /// Idempotent.
  static void restore() noexcept;

  /// Sets the terminal's modes for the run: writes `atStart` now and after
  /// every stop, and `atExit` with the restore bytes (on every way out). Only
  /// when the program draws on the terminal.
  void setModes(std::string_view atStart, std::string_view atExit);
  /// Whether there is a screen to draw on.
  bool drawable() const noexcept;
  /// Writes the bytes to the screen in one go.
  void write(std::string_view bytes);
  /// Where the cursor is to be left when the terminal is restored, and the
  /// first row below the program's screen (0: none), which the restore
  /// clears in the terminal's default colours.
  void setRestoreCursor(int row, int column, int firstFreeRow = 0) noexcept;
  /// The size of the output terminal; 25 x 80 when it cannot be told.
  WindowSize windowSize() const noexcept;
  /// Takes what the signals have asked for; after a stop, raw mode is
  /// switched on again here (in the background this stops the program
  /// until it is brought to the foreground, as job control wants).
  TerminalEvents takeEvents();

  /// Waits up to `waitMs` milliseconds for keyboard bytes. False when none
  /// came (or a signal cut the wait short).
  bool waitForInput(int waitMs) noexcept;
  /// Reads the keyboard bytes that are waiting, in one read; 0 when none.
  /// When the terminal has hung up, ends the process as SIGHUP does.
  std::size_t readInput(unsigned char* buffer, std::size_t size);

 private:
  void enterRawMode() noexcept;
  OnePerProcess<Terminal> onlyOne_;
  bool rawInput_;
  std::string startModes_;
  // The exit modes and the room the restore puts its bytes together in.
  std::unique_ptr<char[]> exitModes_;
  std::unique_ptr<char[]> restoreBytes_;
};

}  // namespace platform
