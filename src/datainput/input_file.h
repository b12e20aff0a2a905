#pragma once
// The sequential file reader: files opened for reading under a file number
// (1 to 255), read item by item from the first byte to the end of the data.
// The end of the data is the end of the file or its first byte 26.
//
// Items are read in three tiers, and the first decides:
//   1. the byte-by-byte rules (field_scanner.h): what every item is, one
//      character at a time; the truth, and the way every odd item is read;
//   2. the window fast path (window_scan.h): a common item that lies whole
//      in the buffer is found by looking at the buffer, its value taken from
//      there;
//   3. the block pass-over (common_run.h, block_classifiers.h): a search
//      passes over runs of common records 64 bytes at a time, without
//      reading their items.
// The second and third are shortcuts: they must give what the first gives,
// and hand to it whatever they cannot settle. takeShortcuts(false) reads
// by the first alone, and the tests compare both ways.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "datainput/file_system.h"
#include "datainput/item.h"
#include "datainput/window_scan.h"
#include "values/control_codes.h"
#include "values/text.h"

namespace datainput {

/// A WindowVerdict on the buffer's bytes counted from the read position,
/// as the window scan uses it.
struct JudgedWindow {
  /// Records from runFrom up to runTo are common ones that the search
  /// passes over, each line feed between them ending one; the last of
  /// them begins at lastStart. runFrom == runTo: none.
  std::size_t runFrom = 0;
  std::size_t runTo = 0;
  std::size_t lastStart = 0;
  /// From placesFrom up to placesEnd, the pattern stands whole at the
  /// places of `places` alone (those behind the read position left out),
  /// and at none beyond them where placesEnd is the window's size.
  std::size_t placesFrom = 0;
  std::size_t placesEnd = 0;
  std::span<const JudgedPlace> places;
  /// What the places' offsets count from: the read position.
  std::size_t base = 0;
};

/// Moves `index` to the first of `places` (in the order of their `at`) at or
/// after `at`, stepping from where it stands: back over those at or after
/// it, on over those before it. A reading asks for places that mostly grow,
/// so that each move is short.
inline void seekJudgedPlace(std::span<const JudgedPlace> places, std::size_t& index,
                            std::size_t at) noexcept {
  while (index > 0 && places[index - 1].at >= at) --index;
  while (index < places.size() && places[index].at < at) ++index;
}

/// One open file: a buffered byte stream with one character of give-back.
class InputFile {
 public:
  /// How many bytes one read asks the platform for.
  static constexpr std::size_t kReadSize = 64 * 1024;
  /// The end-of-file mark (Ctrl-Z): it and everything behind it are never
  /// delivered.
  static constexpr unsigned char kEndOfFileMark = values::control::kEndOfFile;
  /// Bytes that may be read (as whole words or blocks of up to 64) past the
  /// end of the window; what they hold means nothing.
  static constexpr std::size_t kSlack = 64;

  /// Takes the opened file over; nothing is read yet. The buffer is
  /// allocated here (std::bad_alloc when no memory is left).
  explicit InputFile(std::unique_ptr<ByteSource> source);
  /// The next byte, or nullopt at the end of the data (the end of the file,
  /// or a byte 26, after which nothing is delivered). Raises the platform's
  /// read error.
  std::optional<unsigned char> nextChar() {
    // The hot path: one compare and one load per byte, no call. The window
    // stops short of a byte 26, so the mark needs no test of its own here.
    if (position_ < limit_) return data_[position_++];
    return nextCharSlow();
  }
  /// Gives back the character that nextChar has just delivered.
  void unreadChar() {
    if (!endOfData_ && position_ > 0) --position_;
  }
  /// True when no further character can be read; consumes nothing.
  bool atEnd() {
    if (endOfData_ || !nextChar()) return true;
    unreadChar();
    return false;
  }
  /// The bytes that nextChar would deliver next without reading again: up
  /// to the end of the buffer or to a byte 26, whichever comes first. An
  /// empty window says nothing about the end of the data.
  std::span<const unsigned char> window() const noexcept {
    return {data_ + position_, limit_ - position_};
  }
  /// Steps over the first `count` bytes of the window, as that many calls
  /// of nextChar would; the last of them can still be given back.
  void advance(std::size_t count) noexcept { position_ += count; }
  /// How many bytes at the start of the window hold no NUL.
  std::size_t nulFreeLength() noexcept {
    if (nextNul_ < position_) findNextNul();
    return nextNul_ - position_;
  }
  /// Has the reads from the next one on judged ahead by the judge that
  /// `make()` gives, for the search that `search` stands for: once for each
  /// search, whose reading calls this at every turn.
  template <typename Make>
  void judgeAheadFor(const void* search, Make&& make) {
    if (search == judgedFor_) return;
    judgedFor_ = search;
    source_->judgeAhead(make());
  }
  /// The verdict on the buffer's bytes, when they were judged, from the
  /// read position on.
  std::optional<JudgedWindow> judgedFromHere() noexcept {
    if (verdict_ == nullptr) return std::nullopt;
    return judgedFrom(*verdict_);
  }

 private:
  std::optional<unsigned char> nextCharSlow();
  bool fill();
  void findNextNul() noexcept;
  JudgedWindow judgedFrom(const WindowVerdict& verdict) noexcept;

  std::unique_ptr<ByteSource> source_;
  // A refill happens only inside nextChar, which then delivers from the new
  // bytes, so the one byte that may be given back is always among them.
  std::unique_ptr<unsigned char[]> buffer_;
  // The bytes read last: in buffer_, or in one of the source's own.
  const unsigned char* data_;
  std::size_t position_ = 0;
  // Where delivery from the buffer stops: the first byte 26 in it, or the
  // end of what the last read filled in.
  std::size_t limit_ = 0;
  // Whether limit_ stands at a byte 26 rather than at the end of the bytes read.
  bool markInBuffer_ = false;
  // The first NUL in the buffer from some place at or before the read
  // position on, or limit_: found once per read, and again only behind a NUL.
  std::size_t nextNul_ = 0;
  bool endOfData_ = false;
  // The source's verdict on the bytes read last (good until the next
  // read), and the search the reads are judged for.
  const WindowVerdict* verdict_ = nullptr;
  // How many of its places lie behind the read position, as far as the
  // reading has asked.
  std::size_t placesBehind_ = 0;
  const void* judgedFor_ = nullptr;
};

/// The table of open files, numbers 1 to 255.
class FileTable {
 public:
  explicit FileTable(FileSystem& files);
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;
  /// Opens the named file (upper-cased before use) under the number.
  /// Raises 52 for a number outside 1..255 or an empty name, 64 for a name
  /// with * ? " < > | or a control character, 55 for a number already open,
  /// 7 when no memory is left, and the platform's refusal.
  void openForInput(const values::Text& name, int fileNumber);
  /// True when nothing more can be read from the file; consumes nothing.
  /// Raises 52 when the number is not open, and the platform's read error.
  bool atEndOfFile(int fileNumber) { return openFile(fileNumber).atEnd(); }
  /// Reads one item for each field, in order, storing each at once.
  /// Raises 52 when the number is not open, and the scanner's errors.
  void readFields(int fileNumber, std::initializer_list<Field> fields) {
    InputFile& file = openFile(fileNumber);
    for (const Field& field : fields) {
      if (auto* const* number = std::get_if<values::Single*>(&field)) {
        **number = scanFileNumber(file);
      } else {
        scanFileText(file, *std::get<values::Text*>(field));
      }
    }
  }
  /// readFields of a number and a text, as both searches read a record,
  /// without the list of fields to go through.
  void readFields(int fileNumber, values::Single& number, values::Text& text) {
    scanFileRecord(openFile(fileNumber), number, text);
  }
  /// The location search's reading: readFields of records up to the next
  /// whose text holds the search's pattern, or fewer (at least one), and
  /// true when the last one read holds it. Only the last one is stored, so
  /// the variables end as reading record by record up to it leaves them
  /// (scanFileRecordsToPattern).
  bool readToLocationHolding(int fileNumber, values::Single& number, values::Text& text,
                             const values::UpperTextSearch& search) {
    return scanFileRecordsToPattern(openFile(fileNumber), number, text, search);
  }
  /// The area-code search's reading: as readToLocationHolding, up to the
  /// next record whose number is `code` (scanFileRecordsToCode).
  bool readToCode(int fileNumber, values::Single& number, values::Text& text, values::Single code) {
    return scanFileRecordsToCode(openFile(fileNumber), number, text, code);
  }
  /// Closes the file; a number that is not open is passed over.
  void closeFile(int fileNumber);
  /// Closes every open file (restart and end of the program).
  void closeAll();
  /// Whether a file is open under the number.
  bool isOpen(int fileNumber) const {
    return fileNumber >= 1 && fileNumber <= kMaxFileNumber && open_[fileNumber] != nullptr;
  }

 private:
  static constexpr int kMaxFileNumber = 255;

  InputFile& openFile(int fileNumber) {
    if (!isOpen(fileNumber)) notOpen();
    return *open_[fileNumber];
  }
  [[noreturn]] static void notOpen();

  FileSystem& files_;
  std::array<std::unique_ptr<InputFile>, kMaxFileNumber + 1> open_{};
};

}  // namespace datainput
