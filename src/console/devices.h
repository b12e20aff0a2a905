#pragma once
// The seams between the console and the outside world. The platform
// implements them on a terminal and the standard streams; tests replace
// them with scripted keys and no display.

#include <cstdint>
#include <deque>
#include <optional>

#include "console/key_press.h"

namespace console {

class ScreenModel;

/// Where key presses come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  /// Console keyboard: moves every key press that has arrived into `queue`;
  /// when none has, waits up to `waitMs` milliseconds for one (0: does not
  /// wait). A key that arrives is taken at once. A wait (`waitMs` > 0)
  /// may stop at the first key and leave what was typed behind it with
  /// the keyboard, for the next program should that key end the run.
  virtual void collect(std::deque<KeyPress>& queue, int waitMs) = 0;
  /// Redirected standard input: the next byte, waiting for it; nullopt once
  /// the input is exhausted.
  virtual std::optional<std::uint8_t> readByte() = 0;
  /// True when a collect without a wait, made while the program was busy,
  /// has left keys that may have been typed to come in later: a keyboard
  /// whose keys come in only while the program waits (the page's) does so
  /// during the reading of a file. The busy program then calls letKeysIn
  /// where it may wait. Never, by default.
  bool keysHeldBack() const noexcept { return keysHeldBack_; }
  /// Lets the keys held back come in, without waiting for any.
  virtual void letKeysIn() {}

 protected:
  void holdKeysBack(bool held) noexcept { keysHeldBack_ = held; }

 private:
  // A flag, not a virtual call: a search looks at it after every read.
  bool keysHeldBack_ = false;
};

/// Where the screen model is shown.
class Display {
 public:
  virtual ~Display() = default;
  /// Brings the terminal up to date with the model (only what changed),
  /// bells, cursor and its shape included.
  virtual void show(const ScreenModel& screen) = 0;
  /// Shows the model and pauses briefly, so that a rule is seen to grow.
  virtual void ruleStep(const ScreenModel& screen) = 0;
  /// The pause before the return prompt waits for its key.
  virtual void returnPromptPause(const ScreenModel& screen) = 0;
};

/// A display for when standard output is not the console: shows nothing
/// and never pauses.
class NoDisplay final : public Display {
 public:
  void show(const ScreenModel&) override {}
  void ruleStep(const ScreenModel&) override {}
  void returnPromptPause(const ScreenModel&) override {}
};

}  // namespace console
