#pragma once
// The file items as a program reads them: one item, one record, or records
// for as long as a search would pass them by. Each takes the reader's
// shortcuts over the buffered bytes where they can settle an item, and
// reads by the byte-by-byte rules (field_scanner.h) where they cannot.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "datainput/item.h"
#include "values/single.h"
#include "values/text.h"

namespace values {
class UpperTextSearch;
}

namespace datainput {

class InputFile;
class WindowJudge;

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

/// Reads records (a number and a text item each) for as long as their text
/// values cannot hold `search`'s pattern, stopping behind the first that
/// may, or before one that does not lie plainly in the file's buffer; reads
/// at least one, by scanFileRecord when need be. The last one read is in
/// `number` and `text`, as reading record by record up to it leaves them;
/// true when its text holds the pattern (search.findIn finds it).
bool scanFileRecordsToPattern(InputFile& file, values::Single& number, values::Text& text,
                              const values::UpperTextSearch& search);

/// Reads records for as long as their numbers differ from `code`, as
/// scanFileRecordsToPattern does; true when the last one read has it.
bool scanFileRecordsToCode(InputFile& file, values::Single& number, values::Text& text,
                           values::Single code);

/// The judge that WindowJudge::key() stands for, as the searches above make
/// it for their reads: the location search's for a pattern (its look for
/// places fitted to `sample`, the first bytes it will judge, as a search
/// fits it to its first read), the area-code search's for a code; nullptr
/// for a key no judge gives. Its verdicts are those of the judge the key
/// came from.
std::shared_ptr<const WindowJudge> judgeOfKey(std::string_view key,
                                              std::span<const unsigned char> sample = {});

/// Whether the functions above take the shortcuts over the buffered bytes
/// (they do unless told otherwise), or read by the byte-by-byte rules alone:
/// one record a call, nothing passed over. Both give the same items; tests
/// turn the shortcuts off to compare.
void takeShortcuts(bool take) noexcept;
bool shortcutsTaken() noexcept;

}  // namespace datainput
