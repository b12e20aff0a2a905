#pragma once
// The real executable on a pseudo-terminal, its output drained into a
// libvterm screen that a test reads cell by cell, as a user would see it.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_binary.h"
#include "support/terminal_codes.h"

struct VTerm;
struct VTermScreen;

namespace terminal_test {

using namespace std::chrono_literals;

/// What libvterm holds for one cell.
struct ScreenCell {
  /// The glyph's code point; 0 for a cell never written.
  char32_t glyph = 0;
  /// Palette index of the colour, or -1 when it is the terminal's default
  /// or given as RGB.
  int foreground = -1;
  int background = -1;
  bool foregroundIsDefault = false;
  bool backgroundIsDefault = false;
  /// 0xRRGGBB when the colour was given as RGB, else -1.
  long foregroundRgb = -1;
  long backgroundRgb = -1;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

using testing_support::paletteIndex;

/// A libvterm terminal that bytes are fed into.
class VirtualScreen {
 public:
  VirtualScreen(int rows, int columns);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  /// Interprets the bytes as the terminal would.
  void feed(std::string_view bytes);
  /// Changes the screen's size, as a window resize does.
  void resize(int rows, int columns);

  int rows() const noexcept { return rows_; }
  int columns() const noexcept { return columns_; }
  /// The cell at a 1-based row and column.
  ScreenCell cell(int row, int column) const;
  /// The glyphs of a row from `first` to `last` (1-based, inclusive) as
  /// UTF-8; a cell never written reads as a blank.
  std::string text(int row, int first = 1, int last = 0) const;
  /// The whole screen, rows joined by '\n', for failure messages.
  std::string dump() const;

  bool cursorVisible() const noexcept { return cursorVisible_; }
  /// 1 block, 2 underline, 3 bar (libvterm's numbering).
  int cursorShape() const noexcept { return cursorShape_; }
  bool cursorBlinks() const noexcept { return cursorBlink_; }
  /// The cursor's 1-based position.
  int cursorRow() const;
  int cursorColumn() const;
  int bellCount() const noexcept { return bells_; }
  /// How often a window title or icon name was set.
  int titleChanges() const noexcept { return titleChanges_; }
  /// Whether the alternate screen was ever switched on.
  bool alternateScreenUsed() const noexcept { return alternateScreenUsed_; }
  /// Lines pushed off the top of the whole screen into the scrollback.
  int linesScrolledOff() const noexcept { return linesScrolledOff_; }

 private:
  friend struct VirtualScreenCallbacks;

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  bool cursorBlink_ = true;
  int bells_ = 0;
  int titleChanges_ = 0;
  bool alternateScreenUsed_ = false;
  int linesScrolledOff_ = 0;
};

/// How to start the program.
struct SessionOptions {
  /// The executable; empty: the one named by ZONEDEX_BINARY.
  std::string binary;
  /// The working directory of the program (where it looks for AC.DAT).
  std::string workingDirectory = ".";
  int rows = 25;
  int columns = 80;
  /// Bytes typed before the program starts.
  std::string typedAhead;
  /// NAME=VALUE settings added to the environment (TERM=xterm-256color and
  /// LANG=C.UTF-8 are always set, COLORTERM removed); a NAME alone removes
  /// that variable.
  std::vector<std::string> environment;
  /// Starts the program with SIGHUP ignored, as nohup does.
  bool ignoreHangUp = false;
  /// Standard input read from this file instead of the terminal.
  std::string standardInput;
  /// Standard output written to this file (created or emptied) instead of
  /// the terminal.
  std::string standardOutput;
  /// Standard input opened anew on the terminal for reading only, as
  /// `<$(tty)` does.
  bool inputReadOnly = false;
  /// Standard output closed, as `>&-` does.
  bool closeOutput = false;
};

/// One run of the program on a pseudo-terminal.
class PtySession {
 public:
  /// Starts the program; throws std::runtime_error when it cannot.
  explicit PtySession(const SessionOptions& options);
  /// Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Types bytes at the keyboard.
  void send(std::string_view keys);
  /// Drains the program's output into the screen until `condition` holds;
  /// false when the deadline passed first.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 15s);
  /// Waits until row `row` holds `text` from column `column` on.
  bool waitForText(int row, int column, std::string_view text,
                   std::chrono::milliseconds deadline = 15s);
  /// Drains output for a while, for what should not change.
  void drainFor(std::chrono::milliseconds duration);
  /// Waits for the program to end and gives its wait status; nullopt when
  /// it still ran at the deadline.
  std::optional<int> waitForExit(std::chrono::milliseconds deadline = 15s);
  /// Waits until the program is stopped (SIGSTOP, SIGTSTP).
  bool waitForStop(std::chrono::milliseconds deadline = 15s);
  /// Sends a signal to the program.
  void signal(int number);
  /// Closes the terminal, as when its window is closed.
  void hangUp();
  /// Resizes the window (the program gets SIGWINCH) and the screen.
  void resize(int rows, int columns);

  VirtualScreen& screen() noexcept { return screen_; }
  pid_t pid() const noexcept { return pid_; }
  /// The terminal's attributes before the program started, and now (also
  /// after it ended).
  const termios& attributesAtStart() const noexcept { return attributesAtStart_; }
  termios attributesNow() const;
  /// Every byte the program wrote to the terminal.
  const std::string& output() const noexcept { return output_; }
  /// User and system CPU time of the running program, in seconds.
  double cpuSeconds() const;

 private:
  bool pump(int timeoutMs);
  void reap(int options);

  VirtualScreen screen_;
  int master_ = -1;
  pid_t pid_ = -1;
  termios attributesAtStart_{};
  std::string output_;
  bool outputEnded_ = false;
  std::optional<int> exitStatus_;
  bool stopped_ = false;
};

/// Whether two sets of terminal attributes are the same in every flag and
/// control character.
bool sameAttributes(const termios& a, const termios& b);
/// The differing fields, for a failure message.
std::string describeDifference(const termios& a, const termios& b);

/// A fresh temporary directory, removed with its files at destruction.
using TemporaryDirectory = testing_support::TempFolder;

/// Appends the UTF-8 bytes of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace terminal_test
