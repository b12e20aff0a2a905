#include "datainput/input_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "support/checks.h"
#include "support/fakes.h"

namespace datainput {
namespace {

using testing_support::ChunkedSource;

using testing_support::errorOf;

using values::Single;
using values::Text;

/// A device that fails on its first read.
class FailingSource final : public ByteSource {
 public:
  std::size_t read(unsigned char*, std::size_t) override {
    throw runtime::RunTimeError(runtime::kDeviceIoError);
  }
};

/// Everything the stream still delivers.
std::string rest(InputFile& file) {
  std::string left;
  while (const auto code = file.nextChar()) left.push_back(static_cast<char>(*code));
  return left;
}

TEST(ReadBytes, FindsTheFirstEndMarkAndTheFirstNulWhicheverComesFirst) {
  // Each place found whatever stands before it: the other byte, or a second
  // one of its own kind; in a run long enough for the wide search.
  struct Case {
    std::size_t mark;  // where the bytes 26 go, and where the first is
    std::size_t nul;
  };
  constexpr std::size_t kNone = 300;
  constexpr Case kCases[] = {{kNone, kNone}, {5, kNone}, {kNone, 5}, {3, 200},
                             {200, 3},       {0, 1},     {1, 0},     {150, 299}};
  for (const auto& c : kCases) {
    std::vector<unsigned char> bytes(kNone, 'x');
    if (c.mark < kNone) bytes[c.mark] = 26;
    if (c.nul < kNone) bytes[c.nul] = 0;
    // Another of each behind the first.
    if (c.mark + 7 < kNone) bytes[c.mark + 7] = 26;
    if (c.nul + 9 < kNone) bytes[c.nul + 9] = 0;
    const ReadBytes read = ReadBytes::of(bytes);
    EXPECT_EQ(read.firstEndMark, c.mark) << c.mark << " " << c.nul;
    EXPECT_EQ(read.firstNul, c.nul) << c.mark << " " << c.nul;
    EXPECT_EQ(read.bytes.size(), kNone);
  }
}

TEST(InputFile, DeliversTheBytesUpToTheEndOfTheData) {
  struct Case {
    std::string bytes;
    std::string delivered;
  };
  const Case kCases[] = {
      {"", ""},
      {"\x1a", ""},
      {"201,A\r\n", "201,A\r\n"},
      {"201,A\r\n\x1a"
       "202,B\r\n",
       "201,A\r\n"},
      {"AB\x1a\x1a"
       "CD",
       "AB"},
      {std::string("\0\r\n\xff", 4), std::string("\0\r\n\xff", 4)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    std::vector<std::size_t> requests;
    InputFile file(std::make_unique<ChunkedSource>(c.bytes, 3, &requests));
    EXPECT_EQ(rest(file), c.delivered);
    // The end of the data is for good: nothing more is delivered or read.
    const std::size_t reads = requests.size();
    EXPECT_FALSE(file.nextChar().has_value());
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(requests.size(), reads);
  }
}

TEST(InputFile, GivesBackTheCharacterJustDelivered) {
  // Chunks of one byte make every nextChar refill the buffer.
  for (const std::size_t chunk : {std::size_t{1}, InputFile::kReadSize}) {
    SCOPED_TRACE(chunk);
    std::vector<std::size_t> requests;
    InputFile file(std::make_unique<ChunkedSource>("abc", chunk, &requests));
    ASSERT_EQ(file.nextChar(), 'a');
    file.unreadChar();
    EXPECT_EQ(file.nextChar(), 'a');
    EXPECT_EQ(file.nextChar(), 'b');
    file.unreadChar();
    EXPECT_EQ(file.nextChar(), 'b');
    EXPECT_EQ(file.nextChar(), 'c');
    file.unreadChar();
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(file.nextChar(), 'c');
    EXPECT_TRUE(file.atEnd());
  }
}

TEST(InputFile, GivesBackAcrossTheEndOfItsBuffer) {
  std::string bytes(InputFile::kReadSize * 2 + 5, 'x');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  std::vector<std::size_t> requests;
  InputFile file(std::make_unique<ChunkedSource>(bytes, InputFile::kReadSize, &requests));
  std::string delivered;
  while (const auto code = file.nextChar()) {
    // Give every byte back once, and ask for the end in between.
    file.unreadChar();
    ASSERT_FALSE(file.atEnd());
    ASSERT_EQ(file.nextChar(), code);
    delivered.push_back(static_cast<char>(*code));
  }
  EXPECT_EQ(delivered, bytes);
}

TEST(InputFile, ReadsInLargeBlocks) {
  const std::string bytes(InputFile::kReadSize * 3 + 100, 'x');
  std::vector<std::size_t> requests;
  InputFile file(std::make_unique<ChunkedSource>(bytes, bytes.size(), &requests));
  EXPECT_EQ(rest(file).size(), bytes.size());
  // Four full or partial blocks and the read that finds the end.
  EXPECT_EQ(requests.size(), 5u);
  for (const std::size_t size : requests) EXPECT_GE(size, std::size_t{64 * 1024});
}

TEST(InputFile, AtEndConsumesNothing) {
  std::vector<std::size_t> requests;
  InputFile file(std::make_unique<ChunkedSource>("x ", 1, &requests));
  EXPECT_FALSE(file.atEnd());
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.nextChar(), 'x');
  // Blanks hold no item but are still data.
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.nextChar(), ' ');
  EXPECT_TRUE(file.atEnd());
  EXPECT_TRUE(file.atEnd());
}

TEST(InputFile, PassesOnTheDevicesError) {
  InputFile file(std::make_unique<FailingSource>());
  EXPECT_EQ(errorOf([&] { file.nextChar(); }), runtime::kDeviceIoError);
}

/// A table over files held in memory.
struct TableFixture : ::testing::Test {
  testing_support::MemoryFileSystem files;
  FileTable table{files};
};

using FileTableTest = TableFixture;

TEST_F(FileTableTest, OpenRefusesBadNumbersAndNamesBeforeLookingForTheFile) {
  files.files["AC.DAT"] = "201,A\r\n";
  table.openForInput(Text("AC.DAT"), 2);
  struct Case {
    std::string name;
    int number;
    int error;
  };
  const Case kCases[] = {
      {"AC.DAT", 0, runtime::kBadFileNameOrNumber},
      {"AC.DAT", -1, runtime::kBadFileNameOrNumber},
      {"AC.DAT", 256, runtime::kBadFileNameOrNumber},
      {"", 1, runtime::kBadFileNameOrNumber},
      {"", 2, runtime::kBadFileNameOrNumber},
      {"A*.DAT", 0, runtime::kBadFileNameOrNumber},
      {"*.DAT", 1, runtime::kBadFileName},
      {"AC.DA?", 1, runtime::kBadFileName},
      {"AC.DA?", 2, runtime::kBadFileName},
      {std::string("AC\0.DAT", 7), 1, runtime::kBadFileName},
      {"AC\n.DAT", 1, runtime::kBadFileName},
      {"\"AC.DAT\"", 1, runtime::kBadFileName},
      {"<AC.DAT", 1, runtime::kBadFileName},
      {"AC.DAT>", 1, runtime::kBadFileName},
      {"AC|DAT", 1, runtime::kBadFileName},
      {"AC\x7f.DAT", 1, runtime::kBadFileName},
      {"AC.DAT", 2, runtime::kFileAlreadyOpen},
      {"OTHER.DAT", 2, runtime::kFileAlreadyOpen},
      {"MISSING.DAT", 1, runtime::kFileNotFound},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name + " #" + std::to_string(c.number));
    EXPECT_EQ(errorOf([&] { table.openForInput(Text(c.name), c.number); }), c.error);
  }
  // Only the one file was looked for, and nothing was registered.
  EXPECT_EQ(files.opened, (std::vector<std::string>{"AC.DAT", "MISSING.DAT"}));
  EXPECT_FALSE(table.isOpen(1));
  EXPECT_TRUE(table.isOpen(2));
}

TEST_F(FileTableTest, UpperCasesTheNameBeforeUse) {
  files.files["AC.DAT"] = "201,A\r\n";
  table.openForInput(Text("ac.Dat"), 1);
  EXPECT_EQ(files.opened, std::vector<std::string>{"AC.DAT"});
  EXPECT_TRUE(table.isOpen(1));
}

TEST_F(FileTableTest, AcceptsEveryNumberFrom1To255) {
  files.files["AC.DAT"] = "7,A";
  table.openForInput(Text("AC.DAT"), 1);
  table.openForInput(Text("AC.DAT"), 255);
  Single code = 0;
  Text location;
  table.readFields(255, {&code, &location});
  EXPECT_EQ(code, 7);
  EXPECT_EQ(location, Text("A"));
  // Each number reads on its own.
  EXPECT_FALSE(table.atEndOfFile(1));
  EXPECT_TRUE(table.atEndOfFile(255));
}

TEST_F(FileTableTest, ClosedNumbersCannotBeReadButCanBeClosed) {
  Single code = 0;
  Text location;
  for (const int number : {0, 1, 255, 256}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(errorOf([&] { table.atEndOfFile(number); }), runtime::kBadFileNameOrNumber);
    EXPECT_EQ(errorOf([&] {
                table.readFields(number, {&code, &location});
              }),
              runtime::kBadFileNameOrNumber);
    EXPECT_EQ(errorOf([&] { table.closeFile(number); }), 0);
  }
}

TEST_F(FileTableTest, ReopeningStartsAgainAtTheFirstByte) {
  files.files["AC.DAT"] = "201,A\r\n202,B\r\n";
  Single code = 0;
  Text location;
  table.openForInput(Text("AC.DAT"), 1);
  table.readFields(1, {&code, &location});
  EXPECT_EQ(errorOf([&] { table.openForInput(Text("AC.DAT"), 1); }), runtime::kFileAlreadyOpen);
  table.closeFile(1);
  EXPECT_FALSE(table.isOpen(1));
  EXPECT_EQ(errorOf([&] { table.atEndOfFile(1); }), runtime::kBadFileNameOrNumber);
  table.openForInput(Text("AC.DAT"), 1);
  table.readFields(1, {&code, &location});
  EXPECT_EQ(code, 201);
  EXPECT_EQ(location, Text("A"));
}

TEST_F(FileTableTest, CloseAllFreesEveryNumber) {
  files.files["AC.DAT"] = "";
  for (const int number : {1, 17, 255}) table.openForInput(Text("AC.DAT"), number);
  table.closeAll();
  for (const int number : {1, 17, 255}) EXPECT_FALSE(table.isOpen(number)) << number;
  table.openForInput(Text("AC.DAT"), 17);
  EXPECT_TRUE(table.isOpen(17));
}

TEST_F(FileTableTest, StoresEachItemBeforeTheNextIsRead) {
  files.files["AC.DAT"] = "201,";
  table.openForInput(Text("AC.DAT"), 1);
  Single code = -1;
  Text location("old");
  EXPECT_EQ(errorOf([&] {
              table.readFields(1, {&code, &location});
            }),
            runtime::kInputPastEndOfFile);
  EXPECT_EQ(code, 201);
  EXPECT_EQ(location, Text("old"));
}

TEST_F(FileTableTest, ByteTwentySixEndsTheData) {
  struct Case {
    std::string bytes;
    Single code;
    std::string location;
    int error;  // of the text item
  };
  const Case kCases[] = {
      // Inside the location: the item ends there, as at the end of the file.
      {"201,Spr\x1aing\r\n", 201, "Spr", 0},
      {"201,\"Spr\x1aing\"\r\n", 201, "Spr", 0},
      // Inside the area code: the number ends, the location is not there.
      {"201\x1a,Spring\r\n", 201, "old", runtime::kInputPastEndOfFile},
      {"201,\x1aSpring\r\n", 201, "old", runtime::kInputPastEndOfFile},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    table.closeAll();
    files.files["AC.DAT"] = c.bytes;
    table.openForInput(Text("AC.DAT"), 1);
    Single code = 0;
    Text location("old");
    EXPECT_FALSE(table.atEndOfFile(1));
    EXPECT_EQ(errorOf([&] { table.readFields(1, {&code, &location}); }), c.error);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(location.view(), c.location);
    EXPECT_TRUE(table.atEndOfFile(1));
    EXPECT_TRUE(table.atEndOfFile(1));
  }
}

TEST_F(FileTableTest, AtEndOfFileIsTrueOnceTheLastLineEndIsConsumed) {
  struct Case {
    std::string bytes;
    bool atEndBefore;
  };
  const Case kCases[] = {
      {"", true},
      {"\x1a", true},
      {"\x1a"
       "201,A\r\n",
       true},
      {" ", false},
      {"\r\n", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    table.closeAll();
    files.files["AC.DAT"] = c.bytes;
    table.openForInput(Text("AC.DAT"), 1);
    EXPECT_EQ(table.atEndOfFile(1), c.atEndBefore);
    EXPECT_EQ(table.atEndOfFile(1), c.atEndBefore);
  }
  table.closeAll();
  files.files["AC.DAT"] = "201,A\r\n";
  table.openForInput(Text("AC.DAT"), 1);
  Single code = 0;
  Text location;
  table.readFields(1, {&code, &location});
  EXPECT_TRUE(table.atEndOfFile(1));
}

/// A file system that has no memory left for the opened file.
class ExhaustedFileSystem final : public FileSystem {
 public:
  std::unique_ptr<ByteSource> openForReading(std::string_view) override { throw std::bad_alloc(); }
};

TEST(FileTable, ReportsOutOfMemoryAndRegistersNothing) {
  ExhaustedFileSystem files;
  FileTable table(files);
  EXPECT_EQ(errorOf([&] { table.openForInput(Text("AC.DAT"), 1); }), runtime::kOutOfMemory);
  EXPECT_FALSE(table.isOpen(1));
}

}  // namespace
}  // namespace datainput
