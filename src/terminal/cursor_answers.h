#pragma once
// What a terminal answers when asked at start-up for its cursor's style and
// colour, taken out of the bytes its keyboard sends in the meantime. Pure:
// the platform writes the queries and feeds what it reads; the bytes that
// are not answers (keys typed ahead) are handed on to the key decoder.

#include <string>
#include <string_view>

#include "terminal/terminal_description.h"

namespace terminal {

/// The queries: DECRQSS for DECSCUSR (the cursor style), OSC 12 with "?"
/// (the cursor colour), then DA1 (primary device attributes), which every
/// terminal answers: its answer comes after those of the others, if any.
inline constexpr std::string_view kCursorQueries =
    "\x1bP$q q\x1b\\"  // DECRQSS: DECSCUSR
    "\x1b]12;?\a"      // OSC 12: the cursor colour
    "\x1b[c";          // DA1

/// Whether a terminal of this name is asked at all: not the Linux console,
/// which would show an OSC it does not know as text, nor a dumb terminal.
bool asksCursorQueries(std::string_view name);

class CursorAnswers {
 public:
  /// Takes bytes read from the keyboard while the answers are awaited.
  void feed(std::string_view bytes);
  /// The wait is over: bytes held as the possible start of an answer are
  /// handed on with the others.
  void finish();
  /// True once the DA1 answer has come: nothing more is to be waited for.
  bool complete() const noexcept { return complete_; }
  /// What the answers said (shape -1 and no colour where they said nothing).
  const CursorFound& found() const noexcept { return found_; }
  /// The bytes that were no answer, in the order they came; taken.
  std::string takeOthers();

 private:
  void scan();

  std::string held_;
  std::string others_;
  CursorFound found_;
  bool complete_ = false;
};

}  // namespace terminal
