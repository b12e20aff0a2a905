// The keys of real terminals, as recorded (tools/record_keys.sh) or taken
// from their documentation, in tests/terminal/keys/: every key decodes to
// its key press with the terminal's terminfo strings, and for the terminals
// the built-in table knows, without them. No terminal or terminfo database
// is needed: the fixtures hold the strings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/key_press.h"
#include "terminal/decode_keys.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_description.h"

namespace terminal {
namespace {

using console::characterKey;
using console::extendedKey;
using console::KeyPress;
namespace scan = console::scan;

// The key press each key name of the fixtures stands for.
const std::map<std::string, KeyPress>& expectedKeys() {
  static const std::map<std::string, KeyPress> keys = [] {
    std::map<std::string, KeyPress> map = {
        {"a", characterKey('a')},
        {"Enter", characterKey(13)},
        {"Backspace", characterKey(8)},
        {"Tab", characterKey(9)},
        {"Shift-Tab", extendedKey(scan::kShiftTab)},
        {"Escape", characterKey(27)},
        {"Ctrl-C", characterKey(3)},
        {"Ctrl-J", characterKey(13)},  // a line feed, as the keypad's Enter of some
        {"Ctrl-R", characterKey(18)},
        {"Ctrl-T", characterKey(20)},
        {"Ins", extendedKey(scan::kIns)},
        {"Del", extendedKey(scan::kDel)},
        {"Home", extendedKey(scan::kHome)},
        {"End", extendedKey(scan::kEnd)},
        {"PgUp", extendedKey(scan::kPgUp)},
        {"PgDn", extendedKey(scan::kPgDn)},
        {"Up", extendedKey(scan::kUp)},
        {"Down", extendedKey(scan::kDown)},
        {"Left", extendedKey(scan::kLeft)},
        {"Right", extendedKey(scan::kRight)},
        {"Ctrl-Left", extendedKey(scan::kCtrlLeft)},
        {"Ctrl-Right", extendedKey(scan::kCtrlRight)},
        {"Ctrl-Home", extendedKey(scan::kCtrlHome)},
        {"Ctrl-End", extendedKey(scan::kCtrlEnd)},
        {"Ctrl-PgUp", extendedKey(scan::kCtrlPgUp)},
        {"Ctrl-PgDn", extendedKey(scan::kCtrlPgDn)},
        {"Ctrl-Up", extendedKey(scan::kCtrlUp)},
        {"Ctrl-Down", extendedKey(scan::kCtrlDown)},
        {"Ctrl-Del", extendedKey(scan::kCtrlDel)},
        {"F11", extendedKey(scan::kF11)},
        {"F12", extendedKey(scan::kF12)},
        {"KP_Enter", characterKey(13)},
        {"KP_Add", characterKey('+')},
        {"KP_Subtract", characterKey('-')},
        {"KP_Multiply", characterKey('*')},
        {"KP_Divide", characterKey('/')},
        {"KP_Decimal", characterKey('.')},
        {"Pause", console::breakKey()},
        // The keypad's cursor block with Num Lock off, in the program's own
        // modes: the cursor keys, never digits.
        {"KP_Left", extendedKey(scan::kLeft)},
        {"KP_Right", extendedKey(scan::kRight)},
        {"KP_Up", extendedKey(scan::kUp)},
        {"KP_Down", extendedKey(scan::kDown)},
        {"KP_Home", extendedKey(scan::kHome)},
        {"KP_End", extendedKey(scan::kEnd)},
        {"KP_Insert", extendedKey(scan::kIns)},
        {"KP_Delete", extendedKey(scan::kDel)},
        {"KP_Prior", extendedKey(scan::kPgUp)},
        {"KP_Next", extendedKey(scan::kPgDn)},
    };
    for (int n = 1; n <= 10; ++n) {
      map.emplace("F" + std::to_string(n),
                  extendedKey(static_cast<std::uint8_t>(scan::kF1 + n - 1)));
    }
    for (int n = 0; n <= 9; ++n) {
      map.emplace("KP_" + std::to_string(n), characterKey(static_cast<std::uint8_t>('0' + n)));
    }
    return map;
  }();
  return keys;
}

// \E, \xHH and \\ as the fixtures write bytes.
std::string unescape(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
    } else if (text[i + 1] == 'E') {
      bytes += '\x1b';
      ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
      bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += text[i + 1];
      ++i;
    }
  }
  return bytes;
}

struct RecordedKey {
  std::string mode;  // normal, keypad (smkx), program (the start modes), program-numlock-off
  std::string name;
  std::string bytes;   // empty: the terminal sent nothing (it kept the key)
  std::string sameAs;  // a key the terminal cannot tell it from, whose press it gives
};

struct Fixture {
  std::string file;
  std::string terminal;
  std::string version;
  bool builtIn = false;
  TerminalDescription description;
  std::vector<RecordedKey> keys;
};

Fixture readFixture(const std::filesystem::path& path) {
  Fixture fixture;
  fixture.file = path.filename().string();
  fixture.description.described = true;
  std::ifstream in(path);
  std::string line;
  std::string mode = "normal";
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string field;
    words >> field;
    if (field == "terminal") {
      words >> fixture.terminal;
    } else if (field == "version") {
      words >> fixture.version;
    } else if (field == "term") {
      words >> fixture.description.name;
    } else if (field == "builtin") {
      std::string value;
      words >> value;
      fixture.builtIn = value == "yes";
    } else if (field == "terminfo") {
      std::string capability, value;
      words >> capability >> value;
      fixture.description.strings.emplace(capability, unescape(value));
    } else if (field == "mode") {
      words >> mode;
    } else if (field == "key") {
      RecordedKey key;
      key.mode = mode;
      std::string bytes, as;
      words >> key.name >> bytes >> as >> key.sameAs;
      if (bytes != "-") key.bytes = unescape(bytes);
      fixture.keys.push_back(key);
    } else {
      ADD_FAILURE() << path << ": unknown line " << line;
    }
  }
  return fixture;
}

std::vector<Fixture> allFixtures() {
  std::vector<Fixture> fixtures;
  for (const auto& entry : std::filesystem::directory_iterator(ZONEDEX_KEY_FIXTURES)) {
    if (entry.path().extension() == ".txt") fixtures.push_back(readFixture(entry.path()));
  }
  return fixtures;
}

std::string describe(const std::vector<KeyPress>& keys) {
  std::string text;
  for (const KeyPress& key : keys) {
    text += key.kind == console::KeyKind::Character  ? " character "
            : key.kind == console::KeyKind::Extended ? " extended "
                                                     : " break ";
    text += std::to_string(key.code);
  }
  return text.empty() ? " nothing" : text;
}

TEST(KeyFixtures, EveryRecordedKeyDecodesToItsKeyPress) {
  const std::vector<Fixture> fixtures = allFixtures();
  ASSERT_GE(fixtures.size(), 7u) << "the fixtures of tests/terminal/keys";
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.file + ": " + fixture.terminal + " " + fixture.version +
                 ", TERM=" + fixture.description.name);
    std::vector<std::pair<const char*, KeyTable>> tables = {
        {"with its terminfo entry", keyTableFor(fixture.description)}};
    if (fixture.builtIn) {
      TerminalDescription unknown = fixture.description;
      unknown.described = false;
      tables.emplace_back("with the built-in table only", keyTableFor(unknown));
    }
    int sent = 0;
    for (const auto& [how, table] : tables) {
      for (const RecordedKey& key : fixture.keys) {
        if (key.bytes.empty()) continue;  // kept by the terminal
        ++sent;
        const std::string& name = key.sameAs.empty() ? key.name : key.sameAs;
        const auto expected = expectedKeys().find(name);
        ASSERT_NE(expected, expectedKeys().end()) << "no key press known for " << name;
        const std::vector<KeyPress> got = decodeSettled(table, key.bytes);
        EXPECT_EQ(got, std::vector<KeyPress>{expected->second})
            << how << ", " << key.mode << " mode: " << key.name << " gave" << describe(got);
      }
    }
    EXPECT_GT(sent, 0);
    std::cout << fixture.file << ": " << sent << " recorded keys decoded\n";
  }
}

// The fixtures' "program" modes were recorded with the keypad numeric and
// the cursor keys in application mode: what the program sends at start for
// each of these entries must be just that.
TEST(KeyFixtures, TheProgramsStartModesLeaveTheKeypadNumeric) {
  for (const Fixture& fixture : allFixtures()) {
    SCOPED_TRACE(fixture.file);
    const std::string atStart = modesFor(fixture.description).atStart;
    EXPECT_EQ(atStart.find("\x1b="), std::string::npos) << "keypad application mode";
    const std::string smkx(fixture.description.string("smkx"));
    if (smkx.find("\x1b[?1h") != std::string::npos) {
      EXPECT_NE(atStart.find("\x1b[?1h"), std::string::npos) << "cursor-key application mode";
    }
    if (fixture.description.string("rmkx").find("\x1b>") != std::string::npos) {
      EXPECT_NE(atStart.find("\x1b>"), std::string::npos) << "the keypad numeric";
    }
  }
}

}  // namespace
}  // namespace terminal
