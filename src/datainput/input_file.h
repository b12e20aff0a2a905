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
  explicit InputFile(std::unique_ptr<ByteSource> source);
  /// The next byte, or nullopt at the end of the data (the end of the file,
  /// or a byte 26, after which nothing is delivered).
  std::optional<unsigned char> nextChar();
  /// Gives back the character that nextChar has just delivered.
  void unreadChar();
  /// True when no further character can be read; consumes nothing.
  bool atEnd();

 private:
  bool fill();

  std::unique_ptr<ByteSource> source_;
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
  /// Opens the named file (upper-cased before use) under the number.
  /// Raises 52 for a number outside 1..255 or an empty name, 64 for a name
  /// with * or ?, 55 for a number already open, and the platform's refusal.
  void openForInput(const values::Text& name, int fileNumber);
  /// True when nothing more can be read from the file. Raises 52 when the
  /// number is not open.
  bool atEndOfFile(int fileNumber);
  /// Reads one item for each field, in order, storing each at once.
  /// Raises 52 when the number is not open, and the scanner's errors.
  void readFields(int fileNumber, std::initializer_list<Field> fields);
  /// Closes the file; a number that is not open is passed over.
  void closeFile(int fileNumber);
  /// Closes every open file (restart and end of the program).
  void closeAll();

 private:
  InputFile& openFile(int fileNumber);

  FileSystem& files_;
  std::array<std::unique_ptr<InputFile>, 256> open_{};
};

}  // namespace datainput
