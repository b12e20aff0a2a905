// Arbitrary bytes as the data file, read record by record as the searches
// read it: a number item and a text item per readFields, until atEndOfFile
// or an error. Only the errors that a data file can cause escape (62, 6, 13
// and 5), every reading ends, no text is longer than an item may be, the
// records are those that the item rules give when applied one character at
// a time, and they do not depend on how the platform hands out the bytes,
// nor on anything behind the first byte 26.
//
// Input: the first byte chooses how the file is handed out (bits 0-6) and
// whether the rest is the file itself or pairs of (byte, n) that stand for
// 1 + n * n copies of the byte (bit 7), which makes items of every length,
// up to and beyond the longest one, quick to reach.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datainput/block_classifiers.h"
#include "datainput/field_scanner.h"
#include "datainput/file_system.h"
#include "datainput/input_file.h"
#include "datainput/window_scan.h"
#include "fuzz_check.h"
#include "runtime/errors.h"
#include "values/single.h"
#include "values/text.h"
#include "values/upper_text_search.h"

namespace {

using fuzzing::require;

// Room for the longest item and a little more.
constexpr std::size_t kMaxFileSize = 40 * 1024;
constexpr std::size_t kLongestItem = 32766;

// The file's bytes, handed out in pieces of 1 to 64 KiB chosen by a seed, as
// a pipe or a slow device would; every other piece in a buffer of the
// source's own, freed at the next read, as a source that reads ahead lends
// its buffers.
class PiecewiseSource final : public datainput::ByteSource {
 public:
  PiecewiseSource(const std::string& bytes, unsigned seed) : bytes_(bytes), state_(seed) {}

  std::size_t read(unsigned char* buffer, std::size_t size) override {
    std::size_t piece = size;
    if (state_ != 0) {
      // xorshift: a different piece length each time.
      state_ ^= state_ << 13;
      state_ ^= state_ >> 17;
      state_ ^= state_ << 5;
      piece = std::min<std::size_t>(size, 1 + state_ % (state_ % 4 == 0 ? 65536 : 7));
    }
    const std::size_t count = std::min(piece, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }

  datainput::ReadBytes next(unsigned char* buffer, std::size_t size, std::size_t slack) override {
    lent_.reset();
    lendNext_ = !lendNext_;
    if (lendNext_) {
      lent_ = std::make_unique<unsigned char[]>(size + slack);
      buffer = lent_.get();
    }
    return ByteSource::next(buffer, size, slack);
  }

 private:
  const std::string& bytes_;
  unsigned state_;
  std::size_t position_ = 0;
  std::unique_ptr<unsigned char[]> lent_;
  bool lendNext_ = false;
};

class OneFile final : public datainput::FileSystem {
 public:
  OneFile(const std::string& bytes, unsigned seed) : bytes_(bytes), seed_(seed) {}
  std::unique_ptr<datainput::ByteSource> openForReading(std::string_view name) override {
    require(name == "AC.DAT", "the file is opened under its upper-case name");
    return std::make_unique<PiecewiseSource>(bytes_, seed_);
  }

 private:
  const std::string& bytes_;
  unsigned seed_;
};

struct Record {
  values::Single code;
  std::string location;
  friend bool operator==(const Record&, const Record&) = default;
};

struct Reading {
  std::vector<Record> records;
  int error = 0;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// Every record of the file, as a search reads them.
Reading readAll(const std::string& bytes, unsigned seed) {
  // A record begins with a character other than a blank, so there are at
  // most as many records as such characters before the end of the data.
  const std::size_t dataEnd = std::min(bytes.find('\x1a'), bytes.size());
  std::size_t recordBound = 0;
  for (std::size_t i = 0; i < dataEnd; ++i) recordBound += bytes[i] != ' ';

  OneFile files(bytes, seed);
  datainput::FileTable table(files);
  table.openForInput(values::Text("ac.dat"), 1);
  Reading reading;
  try {
    while (!table.atEndOfFile(1)) {
      values::Single code = 0;
      values::Text location;
      table.readFields(1, {&code, &location});
      require(reading.records.size() < recordBound, "each record takes a character");
      require(std::isfinite(code), "an area code is finite");
      require(location.size() <= kLongestItem, "a location is no longer than an item");
      const std::string_view text = location.view();
      require(text.find('\0') == std::string_view::npos, "NUL bytes are dropped");
      require(text.find('\x1a') == std::string_view::npos, "the end-of-file mark is never read");
      reading.records.push_back({code, std::string(text)});
    }
  } catch (const runtime::RunTimeError& error) {
    const int number = error.number();
    require(number == runtime::kInputPastEndOfFile || number == runtime::kOverflow ||
                number == runtime::kTypeMismatch || number == runtime::kIllegalFunctionCall,
            "a data file raises only 62, 6, 13 and 5");
    reading.error = number;
  }
  table.closeFile(1);
  require(!table.isOpen(1), "the file is closed");
  return reading;
}

// The item rules once more, character by character over the plain bytes,
// as the reader must apply them whatever it does to be fast: what one item
// collects, what ends it, what is consumed behind it.
class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view bytes)
      : data_(bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()))) {}

  bool atEnd() const { return position_ == data_.size(); }

  Record record() {
    const values::Single code = std::get<values::Single>(item(datainput::ItemKind::Number));
    values::Text location = std::get<values::Text>(item(datainput::ItemKind::Text));
    return {code, std::string(location.view())};
  }

 private:
  enum class End { Comma, CarriageReturn, QuoteOrBlank, Data };

  std::optional<unsigned char> next() {
    if (atEnd()) return std::nullopt;
    return static_cast<unsigned char>(data_[position_++]);
  }

  void collect(std::string& raw, unsigned char code) {
    if (raw.size() == kLongestItem) throw runtime::RunTimeError(runtime::kIllegalFunctionCall);
    raw.push_back(static_cast<char>(code));
  }

  datainput::ItemValue item(datainput::ItemKind kind) {
    const bool number = kind == datainput::ItemKind::Number;
    std::optional<unsigned char> code;
    do {
      code = next();
      if (!code) throw runtime::RunTimeError(runtime::kInputPastEndOfFile);
    } while (*code == ' ');

    std::string raw;
    End end = End::Data;
    if (!number && *code == '"') {
      collect(raw, '"');
      while ((code = next())) {
        if (*code == 0) continue;
        if (*code == '"') {
          end = End::QuoteOrBlank;
          break;
        }
        collect(raw, *code);
      }
    } else {
      bool afterLineFeed = false;
      for (; code; code = next()) {
        if (*code == 0) continue;
        if (*code == '\r' && afterLineFeed) {
          afterLineFeed = false;
          continue;
        }
        if (*code == '\r') {
          end = End::CarriageReturn;
          break;
        }
        if (*code == '\n') {
          if (number) collect(raw, *code);
          afterLineFeed = true;
          continue;
        }
        if (*code == ',') {
          end = End::Comma;
          break;
        }
        if (*code == ' ' && number) {
          end = End::QuoteOrBlank;
          break;
        }
        collect(raw, *code);
        afterLineFeed = false;
      }
    }

    if (end == End::QuoteOrBlank) {
      while ((code = next()) && *code == ' ') {
      }
      if (code && *code != ',' && *code != '\r') --position_;
      if (code && *code == '\r') end = End::CarriageReturn;
    }
    if (end == End::CarriageReturn) {
      code = next();
      if (code && *code != '\n') --position_;
    }
    if (number) return datainput::interpretNumber(raw, 0).value;
    return datainput::interpretText(raw, 0).value;
  }

  std::string_view data_;
  std::size_t position_ = 0;
};

Reading referenceReading(const std::string& bytes) {
  ReferenceReader reader(bytes);
  Reading reading;
  try {
    while (!reader.atEnd()) reading.records.push_back(reader.record());
  } catch (const runtime::RunTimeError& error) {
    reading.error = error.number();
  }
  return reading;
}

struct Search {
  std::vector<Record> found;
  Record last;
  int error = 0;
  friend bool operator==(const Search&, const Search&) = default;
};

// A location search over the file: the records found and what the
// variables hold at the end, either record by record with the plain
// upper-cased search, or as the finder reads, passing over in one run the
// records whose locations cannot hold the text.
Search searchAll(const std::string& bytes, unsigned seed, const values::Text& pattern,
                 bool passOver) {
  OneFile files(bytes, seed);
  datainput::FileTable table(files);
  table.openForInput(values::Text("ac.dat"), 1);
  const values::Text upper = values::toUpper(pattern);
  const values::UpperTextSearch search(upper);
  values::Single code = 0;
  values::Text location;
  Search result;
  try {
    while (!table.atEndOfFile(1)) {
      if (passOver) {
        const bool held = table.readToLocationHolding(1, code, location, search);
        require(held == (search.findIn(location) != 0),
                "the reading tells whether the location holds the text");
        if (held) {
          result.found.push_back({code, std::string(location.view())});
        }
      } else {
        table.readFields(1, {&code, &location});
        if (values::findText(values::toUpper(location), upper) != 0) {
          result.found.push_back({code, std::string(location.view())});
        }
      }
    }
  } catch (const runtime::RunTimeError& error) {
    result.error = error.number();
  }
  result.last = {code, std::string(location.view())};
  table.closeFile(1);
  return result;
}

// An area-code search over the file: the records found and what the
// variables hold at the end, record by record, or as the finder reads,
// passing over in one run the records whose codes differ.
Search searchCode(const std::string& bytes, unsigned seed, values::Single wanted, bool passOver) {
  OneFile files(bytes, seed);
  datainput::FileTable table(files);
  table.openForInput(values::Text("ac.dat"), 1);
  values::Single code = 0;
  values::Text location;
  Search result;
  try {
    while (!table.atEndOfFile(1)) {
      if (passOver) {
        require(table.readToCode(1, code, location, wanted) == (code == wanted),
                "the reading tells whether the record has the code");
      } else {
        table.readFields(1, {&code, &location});
      }
      if (code == wanted) result.found.push_back({code, std::string(location.view())});
    }
  } catch (const runtime::RunTimeError& error) {
    result.error = error.number();
  }
  result.last = {code, std::string(location.view())};
  table.closeFile(1);
  return result;
}

std::string fileOf(const std::uint8_t* data, std::size_t size, bool expand) {
  if (!expand) return std::string(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  for (std::size_t i = 0; i + 1 < size && bytes.size() < kMaxFileSize; i += 2) {
    const std::size_t copies = 1 + std::size_t{data[i + 1]} * data[i + 1];
    bytes.append(std::min(copies, kMaxFileSize - bytes.size()), static_cast<char>(data[i]));
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned seed = data[0] & 0x7F;
  const std::string bytes = fileOf(data + 1, size - 1, (data[0] & 0x80) != 0);

  const Reading whole = readAll(bytes, 0);
  require(referenceReading(bytes) == whole, "the records follow the item rules");
  if (seed != 0) {
    require(readAll(bytes, seed * 2654435761u) == whole,
            "the records do not depend on how the bytes are handed out");
  }
  // A text to look for, taken from the file itself so that it is often found.
  if (!bytes.empty()) {
    const std::size_t from = seed % bytes.size();
    const std::size_t length = std::min<std::size_t>(1 + seed % 5, bytes.size() - from);
    const values::Text pattern(std::string_view(bytes).substr(from, length));
    // The searches to compare with are read by the byte-by-byte rules alone.
    datainput::takeShortcuts(false);
    const Search byRecord = searchAll(bytes, 0, pattern, false);
    const values::Text rarePattern("Q~");
    const Search byRare = searchAll(bytes, 0, rarePattern, false);
    // A code to look for: the first digits of the file from that place, so
    // that it is often found.
    values::Single wanted = 0;
    for (std::size_t at = from; at < bytes.size() && at < from + 3; ++at) {
      if (bytes[at] < '0' || bytes[at] > '9') break;
      wanted = wanted * 10 + static_cast<values::Single>(bytes[at] - '0');
    }
    const Search byCode = searchCode(bytes, 0, wanted, false);
    datainput::takeShortcuts(true);
    // Every way of classifying the buffer's blocks finds the same.
    const datainput::BlockPath chosen = datainput::blockPath();
    for (const datainput::BlockPath path : datainput::availableBlockPaths()) {
      datainput::useBlockPath(path);
      require(searchAll(bytes, seed, pattern, true) == byRecord,
              "passing over records finds what the record-by-record search finds");
      // A text that is seldom in the file: long runs of records passed over.
      require(searchAll(bytes, seed, rarePattern, true) == byRare,
              "passing over records finds what the record-by-record search finds");
      require(searchCode(bytes, seed, wanted, true) == byCode,
              "passing over codes finds what the record-by-record search finds");
    }
    // Behind a run of common records (and before one), so that whole
    // blocks of them are passed over at once up to the file's own bytes.
    static const std::string run = [] {
      std::string records;
      for (int i = 0; i < 24; ++i)
        records += i % 2 != 0 ? "301,Oakwood\r\n" : "302,\"Glen, Park\"\r\n";
      return records;
    }();
    for (const std::string& framed : {run + bytes, run + bytes + run}) {
      datainput::takeShortcuts(false);
      const Search byRecordFramed = searchAll(framed, 0, rarePattern, false);
      datainput::takeShortcuts(true);
      for (const datainput::BlockPath path : datainput::availableBlockPaths()) {
        datainput::useBlockPath(path);
        require(searchAll(framed, seed, rarePattern, true) == byRecordFramed,
                "passing over blocks of records finds what the record-by-record search finds");
      }
    }
    datainput::useBlockPath(chosen);
  }
  const std::size_t mark = bytes.find('\x1a');
  if (mark != std::string::npos) {
    require(readAll(bytes.substr(0, mark), 0) == whole,
            "a byte 26 ends the data as the end of the file does");
  }
  return 0;
}
