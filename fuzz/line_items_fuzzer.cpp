// Arbitrary typed lines taken apart into one to three requested items, as
// line input asks for them. Text items raise nothing; number items only
// Overflow or Type mismatch. An accepted line gives one value of the right
// kind per item; a line with several items is accepted only when its first
// item ends at a comma, and the items behind that comma are the line behind
// it taken apart on its own. A request for one text item refuses the line
// exactly when the item does not end at the end of the line.
//
// Input: the first byte chooses the number of items (1 to 3) and their
// kinds; the rest is the typed line (at most 255 characters, as the line
// editor makes it).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "datainput/field_scanner.h"
#include "fuzz_check.h"
#include "runtime/errors.h"

namespace {

using datainput::ItemKind;
using datainput::ItemValue;
using fuzzing::require;

constexpr std::size_t kLongestLine = 255;

struct Scan {
  std::optional<std::vector<ItemValue>> items;
  int error = 0;
};

Scan scan(std::string_view line, std::span<const ItemKind> kinds) {
  Scan result;
  try {
    result.items = datainput::scanLineItems(line, kinds);
  } catch (const runtime::RunTimeError& error) {
    result.error = error.number();
  }
  return result;
}

bool sameValues(std::span<const ItemValue> a, std::span<const ItemValue> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool isSpacing(char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }

// Whether one text item fills the line: an unquoted item runs to the first
// comma, so it fills the line when there is none; a quoted one runs to its
// closing quote, behind which only blanks, tabs and line feeds may stand.
bool oneTextItemFills(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && isSpacing(line[at])) ++at;
  if (at == line.size() || line[at] != '"') return line.find(',', at) == std::string_view::npos;
  const std::size_t closing = line.find('"', at + 1);
  if (closing == std::string_view::npos) return true;
  for (std::size_t i = closing + 1; i < line.size(); ++i) {
    if (!isSpacing(line[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = 1 + data[0] % 3;
  std::vector<ItemKind> kinds;
  for (std::size_t i = 0; i < count; ++i) {
    kinds.push_back((data[0] >> (2 + i)) & 1 ? ItemKind::Number : ItemKind::Text);
  }
  const std::string_view line(reinterpret_cast<const char*>(data + 1),
                              std::min(size - 1, kLongestLine));

  const Scan result = scan(line, kinds);
  if (result.error != 0) {
    require(result.error == runtime::kOverflow || result.error == runtime::kTypeMismatch,
            "a typed line raises only the errors of the number rule");
    bool anyNumber = false;
    for (const ItemKind kind : kinds) anyNumber = anyNumber || kind == ItemKind::Number;
    require(anyNumber, "text items raise no error");
    return 0;
  }

  if (result.items) {
    const std::vector<ItemValue>& items = *result.items;
    require(items.size() == kinds.size(), "one value per requested item");
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (kinds[i] == ItemKind::Number) {
        require(std::holds_alternative<values::Single>(items[i]), "a number item is a Single");
        require(std::isfinite(std::get<values::Single>(items[i])), "a number item is finite");
      } else {
        require(std::holds_alternative<values::Text>(items[i]), "a text item is a Text");
        require(std::get<values::Text>(items[i]).size() <= line.size(),
                "a text item is no longer than the line");
      }
    }
  }

  if (kinds.size() == 1 && kinds[0] == ItemKind::Text) {
    require(result.items.has_value() == oneTextItemFills(line),
            "one text item: refused exactly when it does not fill the line");
    if (result.items) {
      const std::string_view value = std::get<values::Text>((*result.items)[0]).view();
      require(line.find(value) != std::string_view::npos, "the text is part of the line");
      require(value.empty() || value.back() != ' ' || line.find('"') != std::string_view::npos,
              "an unquoted text loses its trailing blanks");
    }
  }

  if (result.items && kinds.size() > 1) {
    // The first item alone does not fill the line: it ends at a comma.
    const std::span<const ItemKind> first(kinds.data(), 1);
    const Scan alone = scan(line, first);
    require(alone.error == 0 && !alone.items, "the first of several items ends at a comma");
    // Behind one of the commas the rest of the line gives the other items.
    const std::span<const ItemKind> rest(kinds.data() + 1, kinds.size() - 1);
    const std::span<const ItemValue> restValues(result.items->data() + 1, rest.size());
    bool found = false;
    for (std::size_t comma = line.find(','); comma != std::string_view::npos && !found;
         comma = line.find(',', comma + 1)) {
      const Scan behind = scan(line.substr(comma + 1), rest);
      found = behind.items && sameValues(*behind.items, restValues);
    }
    require(found, "the items behind the first comma are the rest of the line");
  }
  return 0;
}
