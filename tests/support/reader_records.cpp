#include "support/reader_records.h"

#include <cmath>
#include <string>
#include <vector>

#include "datainput/window_scan.h"
#include "runtime/errors.h"
#include "values/text.h"

namespace testing_support {

using namespace std::string_literals;

const std::vector<std::string>& commonRecords() {
  static const std::vector<std::string> records = {"301,Oakwood\r\n", "302,\"Glen, Park\"\r\n",
                                                   "303,\r\n", "304,\"\"\r\n",
                                                   "305,Lower Clear\r\n"};
  return records;
}

const std::vector<std::string>& uncommonRecords() {
  static const std::vector<std::string> records = {
      "212,\"a\"b\"\r\n",
      "212, x\r\n",
      "2120,x\r\n",
      "21,x\r\n",
      "212,x\n",
      "212,\"x\r\ny\"\r\n",
      "212,\tx\r\n",
      "212,x,y\r\n",
      "212,\"x\",\r\n",
      "212,\"x\" \r\n",
      "212,x\0y\r\n"s,
      "212,x\"\r\n",
      "212,\"\r\n",
      "212,\r\n",
      "\r\n",
      "212,x\r\r\n",
      "212,\"a,b\"c\r\n",
      "2a2,x\r\n",
      "212,\"\"\r\n",
      "212\r\n",
      "21x,y\r\n",
      "x12,y\r\n",
      // The bytes right below and above the digits, in each place of a code.
      "/12,y\r\n",
      "2/2,y\r\n",
      "21/,y\r\n",
      ":12,y\r\n",
      "2:2,y\r\n",
      "21:,y\r\n",
  };
  return records;
}

std::vector<std::string> searchedRecords(datainput::InputFile& file, Reading reading,
                                         const values::UpperTextSearch& search,
                                         values::Single wanted,
                                         const std::function<void(std::size_t)>& afterFound) {
  std::vector<std::string> found;
  values::Single code = -1;
  values::Text location("old");
  const auto show = [&] {
    // Whole codes as integers; others (1e21 and the like) as they are.
    const bool whole = std::fabs(code) < 1e18f && code == std::trunc(code);
    return (whole ? std::to_string(static_cast<long long>(code)) : std::to_string(code)) + "|" +
           std::string(location.view());
  };
  try {
    while (!file.atEnd()) {
      bool told = false;
      switch (reading) {
        case Reading::RecordByRecord:
          datainput::scanFileRecord(file, code, location);
          break;
        case Reading::ToPlace:
          told = datainput::scanFileRecordsToPattern(file, code, location, search);
          break;
        case Reading::ToCode:
          told = datainput::scanFileRecordsToCode(file, code, location, wanted);
          break;
      }
      const bool match = wanted >= 0 ? code == wanted : search.findIn(location) != 0;
      if (match) {
        found.push_back(show());
        if (afterFound) afterFound(found.size());
      }
      // What the reading tells of the last record is what the test says.
      if (reading != Reading::RecordByRecord && told != match) {
        found.push_back("told " + std::to_string(told) + ": " + show());
      }
    }
  } catch (const runtime::RunTimeError& error) {
    found.push_back("error " + std::to_string(error.number()));
  }
  found.push_back("last " + show());
  return found;
}

}  // namespace testing_support
