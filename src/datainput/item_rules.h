#pragma once
// The item rules that the byte-by-byte reader (field_scanner.cpp) and the
// reader's shortcuts over the buffered bytes (window_scan.cpp,
// block_classifiers.cpp) share: the characters
// they give a meaning to, the raw-text limit, and what is consumed behind an
// item, stated once for any source of bytes.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "datainput/field_scanner.h"
#include "datainput/input_file.h"
#include "values/control_codes.h"
#include "values/single.h"
#include "values/text.h"

namespace datainput {

using values::control::kBlank;
using values::control::kCarriageReturn;
using values::control::kLineFeed;
using values::control::kNul;
using values::control::kTab;
inline constexpr unsigned char kQuote = 34;
inline constexpr unsigned char kComma = 44;

/// Whether a byte ends or interrupts an unquoted text item: the byte-by-byte
/// rules decide what a NUL or a line feed means there.
constexpr bool isTextStop(unsigned char code) noexcept {
  return code == kNul || code == kLineFeed || code == kCarriageReturn || code == kComma;
}

/// The longest raw text of one file item, a quoted item's opening quote
/// included.
inline constexpr std::size_t kMaxRawTextLength = 32766;

/// What the sources below give at the end of what they can read.
inline constexpr int kNoByte = -1;

/// The file's character stream as the rules below read it: the next byte,
/// or kNoByte at the end of the data.
class StreamBytes {
 public:
  explicit StreamBytes(InputFile& file) noexcept : file_(file) {}
  int next() {
    const auto code = file_.nextChar();
    return code ? int{*code} : kNoByte;
  }
  void giveBack() { file_.unreadChar(); }

 private:
  InputFile& file_;
};

/// The bytes of the buffer from a place on, read as the stream would give
/// them. kNoByte means that the bytes ran out: the buffer then cannot tell
/// what the stream holds there.
class WindowBytes {
 public:
  WindowBytes(std::span<const unsigned char> window, std::size_t at) noexcept
      : window_(window), at_(at) {}
  int next() noexcept {
    if (at_ < window_.size()) return window_[at_++];
    at_ = kRanOut;
    return kNoByte;
  }
  void giveBack() noexcept { --at_; }
  /// Where what was read ends: the place of the next byte; 0 once the
  /// bytes ran out (no rule ends where it began, so 0 is never such a
  /// place).
  std::size_t readEnd() const noexcept { return at_ == kRanOut ? 0 : at_; }

 private:
  static constexpr std::size_t kRanOut = ~std::size_t{0};
  std::span<const unsigned char> window_;
  std::size_t at_;
};

// Both rules are inline wherever they are used: over the buffer they cost
// a few instructions a record, and a call would cost as much again.

/// Behind a carriage return that ended something: a line feed right behind
/// it goes with it, any other character stays.
template <typename Bytes>
[[gnu::always_inline]] inline void consumeLineFeed(Bytes& bytes) {
  const int code = bytes.next();
  if (code != kNoByte && code != kLineFeed) bytes.giveBack();
}

/// Behind a closing quote or the blank that ended a number: blanks, then
/// one comma or one line end; any other character stays.
template <typename Bytes>
[[gnu::always_inline]] inline void consumeSeparator(Bytes& bytes) {
  int code = bytes.next();
  while (code == kBlank) code = bytes.next();
  if (code == kNoByte || code == kComma) return;
  if (code == kCarriageReturn) {
    consumeLineFeed(bytes);
  } else {
    bytes.giveBack();
  }
}

}  // namespace datainput
