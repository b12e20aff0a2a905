#pragma once
// The keyboard queue: key presses wait in the order typed until taken, and
// outlive a restart of the program.

#include <deque>

#include "console/devices.h"
#include "console/key_press.h"
#include "values/text.h"

namespace console {

class ScreenModel;

/// Thrown by readKey and pollKey when redirected standard input is
/// exhausted (runtime/errors.h says who catches it).
struct EndOfInput {};

class Keyboard {
 public:
  /// `screen` is shown on `display` before every wait for a key (and in
  /// stream mode, what it holds of a line is handed to the sink).
  Keyboard(bool inputIsConsole, KeySource& source, Display& display, ScreenModel& screen);

  /// True when a key press is waiting (console input only).
  bool keyWaiting();
  /// The next key press, waiting for it. With redirected input, the next
  /// byte as a Character key press; throws EndOfInput at the end.
  KeyPress readKey();
  /// A waiting key as a text: empty when none (at once, or after a wait of a
  /// few milliseconds), one byte for a character, 0 and the scan code for an
  /// extended key, two zeros for the break key. With redirected input, the
  /// next byte; at its end throws EndOfInput.
  values::Text pollKey();
  /// Discards every key press waiting.
  void discardWaiting();
  /// Discards the key presses already taken from the keyboard, and reads no
  /// more: what is typed from now on stays for the next program.
  void discardTaken() noexcept { queue_.clear(); }
  /// While the program is busy (a search): takes the key presses that have
  /// arrived, without waiting, and throws runtime::BreakRequest when a
  /// break key is among them; the others wait in the queue in the order
  /// typed. Does nothing when standard input is not the console.
  void checkForBreak();
  /// Takes the key presses that have arrived, as checkForBreak does; true
  /// when a break key is waiting.
  bool breakWaiting();
  /// True when keys have been held back while the program is busy
  /// (KeySource::keysHeldBack): a search lets them in between its reads.
  bool keysHeldBack() const noexcept { return source_.keysHeldBack(); }
  /// Lets the keys held back come in, without waiting.
  void letKeysIn() { source_.letKeysIn(); }

 private:
  void showBeforeWaiting();

  bool inputIsConsole_;
  KeySource& source_;
  Display& display_;
  ScreenModel& screen_;
  std::deque<KeyPress> queue_;
};

}  // namespace console
