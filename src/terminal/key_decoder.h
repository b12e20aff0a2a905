#pragma once
// Turns the bytes a terminal sends into key presses. Pure: it is fed bytes
// and elapsed time, and never reads. docs/KEYS.md lists every sequence.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "console/key_press.h"
#include "terminal/terminal_description.h"

namespace terminal {

class KeyDecoder {
 public:
  /// How long a lone Escape waits for the rest of a sequence: short, so
  /// that the Escape key acts at once.
  static constexpr std::chrono::milliseconds kEscapeTimeout{40};
  /// How long the rest of a sequence is waited for once more than its ESC
  /// has come (ESC [, ESC O, a report's start, a character's first bytes):
  /// a link that delivers a key in pieces (ssh over a slow or busy line)
  /// can leave hundreds of milliseconds between them, and nothing typed by
  /// hand begins that way but Alt-[ and Alt-O, which then come a little late.
  /// 500 ms, as tmux waits for the rest of a key by default (escape-time).
  /// After this the held bytes are given up, and the rest of the sequence,
  /// should it still come, is passed over rather than taken as typed text.
  static constexpr std::chrono::milliseconds kSequenceTimeout{500};

  /// A decoder that takes the terminal's own sequences (from its terminfo
  /// entry) before its built-in ones; without them, the built-in ones only.
  explicit KeyDecoder(KeyTable table = {}) : table_(std::move(table)) {}

  /// Feeds one byte from the terminal.
  void feed(unsigned char byte);
  /// Tells the decoder that `elapsed` has passed with no byte since the last
  /// feed or idle call. The times add up; held bytes that have waited for
  /// holdLimit() in all are resolved (a lone Escape becomes the Escape key,
  /// a sequence cut short is dropped with the rest of it).
  void idle(std::chrono::milliseconds elapsed);
  /// idle, told how long it has been in all since the last byte was fed:
  /// what was told since then is not told again. A reader of the keyboard
  /// calls it with its own clock's reading on every round.
  void idleSinceLastByte(std::chrono::milliseconds waited);
  /// How long the bytes held now wait in all, counted from the last byte:
  /// kEscapeTimeout for a lone Escape (or two), else kSequenceTimeout.
  std::chrono::milliseconds holdLimit() const noexcept;
  /// How much longer, from the time told so far, until the held bytes are
  /// resolved (a reader of the keyboard wakes up then).
  std::chrono::milliseconds untilDue() const noexcept { return holdLimit() - heldFor_; }
  /// The next decoded key press, if any.
  std::optional<console::KeyPress> next();
  /// True while bytes are held waiting for the rest of a sequence (or a
  /// sequence is being skipped), so that idle must be called.
  bool holding() const noexcept { return !held_.empty() || skipping_ != Skipping::Nothing; }

 private:
  /// What becomes of the next bytes before they are held.
  enum class Skipping : std::uint8_t {
    Nothing,
    Sequence,      // an overlong control sequence, up to its final byte; or the
                   // rest of one given up on
    String,        // a control string (a terminal's report), up to its terminator
    StringEscape,  // an ESC inside a control string: ST if a backslash follows
    AfterEscape,   // a lone ESC was taken as Escape: a [ now is the rest of a
                   // control sequence whose ESC came too early, and is passed over
  };

  void accept(unsigned char byte);
  void decodeHeld(bool timedOut);

  KeyTable table_;
  std::string held_;
  std::chrono::milliseconds heldFor_{0};
  // How much idleSinceLastByte has told since the last byte.
  std::chrono::milliseconds idleTold_{0};
  Skipping skipping_ = Skipping::Nothing;
  std::deque<console::KeyPress> keys_;
};

}  // namespace terminal
