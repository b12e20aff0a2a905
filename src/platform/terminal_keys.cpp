#include "platform/terminal_keys.h"

#include <algorithm>
#include <utility>

namespace platform {

using std::chrono::milliseconds;

TerminalKeys::TerminalKeys(Terminal& terminal, LookHook beforeEachLook, BytesHook onBytes,
                           terminal::KeyTable keys)
    : terminal_(terminal),
      beforeEachLook_(std::move(beforeEachLook)),
      onBytes_(std::move(onBytes)),
      decoder_(std::move(keys)) {}

void TerminalKeys::collect(std::deque<console::KeyPress>& queue, int waitMs) {
  const Clock::time_point deadline = Clock::now() + milliseconds(std::max(waitMs, 0));
  // A wait for a key reads the terminal one byte at a time and stops at the
  // first whole key: should that key end the run, what was typed behind it
  // stays with the terminal for the next program. A look without waiting
  // takes everything that has come (a break key behind other keys).
  const std::size_t readSize = waitMs > 0 ? 1 : kReadSize;
  bool ready = terminal_.waitForInput(0);
  for (;;) {
    takeSignalEvents();
    if (ready) readWaiting(readSize);
    decoder_.idleSinceLastByte(std::chrono::floor<milliseconds>(Clock::now() - lastByteAt_));
    if (moveKeys(queue)) return;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return;
    auto wait = std::chrono::ceil<milliseconds>(deadline - now);
    if (decoder_.holding()) {
      // Wake up when the held bytes are due, not later.
      wait = std::clamp(decoder_.untilDue(), milliseconds(1), wait);
    }
    ready = terminal_.waitForInput(static_cast<int>(wait.count()));
  }
}

void TerminalKeys::takeSignalEvents() {
  if (beforeEachLook_) {
    beforeEachLook_();
  } else {
    terminal_.takeEvents();  // raw mode again after a stop
  }
}

void TerminalKeys::readWaiting(std::size_t most) {
  unsigned char bytes[kReadSize];
  const std::size_t count = terminal_.readInput(bytes, std::min(most, sizeof bytes));
  if (count == 0) return;
  if (onBytes_) onBytes_(std::string_view(reinterpret_cast<const char*>(bytes), count));
  for (std::size_t i = 0; i < count; ++i) decoder_.feed(bytes[i]);
  lastByteAt_ = Clock::now();
}

void TerminalKeys::feedTypedAhead(std::string_view bytes) {
  if (bytes.empty()) return;
  if (onBytes_) onBytes_(bytes);
  for (const char byte : bytes) decoder_.feed(static_cast<unsigned char>(byte));
  lastByteAt_ = Clock::now();
}

bool TerminalKeys::moveKeys(std::deque<console::KeyPress>& queue) {
  bool moved = false;
  while (const auto key = decoder_.next()) {
    queue.push_back(*key);
    moved = true;
  }
  return moved;
}

}  // namespace platform
