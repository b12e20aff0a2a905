#pragma once
// The field scanner: takes a character stream (an open data file) or a
// finished typed line apart into number items and text items.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "datainput/item.h"
#include "values/single.h"
#include "values/text.h"

namespace values {
class UpperTextSearch;
}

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

/// Reads one item of the given kind from the file's character stream,
/// consuming what follows it. Raises RunTimeError 62 when no character other
/// than blanks is left, 5 for a raw text longer than 32,766 characters, and
/// the errors of the number rule.
ItemValue scanFileItem(InputFile& file, ItemKind kind);

/// scanFileItem for a number item.
values::Single scanFileNumber(InputFile& file);

/// scanFileItem for a text item, storing the value into `into` (whose space
/// is reused) once the item has been read; on an error `into` is unchanged.
void scanFileText(InputFile& file, values::Text& into);

/// scanFileNumber into `number`, then scanFileText into `text`: one record.
void scanFileRecord(InputFile& file, values::Single& number, values::Text& text);

/// What scanFileRecordsToPlace knows of whether the last record it read
/// holds the pattern.
enum class PatternHeld {
  Not,     // it cannot
  Maybe,   // it may: findIn tells
  Surely,  // it does
};

/// Reads records (a number and a text item each) for as long as their text
/// values cannot hold `search`'s pattern, stopping behind the first that
/// may, or before one that does not lie plainly in the file's buffer; reads
/// at least one, by scanFileRecord when need be. The last one read is in
/// `number` and `text`.
PatternHeld scanFileRecordsToPlace(InputFile& file, values::Single& number, values::Text& text,
                                   const values::UpperTextSearch& search);

/// Reads records for as long as their numbers differ from `code`, as
/// scanFileRecordsToPlace does; true when the last one read may be equal
/// (it may still differ when it was read by scanFileRecord).
bool scanFileRecordsToCode(InputFile& file, values::Single& number, values::Text& text,
                           values::Single code);

/// Takes a finished typed line (without its line end) apart into the
/// requested items; nullopt refuses the line. Raises only the errors of the
/// number rule.
std::optional<std::vector<ItemValue>> scanLineItems(std::string_view line,
                                                    std::span<const ItemKind> kinds);

}  // namespace datainput
