#pragma once
// Key presses for the line editor's tests, written as a short script, and a
// key source that hands them out in bursts with checks run in between.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "console/devices.h"
#include "console/key_press.h"

namespace testing_support {

/// The key presses of a script: each byte is a Character key press, except
/// the names in braces: {Enter} {Bs} {Tab} {Esc}, the extended keys {Left}
/// {Right} {Up} {Down} {Home} {End} {PgUp} {PgDn} {Ins} {Del} {CtrlLeft}
/// {CtrlRight} {CtrlEnd} {CtrlHome} {CtrlPgDn} {F1}..{F12}, {Break}, {#n}
/// for the Character of code n and {X#n} for the Extended key of scan code
/// n. A '|' is not a key: it is returned as std::nullopt, a pause.
inline std::vector<std::optional<console::KeyPress>> parseKeys(std::string_view script) {
  using console::KeyPress;
  namespace scan = console::scan;
  struct Named {
    std::string_view name;
    KeyPress key;
  };
  static const Named kNames[] = {
      {"Enter", console::characterKey(13)},
      {"Bs", console::characterKey(8)},
      {"Tab", console::characterKey(9)},
      {"Esc", console::characterKey(27)},
      {"Left", console::extendedKey(scan::kLeft)},
      {"Right", console::extendedKey(scan::kRight)},
      {"Up", console::extendedKey(scan::kUp)},
      {"Down", console::extendedKey(scan::kDown)},
      {"Home", console::extendedKey(scan::kHome)},
      {"End", console::extendedKey(scan::kEnd)},
      {"PgUp", console::extendedKey(scan::kPgUp)},
      {"PgDn", console::extendedKey(scan::kPgDn)},
      {"Ins", console::extendedKey(scan::kIns)},
      {"Del", console::extendedKey(scan::kDel)},
      {"CtrlLeft", console::extendedKey(scan::kCtrlLeft)},
      {"CtrlRight", console::extendedKey(scan::kCtrlRight)},
      {"CtrlEnd", console::extendedKey(scan::kCtrlEnd)},
      {"CtrlHome", console::extendedKey(scan::kCtrlHome)},
      {"CtrlPgDn", console::extendedKey(scan::kCtrlPgDn)},
      {"F1", console::extendedKey(59)},
      {"F5", console::extendedKey(63)},
      {"F10", console::extendedKey(68)},
      {"F11", console::extendedKey(133)},
      {"F12", console::extendedKey(134)},
      {"Break", console::breakKey()},
  };
  std::vector<std::optional<KeyPress>> keys;
  std::size_t at = 0;
  while (at < script.size()) {
    const char byte = script[at];
    if (byte == '|') {
      keys.emplace_back(std::nullopt);
      ++at;
      continue;
    }
    if (byte != '{') {
      keys.emplace_back(console::characterKey(static_cast<std::uint8_t>(byte)));
      ++at;
      continue;
    }
    const std::size_t close = script.find('}', at);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name");
    const std::string_view name = script.substr(at + 1, close - at - 1);
    at = close + 1;
    if (name.starts_with("#")) {
      keys.emplace_back(
          console::characterKey(static_cast<std::uint8_t>(std::stoi(std::string(name.substr(1))))));
      continue;
    }
    if (name.starts_with("X#")) {
      keys.emplace_back(
          console::extendedKey(static_cast<std::uint8_t>(std::stoi(std::string(name.substr(2))))));
      continue;
    }
    bool found = false;
    for (const auto& named : kNames) {
      if (named.name == name) {
        keys.emplace_back(named.key);
        found = true;
        break;
      }
    }
    if (!found) throw std::invalid_argument("unknown key name {" + std::string(name) + "}");
  }
  return keys;
}

/// Key presses handed out in bursts, as a typist who waits for the screen:
/// the keys of one burst are all waiting at once; the next burst arrives only
/// while the program waits for a key with nothing waiting (so keyWaiting
/// sees an empty queue between bursts). Checks added with `then` run at that
/// moment, before the next burst arrives. Redirected input reads `bytes`.
class StagedKeys final : public console::KeySource {
 public:
  /// Adds the keys of a script; every call and every '|' starts a new burst.
  void script(std::string_view keys) {
    steps_.emplace_back(std::vector<console::KeyPress>{});
    for (const auto& key : parseKeys(keys)) {
      if (key) {
        std::get<std::vector<console::KeyPress>>(steps_.back()).push_back(*key);
      } else {
        steps_.emplace_back(std::vector<console::KeyPress>{});
      }
    }
  }
  /// Runs `check` while the program waits for the keys added after it.
  void then(std::function<void()> check) { steps_.emplace_back(std::move(check)); }

  void collect(std::deque<console::KeyPress>& queue, int waitMs) override {
    if (waitMs == 0 || !queue.empty()) return;
    while (!steps_.empty()) {
      auto step = std::move(steps_.front());
      steps_.pop_front();
      if (auto* check = std::get_if<std::function<void()>>(&step)) {
        (*check)();
        continue;
      }
      auto& burst = std::get<std::vector<console::KeyPress>>(step);
      if (burst.empty()) continue;
      queue.insert(queue.end(), burst.begin(), burst.end());
      return;
    }
    throw std::runtime_error("the scripted keys ran out while the program waits for one");
  }

  std::optional<std::uint8_t> readByte() override {
    if (bytePosition_ >= bytes.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes[bytePosition_++]);
  }

  /// Redirected standard input.
  std::string bytes;

 private:
  std::deque<std::variant<std::vector<console::KeyPress>, std::function<void()>>> steps_;
  std::size_t bytePosition_ = 0;
};

}  // namespace testing_support
