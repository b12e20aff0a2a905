#include "console/keyboard.h"

#include "console/screen_model.h"
#include "runtime/errors.h"

namespace console {

namespace {

// How long readKey waits for the source in each round of its loop.
constexpr int kReadWaitMs = 50;
// How long pollKey lets the source wait before it answers "no key": the
// finder polls in a loop without pause, and this keeps that loop from
// spinning a core while a key that arrives is still taken at once.
constexpr int kPollWaitMs = 8;

values::Text keyText(KeyPress key) {
  values::Text text;
  switch (key.kind) {
    case KeyKind::Character:
      text.push_back(key.code);
      break;
    case KeyKind::Extended:
      text.push_back(0);
      text.push_back(key.code);
      break;
    case KeyKind::Break:
      text.push_back(0);
      text.push_back(0);
      break;
  }
  return text;
}

}  // namespace

Keyboard::Keyboard(bool inputIsConsole, KeySource& source, Display& display, ScreenModel& screen)
    : inputIsConsole_(inputIsConsole), source_(source), display_(display), screen_(screen) {}

bool Keyboard::keyWaiting() {
  if (!inputIsConsole_) return false;
  source_.collect(queue_, 0);
  return !queue_.empty();
}

KeyPress Keyboard::readKey() {
  if (!inputIsConsole_) {
    // Keys from a file or a pipe may be slow to come too: the screen is up
    // to date before the wait.
    showBeforeWaiting();
    const auto byte = source_.readByte();
    if (!byte) throw EndOfInput{};
    return characterKey(*byte);
  }
  if (queue_.empty()) {
    // Whatever was drawn must be seen before the wait begins.
    showBeforeWaiting();
    do {
      source_.collect(queue_, kReadWaitMs);
    } while (queue_.empty());
  }
  const KeyPress key = queue_.front();
  queue_.pop_front();
  return key;
}

values::Text Keyboard::pollKey() {
  if (!inputIsConsole_) {
    // Redirected input: each byte is a key, line ends included.
    showBeforeWaiting();
    const auto byte = source_.readByte();
    if (!byte) throw EndOfInput{};
    values::Text text;
    text.push_back(*byte);
    return text;
  }
  if (queue_.empty()) {
    showBeforeWaiting();
    source_.collect(queue_, kPollWaitMs);
    if (queue_.empty()) return values::Text();
  }
  const KeyPress key = queue_.front();
  queue_.pop_front();
  return keyText(key);
}

void Keyboard::showBeforeWaiting() {
  screen_.passOnStream();
  display_.show(screen_);
}

void Keyboard::checkForBreak() {
  if (breakWaiting()) throw runtime::BreakRequest{};
}

bool Keyboard::breakWaiting() {
  if (!inputIsConsole_) return false;
  source_.collect(queue_, 0);
  // Keys typed ahead behind the search's Enter count as typed during it.
  for (const KeyPress& key : queue_) {
    if (isBreakKey(key)) return true;
  }
  return false;
}

void Keyboard::discardWaiting() {
  if (!inputIsConsole_) return;
  source_.collect(queue_, 0);
  queue_.clear();
}

}  // namespace console
