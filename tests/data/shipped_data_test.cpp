// Checks data/AC.DAT, the area-code file that ships with the program: its
// bytes line by line, what the program's own file reader makes of it, that
// it holds a record for every area code in tools/nanp_codes.txt (the codes
// that libphonenumber-js accepts, written with the file), that overlays and
// well-known codes name the right places, and that the searches a user
// makes find the codes a user expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "datainput/input_file.h"
#include "support/fakes.h"
#include "values/single.h"
#include "values/text.h"

namespace {

constexpr std::size_t kMaxLocation = 72;  // location + " (212)" fits 80 columns
constexpr std::size_t kMinCodes = 400;

std::string sourceDir() {
  if (const char* dir = std::getenv("ZONEDEX_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
#ifdef ZONEDEX_SOURCE_DIR
  return ZONEDEX_SOURCE_DIR;
#else
  return ".";
#endif
}

// The file's bytes, read once.
const std::string& shippedBytes() {
  static const std::string bytes = [] {
    const std::string path = sourceDir() + "/data/AC.DAT";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      ADD_FAILURE() << "cannot open " << path;
      return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// The lines without their CR LF; a last line without one is kept as it is,
// so that the line-end check can see it.
std::vector<std::string> shippedLines() {
  std::vector<std::string> lines;
  std::string_view rest = shippedBytes();
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(rest);
      break;
    }
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  return lines;
}

struct Record {
  int code = 0;
  std::string location;
};

// The accepted codes, from the list written beside the generator: one
// "code types members" line each, "#" lines are comments.
std::vector<int> acceptedCodes() {
  const std::string path = sourceDir() + "/tools/nanp_codes.txt";
  std::ifstream file(path);
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  std::vector<int> codes;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    int code = 0;
    std::string types;
    std::string members;
    if (!(fields >> code >> types >> members)) {
      ADD_FAILURE() << "malformed line in " << path << ": " << line;
      continue;
    }
    codes.push_back(code);
  }
  return codes;
}

// Takes one line apart by the file's strict form, independently of the
// program's reader: three digits, a comma, and a location that is either
// unquoted (no comma, no quote at its start, no blank at either end) or
// quoted (no quote inside). Explains the first fault it meets.
std::optional<Record> parseLine(std::string_view line, std::string& fault) {
  for (const char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 126) {
      fault = "byte " + std::to_string(code) + " outside printable ASCII";
      return std::nullopt;
    }
  }
  if (line.size() < 5 || line[3] != ',') {
    fault = "not three digits and a comma before a location";
    return std::nullopt;
  }
  Record record;
  for (std::size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') {
      fault = "area code is not three digits";
      return std::nullopt;
    }
    record.code = record.code * 10 + (line[i] - '0');
  }
  std::string_view location = line.substr(4);
  if (location.front() == '"') {
    if (location.size() < 2 || location.back() != '"') {
      fault = "quoted location does not end with its quote";
      return std::nullopt;
    }
    location = location.substr(1, location.size() - 2);
    if (location.find('"') != std::string_view::npos) {
      fault = "quote inside a quoted location";
      return std::nullopt;
    }
  } else if (location.find(',') != std::string_view::npos) {
    fault = "unquoted location holds a comma";
    return std::nullopt;
  }
  if (location.empty() || location.front() == ' ' || location.back() == ' ') {
    fault = "location empty or with blanks at its ends";
    return std::nullopt;
  }
  record.location = std::string(location);
  return record;
}

// The file taken apart line by line by the strict form, once.
struct ShippedRecords {
  std::vector<Record> records;
  /// One "fault: line" text for each line that fails the form.
  std::vector<std::string> faults;
};

const ShippedRecords& shipped() {
  static const ShippedRecords parsed = [] {
    ShippedRecords result;
    for (const std::string& line : shippedLines()) {
      std::string fault;
      if (auto record = parseLine(line, fault)) {
        result.records.push_back(*record);
      } else {
        result.faults.push_back(fault + ": " + line);
      }
    }
    return result;
  }();
  return parsed;
}

// The tests of the records need every line well formed; a malformed line
// is reported once, by ShippedDataLines.EveryLineIsAWellFormedRecord.
class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shipped().faults.empty()) << "malformed lines, see ShippedDataLines";
  }
};

// The location search as a user makes it: the typed text upper-cased, found
// anywhere in the upper-cased location.
std::set<int> codesFoundFor(std::string_view typed) {
  const values::Text pattern = values::toUpper(values::Text(typed));
  std::set<int> codes;
  for (const Record& record : shipped().records) {
    if (values::findText(values::toUpper(values::Text(record.location)), pattern) != 0) {
      codes.insert(record.code);
    }
  }
  return codes;
}

// The location of a code's only record; fails the test when there is none.
std::string locationOf(int code) {
  for (const Record& record : shipped().records) {
    if (record.code == code) return record.location;
  }
  ADD_FAILURE() << code << " has no record";
  return std::string();
}

// The first city of "Region: City, City", or the empty text.
std::string firstCity(std::string_view location) {
  const std::size_t colon = location.find(": ");
  if (colon == std::string_view::npos) return std::string();
  std::string_view cities = location.substr(colon + 2);
  return std::string(cities.substr(0, cities.find(", ")));
}

std::string describe(const std::set<int>& codes) {
  std::ostringstream out;
  for (const int code : codes) out << code << ' ';
  return out.str();
}

TEST(ShippedDataLines, FileEndsWithOneLineEndAndHoldsNoEndMark) {
  const std::string& bytes = shippedBytes();
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "last line must end with CR LF";
  EXPECT_NE(bytes.substr(0, 2), "\r\n") << "file starts with an empty line";
  EXPECT_EQ(bytes.find("\r\n\r\n"), std::string::npos) << "an empty line between records";
  EXPECT_EQ(bytes.find('\x1a'), std::string::npos) << "byte 26 would end the data";
  // Every CR is followed by LF and every LF preceded by CR.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at byte " << i;
    } else if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
    }
  }
}

TEST(ShippedDataLines, EveryLineIsAWellFormedRecord) {
  EXPECT_FALSE(shippedLines().empty());
  for (const std::string& fault : shipped().faults) ADD_FAILURE() << fault;
}

TEST_F(ShippedData, CodesAreUniqueThreeDigitCodesInOrder) {
  const std::vector<Record>& records = shipped().records;
  EXPECT_GE(records.size(), kMinCodes);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_GE(records[i].code, 200) << records[i].code;
    EXPECT_LE(records[i].code, 999) << records[i].code;
    if (i > 0) {
      EXPECT_LT(records[i - 1].code, records[i].code)
          << "out of order or repeated after " << records[i - 1].code;
    }
  }
}

TEST_F(ShippedData, LocationsFitOnOneRowBesideTheirCode) {
  for (const Record& record : shipped().records) {
    EXPECT_LE(record.location.size(), kMaxLocation) << record.code << ' ' << record.location;
  }
}

TEST_F(ShippedData, ProgramReaderGivesEachLineAsOneRecordAndEndsCleanly) {
  const std::vector<Record>& expected = shipped().records;
  ASSERT_FALSE(expected.empty());

  testing_support::MemoryFileSystem files;
  files.files["AC.DAT"] = shippedBytes();
  datainput::FileTable table(files);
  table.openForInput(values::Text("AC.DAT"), 1);

  std::size_t index = 0;
  while (!table.atEndOfFile(1)) {
    ASSERT_LT(index, expected.size()) << "more records read than the file has lines";
    values::Single code = 0;
    values::Text location;
    table.readFields(1, {&code, &location});
    const Record& line = expected[index];
    EXPECT_EQ(code, static_cast<values::Single>(line.code)) << "record " << index + 1;
    EXPECT_EQ(std::string(location.view()), line.location) << "record " << index + 1;
    ++index;
  }
  EXPECT_EQ(index, expected.size()) << "records read and lines differ";
  table.closeFile(1);
}

TEST_F(ShippedData, EveryAcceptedCodeHasExactlyOneRecord) {
  const std::vector<int> accepted = acceptedCodes();
  // The list is the plan's: hundreds of codes, the newest among them.
  ASSERT_GE(accepted.size(), kMinCodes);
  for (const int code : {212, 273, 633, 800, 876}) {
    EXPECT_NE(std::find(accepted.begin(), accepted.end(), code), accepted.end())
        << code << " missing from the code list";
  }
  std::map<int, int> recordsByCode;
  for (const Record& record : shipped().records) ++recordsByCode[record.code];
  for (const int code : accepted) {
    const auto found = recordsByCode.find(code);
    EXPECT_TRUE(found != recordsByCode.end()) << "no record for accepted code " << code;
  }
  for (const auto& [code, count] : recordsByCode) {
    EXPECT_EQ(count, 1) << code << " has " << count << " records";
  }
}

TEST_F(ShippedData, OverlaysLeadWithTheirParentsFirstCity) {
  struct Case {
    int overlay;
    int parent;
  };
  constexpr Case kCases[] = {
      {934, 631},
      {728, 561},
      {659, 205},
      {862, 973},
      {774, 508},
      {224, 847},
      {779, 815},
      {226, 519},
      {548, 519},
      {382, 519},
      {646, 212},
      {332, 212},
      {929, 718},
      {347, 718},
      {445, 215},
      {267, 215},
      {857, 617},
      {872, 312},
      {771, 202},
      {726, 210},
      {234, 330},
      {647, 416},
      {437, 416},
      {942, 416},
      {438, 514},
      {263, 514},
      {289, 905},
      {365, 905},
      {742, 905},
      {343, 613},
      {753, 613},
      {249, 705},
      {683, 705},
      {367, 418},
      {581, 418},
      {431, 204},
      {584, 204},
      {474, 306},
      {639, 306},
      {468, 819},
      {873, 819},
      {354, 450},
      {579, 450},
      {428, 506},
      {782, 902},
      {879, 709},
      // In service before libphonenumber-js accepts them, and 686 over
      // Richmond's 804 (not 703).
      {861, 309},
      {624, 716},
      {436, 440},
      {357, 559},
      {729, 423},
      {457, 318},
      {679, 313},
      {483, 334},
      {686, 804},
  };
  for (const Case& c : kCases) {
    const std::string parent = firstCity(locationOf(c.parent));
    ASSERT_FALSE(parent.empty()) << c.parent << " names no city: " << locationOf(c.parent);
    EXPECT_EQ(firstCity(locationOf(c.overlay)), parent)
        << c.overlay << " overlays " << c.parent << ", has " << locationOf(c.overlay);
  }
}

TEST_F(ShippedData, KnownCodesNameTheirLeadingPlaces) {
  struct Case {
    int code;
    std::string_view locationStart;
  };
  constexpr Case kCases[] = {
      // Manhattan and the codes laid over it.
      {212, "New York: New York City (Manhattan)"},
      {646, "New York: New York City (Manhattan)"},
      {332, "New York: New York City (Manhattan)"},
      {416, "Ontario: Toronto"},
      {647, "Ontario: Toronto"},
      {437, "Ontario: Toronto"},
      {514, "Quebec: Montreal"},
      {438, "Quebec: Montreal"},
      {876, "Jamaica: Kingston"},
      {658, "Jamaica: Kingston"},
      // Codes laid over a whole province name its largest cities.
      {368, "Alberta: Calgary, Edmonton"},
      {825, "Alberta: Calgary, Edmonton"},
      {587, "Alberta: Calgary, Edmonton"},
      {257, "British Columbia: Vancouver, Victoria"},
      {236, "British Columbia: Vancouver, Victoria"},
      {672, "British Columbia: Vancouver, Victoria"},
      {778, "British Columbia: Vancouver, Victoria"},
      // The largest city leads where exchange counts are close.
      {763, "Minnesota: Brooklyn Park"},
      {802, "Vermont: Burlington"},
      {561, "Florida: West Palm Beach"},
      // Towns, not the islands they stand on.
      {242, "Bahamas: Nassau, Freeport, "},
      {340, "US Virgin Islands: Charlotte Amalie, Christiansted, Frederiksted"},
      // The newest codes: what the sources say of them.
      {273, "Canada"},
      {633, "Canada: personal communications services"},
      // The overlays in service before libphonenumber-js accepts them lead
      // with their parents' first cities.
      {861, "Illinois: Peoria"},
      {624, "New York: Buffalo"},
      {436, "Ohio: Parma"},
      {357, "California: Fresno"},
      {729, "Tennessee: Chattanooga"},
      {457, "Louisiana: Shreveport"},
      {679, "Michigan: Detroit"},
      {483, "Alabama: Montgomery"},
      {686, "Virginia: Richmond"},
      // The places a person looks for: the code's own largest cities, the
      // capital of each territory, merged cities by their current names,
      // names as the places write them.
      {440, "Ohio: Parma, Lorain, Elyria, Mentor"},
      {631, "New York: Huntington, Brentwood, Islip"},
      {934, "New York: Huntington, Brentwood, Islip"},
      {516, "New York: Hempstead, Levittown, Freeport"},
      {363, "New York: Hempstead, Levittown, Freeport"},
      {867, "Northwest Territories/Nunavut/Yukon: Whitehorse, Yellowknife, Iqaluit"},
      {418, "Quebec: Quebec City, Saguenay"},
      {581, "Quebec: Quebec City, Saguenay"},
      {367, "Quebec: Quebec City, Saguenay"},
      {514, "Quebec: Montreal, LaSalle"},
      {320, "Minnesota: St. Cloud"},
      {917, "New York: Manhattan, Brooklyn, Bronx, Queens, Staten Island"},
  };
  for (const Case& c : kCases) {
    const std::string location = locationOf(c.code);
    EXPECT_EQ(location.substr(0, c.locationStart.size()), c.locationStart)
        << c.code << " has " << location;
  }
  // An overlay with no cities of its own lists all of its parent's.
  EXPECT_EQ(locationOf(934), locationOf(631));
}

TEST_F(ShippedData, WellKnownCodesNameTheirPlace) {
  struct Case {
    int code;
    std::string_view expected;
  };
  constexpr Case kCases[] = {
      {212, "New York"},
      {718, "New York"},
      {213, "Los Angeles"},
      {312, "Chicago"},
      {617, "Boston"},
      {305, "Miami"},
      {202, "District of Columbia"},
      {808, "Hawaii"},
      {907, "Alaska"},
      {416, "Toronto"},
      {514, "Montreal"},  // written without its accent
      {604, "British Columbia"},
      {604, "Vancouver"},
      {902, "Nova Scotia"},
      {902, "Prince Edward Island"},
      {867, "Yukon"},
      {876, "Jamaica"},
      {876, "Kingston"},
      {787, "San Juan"},
      {809, "Santo Domingo"},
      {787, "Puerto Rico"},
      {671, "Guam"},
      {800, "Toll-free"},
      {888, "Toll-free"},
      {900, "Premium-rate"},
      {600, "Canada"},
      {710, "government"},
  };
  const std::vector<Record>& records = shipped().records;
  for (const Case& c : kCases) {
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const Record& r) { return r.code == c.code; });
    ASSERT_NE(record, records.end()) << c.code << " missing";
    EXPECT_NE(record->location.find(c.expected), std::string::npos)
        << c.code << " should name " << c.expected << ", has " << record->location;
  }
}

TEST_F(ShippedData, UpperCasedSearchFindsEveryCodeOfAPlace) {
  struct Case {
    std::string_view typed;
    std::set<int> mustFind;
  };
  const Case kCases[] = {
      {"toronto", {416, 647}},       {"TORONTO", {416, 647}},      {"new york", {212, 718, 917}},
      {"montreal", {514}},           {"Honolulu", {808}},          {"jamaica", {876}},
      {"quebec", {418, 514, 819}},   {"ontario", {416, 613, 905}}, {"Iqaluit", {867}},
      {"saguenay", {418, 581, 367}}, {"Parma", {440, 436}},
  };
  for (const Case& c : kCases) {
    const std::set<int> found = codesFoundFor(c.typed);
    for (const int code : c.mustFind) {
      EXPECT_TRUE(found.count(code) == 1)
          << c.typed << " does not find " << code << "; finds " << describe(found);
    }
  }
}

TEST_F(ShippedData, EachBoroughOfNewYorkCityFindsItsCodes) {
  struct Case {
    std::string_view typed;
    std::set<int> mustFind;
    /// Whether nothing else holds the name (Brooklyn Park, Minnesota, and
    /// Manhattan, Kansas, do).
    bool only;
  };
  const std::set<int> outerBoroughs = {347, 718, 917, 929};
  const Case kCases[] = {
      {"Manhattan", {212, 332, 646, 917}, false},
      {"Brooklyn", outerBoroughs, false},
      {"queens", outerBoroughs, true},
      {"BRONX", outerBoroughs, true},
      {"Staten Island", outerBoroughs, true},
  };
  for (const Case& c : kCases) {
    const std::set<int> found = codesFoundFor(c.typed);
    if (c.only) {
      EXPECT_EQ(found, c.mustFind) << c.typed << " finds " << describe(found);
      continue;
    }
    for (const int code : c.mustFind) {
      EXPECT_TRUE(found.count(code) == 1)
          << c.typed << " does not find " << code << "; finds " << describe(found);
    }
  }
}

TEST_F(ShippedData, NamesThatMisleadFindNothingWhereTheyWouldMislead) {
  struct Case {
    std::string_view typed;
    std::set<int> mustNotFind;
    std::string_view why;
  };
  const Case kCases[] = {
      {"Cleveland", {436, 440}, "Cleveland itself is 216"},
      {"Akron", {712}, "a small town of Iowa, not Ohio's Akron"},
      {"Chicoutimi", {367, 418, 581}, "Saguenay since 2002"},
      {"Dawson", {867}, "the territories are named by their capitals"},
      {"Jamaica", {347, 718, 917, 929}, "a part of Queens, not the country"},
      {"Des Moines", {206}, "a small city of Washington, not Iowa's capital"},
      {"Montgomery", {936}, "a small town of Texas, not Alabama's capital"},
  };
  for (const Case& c : kCases) {
    const std::set<int> found = codesFoundFor(c.typed);
    for (const int code : c.mustNotFind) {
      EXPECT_EQ(found.count(code), 0u) << c.typed << " finds " << code << ": " << c.why;
    }
  }
}

// The places of "Region: City, City", each without the " Township" or
// " Charter Township" that would make a town's name into another place.
std::vector<std::string> placesOf(std::string_view location) {
  std::vector<std::string> places;
  const std::size_t colon = location.find(": ");
  if (colon == std::string_view::npos) return places;
  std::string_view rest = location.substr(colon + 2);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(", ");
    std::string_view place = rest.substr(0, comma);
    for (const std::string_view suffix : {" Charter Township", " Township"}) {
      if (place.size() > suffix.size() && place.substr(place.size() - suffix.size()) == suffix) {
        place.remove_suffix(suffix.size());
        break;
      }
    }
    places.emplace_back(place);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
  return places;
}

TEST_F(ShippedData, NoRecordNamesAPlaceTwice) {
  for (const Record& record : shipped().records) {
    const std::vector<std::string> places = placesOf(record.location);
    const std::set<std::string> distinct(places.begin(), places.end());
    EXPECT_EQ(distinct.size(), places.size()) << record.code << " " << record.location;
  }
  // The rule itself, on the line it was made for.
  EXPECT_EQ(placesOf("Michigan: Flint, Brighton, Flint Township"),
            (std::vector<std::string>{"Flint", "Brighton", "Flint"}));
}

TEST_F(ShippedData, TollFreeSearchFindsExactlyTheTollFreeCodes) {
  const std::set<int> tollFree = {800, 833, 844, 855, 866, 877, 888};
  EXPECT_EQ(codesFoundFor("toll-free"), tollFree) << describe(codesFoundFor("toll-free"));
}

}  // namespace
