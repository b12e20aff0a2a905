// The record reader gives the same items however the platform hands the
// file's bytes over: in one read, or a few bytes at a time, so that the end
// of a read falls at every place inside an item and behind it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "datainput/block_classifiers.h"
#include "datainput/field_scanner.h"
#include "datainput/input_file.h"
#include "datainput/item_rules.h"
#include "datainput/window_scan.h"
#include "runtime/errors.h"
#include "support/checks.h"
#include "support/fakes.h"
#include "support/reader_records.h"
#include "values/upper_text_search.h"

namespace datainput {
namespace {

using testing_support::ChunkedSource;
using testing_support::commonRecords;
using testing_support::Reading;
using testing_support::uncommonRecords;

using namespace std::string_literals;
using testing_support::errorOf;
using testing_support::shown;
using values::Single;
using values::Text;

/// Read sizes from one byte up to more than any case below holds.
std::vector<std::size_t> chunkSizes() {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 1; size <= 12; ++size) sizes.push_back(size);
  sizes.push_back(InputFile::kReadSize);
  return sizes;
}

std::string rest(InputFile& file) {
  std::string left;
  while (const auto code = file.nextChar()) left.push_back(static_cast<char>(*code));
  return left;
}

TEST(ScanAcrossReads, ARecordReadsTheSameWhereverAReadEnds) {
  struct Case {
    std::string bytes;
    Single number;
    std::string text;
    std::string left;
  };
  const std::string next = "9,Next\r\n";
  const Case kCases[] = {
      // The plain forms: a comma, a quoted location, a line end.
      {"201,Northfield\r\n" + next, 201, "Northfield", next},
      {"202 , \"Eastbrook, Upper\"\r\n" + next, 202, "Eastbrook, Upper", next},
      {"203,\"  Lakeside  \"\r\n" + next, 203, "  Lakeside  ", next},
      {"204 Glen Harbor\r\n" + next, 204, "Glen Harbor", next},
      {"  205 ,  Old Mill   \r\n" + next, 205, "Old Mill", next},
      {"206,\r\n" + next, 206, "", next},
      {"207,\"\"\r\n" + next, 207, "", next},
      {"208.0,Westgate\r\n" + next, 208, "Westgate", next},
      // A carriage return alone ends the line; the next byte stays.
      {"201\rSpringfield\r" + next, 201, "Springfield", next},
      {"201,\"Spring\"\r" + next, 201, "Spring", next},
      // Behind a closing quote or a number's blank: blanks, then a comma or
      // a line end, or the next item's first character.
      {"201   ,\"Spring\"   ,field", 201, "Spring", "field"},
      {"201 \"Spring\"field", 201, "Spring", "field"},
      // The end of the data right behind an item.
      {"201,Springfield", 201, "Springfield", ""},
      {"201,\"Spring\"", 201, "Spring", ""},
      {"201,\"Spring\"  ", 201, "Spring", ""},
      {"201,Spring\r", 201, "Spring", ""},
      // A byte 26 ends the data like the end of the file.
      {"201,Springfield\x1a" + next, 201, "Springfield", ""},
      {"201,\"Spring\x1a\"\r\n", 201, "Spring", ""},
      // NUL is dropped, a line feed inside a text item too.
      {"201,Spr\0ing\r\n"s + next, 201, "Spring", next},
      {"201,\"Sp\0ring\"\r\n"s + next, 201, "Spring", next},
      {"20\0"
       "1,Spring\r\n"s +
           next,
       201, "Spring", next},
      {"201,Spring\nfield\r\n" + next, 201, "Springfield", next},
      {"201,Spring\n\rfield\r\n" + next, 201, "Springfield", next},
      // Leading tabs, and a quote behind them.
      {"201,\tSpring\t\r\n" + next, 201, "Spring\t", next},
      {"201,\t\"Spring\"field\r\n" + next, 201, "Spring", next},
      // Numbers that are more than plain digits.
      {"1234567890123456,A\r\n", 1234567890123456.0f, "A", ""},
      // Beyond fifteen digits the number is first rounded to the nearest
      // double, which lies halfway between two Singles and goes to the even
      // one; rounded straight from its digits it would go to the lower one.
      {"9007200865353727,A\r\n", 9007201402224640.0f, "A", ""},
      {"72057624102699000,A\r\n", 72057628397666304.0f, "A", ""},
      {"2.08E2,A\r\n", 208, "A", ""},
      {"12AB Spring\r\n", 12, "Spring", ""},
      {"2 01,Springfield\r\n", 2, "01", "Springfield\r\n"},
      {"2\n01,Spring\r\n", 201, "Spring", ""},
      {"-5,A\r\n", -5, "A", ""},
      // A quote is ordinary inside an unquoted item.
      {"201,Sp\"ring\"\r\n", 201, "Sp\"ring\"", ""},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : chunkSizes()) {
      SCOPED_TRACE(shown(c.bytes) + " read " + std::to_string(chunk) + " at a time");
      InputFile file(std::make_unique<ChunkedSource>(c.bytes, chunk));
      EXPECT_EQ(scanFileNumber(file), c.number);
      Text text("old");
      scanFileText(file, text);
      EXPECT_EQ(shown(text.view()), shown(c.text));
      EXPECT_EQ(shown(rest(file)), shown(c.left));
    }
  }
}

TEST(ScanAcrossReads, RecordsWithAndWithoutNulFollowEachOther) {
  // The first NUL of a read is found once; behind it the next one must be
  // found again, not taken to be the last.
  const std::string bytes =
      "1,\"A\0B\"\r\n2,\"CD\"\r\n3,\"E\0F\"\r\n4,G\0H\r\n5,IJ\r\n6,\"K\0\0L\"\r\n"s;
  const std::vector<std::pair<Single, std::string>> expected = {{1, "AB"}, {2, "CD"}, {3, "EF"},
                                                                {4, "GH"}, {5, "IJ"}, {6, "KL"}};
  for (const std::size_t chunk : chunkSizes()) {
    SCOPED_TRACE(chunk);
    InputFile file(std::make_unique<ChunkedSource>(bytes, chunk));
    for (const auto& [number, location] : expected) {
      ASSERT_FALSE(file.atEnd());
      EXPECT_EQ(scanFileNumber(file), number);
      Text text;
      scanFileText(file, text);
      EXPECT_EQ(text.view(), location);
    }
    EXPECT_TRUE(file.atEnd());
  }
}

TEST(ScanAcrossReads, TheLengthLimitHoldsWhereverAReadEnds) {
  struct Case {
    std::string bytes;
    int error;  // 0: read whole
  };
  const Case kCases[] = {
      {std::string(32766, 'x') + "\r\n", 0},
      {std::string(32767, 'x') + "\r\n", runtime::kIllegalFunctionCall},
      {"\"" + std::string(32765, 'x') + "\"\r\n", 0},
      {"\"" + std::string(32766, 'x') + "\"\r\n", runtime::kIllegalFunctionCall},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : {std::size_t{7}, InputFile::kReadSize}) {
      SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes read " + std::to_string(chunk) +
                   " at a time");
      InputFile file(std::make_unique<ChunkedSource>(c.bytes, chunk));
      Text text("old");
      EXPECT_EQ(errorOf([&] { scanFileText(file, text); }), c.error);
      if (c.error != 0) {
        // An item that fails leaves the variable as it was.
        EXPECT_EQ(text.view(), "old");
      } else {
        EXPECT_EQ(text.size(), c.bytes.size() - 2 - (c.bytes[0] == '"' ? 2 : 0));
      }
    }
  }
}

TEST(ScanAcrossReads, AFailingItemLeavesItsVariableAsItWas) {
  // No item is left: a byte 26 ends the data before the item begins.
  const std::string kCases[] = {"", "   ",
                                "  \x1a"
                                "A",
                                "\x1a,Spring"};
  for (const auto& bytes : kCases) {
    SCOPED_TRACE(shown(bytes));
    InputFile file(std::make_unique<ChunkedSource>(bytes, InputFile::kReadSize));
    Text text("old");
    EXPECT_EQ(errorOf([&] { scanFileText(file, text); }), runtime::kInputPastEndOfFile);
    EXPECT_EQ(text.view(), "old");
  }
}

/// Every record of the bytes read as a search reads them, each shown as
/// "code|location", then the error that ended the reading, if any.
std::vector<std::string> records(const std::string& bytes, std::size_t chunk) {
  InputFile file(std::make_unique<ChunkedSource>(bytes, chunk));
  std::vector<std::string> read;
  Text location("old");
  try {
    while (!file.atEnd()) {
      const Single code = scanFileNumber(file);
      scanFileText(file, location);
      read.push_back(std::to_string(code) + "|" + std::string(location.view()));
    }
  } catch (const runtime::RunTimeError& error) {
    read.push_back("error " + std::to_string(error.number()));
  }
  return read;
}

TEST(ScanAcrossReads, IrregularFilesReadTheSameInOneReadAndByteByByte) {
  // Short files made of the characters that the item rules treat apart,
  // so that every rule meets every other at a read's end.
  static constexpr char kCharacters[] =
      "0123456789,,,\"\"  \r\r\n\t\0\x1a"
      "AbE.&H%-";
  constexpr std::string_view kBytes(kCharacters, sizeof kCharacters - 1);
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 40, ' ');
    for (char& byte : bytes) byte = kBytes[random() % kBytes.size()];
    const auto whole = records(bytes, InputFile::kReadSize);
    ASSERT_EQ(records(bytes, 1), whole) << shown(bytes);
    ASSERT_EQ(records(bytes, 1 + random() % 7), whole) << shown(bytes);
  }
}

/// What a search over the bytes finds, read `chunk` bytes at a time (see
/// searchedRecords): the location search for `pattern` (RecordByRecord,
/// ToPlace) or the area-code search for `wanted` (RecordByRecord, ToCode);
/// `judged`: each read after the first judged for the search as it is
/// made, as a long mapped file's reads are judged ahead.
std::vector<std::string> searched(const std::string& bytes, std::size_t chunk, const Text& pattern,
                                  Reading reading, Single wanted = -1, bool judged = false) {
  InputFile file(std::make_unique<ChunkedSource>(bytes, chunk, nullptr, judged));
  return testing_support::searchedRecords(file, reading, values::UpperTextSearch(pattern), wanted);
}

/// What searched() gives record by record with the reader's shortcuts
/// turned off: by the byte-by-byte rules alone, the truth that the
/// shortcuts must give.
std::vector<std::string> searchedByTheRules(const std::string& bytes, std::size_t chunk,
                                            const Text& pattern, Single wanted = -1) {
  takeShortcuts(false);
  std::vector<std::string> found = searched(bytes, chunk, pattern, Reading::RecordByRecord, wanted);
  takeShortcuts(true);
  return found;
}

/// Whether the location search by the shortcuts, passing over records (its
/// reads judged ahead or not) and record by record, gives what it gives by
/// the rules alone.
testing::AssertionResult searchesGiveWhatTheRulesGive(const std::string& bytes, std::size_t chunk,
                                                      const Text& pattern) {
  const std::vector<std::string> truth = searchedByTheRules(bytes, chunk, pattern);
  for (const Reading reading : {Reading::ToPlace, Reading::RecordByRecord}) {
    for (const bool judged : {false, true}) {
      if (judged && reading != Reading::ToPlace) continue;
      if (searched(bytes, chunk, pattern, reading, -1, judged) != truth) {
        return testing::AssertionFailure()
               << (reading == Reading::ToPlace ? "passing over" : "record by record")
               << (judged ? ", judged: " : ": ") << shown(bytes) << " / " << pattern.view()
               << " read " << chunk << " at a time";
      }
    }
  }
  return testing::AssertionSuccess();
}

const char* nameOf(BlockPath path) {
  switch (path) {
    case BlockPath::Plain:
      return "plain";
    case BlockPath::Sse2:
      return "SSE2";
    case BlockPath::Avx2:
      return "AVX2";
    case BlockPath::Simd128:
      return "SIMD128";
  }
  return "?";
}

/// Runs `check` once with each way of classifying the buffer's blocks that
/// this processor has, then goes back to the fastest.
template <typename Check>
void forEachBlockPath(Check check) {
  const BlockPath chosen = blockPath();
  for (const BlockPath path : availableBlockPaths()) {
    SCOPED_TRACE(nameOf(path));
    useBlockPath(path);
    check();
  }
  useBlockPath(chosen);
}

TEST(BlockPaths, ThePlainPathIsAlwaysThereAndTheFastestIsChosen) {
  const std::vector<BlockPath> paths = availableBlockPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), BlockPath::Plain);
  EXPECT_EQ(blockPath(), paths.back());
}

TEST(ScanRecordsToPlace, FindsWhatTheRecordByRecordSearchFinds) {
  const std::string bytes =
      "201,Springfield\r\n"
      "202,\"Eastbrook, Upper\"\r\n"
      "203,\"Old SPRING\"\r\n"
      "204,Sprin\r\n"
      "205,\"Spr\0ing\"\r\n"s
      "206,pring\r\n"
      "208,Lower Springs   \r\n"
      "209,Glen\r\n"s +
      // Locations across several blocks of 64 bytes, the pattern in the last.
      "210," + std::string(150, 'x') + "Spring\r\n" + "211,\"" + std::string(130, ',') +
      "spring\"\r\n" + "212,End\r\n";
  // The NUL is dropped, so 205 holds the pattern; 208's blanks are trimmed.
  const std::vector<std::string> expected = {"201|Springfield",
                                             "203|Old SPRING",
                                             "205|Spring",
                                             "208|Lower Springs",
                                             "210|" + std::string(150, 'x') + "Spring",
                                             "211|" + std::string(130, ',') + "spring",
                                             "last 212|End"};
  forEachBlockPath([&] {
    for (const std::size_t chunk : chunkSizes()) {
      SCOPED_TRACE(chunk);
      EXPECT_EQ(searched(bytes, chunk, Text("SPRING"), Reading::ToPlace), expected);
      EXPECT_EQ(searched(bytes, chunk, Text("SPRING"), Reading::RecordByRecord), expected);
    }
    // A pattern no record holds: the variables still end on the last record.
    EXPECT_EQ(searched(bytes, InputFile::kReadSize, Text("GLENN"), Reading::ToPlace),
              std::vector<std::string>{"last 212|End"});
  });
}

TEST(ScanRecordsToPlace, StopsWhereTheEndBytesFitAndTellsWhetherTheWholeTextIsThere) {
  // It stops on a record whose location has the text's first and last
  // byte, upper-cased, where the text would begin and end; for a text of
  // one or two bytes that is a match, for a longer one the whole text is
  // looked for.
  const std::string bytes = "201,Oakwood\r\n202,Glen Park\r\n";
  const struct {
    const char* pattern;
    bool held;
  } kCases[] = {
      {"G", true},
      {"GL", true},
      {"GXE", false},  // the first and last fit, the middle does not
      {"GLEN", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    InputFile file(std::make_unique<ChunkedSource>(bytes, InputFile::kReadSize));
    const values::UpperTextSearch search{Text(c.pattern)};
    Single code = 0;
    Text location;
    ASSERT_FALSE(file.atEnd());
    // Oakwood cannot hold any of them, Glen Park may.
    EXPECT_EQ(scanFileRecordsToPattern(file, code, location, search), c.held);
    EXPECT_EQ(code, 202);
    EXPECT_EQ(location.view(), "Glen Park");
  }
}

TEST(ScanRecordsToCode, FindsWhatTheRecordByRecordSearchFinds) {
  const std::string bytes =
      "212,\"New York, NY\"\r\n"
      "201,Springfield\r\n"
      "212.0,Manhattan\r\n"
      "2.12E2 , \"Bronx\"\r\n"
      "213,\"Sp\0ring\"\r\n"s
      "212,Queens\nWest\r\n"
      "0212,Brooklyn\r\n"
      "2120,Staten\r\n"
      "212,\"" +
      std::string(100, 'y') +
      "\"\r\n"
      "209,Glen\r\n";
  // Only the value counts: 212.0, 2.12E2 and 0212 are 212 as well.
  const std::vector<std::string> expected = {"212|New York, NY", "212|Manhattan",
                                             "212|Bronx",        "212|QueensWest",
                                             "212|Brooklyn",     "212|" + std::string(100, 'y'),
                                             "last 209|Glen"};
  forEachBlockPath([&] {
    for (const std::size_t chunk : chunkSizes()) {
      SCOPED_TRACE(chunk);
      EXPECT_EQ(searched(bytes, chunk, Text(), Reading::ToCode, 212), expected);
      EXPECT_EQ(searched(bytes, chunk, Text(), Reading::RecordByRecord, 212), expected);
    }
    // A code no record holds: the variables still end on the last record.
    EXPECT_EQ(searched(bytes, InputFile::kReadSize, Text(), Reading::ToCode, 999),
              std::vector<std::string>{"last 209|Glen"});
  });
}

/// Short irregular files made of the characters that the item rules treat
/// apart, and long files of plain records whose locations are made of a few
/// pieces of the patterns, so that the end bytes of a pattern often fit
/// where the pattern does not.
std::string irregularOrPlainFile(std::mt19937& random, int round) {
  static constexpr char kCharacters[] =
      "0123456789,,,\"\"  \r\r\n\t\0\x1a"
      "AbE.&H%-";
  constexpr std::string_view kBytes(kCharacters, sizeof kCharacters - 1);
  const std::string kPieces[] = {"man", "Man", "hat", "tan", "an", "n", " ", ",", "M", "hattan"};
  std::string bytes;
  if (round % 2 == 0) {
    bytes.assign(random() % 40, ' ');
    for (char& byte : bytes) byte = kBytes[random() % kBytes.size()];
  } else {
    const std::size_t records = random() % 300;
    for (std::size_t i = 0; i < records; ++i) {
      std::string location;
      for (std::size_t n = random() % 8; n > 0; --n) location += kPieces[random() % 10];
      const bool quoted = random() % 2 == 0 || location.find(',') != std::string::npos;
      bytes += std::to_string(random() % 4 == 0 ? 212 : 100 + random() % 900) + ",";
      bytes += quoted ? "\"" + location + "\"" : location;
      bytes += random() % 50 == 0 ? "\n" : "\r\n";
    }
  }
  return bytes;
}

TEST(ScanRecordsToPlace, IrregularFilesGiveWhatTheRecordByRecordSearchGives) {
  const Text kPatterns[] = {Text("MANHATTAN"), Text("MN"), Text("N"), Text("AB"),
                            Text("E.&"),       Text(""),   Text("b")};
  forEachBlockPath([&] {
    std::mt19937 random(11);
    for (int round = 0; round < 1500; ++round) {
      const std::string bytes = irregularOrPlainFile(random, round);
      const Text& pattern = kPatterns[static_cast<std::size_t>(round / 2) % std::size(kPatterns)];
      const std::size_t chunk = round % 3 == 0 ? InputFile::kReadSize : 1 + random() % 700;
      const std::vector<std::string> byRecord =
          searched(bytes, chunk, pattern, Reading::RecordByRecord);
      ASSERT_EQ(searched(bytes, chunk, pattern, Reading::ToPlace), byRecord)
          << shown(bytes) << " / " << pattern.view() << " read " << chunk << " at a time";
      ASSERT_EQ(searched(bytes, chunk, pattern, Reading::ToPlace, -1, true), byRecord)
          << "judged: " << shown(bytes) << " / " << pattern.view() << " read " << chunk
          << " at a time";
    }
  });
}

TEST(ScanRecordsToPlace, AnUncommonRecordAnywhereInARunOfCommonOnesReadsAsRecordByRecord) {
  // Runs of common records are passed over a block of 64 bytes at a time;
  // each of these breaks the common form somewhere, and is put after runs
  // of common records.
  const std::vector<std::string>& kCommon = commonRecords();
  const Text kPatterns[] = {Text("END"), Text("QQ"), Text("X")};
  std::string after;
  for (std::size_t i = 0; i < 30; ++i) after += kCommon[i % 5];
  after += "399,The End\r\n";
  forEachBlockPath([&] {
    for (const std::string& uncommon : uncommonRecords()) {
      // A first record of every length puts it on every place of a block.
      for (std::size_t place = 0; place < 2 * 64; ++place) {
        const std::size_t before = place < 64 ? 1 : 12;
        std::string head = "300," + std::string(place % 64, 'p') + "\r\n";
        for (std::size_t i = 0; i < before; ++i) head += kCommon[(i * 7 + place) % 5];
        head += uncommon;
        // Last in the file too, where the variables end on it.
        for (const std::string& bytes : {head, head + after}) {
          for (const Text& pattern : kPatterns) {
            for (const std::size_t chunk :
                 {InputFile::kReadSize, std::size_t{97}, std::size_t{300}}) {
              ASSERT_TRUE(searchesGiveWhatTheRulesGive(bytes, chunk, pattern));
            }
          }
        }
      }
    }
  });
}

TEST(ScanRecordsToPlace, AnUncommonRecordAfterBlocksOfCommonOnesReadsAsRecordByRecord) {
  // Forty common records come first, so that whole blocks of 64 bytes of
  // them are passed over at once where no place for the pattern lies
  // ahead; the uncommon record then stands on every place of a block, last
  // in the file (where the variables end on it) or before a record that
  // holds the pattern. Without it, one of the files ends on a block's end,
  // where the last record passed over is the last one read.
  std::string run;
  for (std::size_t i = 0; i < 40; ++i) run += commonRecords()[(i * 3) % 5];
  const std::string tail = "399,QQ\r\n" + commonRecords()[0] + commonRecords()[1];
  forEachBlockPath([&] {
    for (const std::string& uncommon : uncommonRecords()) {
      for (std::size_t shift = 0; shift < 64; ++shift) {
        const std::string common = "300," + std::string(shift, 'p') + "\r\n" + run;
        const std::string head = common + uncommon;
        for (const std::string& bytes : {common, head, head + tail}) {
          for (const Text& pattern : {Text("QQ"), Text("ZZZ")}) {
            for (const std::size_t chunk : {InputFile::kReadSize, std::size_t{700}}) {
              ASSERT_TRUE(searchesGiveWhatTheRulesGive(bytes, chunk, pattern));
            }
          }
        }
      }
    }
  });
}

TEST(ScanRecordsToPlace, AJudgedReadWithMorePlacesThanItsVerdictHoldsFindsThemAll) {
  // Long runs of common records, the pattern standing in every fifth one
  // or in a run of them, so that a read holds more places than its verdict
  // tells: those behind the last one it tells are found all the same.
  std::string bytes;
  for (std::size_t i = 0; i < 3000; ++i) {
    const bool holds = i % 5 == 2 || (i >= 1200 && i < 1240);
    bytes += holds ? "212,Manhattan " + std::to_string(i) + "\r\n" : commonRecords()[(i * 3) % 5];
  }
  forEachBlockPath([&] {
    for (const std::size_t chunk : {std::size_t{4096}, std::size_t{5000}, InputFile::kReadSize}) {
      for (const Text& pattern : {Text("MANHATTAN"), Text("N 1"), Text("AN")}) {
        const std::vector<std::string> truth = searchedByTheRules(bytes, chunk, pattern);
        ASSERT_GT(truth.size(), 30u);
        ASSERT_EQ(searched(bytes, chunk, pattern, Reading::ToPlace, -1, true), truth)
            << pattern.view() << " read " << chunk << " at a time";
      }
    }
  });
}

TEST(ScanRecordsToPlace, ATextLongerThanARawTextMayBeIsNeverPassedOver) {
  // Behind common records, a text that runs on past the longest raw text
  // and ends like a common one: the reading stops with the same error.
  std::string run;
  for (std::size_t i = 0; i < 40; ++i) run += commonRecords()[i % 5];
  forEachBlockPath([&] {
    for (const std::string& text : {std::string(kMaxRawTextLength + 10, 'x'),
                                    "\"" + std::string(kMaxRawTextLength, 'x') + "\""}) {
      const std::string bytes = run + "212," + text + "\r\n" + run;
      const std::vector<std::string> byRecord =
          searched(bytes, InputFile::kReadSize, Text("QQ"), Reading::RecordByRecord);
      ASSERT_EQ(byRecord.size(), 2u);
      EXPECT_EQ(byRecord[0], "error 5");
      EXPECT_EQ(searched(bytes, InputFile::kReadSize, Text("QQ"), Reading::ToPlace), byRecord);
    }
  });
}

TEST(ScanRecordsToPlace, AJudgedRunLeavesTheVariablesOnItsLastRecordBeforeAnError) {
  // Reads after the first, judged as they are made, whose run of common
  // records ends right before a text longer than a raw text may be: the
  // error leaves the location as the run's last record has it. The first
  // record's length moves the run's end over every place of a block.
  std::string run;
  for (std::size_t i = 0; i < 150; ++i) run += commonRecords()[(i * 3) % 5];
  const std::string tooLong = "212," + std::string(kMaxRawTextLength + 10, 'x') + "\r\n";
  forEachBlockPath([&] {
    for (std::size_t shift = 0; shift < 64; ++shift) {
      const std::string bytes = "300," + std::string(shift, 'p') + "\r\n" + run + tooLong + run;
      const std::vector<std::string> byRecord =
          searched(bytes, 700, Text("QQ"), Reading::RecordByRecord);
      ASSERT_EQ(byRecord.size(), 2u);
      ASSERT_EQ(byRecord[0], "error 5");
      ASSERT_EQ(searched(bytes, 700, Text("QQ"), Reading::ToPlace, -1, true), byRecord) << shift;
      ASSERT_EQ(searched(bytes, 700, Text(), Reading::ToCode, 1000, true),
                searched(bytes, 700, Text(), Reading::RecordByRecord, 1000))
          << shift;
    }
  });
}

TEST(ScanRecordsToCode, ARecordWithTheCodeAnywhereInARunOfCommonOnesIsFound) {
  // Runs of common records are passed over a block of 64 bytes at a time
  // where no record in the block has the code looked for; the record that
  // has it, or one whose code differs from it in one digit, stands on every
  // place of a block, in a run and after blocks of it, last in the file too.
  // 301 is the code of common records of the run itself; no common record
  // holds 1000 or 21.5, and "012," holds 12.
  const struct {
    Single code;
    std::vector<std::string> records;
  } kCases[] = {
      {212,
       {"212,Found\r\n", "212,\"Found, too\"\r\n", "112,Near\r\n", "202,Near\r\n", "213,Near\r\n",
        "2120,Longer\r\n", "212, Uncommon\r\n"}},
      {12, {"012,Found\r\n", "120,Near\r\n", "12,Short\r\n"}},
      {301, {"301,Found\r\n", "031,Near\r\n"}},
      {1000, {"100,Near\r\n", "000,Near\r\n"}},
      {21.5f, {"215,Near\r\n", "021,Near\r\n"}},
  };
  std::string run;
  for (std::size_t i = 0; i < 40; ++i) run += commonRecords()[(i * 3) % 5];
  forEachBlockPath([&] {
    for (const auto& c : kCases) {
      for (const std::string& record : c.records) {
        for (std::size_t place = 0; place < 2 * 64; ++place) {
          const std::string head = "300," + std::string(place % 64, 'p') + "\r\n" +
                                   (place < 64 ? std::string() : run) + record;
          for (const std::string& bytes : {head, head + run, head + run + record + run}) {
            for (const std::size_t chunk : {InputFile::kReadSize, std::size_t{700}}) {
              const std::vector<std::string> truth =
                  searchedByTheRules(bytes, chunk, Text(), c.code);
              ASSERT_EQ(searched(bytes, chunk, Text(), Reading::ToCode, c.code, true), truth)
                  << "judged: " << shown(bytes) << " / " << c.code << " read " << chunk;
              ASSERT_EQ(searched(bytes, chunk, Text(), Reading::ToCode, c.code), truth)
                  << shown(bytes) << " / " << c.code << " read " << chunk << " at a time";
            }
          }
        }
      }
    }
  });
}

TEST(ScanRecordsToCode, IrregularFilesGiveWhatTheRecordByRecordSearchGives) {
  const Single kCodes[] = {212, 0, 1, 999};
  forEachBlockPath([&] {
    std::mt19937 random(13);
    for (int round = 0; round < 1500; ++round) {
      const std::string bytes = irregularOrPlainFile(random, round);
      const Single code = kCodes[static_cast<std::size_t>(round / 2) % std::size(kCodes)];
      const std::size_t chunk = round % 3 == 0 ? InputFile::kReadSize : 1 + random() % 700;
      const std::vector<std::string> byRecord =
          searched(bytes, chunk, Text(), Reading::RecordByRecord, code);
      ASSERT_EQ(searched(bytes, chunk, Text(), Reading::ToCode, code), byRecord)
          << shown(bytes) << " / " << code << " read " << chunk << " at a time";
      ASSERT_EQ(searched(bytes, chunk, Text(), Reading::ToCode, code, true), byRecord)
          << "judged: " << shown(bytes) << " / " << code << " read " << chunk << " at a time";
    }
  });
}

/// The shipped area-code file, or nothing when the test runs outside the
/// source tree's environment.
std::string shippedFile() {
  const char* dir = std::getenv("ZONEDEX_SOURCE_DIR");
  if (dir == nullptr || *dir == '\0') return {};
  std::ifstream file(std::string(dir) + "/data/AC.DAT", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ReadingWays, BothSearchesFindWithTheShortcutsWhatTheRulesAloneFind) {
  // The same files searched both ways: irregular and plain ones, one of
  // plain records over several reads, and the shipped file.
  std::mt19937 random(17);
  std::vector<std::string> files;
  for (int round = 0; round < 400; ++round) files.push_back(irregularOrPlainFile(random, round));
  std::string large;
  while (large.size() < 3 * InputFile::kReadSize) large += irregularOrPlainFile(random, 1);
  files.push_back(large);
  if (std::string shipped = shippedFile(); !shipped.empty()) files.push_back(std::move(shipped));
  const Text kPatterns[] = {Text("MANHATTAN"), Text("N"),   Text("HAT"),
                            Text("NEW YORK"),  Text("E.&"), Text("")};
  const Single kCodes[] = {212, 201, 999, 0};
  ASSERT_TRUE(shortcutsTaken());
  forEachBlockPath([&] {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string& bytes = files[i];
      const std::size_t chunk = i % 3 == 0 ? InputFile::kReadSize : 1 + i % 700;
      SCOPED_TRACE(shown(bytes.substr(0, 200)) + " read " + std::to_string(chunk) + " at a time");
      const Text& pattern = kPatterns[i % std::size(kPatterns)];
      const Single code = kCodes[i % std::size(kCodes)];
      const std::vector<std::string> toPattern = searchedByTheRules(bytes, chunk, pattern);
      const std::vector<std::string> toCode = searchedByTheRules(bytes, chunk, Text(), code);
      for (const bool judged : {false, true}) {
        SCOPED_TRACE(judged ? "judged" : "not judged");
        ASSERT_EQ(searched(bytes, chunk, pattern, Reading::ToPlace, -1, judged), toPattern)
            << pattern.view();
        ASSERT_EQ(searched(bytes, chunk, Text(), Reading::ToCode, code, judged), toCode) << code;
      }
    }
  });
}

TEST(ReadingWays, TheRulesAloneReadOneRecordACallAndPassNothingOver) {
  // Three records that neither search stops at: with the shortcuts, one
  // call passes over all three; by the rules alone, it reads the first.
  const std::string bytes = "201,Oakwood\r\n202,Elm\r\n203,Birch\r\n";
  const values::UpperTextSearch search(Text("QQ"));
  for (const bool shortcutsOn : {true, false}) {
    SCOPED_TRACE(shortcutsOn ? "shortcuts" : "the rules alone");
    takeShortcuts(shortcutsOn);
    const Single expected = shortcutsOn ? 203 : 201;
    Single code = 0;
    Text location;
    InputFile toPattern(std::make_unique<ChunkedSource>(bytes, InputFile::kReadSize));
    EXPECT_FALSE(toPattern.atEnd());  // as the searches ask first
    EXPECT_FALSE(scanFileRecordsToPattern(toPattern, code, location, search));
    EXPECT_EQ(code, expected);
    InputFile toCode(std::make_unique<ChunkedSource>(bytes, InputFile::kReadSize));
    EXPECT_FALSE(toCode.atEnd());
    EXPECT_FALSE(scanFileRecordsToCode(toCode, code, location, 999));
    EXPECT_EQ(code, expected);
  }
  takeShortcuts(true);
}

TEST(ReadingWays, TheBytesNextToTheDigitsAreNoDigitsInAnyPlaceOfTheCode) {
  // '/' and ':' stand right below and above '0'-'9': in any of the three
  // places of a code they end the number, as the number rule reads it,
  // whether the record stands alone or in a run of common records.
  const struct {
    const char* code;
    Single value;
  } kCases[] = {
      {"/21", 0}, {"2/1", 2}, {"21/", 21}, {":21", 0}, {"2:1", 2}, {"21:", 21},
  };
  std::string run;
  for (std::size_t i = 0; i < 40; ++i) run += commonRecords()[i % 5];
  forEachBlockPath([&] {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.code);
      for (const std::string& before : {std::string(), run}) {
        const std::string bytes = before + c.code + ",Birch\r\n" + run;
        const std::string found = std::to_string(static_cast<int>(c.value)) + "|Birch";
        const std::vector<std::string> expected = {found, "last 305|Lower Clear"};
        EXPECT_EQ(searched(bytes, InputFile::kReadSize, Text("BIRCH"), Reading::ToPlace), expected);
        EXPECT_EQ(searched(bytes, InputFile::kReadSize, Text(), Reading::ToCode, c.value),
                  expected);
        EXPECT_EQ(searched(bytes, InputFile::kReadSize, Text("BIRCH"), Reading::RecordByRecord),
                  expected);
      }
    }
  });
}

TEST(FileTableReadRecord, ReadsANumberThenATextAsTheListOfFieldsDoes) {
  testing_support::MemoryFileSystem files;
  files.files["AC.DAT"] = "212,\"New York, NY\"\r\n 2.08E2 Westgate\r\n";
  FileTable table(files);
  Single code = 0;
  Text location;
  EXPECT_EQ(errorOf([&] { table.readFields(1, code, location); }), runtime::kBadFileNameOrNumber);
  table.openForInput(Text("AC.DAT"), 1);
  table.readFields(1, code, location);
  EXPECT_EQ(code, 212);
  EXPECT_EQ(location.view(), "New York, NY");
  table.readFields(1, code, location);
  EXPECT_EQ(code, 208);
  EXPECT_EQ(location.view(), "Westgate");
  EXPECT_TRUE(table.atEndOfFile(1));
  // A number item read before the failing text item keeps its new value.
  files.files["AC.DAT"] = "201,";
  table.closeFile(1);
  table.openForInput(Text("AC.DAT"), 1);
  EXPECT_EQ(errorOf([&] { table.readFields(1, code, location); }), runtime::kInputPastEndOfFile);
  EXPECT_EQ(code, 201);
  EXPECT_EQ(location.view(), "Westgate");
}

TEST(InputFileWindow, ShowsTheBufferedBytesUpToAByte26) {
  InputFile file(
      std::make_unique<ChunkedSource>("ab\0c\x1a"
                                      "de"s,
                                      InputFile::kReadSize));
  // Nothing is read before the first character is asked for.
  EXPECT_TRUE(file.window().empty());
  EXPECT_EQ(file.nextChar(), 'a');
  file.unreadChar();
  ASSERT_EQ(file.window().size(), 4u);
  EXPECT_EQ(file.nulFreeLength(), 2u);
  file.advance(3);
  // Behind the NUL, the rest of the window holds none.
  EXPECT_EQ(file.nulFreeLength(), 1u);
  EXPECT_EQ(file.nextChar(), 'c');
  file.unreadChar();
  EXPECT_EQ(file.nextChar(), 'c');
  EXPECT_TRUE(file.window().empty());
  EXPECT_FALSE(file.nextChar().has_value());
  EXPECT_TRUE(file.atEnd());
}

}  // namespace
}  // namespace datainput
