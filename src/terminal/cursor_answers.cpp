#include "terminal/cursor_answers.h"

#include <cstddef>
#include <optional>

namespace terminal {
namespace {

constexpr char kEsc = '\x1b';
// An answer longer than this is no answer of ours: its bytes are handed on.
constexpr std::size_t kLongestAnswer = 128;

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// A colour as X11 spells it (rgb:RRRR/GGGG/BBBB, #RRGGBB, a name): letters,
// digits, and : / # . only, so that it is safe to send back.
bool usableColour(std::string_view colour) {
  if (colour.empty() || colour.size() > 64 || colour == "?") return false;
  for (char byte : colour) {
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    if (!letter && !isDigit(byte) && byte != ':' && byte != '/' && byte != '#' && byte != '.')
      return false;
  }
  return true;
}

// Where a control string that starts at 0 ends (behind its BEL or ST), or
// nullopt while it has not ended yet. The body is returned in `body`.
std::optional<std::size_t> stringEnd(std::string_view held, std::string_view& body) {
  for (std::size_t at = 2; at < held.size(); ++at) {
    if (held[at] == '\a') {
      body = held.substr(2, at - 2);
      return at + 1;
    }
    if (held[at] == kEsc) {
      if (at + 1 == held.size()) return std::nullopt;
      body = held.substr(2, at - 2);
      return held[at + 1] == '\\' ? at + 2 : at;  // ST, or a string cut by another ESC
    }
  }
  return std::nullopt;
}

}  // namespace

bool asksCursorQueries(std::string_view name) {
  return !name.empty() && name != "dumb" && name != "linux" && !name.starts_with("linux-");
}

void CursorAnswers::feed(std::string_view bytes) {
  held_ += bytes;
  scan();
}

void CursorAnswers::finish() {
  others_ += held_;
  held_.clear();
}

std::string CursorAnswers::takeOthers() {
  std::string others = std::move(others_);
  others_.clear();
  return others;
}

void CursorAnswers::scan() {
  while (!held_.empty()) {
    if (held_[0] != kEsc) {
      others_ += held_[0];
      held_.erase(0, 1);
      continue;
    }
    if (held_.size() == 1) return;  // an ESC: what follows decides
    const char second = held_[1];
    std::size_t answerLength = 0;  // 0: not an answer; held_[0] is handed on
    if (second == 'P' || second == ']') {
      // DCS (DECRQSS's answer) or OSC (the colour's): every report that
      // comes now is an answer, never a key.
      std::string_view body;
      const std::optional<std::size_t> end = stringEnd(held_, body);
      if (!end) {
        if (held_.size() < kLongestAnswer) return;
      } else {
        answerLength = *end;
        if (second == 'P' && body.size() >= 5 && body.substr(0, 3) == "1$r" &&
            body.substr(body.size() - 2) == " q") {
          // DECSCUSR's parameter as set, one digit (empty: 0).
          const std::string_view shape = body.substr(3, body.size() - 5);
          if (shape.empty()) {
            found_.shape = 0;
          } else if (shape.size() == 1 && isDigit(shape[0])) {
            found_.shape = shape[0] - '0';
          }
        } else if (second == ']' && body.substr(0, 3) == "12;" && usableColour(body.substr(3))) {
          found_.colour = std::string(body.substr(3));
        }
      }
    } else if (second == '[') {
      // DA1's answer: CSI ? digits and semicolons c.
      if (held_.size() == 2) return;
      if (held_[2] == '?') {
        std::size_t at = 3;
        while (at < held_.size() && (isDigit(held_[at]) || held_[at] == ';')) ++at;
        if (at == held_.size()) {
          if (held_.size() < kLongestAnswer) return;
        } else if (held_[at] == 'c') {
          answerLength = at + 1;
          complete_ = true;
        }
      }
    }
    if (answerLength == 0) {
      others_ += held_[0];
      held_.erase(0, 1);
    } else {
      held_.erase(0, answerLength);
    }
  }
}

}  // namespace terminal
