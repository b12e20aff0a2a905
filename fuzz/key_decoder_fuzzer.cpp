// The key decoder over arbitrary terminal bytes and pauses. A key press is
// never made of bytes not yet fed (the keys of a prefix are a prefix of the
// keys of the whole), there are never more key presses than bytes, a
// character's code is 1 to 255 and the break key's 0, a pause as long as
// two sequence timeouts leaves nothing held (so the bytes held stay few),
// and pauses add up: ones shorter than the Escape timeout change nothing,
// and after one of two sequence timeouts the decoder starts afresh.
//
// All of it holds with the built-in table alone and with a terminal's own
// sequences taken first (st's, and some that begin others or one another).
//
// Input: every byte is fed, except 0xFF, which is followed by the length of
// a pause in milliseconds (0xFF 0xFF feeds the byte 0xFF).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/key_press.h"
#include "fuzz_check.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_description.h"

namespace {

using console::KeyKind;
using console::KeyPress;
using fuzzing::require;
using std::chrono::milliseconds;
using terminal::KeyDecoder;

constexpr int kShortestMs = static_cast<int>(KeyDecoder::kEscapeTimeout.count());
// A give-up of a sequence waits once more for its rest: after two waits
// nothing is held.
constexpr int kSettledMs = static_cast<int>(2 * KeyDecoder::kSequenceTimeout.count());

// A byte fed, or a pause (a byte of -1 and its length).
struct Step {
  int byte = -1;
  int pauseMs = 0;
};

std::vector<Step> stepsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<Step> steps;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0xFF || i + 1 == size) {
      steps.push_back({data[i], 0});
    } else if (data[++i] == 0xFF) {
      steps.push_back({0xFF, 0});
    } else {
      steps.push_back({-1, data[i]});
    }
  }
  return steps;
}

void checkKey(const KeyPress& key) {
  switch (key.kind) {
    case KeyKind::Character:
      require(key.code >= 1, "a character's code is 1 to 255");
      break;
    case KeyKind::Extended:
      require(key.code >= 1, "an extended key has a scan code");
      break;
    case KeyKind::Break:
      require(key.code == 0, "the break key's code is 0");
      break;
  }
}

// A terminal's own sequences: st's, with overlapping ones of its own.
const terminal::KeyTable& terminalsTable() {
  static const terminal::KeyTable table = [] {
    terminal::TerminalDescription st{"st-256color", true, {}};
    for (const auto& [capability, bytes] : {std::pair{"kdch1", "\x1b[3~"},
                                            {"kDC5", "\x1b[3;5~"},
                                            {"kf1", "\x1bOP"},
                                            {"khome", "\x1b[1~"},
                                            {"kcub1", "\x1bOD"},
                                            {"kf5", "\x1b[[E"},
                                            {"kf12", "\x1bO"},
                                            {"kend", "\x1b[4"},
                                            {"kpp", "\x1b[4~5"}}) {
      st.strings.emplace(capability, bytes);
    }
    return terminal::keyTableFor(st);
  }();
  return table;
}

// Runs the steps on a fresh decoder, taking the keys after every step as the
// platform does, and checks what holds at every step.
std::vector<KeyPress> decode(const std::vector<Step>& steps, const terminal::KeyTable& table) {
  KeyDecoder decoder(table);
  std::vector<KeyPress> keys;
  std::size_t bytesFed = 0;
  int quietMs = 0;
  for (const Step& step : steps) {
    if (step.byte >= 0) {
      decoder.feed(static_cast<unsigned char>(step.byte));
      ++bytesFed;
      quietMs = 0;
    } else {
      decoder.idle(milliseconds(step.pauseMs));
      quietMs += step.pauseMs;
      if (quietMs >= kSettledMs) {
        require(!decoder.holding(), "a pause of two sequence timeouts leaves nothing held");
      }
    }
    while (const std::optional<KeyPress> key = decoder.next()) {
      checkKey(*key);
      keys.push_back(*key);
    }
    require(keys.size() <= bytesFed, "no more key presses than bytes");
  }
  return keys;
}

// The same steps with the pauses between two bytes added up into one, and
// left out where they come to less than the Escape timeout.
std::vector<Step> pausesAddedUp(const std::vector<Step>& steps) {
  std::vector<Step> added;
  int pending = 0;
  for (const Step& step : steps) {
    if (step.byte < 0) {
      pending += step.pauseMs;
      continue;
    }
    if (pending >= kShortestMs) added.push_back({-1, pending});
    pending = 0;
    added.push_back(step);
  }
  if (pending >= kShortestMs) added.push_back({-1, pending});
  return added;
}

bool isPrefix(const std::vector<KeyPress>& part, const std::vector<KeyPress>& whole) {
  if (part.size() > whole.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (!(part[i] == whole[i])) return false;
  }
  return true;
}

void checkProperties(const std::uint8_t* data, std::size_t size, const terminal::KeyTable& table) {
  const auto decode = [&table](const std::vector<Step>& steps) { return ::decode(steps, table); };
  std::vector<Step> steps = stepsOf(data, size);
  // Whatever is still held at the end is resolved by a final pause.
  steps.push_back({-1, kSettledMs});
  const std::vector<KeyPress> keys = decode(steps);

  require(decode(pausesAddedUp(steps)) == keys, "pauses add up");

  // A prefix, fed to a fresh decoder without the final pause.
  if (size > 0) {
    const std::size_t cut = data[0] % steps.size();
    const std::vector<Step> prefix(steps.begin(), steps.begin() + static_cast<long>(cut));
    require(isPrefix(decode(prefix), keys), "the keys of a prefix are a prefix of the keys");
  }

  // After a pause of two sequence timeouts the decoder starts afresh: the
  // parts between such pauses decode on their own to the same keys.
  std::vector<KeyPress> joined;
  std::vector<Step> part;
  for (const Step& step : pausesAddedUp(steps)) {
    part.push_back(step);
    if (step.byte < 0 && step.pauseMs >= kSettledMs) {
      const std::vector<KeyPress> partKeys = decode(part);
      joined.insert(joined.end(), partKeys.begin(), partKeys.end());
      part.clear();
    }
  }
  require(part.empty() && joined == keys, "after a long pause the decoder starts afresh");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkProperties(data, size, terminal::KeyTable{});
  checkProperties(data, size, terminalsTable());
  return 0;
}
