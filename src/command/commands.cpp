#include "command/commands.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "datainput/input_file.h"
#include "runtime/errors.h"
#include "terminal/cp437.h"
#include "values/number_syntax.h"
#include "values/number_to_text.h"
#include "values/single.h"
#include "values/text.h"
#include "values/upper_text_search.h"

namespace command {

namespace {

constexpr int kDataFile = 1;
constexpr std::string_view kDataFileName = "AC.DAT";

// A write to standard output failed: reported once, on standard error.
struct OutputFailed {};

void writeOut(const CommandDevices& devices, std::string_view text) {
  try {
    devices.output.write(text);
  } catch (const runtime::RunTimeError&) {
    throw OutputFailed{};
  }
}

void writeError(const CommandDevices& devices, std::string_view line) {
  std::string text(kProgramName);
  text += ": ";
  text += line;
  text += '\n';
  devices.errors.write(text);
}

/// Whether a terminal that is not UTF-8 takes the byte as a control code
/// (C0, DEL, and C1 in an 8-bit terminal) rather than as a glyph.
bool isTerminalControl(unsigned char byte) { return byte < 32 || (byte >= 127 && byte < 160); }

/// The data file's bytes in the terminal's encoding. In UTF-8 every byte
/// is its code page 437 glyph; otherwise the bytes are written as they
/// are, except that a terminal is never sent a control code from the file
/// (a location holding ESC would otherwise drive the user's terminal): it
/// gets the glyph's ASCII stand-in, as the screen shows it there.
void appendEncoded(std::string& line, std::string_view bytes, const CommandDevices& devices) {
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (devices.utf8) {
      line += terminal::cp437Utf8(code);
    } else if (devices.outputIsTerminal && isTerminalControl(code)) {
      line += terminal::cp437Ascii(code);
    } else {
      line += byte;
    }
  }
}

/// "CODE LOCATION": the code as the location search shows it, without the
/// blank for its sign.
void printMatch(const CommandDevices& devices, values::Single code, const values::Text& location) {
  std::string line(values::trimLeft(values::numberToText(code)).view());
  line += ' ';
  appendEncoded(line, location.view(), devices);
  line += '\n';
  writeOut(devices, line);
}

/// The area-code search's test of a typed code: a value from 100 to 999.
std::optional<values::Single> areaCodeOf(const std::string& text) {
  const values::Single code = values::toSingle(values::textToNumber(values::Text(text)));
  if (code < 100 || code > 999) return std::nullopt;
  return code;
}

/// Reads every record of the data file, as the searches read them, and
/// hands each to `record`. Raises what the reader raises.
template <typename Record>
void forEachRecord(const CommandDevices& devices, Record record) {
  datainput::FileTable files(devices.files);
  files.openForInput(values::Text(kDataFileName), kDataFile);
  values::Single recordCode = 0;
  values::Text recordLocation;
  while (!files.atEndOfFile(kDataFile)) {
    files.readFields(kDataFile, recordCode, recordLocation);
    record(recordCode, recordLocation);
  }
  files.closeFile(kDataFile);
}

/// Prints the records that match the look-up text; true when one did.
bool lookUp(const std::string& text, const CommandDevices& devices) {
  bool found = false;
  const auto printWhen = [&](bool matches, values::Single code, const values::Text& location) {
    if (!matches) return;
    printMatch(devices, code, location);
    found = true;
  };
  if (asksForAreaCode(text)) {
    const std::optional<values::Single> code = areaCodeOf(text);
    if (!code) return false;
    forEachRecord(devices, [&](values::Single recordCode, const values::Text& location) {
      printWhen(recordCode == *code, recordCode, location);
    });
  } else {
    const values::UpperTextSearch search(values::toUpper(values::Text(text)));
    forEachRecord(devices, [&](values::Single recordCode, const values::Text& location) {
      printWhen(search.findIn(location) != 0, recordCode, location);
    });
  }
  return found;
}

/// How many records the data file holds.
std::size_t countRecords(const CommandDevices& devices) {
  std::size_t count = 0;
  forEachRecord(devices, [&](values::Single, const values::Text&) { ++count; });
  return count;
}

/// "Data file: NAME", and what is wrong with it when it cannot be read.
std::string dataFileLine(const CommandDevices& devices, const std::string& description) {
  return "Data file: " + devices.files.lastTried() + description + "\n";
}

std::string dataFileFault(const runtime::RunTimeError& error) {
  return " (cannot be read: " + std::string(runtime::messageText(error.number())) + ")";
}

int showHelp(const CommandDevices& devices) {
  std::string fault;
  try {
    devices.files.openForReading(kDataFileName);
  } catch (const runtime::RunTimeError& error) {
    fault = dataFileFault(error);
  }
  std::string text =
      "Usage: zonedex [--data FILE]         the area-code finder on an 80x25 colour screen\n"
      "       zonedex [--data FILE] CODE    the locations of a three-digit area code\n"
      "       zonedex [--data FILE] PLACE   the area codes whose location holds PLACE\n"
      "       zonedex --help | --version\n"
      "\n"
      "Finds North American telephone area codes in an area-code file.\n"
      "\n"
      "On the screen, press A to search by area code or L by a full or partial\n"
      "location name, type it and press Enter; after the results Y searches again\n"
      "and N ends. In the input line: Left, Right, Home, End, Backspace, Del, Ins\n"
      "(insert or overwrite), Escape (empty the line), Enter; Ctrl-C breaks.\n"
      "\n"
      "A look-up prints one line per match, CODE LOCATION, and ends with status 0\n"
      "when something was found, 1 when nothing was, 2 on a usage error or a data\n"
      "file that cannot be read. Letters match whatever their case:\n"
      "  zonedex 212     zonedex york     zonedex \"new york\"\n"
      "\n";
  text += dataFileLine(devices, fault);
  text +=
      "  (--data FILE; else AC.DAT in the current directory, its name in any case;\n"
      "  else, for an installed zonedex, the AC.DAT installed with it)\n"
      "\n"
      "Options:\n"
      "  --data FILE   read the area codes from FILE\n"
      "  -h, --help    show this help\n"
      "  --version     show the version, the data file's records and sources\n";
  writeOut(devices, text);
  return 0;
}

int showVersion(const CommandDevices& devices) {
  std::string records;
  try {
    const std::size_t count = countRecords(devices);
    records = ", " + std::to_string(count) + (count == 1 ? " record" : " records");
  } catch (const runtime::RunTimeError& error) {
    records = dataFileFault(error);
  }
  std::string text = "zonedex " ZONEDEX_VERSION "\n";
  text += dataFileLine(devices, records);
  text +=
      "Shipped data file: area codes of the North American Numbering Plan from " ZONEDEX_DATA_SOURCE
      "\n";
  writeOut(devices, text);
  return 0;
}

}  // namespace

int runCommand(const Arguments& arguments, const CommandDevices& devices) {
  int status = kFound;
  try {
    switch (arguments.action) {
      case Action::Help:
        status = showHelp(devices);
        break;
      case Action::Version:
        status = showVersion(devices);
        break;
      case Action::UsageError:
        writeError(devices, arguments.usageError);
        devices.errors.write("Try 'zonedex --help' for more information.\n");
        return kUsageError;
      case Action::LookUp:
      case Action::Screen:
        if (arguments.lookUpText.size() > values::kMaxTextLength) {
          writeError(devices, "the look-up text is longer than " +
                                  std::to_string(values::kMaxTextLength) + " bytes");
          return kUsageError;
        }
        try {
          status = lookUp(arguments.lookUpText, devices) ? kFound : kNoneFound;
        } catch (const runtime::RunTimeError& error) {
          // What was found before the fault is written out first.
          devices.output.flush();
          writeError(devices, devices.files.lastTried() + ": " +
                                  std::string(runtime::messageText(error.number())));
          return kUsageError;
        }
        break;
    }
    devices.output.flush();
    return status;
  } catch (const OutputFailed&) {
  } catch (const runtime::RunTimeError&) {
    // The flush at the end failed.
  }
  writeError(devices,
             "standard output: " + std::string(runtime::messageText(runtime::kDeviceIoError)));
  return kUsageError;
}

}  // namespace command
