#pragma once
// The field scanner: the byte-by-byte rules that take a character stream (an
// open data file) or a finished typed line apart into number items and text
// items. These rules decide what every item is; the reader's shortcuts
// (window_scan.h) must give the same.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "datainput/item.h"
#include "values/single.h"
#include "values/text.h"

namespace datainput {

class InputFile;

/// Where an interpretation stopped: the follower is the character at
/// `follower` in the interpreted text, or the end when it equals its size.
template <typename Value>
struct Interpretation {
  Value value;
  std::size_t follower;
};

/// The text rule, from `position` of `text`.
Interpretation<values::Text> interpretText(std::string_view text, std::size_t position);

/// The number rule, from `position` of `text`: the number syntax, rounded to
/// the nearest Single. Raises RunTimeError 6 beyond the Single range, and the
/// errors of the number syntax.
Interpretation<values::Single> interpretNumber(std::string_view text, std::size_t position);

/// The text rule, giving the value as a part of `text` itself. It only looks
/// at the bytes, and raises nothing: the reader's shortcuts call it from
/// functions that raise nothing either.
Interpretation<std::string_view> interpretTextIn(std::string_view text,
                                                 std::size_t position) noexcept;

/// Skips the blanks before an item, byte by byte, leaving its first
/// character at the read position. Raises 62 when the data ends first.
void skipBlanks(InputFile& file);

/// A number item read byte by byte from its first character on, with what
/// follows it.
values::Single scanNumberByBytes(InputFile& file);

/// A text item read byte by byte from its first character on, with what
/// follows it, stored into `into`.
void scanTextByBytes(InputFile& file, values::Text& into);

/// Takes a finished typed line (without its line end) apart into the
/// requested items; nullopt refuses the line. Raises only the errors of the
/// number rule.
std::optional<std::vector<ItemValue>> scanLineItems(std::string_view line,
                                                    std::span<const ItemKind> kinds);

}  // namespace datainput
