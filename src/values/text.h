#pragma once
// Text: a counted byte string of 0 to 32,767 bytes shown in code page 437, and
// the few operations the finder and the console need. Positions count from 1;
// 0 means "not found". Nothing here knows words, locales or multi-byte
// characters.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace values {

/// The longest text: 32,767 bytes.
inline constexpr std::size_t kMaxTextLength = 32767;

/// A byte string value of at most kMaxTextLength bytes.
class Text {
 public:
  Text() = default;
  /// Copies the bytes; raises RunTimeError 14 "Out of string space" beyond
  /// kMaxTextLength bytes.
  explicit Text(std::string_view bytes);

  /// The bytes, for reading.
  std::string_view view() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  /// The byte at 0-based index i, as an unsigned code.
  unsigned char operator[](std::size_t i) const noexcept {
    return static_cast<unsigned char>(bytes_[i]);
  }
  /// Now holds a copy of the bytes, in the space it already has where they
  /// fit; raises RunTimeError 14 beyond kMaxTextLength bytes, unchanged.
  void assign(std::string_view bytes) {
    // Inline: the record reader assigns every location it reads.
    const char* own = bytes_.data();
    const bool ofItself = std::less_equal<>()(own, bytes.data()) &&
                          std::less_equal<>()(bytes.data(), own + bytes_.size());
    if (bytes.size() > kMaxTextLength || ofItself) {
      assignChecked(bytes);
      return;
    }
    // Cheaper than std::string::assign, which allows for a part of itself.
    bytes_.clear();
    bytes_.append(bytes);
  }
  /// Appends one byte; raises RunTimeError 14 beyond kMaxTextLength bytes.
  void push_back(unsigned char code);

  /// Exact equality: same length, same bytes.
  friend bool operator==(const Text& a, const Text& b) noexcept = default;

 private:
  /// assign of a text too long (raising 14) or of a part of itself.
  void assignChecked(std::string_view bytes);

  std::string bytes_;
};

/// Its number of bytes, 0 to 32,767.
std::int16_t textLength(const Text& text) noexcept;
/// The variable now holds its own copy of the text.
void assignText(Text& variable, const Text& text);
/// Compares bytes as unsigned numbers; a shorter text that is a prefix of
/// the other is the less.
std::strong_ordering compareText(const Text& a, const Text& b) noexcept;
/// The one-byte text of a code 0 to 255; other codes raise RunTimeError 5.
Text charText(int code);
/// The fixed upper-case table: a-z and the 32 code page 850 letter pairs.
unsigned char upperCode(unsigned char code) noexcept;
/// Upper-cased byte by byte with `upperCode`; the length is unchanged.
Text toUpper(const Text& text);
/// The text without the blanks (code 32 only) at its start.
Text trimLeft(const Text& text);
/// The first position (1-based) at which pattern occurs in subject, or 0.
/// An empty subject gives 0; an empty pattern in a non-empty subject gives 1.
std::int16_t findText(const Text& subject, const Text& pattern) noexcept;

}  // namespace values
