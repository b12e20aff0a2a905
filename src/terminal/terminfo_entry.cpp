#include "terminal/terminfo_entry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace terminal {
namespace {

// The magic numbers of the two formats: 16-bit and 32-bit numbers.
constexpr int kLegacyMagic = 0432;
constexpr int kWideNumbersMagic = 01036;

// Where the standard string capabilities that the program reads stand in
// an entry's string section (term(5) keeps their order fixed).
struct StandardString {
  std::string_view name;
  int index;
};
constexpr std::array<StandardString, 33> kStandardStrings = {{
    {"kcuu1", 87}, {"kcud1", 61}, {"kcuf1", 83}, {"kcub1", 79}, {"khome", 76}, {"kend", 164},
    {"kpp", 82},   {"knp", 81},   {"kich1", 77}, {"kdch1", 59}, {"kcbt", 148}, {"kf1", 66},
    {"kf2", 68},   {"kf3", 69},   {"kf4", 70},   {"kf5", 71},   {"kf6", 72},   {"kf7", 73},
    {"kf8", 74},   {"kf9", 75},   {"kf10", 67},  {"kf11", 216}, {"kf12", 217}, {"kDC", 191},
    {"kEND", 194}, {"kHOM", 199}, {"kIC", 200},  {"kLFT", 201}, {"kRIT", 210}, {"kNXT", 204},
    {"kPRV", 206}, {"smkx", 89},  {"rmkx", 88},
}};

// The bytes of an entry, read from front to back; every read is checked
// against the end, and a read past it makes the whole entry unusable.
class EntryReader {
 public:
  explicit EntryReader(std::string_view bytes) : bytes_(bytes) {}

  bool failed() const noexcept { return failed_; }
  std::size_t at() const noexcept { return at_; }
  bool atEnd() const noexcept { return at_ >= bytes_.size(); }

  // A little-endian 16-bit number.
  int short16() {
    if (!has(2)) return 0;
    const auto low = static_cast<unsigned char>(bytes_[at_]);
    const auto high = static_cast<unsigned char>(bytes_[at_ + 1]);
    at_ += 2;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }

  // A count or size from a header: never negative.
  std::size_t count() {
    const int value = short16();
    if (value < 0) failed_ = true;
    return failed_ ? 0 : static_cast<std::size_t>(value);
  }

  // The next `size` bytes, passed over or taken.
  std::string_view take(std::size_t size) {
    if (!has(size)) return {};
    const std::string_view part = bytes_.substr(at_, size);
    at_ += size;
    return part;
  }

  // Sections after one of odd length start on an even byte.
  void alignToEven() {
    if (at_ % 2 != 0) take(1);
  }

 private:
  bool has(std::size_t size) {
    if (failed_ || size > bytes_.size() - at_) failed_ = true;
    return !failed_;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// The 16-bit signed offsets of a section.
int offsetAt(std::string_view offsets, std::size_t index) {
  const auto low = static_cast<unsigned char>(offsets[2 * index]);
  const auto high = static_cast<unsigned char>(offsets[2 * index + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// The string at `offset` in `table`, up to its NUL. Absent (-1) and
// cancelled (-2) capabilities give nullopt; any other offset must lie inside
// the table and its string end there, else the entry is broken (`broken`).
std::optional<std::string_view> stringAt(std::string_view table, int offset, bool& broken) {
  if (offset == -1 || offset == -2) return std::nullopt;
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) {
    broken = true;
    return std::nullopt;
  }
  const std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
  if (end == std::string_view::npos) {
    broken = true;
    return std::nullopt;
  }
  return table.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}

bool wanted(std::string_view name) {
  for (std::string_view capability : wantedCapabilities()) {
    if (capability == name) return true;
  }
  return false;
}

}  // namespace

bool readCompiledEntry(std::string_view bytes, TerminalDescription& description) {
  if (bytes.size() > kMaxCompiledEntrySize) return false;
  EntryReader entry(bytes);
  const int magic = entry.short16();
  if (magic != kLegacyMagic && magic != kWideNumbersMagic) return false;
  const std::size_t numberSize = magic == kWideNumbersMagic ? 4 : 2;
  const std::size_t namesSize = entry.count();
  const std::size_t booleanCount = entry.count();
  const std::size_t numberCount = entry.count();
  const std::size_t stringCount = entry.count();
  const std::size_t tableSize = entry.count();
  entry.take(namesSize);
  entry.take(booleanCount);
  entry.alignToEven();
  entry.take(numberCount * numberSize);
  const std::string_view offsets = entry.take(stringCount * 2);
  const std::string_view table = entry.take(tableSize);
  if (entry.failed()) return false;

  std::map<std::string, std::string, std::less<>> strings;
  bool broken = false;
  for (const StandardString& standard : kStandardStrings) {
    if (static_cast<std::size_t>(standard.index) >= stringCount) continue;
    const auto value =
        stringAt(table, offsetAt(offsets, static_cast<std::size_t>(standard.index)), broken);
    if (value) strings.emplace(std::string(standard.name), std::string(*value));
  }
  if (broken) return false;

  // The extended capabilities, named in the entry itself, follow when there
  // are more bytes.
  entry.alignToEven();
  if (!entry.atEnd()) {
    const std::size_t extendedBooleans = entry.count();
    const std::size_t extendedNumbers = entry.count();
    const std::size_t extendedStrings = entry.count();
    entry.count();  // the number of strings in the table: values and names
    const std::size_t extendedTableSize = entry.count();
    entry.take(extendedBooleans);
    entry.alignToEven();
    entry.take(extendedNumbers * numberSize);
    const std::string_view valueOffsets = entry.take(extendedStrings * 2);
    const std::size_t nameCount = extendedBooleans + extendedNumbers + extendedStrings;
    const std::string_view nameOffsets = entry.take(nameCount * 2);
    const std::string_view extendedTable = entry.take(extendedTableSize);
    if (entry.failed()) return false;
    // The names stand behind the last of the values.
    std::size_t namesStart = 0;
    std::vector<std::optional<std::string_view>> values(extendedStrings);
    for (std::size_t i = 0; i < extendedStrings; ++i) {
      values[i] = stringAt(extendedTable, offsetAt(valueOffsets, i), broken);
      if (values[i]) {
        const auto end =
            static_cast<std::size_t>(values[i]->data() - extendedTable.data()) + values[i]->size();
        namesStart = std::max(namesStart, end + 1);
      }
    }
    if (broken) return false;
    const std::string_view names = extendedTable.substr(std::min(namesStart, extendedTable.size()));
    for (std::size_t i = 0; i < extendedStrings; ++i) {
      const auto name =
          stringAt(names, offsetAt(nameOffsets, extendedBooleans + extendedNumbers + i), broken);
      if (broken) return false;
      if (!name || !values[i] || !wanted(*name)) continue;
      strings.emplace(std::string(*name), std::string(*values[i]));
    }
  }
  description.strings = std::move(strings);
  description.described = true;
  return true;
}

}  // namespace terminal
