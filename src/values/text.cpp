/*
 * Enforces the length limit on texts and does comparison, case mapping, trimming and search on
 * their raw bytes. Each length check comes before bytes_ is touched, so a raised error leaves the
 * old value whole. That limit is also what lets lengths and positions be returned as 16-bit
 * numbers without overflow. Upper-casing reads one table built at compile time, and new texts pass
 * through the checking constructor.
 */
#include "values/text.h"

#include <array>
#include <cstring>

#include "runtime/errors.h"

namespace values {

namespace {

// The lower- and upper-case letters of code page 850, applied to the bytes
// as they are: some results are graphic characters under code page 437.
constexpr std::pair<unsigned char, unsigned char> kUpperPairs[] = {
    {129, 154}, {130, 144}, {131, 182}, {132, 142}, {133, 183}, {134, 143}, {135, 128}, {136, 210},
    {137, 211}, {138, 212}, {139, 216}, {140, 215}, {141, 222}, {145, 146}, {147, 226}, {148, 153},
    {149, 227}, {150, 234}, {151, 235}, {152, 89},  {155, 157}, {160, 181}, {161, 214}, {162, 224},
    {163, 233}, {164, 165}, {166, 65},  {167, 79},  {198, 199}, {228, 229}, {231, 232}, {236, 237},
};

constexpr std::array<unsigned char, 256> makeUpperTable() {
  std::array<unsigned char, 256> table{};
  // Every code starts as itself, and the later steps overwrite the letters; run last, this would
  // undo them. Code 130 is first 130, then 144 from its pair.
  for (int code = 0; code < 256; ++code) table[code] = static_cast<unsigned char>(code);
  for (int code = 'a'; code <= 'z'; ++code) table[code] = static_cast<unsigned char>(code - 32);
  for (const auto& [lower, upper] : kUpperPairs) table[lower] = upper;
  return table;
}

constexpr std::array<unsigned char, 256> kUpperTable = makeUpperTable();

}  // namespace

Text::Text(std::string_view bytes) {
  if (bytes.size() > kMaxTextLength) throw runtime::RunTimeError(runtime::kOutOfStringSpace);
  bytes_.assign(bytes);
}

void Text::assignChecked(std::string_view bytes) {
  if (bytes.size() > kMaxTextLength) throw runtime::RunTimeError(runtime::kOutOfStringSpace);
  // std::string::assign copes with a source inside its own buffer, which clearing first would
  // destroy.
  bytes_.assign(bytes);
}

void Text::push_back(unsigned char code) {
  // Tested before growing: 32,766 bytes may become 32,767, but a full text raises.
  if (bytes_.size() >= kMaxTextLength) throw runtime::RunTimeError(runtime::kOutOfStringSpace);
  bytes_.push_back(static_cast<char>(code));
}

std::int16_t textLength(const Text& text) noexcept {
  return static_cast<std::int16_t>(text.size());
}

void assignText(Text& variable, const Text& text) { variable = text; }

std::strong_ordering compareText(const Text& a, const Text& b) noexcept {
  const std::size_t shorter = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < shorter; ++i) {
    if (a[i] != b[i]) return a[i] <=> b[i];
  }
  return a.size() <=> b.size();
}

Text charText(int code) {
  if (code < 0 || code > 255) throw runtime::RunTimeError(runtime::kIllegalFunctionCall);
  const char byte = static_cast<char>(code);
  return Text(std::string_view(&byte, 1));
}

unsigned char upperCode(unsigned char code) noexcept { return kUpperTable[code]; }

Text toUpper(const Text& text) {
  std::string upper(text.view());
  for (char& byte : upper) byte = static_cast<char>(kUpperTable[static_cast<unsigned char>(byte)]);
  return Text(upper);
}

Text trimLeft(const Text& text) {
  std::string_view bytes = text.view();
  const std::size_t first = bytes.find_first_not_of(' ');
  // A text that is empty or all blanks has no first byte to keep, and substr(npos) would throw.
  return first == std::string_view::npos ? Text() : Text(bytes.substr(first));
}

std::int16_t findText(const Text& subject, const Text& pattern) noexcept {
  // Must precede the pattern test, so that empty in empty gives 0, not 1.
  if (subject.empty()) return 0;
  if (pattern.empty()) return 1;
  const std::size_t at = subject.view().find(pattern.view());
  return at == std::string_view::npos ? std::int16_t{0} : static_cast<std::int16_t>(at + 1);
}

}  // namespace values
