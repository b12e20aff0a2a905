// The screen model under arbitrary sequences of its operations, on the
// console and in stream mode. The cursor stays within rows 1-25 and columns
// 1-81; row 25, outside the text window, changes under writeChar and
// printText only while the cursor stands on it or for a form feed (which
// clears the screen); no cell ever gets a background other than black; only
// setForeground and locateCursor raise, error 5 and only for arguments out
// of range, changing nothing. On the console the bell sounds once per code 7
// and nothing goes to standard output; in stream mode the cells and the
// cursor never change and standard output gets exactly the bytes written,
// line ends as CR LF and a line end first where a text does not fit. On the
// console printText ends exactly as its characters written one at a time.
//
// Input: the first byte chooses the mode; then each operation is a byte
// followed by its arguments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/byte_sink.h"
#include "console/screen_model.h"
#include "fuzz_check.h"
#include "runtime/errors.h"
#include "values/text.h"

namespace {

using console::ScreenModel;
using fuzzing::require;

class MemorySink final : public console::ByteSink {
 public:
  void write(std::string_view bytes) override { data.append(bytes); }
  std::string data;
};

// The operations' arguments, read from the input; zeros once it runs out.
class Arguments {
 public:
  Arguments(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view bytes(std::size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    const std::string_view taken(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

using Row = std::array<console::Cell, ScreenModel::kColumns>;
using Cells = std::array<Row, ScreenModel::kRows>;

ZONEDEX_NOT_COVERED Row rowOf(const ScreenModel& screen, int row) {
  Row cells;
  for (int column = 1; column <= ScreenModel::kColumns; ++column) {
    cells[column - 1] = screen.cell(row, column);
  }
  return cells;
}

ZONEDEX_NOT_COVERED Cells cellsOf(const ScreenModel& screen) {
  Cells cells;
  for (int row = 1; row <= ScreenModel::kRows; ++row) cells[row - 1] = rowOf(screen, row);
  return cells;
}

bool actedOn(std::uint8_t code) {
  return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

// The bytes that writeChar sends to standard output for a code.
std::string streamBytes(std::string_view codes) {
  std::string out;
  for (const char code : codes) {
    if (code == '\n' || code == '\r') {
      out += "\r\n";
    } else {
      out += code;
    }
  }
  return out;
}

// The stream column as it follows the bytes written: an 8-bit counter that
// wraps from 255 to 0; the tab stop above 0 is 1.
int streamColumnAfter(int column, std::string_view codes) {
  for (const char byte : codes) {
    switch (byte) {
      case '\n':
      case '\v':
      case '\f':
      case '\r':
        column = 1;
        break;
      case '\t':
        column = (column + 7) / 8 * 8 + 1;
        break;
      default:
        ++column;
        break;
    }
    column &= 0xFF;
  }
  return column;
}

void checkInvariants(const ScreenModel& screen) {
  require(screen.row() >= 1 && screen.row() <= ScreenModel::kRows, "the cursor row is 1 to 25");
  require(screen.column() >= 1 && screen.column() <= ScreenModel::kColumns + 1,
          "the cursor column is 1 to 81");
  const int next = screen.cursorRow();
  require(next >= 1 && next <= ScreenModel::kRows, "cursorRow is 1 to 25");
  require(screen.column() <= ScreenModel::kColumns || next <= ScreenModel::kWindowBottom,
          "past the last column the next character lies inside the window");
  const int foreground = screen.foreground();
  require(foreground >= 0 && foreground <= 31, "the foreground is 0 to 31");
  require(screen.attribute() == ((foreground % 16) | (foreground >= 16 ? 0x80 : 0)),
          "the attribute is the foreground on black");
}

ZONEDEX_NOT_COVERED void checkBackground(const ScreenModel& screen) {
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      require((screen.cell(row, column).colour & 0x70) == 0, "every cell is on black");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool console = (data[0] & 1) != 0;
  MemorySink sink;
  ScreenModel screen(console, sink, 1 + data[0] / 2 % 25, 1 + data[0] / 50);
  // The same operations, with every text printed one writeChar at a time:
  // printText may copy runs of cells at once, but must end up the same.
  MemorySink twinSink;
  ScreenModel twin(console, twinSink, 1 + data[0] / 2 % 25, 1 + data[0] / 50);
  // The model of the stream column.
  int streamColumn = 1;
  Arguments arguments(data + 1, size - 1);
  checkInvariants(screen);

  while (!arguments.done()) {
    const int cursorRowBefore = screen.row();
    const Row keyRowBefore = rowOf(screen, ScreenModel::kRows);
    const Cells cellsBefore = console ? Cells{} : cellsOf(screen);
    const int columnBefore = screen.column();
    const std::uint64_t bellsBefore = screen.bellCount();
    const std::size_t sinkBefore = sink.data.size();
    const std::uint8_t attributeBefore = screen.attribute();
    // What a writing operation writes, to check row 25, the bell and the
    // stream against.
    std::string written;
    bool writes = true;
    std::string expectedStream;

    switch (arguments.byte() % 8) {
      case 0: {
        const std::uint8_t code = arguments.byte();
        written.push_back(static_cast<char>(code));
        expectedStream = streamBytes(written);
        screen.writeChar(code);
        twin.writeChar(code);
        break;
      }
      case 1:
      case 2: {
        const std::uint8_t flags = arguments.byte();
        const bool endTheLine = (flags & 1) != 0;
        // Texts up to 255 bytes, or a long one made of one repeated byte.
        if ((flags & 2) != 0) {
          const std::size_t length = std::size_t{arguments.byte()} * 8;
          written.assign(length, static_cast<char>(arguments.byte()));
        } else {
          written = std::string(arguments.bytes(arguments.byte()));
        }
        const int length = static_cast<int>(written.size());
        if (streamColumn != 1 && length > ScreenModel::kColumns - (streamColumn - 1)) {
          expectedStream = "\r\n";
          streamColumn = 1;
        }
        expectedStream += streamBytes(written);
        if (endTheLine) expectedStream += "\r\n";
        screen.printText(values::Text(written), endTheLine);
        if (twin.column() != 1 && length > ScreenModel::kColumns - (twin.column() - 1)) {
          twin.endLine();
        }
        for (const char code : written) twin.writeChar(static_cast<std::uint8_t>(code));
        if (endTheLine) twin.endLine();
        // Only printing can tell the two apart, so the cells are compared here.
        require(!console || cellsOf(screen) == cellsOf(twin),
                "printText ends as its characters written one at a time");
        if (console && !endTheLine && length > 0 && length <= ScreenModel::kColumns) {
          bool plain = true;
          for (const char code : written)
            plain = plain && !actedOn(static_cast<std::uint8_t>(code));
          if (plain) {
            // A text that fits into a row is printed whole on one row and
            // ends right in front of the cursor.
            const int first = screen.column() - length;
            require(first >= 1, "a text that fits into a row stays on one row");
            for (int i = 0; i < length; ++i) {
              const console::Cell cell = screen.cell(screen.row(), first + i);
              require(cell.code == static_cast<std::uint8_t>(written[i]) &&
                          cell.colour == screen.attribute(),
                      "the printed text stands in its cells");
            }
          }
        }
        if (endTheLine) written.push_back('\r');
        break;
      }
      case 3: {
        const int row = static_cast<std::int8_t>(arguments.byte());
        const int column = static_cast<std::int8_t>(arguments.byte());
        const int lastRow = screen.keyRowShown() ? ScreenModel::kWindowBottom : ScreenModel::kRows;
        const bool inRange = row >= 1 && row <= lastRow && column >= 1 && column <= 80;
        writes = false;
        try {
          screen.locateCursor(row, column);
          twin.locateCursor(row, column);
          require(inRange, "locateCursor refuses positions out of range");
          require(screen.row() == row && screen.column() == column, "locateCursor moves there");
        } catch (const runtime::RunTimeError& error) {
          require(error.number() == runtime::kIllegalFunctionCall && !inRange,
                  "locateCursor raises 5 only out of range");
          require(screen.row() == cursorRowBefore && screen.column() == columnBefore,
                  "a refused locateCursor does not move the cursor");
        }
        break;
      }
      case 4: {
        const int colour = static_cast<std::int8_t>(arguments.byte());
        writes = false;
        try {
          screen.setForeground(colour);
          twin.setForeground(colour);
          require(colour >= 0 && colour <= 31, "setForeground refuses colours out of range");
        } catch (const runtime::RunTimeError& error) {
          require(error.number() == runtime::kIllegalFunctionCall && (colour < 0 || colour > 31),
                  "setForeground raises 5 only out of range");
          require(screen.attribute() == attributeBefore, "a refused colour changes nothing");
        }
        break;
      }
      case 5:
        screen.clearScreen();
        twin.clearScreen();
        writes = false;
        require(screen.row() == 1 && screen.column() == 1, "clearScreen homes the cursor");
        require(sink.data.size() == sinkBefore, "clearScreen writes nothing to the stream");
        break;
      case 6:
        written = "\r";
        expectedStream = "\r\n";
        screen.endLine();
        twin.endLine();
        break;
      case 7:
        writes = false;
        screen.setKeyRowShown(!screen.keyRowShown());
        twin.setKeyRowShown(!twin.keyRowShown());
        require(screen.row() == cursorRowBefore && screen.column() == columnBefore,
                "switching the key row leaves the cursor");
        break;
    }
    checkInvariants(screen);
    if (console) {
      require(screen.row() == twin.row() && screen.column() == twin.column() &&
                  screen.bellCount() == twin.bellCount() &&
                  screen.scrollCount() == twin.scrollCount(),
              "printText leaves the cursor as its characters written one at a time");
    }
    if (!writes) continue;

    // In stream mode the ended lines reach the sink at the first line end
    // that finds 256 bytes or more held; the rest is held until it is
    // passed on.
    const std::size_t handedOver = sink.data.size() - sinkBefore;
    screen.passOnStream();
    const std::string_view output = std::string_view(sink.data).substr(sinkBefore);
    if (console) {
      std::uint64_t bells = 0;
      for (const char code : written) bells += code == '\a';
      require(screen.bellCount() == bellsBefore + bells, "each code 7 sounds the bell once");
      require(output.empty(), "on the console nothing goes to standard output");
      if (cursorRowBefore != ScreenModel::kRows && written.find('\f') == std::string::npos) {
        require(rowOf(screen, ScreenModel::kRows) == keyRowBefore,
                "row 25 changes only while the cursor stands on it");
      }
    } else {
      require(output == expectedStream, "the stream gets the bytes written");
      const std::size_t lastLineEnd = expectedStream.rfind("\r\n");
      require(lastLineEnd == std::string::npos || lastLineEnd + 2 < handedOver + 256,
              "of the ended lines, less than a line end's 256 bytes are held");
      streamColumn = streamColumnAfter(streamColumn, written);
      require(screen.streamColumn() == streamColumn,
              "the stream column counts the bytes written, as 8 bits that wrap");
      require(cellsOf(screen) == cellsBefore, "the stream leaves the cells alone");
      require(screen.row() == cursorRowBefore && screen.column() == columnBefore,
              "the stream leaves the cursor alone");
      require(screen.bellCount() == bellsBefore, "the stream sounds no bell");
    }
  }
  checkBackground(screen);
  return 0;
}
