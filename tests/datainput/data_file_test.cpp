// What the record reader makes of the area-code data file: each record read
// as a Single and a Text while atEndOfFile is false, as both searches do.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "datainput/input_file.h"
#include "runtime/errors.h"
#include "support/checks.h"
#include "support/fakes.h"

namespace datainput {
namespace {

using testing_support::shown;

using values::Single;
using values::Text;

struct Record {
  Single code;
  std::string location;
  friend bool operator==(const Record&, const Record&) = default;
};

std::ostream& operator<<(std::ostream& out, const Record& record) {
  return out << "(" << record.code << ", \"" << shown(record.location) << "\")";
}

/// Every record read, and the error that ended the reading (0: none).
struct Reading {
  std::vector<Record> records;
  int error = 0;
};

Reading readDataFile(const std::string& bytes) {
  testing_support::MemoryFileSystem files;
  files.files["AC.DAT"] = bytes;
  FileTable table(files);
  table.openForInput(Text("AC.DAT"), 1);
  Reading reading;
  try {
    while (!table.atEndOfFile(1)) {
      Single code = 0;
      Text location;
      table.readFields(1, {&code, &location});
      reading.records.push_back({code, std::string(location.view())});
    }
  } catch (const runtime::RunTimeError& error) {
    reading.error = error.number();
  }
  table.closeFile(1);
  return reading;
}

struct Case {
  std::string bytes;
  std::vector<Record> records;
  int error;
};

void expectReading(const Case& c) {
  SCOPED_TRACE(shown(c.bytes));
  const Reading reading = readDataFile(c.bytes);
  EXPECT_EQ(reading.records, c.records);
  EXPECT_EQ(reading.error, c.error);
}

TEST(DataFile, ReadsEachWellFormedLineAsOneRecord) {
  const Case kLines[] = {
      {"201,Northfield\r\n", {{201, "Northfield"}}, 0},
      {"202 , \"Eastbrook, Upper\"\r\n", {{202, "Eastbrook, Upper"}}, 0},
      {"203,\"  Lakeside  \"\r\n", {{203, "  Lakeside  "}}, 0},
      {"204 Glen Harbor\r\n", {{204, "Glen Harbor"}}, 0},
      {"  205 ,  Old Mill   \r\n", {{205, "Old Mill"}}, 0},
      {"206,\r\n", {{206, ""}}, 0},
      {"207,\"\"\r\n", {{207, ""}}, 0},
      {"208.0,Westgate\r\n", {{208, "Westgate"}}, 0},
      {"2.08E2,Westgate\r\n", {{208, "Westgate"}}, 0},
      // A carriage return alone serves as a line end, and trailing blanks
      // behind a closing quote are consumed with it.
      {"209,Hill\r210,Dale\r", {{209, "Hill"}, {210, "Dale"}}, 0},
      {"211,\"Hill\"   \r\n212,Dale\r\n", {{211, "Hill"}, {212, "Dale"}}, 0},
      // NUL bytes are dropped wherever they stand.
      {std::string("2\0"
                   "13,Ri\0dge\r\n",
                   13),
       {{213, "Ridge"}},
       0},
  };
  std::string all;
  std::vector<Record> allRecords;
  for (const auto& c : kLines) {
    expectReading(c);
    all += c.bytes;
    allRecords.insert(allRecords.end(), c.records.begin(), c.records.end());
  }
  // Read one after the other, every line leaves the next one in step.
  expectReading({all, allRecords, 0});
}

TEST(DataFile, ReadsALineThatDepartsFromTheFormWhereverItsItemsFall) {
  const Case kCases[] = {
      {"Code,Location\r\n201,Northfield\r\n", {{0, "Location"}, {201, "Northfield"}}, 0},
      {"\"201\",Northfield\r\n", {{0, "Northfield"}}, 0},
      // Northfield begins the next record: its number, 0, and the next line.
      {"2 01,Northfield\r\nLakeside\r\n", {{2, "01"}, {0, "Lakeside"}}, 0},
      {"201,Eastbrook, Upper\r\nLakeside\r\n", {{201, "Eastbrook"}, {0, "Lakeside"}}, 0},
      {"201,\"Lake\"side\r\nHill\r\n", {{201, "Lake"}, {0, "Hill"}}, 0},
      // A missing closing quote: the location runs to the next quote, or
      // to the end of the data.
      {"201,\"Lake\r\n202,Hill\r\n", {{201, "Lake\r\n202,Hill\r\n"}}, 0},
      {"201,\"Lake\r\n202,\"Hill\r\n203\r\n", {{201, "Lake\r\n202,"}, {0, "203"}}, 0},
      {"201\r\nNorthfield\r\n", {{201, "Northfield"}}, 0},
      // A tab separates nothing.
      {"201\tNorthfield\r\nLakeside\r\n", {{201, "Lakeside"}}, 0},
      {"201\tNorth field\r\n", {{201, "field"}}, 0},
      // One empty line, or a line of blanks, puts the records out of step.
      {"201,A\r\n\r\n202,B\r\n203,C\r\n",
       {{201, "A"}, {0, "202"}, {0, "203"}},
       runtime::kInputPastEndOfFile},
      {"201,A\r\n   \r\n202,B\r\n", {{201, "A"}, {0, "202"}}, runtime::kInputPastEndOfFile},
      // Two empty lines give one empty record and keep them in step.
      {"201,A\r\n\r\n\r\n202,B\r\n", {{201, "A"}, {0, ""}, {202, "B"}}, 0},
      // Lines ended by a line feed alone.
      {"201,A\n202,B\n", {{201, "A202"}}, runtime::kInputPastEndOfFile},
      {"201,\"A\"\n202,\"B\"\n", {{201, "A"}, {202, "B"}}, runtime::kInputPastEndOfFile},
      {"201,A\r\n1E39,B\r\n", {{201, "A"}}, runtime::kOverflow},
  };
  for (const auto& c : kCases) expectReading(c);
}

TEST(DataFile, EndsCleanlyOnlyWhenNothingButTheEndOfFileMarkFollows) {
  const Case kCases[] = {
      {"", {}, 0},
      {"\x1a", {}, 0},
      {"201,A\r\n202,B\r\n", {{201, "A"}, {202, "B"}}, 0},
      {"201,A\r\n202,B", {{201, "A"}, {202, "B"}}, 0},
      {"201,A\r\n\x1a"
       "202,B\r\n",
       {{201, "A"}},
       0},
      {"201,A\x1a"
       "202,B\r\n",
       {{201, "A"}},
       0},
      {"201,\"A\"\x1a\r\n", {{201, "A"}}, 0},
      {"201,A\r\n\r\n", {{201, "A"}}, runtime::kInputPastEndOfFile},
      {"201,A\r\n  ", {{201, "A"}}, runtime::kInputPastEndOfFile},
      {"201,A\r\n\r\n\r\n", {{201, "A"}, {0, ""}}, 0},
      {"201\r\n", {}, runtime::kInputPastEndOfFile},
  };
  for (const auto& c : kCases) expectReading(c);
}

TEST(DataFile, KeepsEveryRecordInFileOrder) {
  expectReading({"212,Metro\r\n201,Northfield\r\n212,Uptown\r\n212,Harbor\r\n",
                 {{212, "Metro"}, {201, "Northfield"}, {212, "Uptown"}, {212, "Harbor"}},
                 0});
}

TEST(DataFile, ReadsALocationOfTheLongestLength) {
  const std::string unquoted(32766, 'u');
  const std::string quoted(32765, 'q');
  expectReading(
      {"201," + unquoted + "\r\n202,\"" + quoted + "\"\r\n", {{201, unquoted}, {202, quoted}}, 0});
  expectReading({"201,\"" + quoted + "q\"\r\n", {}, runtime::kIllegalFunctionCall});
}

}  // namespace
}  // namespace datainput
