#pragma once
// The sequential file reader: files opened for reading under a file number
// (1 to 255), read item by item from the first byte to the end of the data.
// The end of the data is the end of the file or its first byte 26.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>

#include "datainput/file_system.h"
#include "datainput/item.h"
#include "values/text.h"

namespace datainput {

/// One open file: a buffered byte stream with one character of give-back.
class InputFile {
 public:
  /// How many bytes one read asks the platform for.
  static constexpr std::size_t kReadSize = 64 * 1024;
  /// The end-of-file mark (Ctrl-Z): it and everything behind it are never
  /// delivered.
  static constexpr unsigned char kEndOfFileMark = 26;

  /// Takes the opened file over; nothing is read yet. The buffer is
  /// allocated here (std::bad_alloc when no memory is left).
  explicit InputFile(std::unique_ptr<ByteSource> source);
  /// The next byte, or nullopt at the end of the data (the end of the file,
  /// or a byte 26, after which nothing is delivered). Raises the platform's
  /// read error.
  std::optional<unsigned char> nextChar() {
    // The hot path: one compare and one load per byte, no call. A byte 26
    // is never stepped over, so once met it keeps this path closed.
    if (position_ < filled_ && buffer_[position_] != kEndOfFileMark) return buffer_[position_++];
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

 private:
  std::optional<unsigned char> nextCharSlow();
  bool fill();

  std::unique_ptr<ByteSource> source_;
  // A refill happens only inside nextChar, which then delivers from the new
  // buffer, so the one byte that may be given back is always in it.
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool endOfData_ = false;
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
  bool atEndOfFile(int fileNumber);
  /// Reads one item for each field, in order, storing each at once.
  /// Raises 52 when the number is not open, and the scanner's errors.
  void readFields(int fileNumber, std::initializer_list<Field> fields);
  /// Closes the file; a number that is not open is passed over.
  void closeFile(int fileNumber);
  /// Closes every open file (restart and end of the program).
  void closeAll();
  /// Whether a file is open under the number.
  bool isOpen(int fileNumber) const;

 private:
  static constexpr int kMaxFileNumber = 255;

  InputFile& openFile(int fileNumber);

  FileSystem& files_;
  std::array<std::unique_ptr<InputFile>, kMaxFileNumber + 1> open_{};
};

}  // namespace datainput
