// Terminfo entries as tic writes them, read by the program's own reader of
// the compiled format; broken, strange and hostile ones, on their own and
// under the real executable, which must start, draw and end as without an
// entry.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_texts.h"
#include "terminal/pty_session.h"
#include "terminal/terminal_description.h"
#include "terminal/terminfo_entry.h"

namespace terminal_test {
namespace {

using terminal::readCompiledEntry;
using terminal::TerminalDescription;
using testing_support::kClosingQuestion;
using testing_support::kMenuPrompt;

// An entry with standard and extended strings, and one that builds on it
// with a capability cancelled. colors#65536 does not fit in 16 bits: tic
// writes the 32-bit format for it.
constexpr std::string_view kEntries =
    "zonedex-test|an entry of the tests,\n"
    "\tam, cols#80, lines#25,\n"
    "\tsmkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>, kcuu1=\\EOA, kf1=\\EOP, kf12=\\E[24~,\n"
    "\tkdch1=\\E[3~, kDC=\\E[3;2~, kDC5=\\E[3;5~, Se=\\E[2 q, Ss=\\E[%p1%d q,\n"
    "\tCs=\\E]12;%p1%s\\007, Cr=\\E]112\\007, XT, Tc,\n"
    "zonedex-cancelled|the same without smkx and Se,\n"
    "\tsmkx@, Se@, use=zonedex-test,\n"
    "zonedex-wide|the same in the 32-bit format,\n"
    "\tcolors#65536, use=zonedex-test,\n";

// Compiles terminfo source with tic into a folder of its own.
class CompiledEntries {
 public:
  explicit CompiledEntries(std::string_view source) {
    folder_.write("entries.ti", source);
    const std::string command = "tic -x -o '" + folder_.path() + "' '" + folder_.path() +
                                "/entries.ti' 2>'" + folder_.path() + "/tic.log'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "tic failed: " << command;
  }

  const std::string& folder() const { return folder_.path(); }
  std::string pathOf(std::string_view name) const {
    return folder_.path() + "/" + std::string(1, name[0]) + "/" + std::string(name);
  }
  std::string bytesOf(std::string_view name) const {
    std::ifstream in(pathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void replace(std::string_view name, std::string_view bytes) const {
    std::ofstream(pathOf(name), std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  TemporaryDirectory folder_;
};

int magicOf(std::string_view entry) {
  return static_cast<unsigned char>(entry[0]) | (static_cast<unsigned char>(entry[1]) << 8);
}

TEST(CompiledEntry, ReadsTheStringsTicWroteInBothFormats) {
  const CompiledEntries entries(kEntries);
  const std::string legacy = entries.bytesOf("zonedex-test");
  const std::string wide = entries.bytesOf("zonedex-wide");
  ASSERT_FALSE(legacy.empty());
  ASSERT_FALSE(wide.empty());
  EXPECT_EQ(magicOf(legacy), 0432);
  EXPECT_EQ(magicOf(wide), 01036);
  const std::map<std::string, std::string, std::less<>> expected = {
      {"smkx", "\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}, {"kcuu1", "\x1bOA"},
      {"kf1", "\x1bOP"},         {"kf12", "\x1b[24~"},      {"kdch1", "\x1b[3~"},
      {"kDC", "\x1b[3;2~"},      {"kDC5", "\x1b[3;5~"},     {"Se", "\x1b[2 q"},
      {"Ss", "\x1b[%p1%d q"},    {"Cs", "\x1b]12;%p1%s\a"}, {"Cr", "\x1b]112\a"},
  };
  for (const std::string& entry : {legacy, wide}) {
    TerminalDescription description;
    ASSERT_TRUE(readCompiledEntry(entry, description));
    EXPECT_TRUE(description.described);
    EXPECT_EQ(description.strings, expected);
  }
  TerminalDescription cancelled;
  ASSERT_TRUE(readCompiledEntry(entries.bytesOf("zonedex-cancelled"), cancelled));
  EXPECT_EQ(cancelled.string("smkx"), "");
  EXPECT_EQ(cancelled.string("Se"), "");
  EXPECT_EQ(cancelled.string("rmkx"), "\x1b[?1l\x1b>");
  EXPECT_EQ(cancelled.string("Cr"), "\x1b]112\a");
}

// Writes a little-endian 16-bit number at `at`.
void putShort(std::string& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

TEST(CompiledEntry, BrokenEntriesAreRefusedWithoutReadingPastTheirBytes) {
  const CompiledEntries entries(kEntries);
  const std::string entry = entries.bytesOf("zonedex-test");
  ASSERT_GT(entry.size(), 12u);
  // Where the legacy part ends: header, names, booleans (and the pad to an
  // even byte), numbers, string offsets and the string table.
  const auto shortAt = [&entry](std::size_t at) -> std::size_t {
    return static_cast<unsigned char>(entry[at]) | (static_cast<unsigned char>(entry[at + 1]) << 8);
  };
  std::size_t offsetsStart = 12 + shortAt(2) + shortAt(4);
  offsetsStart += offsetsStart % 2;
  offsetsStart += 2 * shortAt(6);
  const std::size_t legacyEnd = offsetsStart + 2 * shortAt(8) + shortAt(10);
  ASSERT_LT(legacyEnd, entry.size()) << "the extended part follows";

  const auto refused = [](const std::string& bytes) {
    TerminalDescription description;
    description.name = "kept";
    const bool read = readCompiledEntry(bytes, description);
    // A refused entry leaves the description as it was.
    if (!read) {
      EXPECT_TRUE(!description.described && description.strings.empty());
    }
    return !read;
  };
  // Cut anywhere before the end of the strings: something it names is gone.
  for (std::size_t size = 0; size < legacyEnd; ++size)
    EXPECT_TRUE(refused(entry.substr(0, size))) << "cut to " << size << " bytes";
  // Cut inside the extended part: the same.
  for (std::size_t size = legacyEnd + 2; size < entry.size(); ++size)
    EXPECT_TRUE(refused(entry.substr(0, size))) << "cut to " << size << " bytes";

  struct Case {
    const char* what;
    std::size_t at;
    int value;
  };
  const Case kCases[] = {
      {"no magic number", 0, 0x1234},
      {"a negative names size", 2, -5},
      {"a string table larger than the file", 10, 0x7FFF},
      {"more string offsets than the file holds", 8, 0x7000},
      {"an offset far past the string table", offsetsStart + 2 * 87, 0x7000},           // kcuu1's
      {"a negative offset other than absent or cancelled", offsetsStart + 2 * 89, -7},  // smkx's
      {"extended string counts beyond the file", legacyEnd + (legacyEnd % 2) + 4, 0x4000},
      {"an extended table larger than the file", legacyEnd + (legacyEnd % 2) + 8, 0x7FFF},
  };
  for (const Case& c : kCases) {
    std::string broken = entry;
    putShort(broken, c.at, c.value);
    EXPECT_TRUE(refused(broken)) << c.what;
  }
  // The string table's last NUL gone: the last string has no end.
  {
    std::string broken = entry.substr(0, legacyEnd);
    broken[legacyEnd - 1] = 'x';
    EXPECT_TRUE(refused(broken)) << "a string without its NUL";
  }
  // Larger than any compiled entry: refused before anything is read.
  EXPECT_TRUE(refused(entry + std::string(terminal::kMaxCompiledEntrySize, '\0')));
}

TEST(CompiledEntry, RandomDamageNeverReadsPastTheBytes) {
  // Under the sanitizers a read past the entry's bytes ends the test; here
  // every damaged entry must simply be read or refused.
  const CompiledEntries entries(kEntries);
  std::mt19937 random(2027);
  for (const char* name : {"zonedex-test", "zonedex-wide"}) {
    const std::string entry = entries.bytesOf(name);
    for (int run = 0; run < 3000; ++run) {
      std::string damaged = entry;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int change = 0; change < changes; ++change) {
        // Mostly the header and the offsets, where a wrong value points away.
        const std::size_t at = random() % 3 == 0 ? random() % damaged.size() : random() % 64;
        damaged[at % damaged.size()] = static_cast<char>(random() & 0xFF);
      }
      if (random() % 4 == 0) damaged.resize(random() % damaged.size());
      TerminalDescription description;
      if (readCompiledEntry(damaged, description)) {
        for (const auto& [capability, value] : description.strings)
          EXPECT_LT(value.size(), damaged.size()) << capability;
      }
    }
  }
}

// The real executable with an entry of the tests' own.
class TerminfoRun : public testing::Test {
 protected:
  void SetUp() override { directory_.write("AC.DAT", ""); }

  // Runs to the menu and ends with N, as a user would; gives the output.
  std::string runWith(const std::string& terminfo, const std::string& term) {
    SessionOptions options;
    options.workingDirectory = directory_.path();
    options.environment = {"TERMINFO=" + terminfo, "TERM=" + term, "TERMINFO_DIRS", "HOME"};
    PtySession session(options);
    EXPECT_TRUE(session.waitForText(2, 1, kMenuPrompt, 5s)) << session.screen().dump();
    session.send("a212\r");
    EXPECT_TRUE(session.waitForText(6, 1, kClosingQuestion, 5s)) << session.screen().dump();
    session.send("n");
    const auto status = session.waitForExit(5s);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "status " << (status ? *status : -1);
    EXPECT_TRUE(sameAttributes(session.attributesAtStart(), session.attributesNow()));
    return session.output();
  }

  TemporaryDirectory directory_;
};

// The built-in modes: no keypad transmit, DECSCUSR 0 at the end.
void expectBuiltInModes(const std::string& output) {
  EXPECT_EQ(output.find("\x1b[?1h"), std::string::npos);
  EXPECT_EQ(output.find("\x1b]12;rgb"), std::string::npos);
  EXPECT_NE(output.rfind("\x1b[0 q"), std::string::npos);
  EXPECT_GT(output.rfind("\x1b[0 q"), output.rfind("No"));
}

TEST_F(TerminfoRun, AFifoOrADeviceAsTheEntryIsPassedOverAsIfMissing) {
  TemporaryDirectory terminfo;
  std::filesystem::create_directory(terminfo.path() + "/z");
  std::filesystem::create_directory(terminfo.path() + "/x");
  // Nobody writes into the FIFOs: opening one to read would wait forever.
  ASSERT_EQ(::mkfifo((terminfo.path() + "/z/zonedex-fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((terminfo.path() + "/x/xterm-256color").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", terminfo.path() + "/z/zonedex-device");
  {
    SCOPED_TRACE("a FIFO and no other entry: the built-in modes");
    expectBuiltInModes(runWith(terminfo.path(), "zonedex-fifo"));
  }
  {
    SCOPED_TRACE("a device: the same");
    expectBuiltInModes(runWith(terminfo.path(), "zonedex-device"));
  }
  {
    SCOPED_TRACE("a FIFO before the system's entry: the system's entry");
    const std::string output = runWith(terminfo.path(), "xterm-256color");
    EXPECT_NE(output.find("\x1b[?1h"), std::string::npos);
    EXPECT_NE(output.rfind("\x1b]112\a"), std::string::npos);
  }
}

TEST_F(TerminfoRun, ABrokenEntryGivesTheBuiltInModes) {
  const CompiledEntries entries(kEntries);
  const std::string entry = entries.bytesOf("zonedex-test");
  ASSERT_GT(entry.size(), 40u);
  std::string badOffsets = entry;
  for (std::size_t at = entry.size() / 3; at < entry.size() / 3 + 24; ++at) badOffsets[at] = '\xff';
  std::string badHeader = entry;
  putShort(badHeader, 8, 0x7FFF);  // string offsets beyond the file
  const std::string cases[] = {entry.substr(0, entry.size() / 2), badOffsets, badHeader,
                               entry + std::string(terminal::kMaxCompiledEntrySize, 'x')};
  for (const std::string& broken : cases) {
    SCOPED_TRACE(broken.size());
    entries.replace("zonedex-test", broken);
    expectBuiltInModes(runWith(entries.folder(), "zonedex-test"));
  }
}

TEST_F(TerminfoRun, LongExitStringsAreSentWhole) {
  // An rmkx of 250 bytes: 30 mouse modes off, then the keypad's.
  std::string rmkx = "\\E[?1l";
  std::string rmkxBytes = "\x1b[?1l";
  for (int mode = 0; mode < 30; ++mode) {
    rmkx += "\\E[?1000l";
    rmkxBytes += "\x1b[?1000l";
  }
  rmkx += "\\E>";
  rmkxBytes += "\x1b>";
  ASSERT_GT(rmkxBytes.size(), 240u);
  const CompiledEntries entries("zonedex-long|long rmkx,\n\tsmkx=\\E[?1h\\E=, rmkx=" + rmkx +
                                ",\n\tSe=\\E[4 q, Cs=\\E]12;%p1%s\\007, Cr=\\E]112\\007,\n");
  const std::string output = runWith(entries.folder(), "zonedex-long");
  // At the end: rmkx whole, then the cursor colour and shape back.
  const std::string exitModes = rmkxBytes + "\x1b]112\a\x1b[4 q";
  const std::size_t at = output.rfind(exitModes);
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(at, output.rfind("No"));
}

TEST_F(TerminfoRun, PaddingIsNeverSentNorAStringWithParameters) {
  // As wy75ap and ergo4000 pad their strings; an Se with a parameter.
  const CompiledEntries entries(
      "zonedex-padded|padding,\n"
      "\tsmkx=\\E[?1h\\E=$<4>, rmkx=\\E[?1l\\E>$<10/>,\n"
      "\tCs=\\E]12;%p1%s$<2>\\007, Cr=\\E]112$<5*>\\007, Se=\\E[%p1%d q,\n");
  const std::string output = runWith(entries.folder(), "zonedex-padded");
  EXPECT_EQ(output.find("$<"), std::string::npos);
  EXPECT_EQ(output.find('%'), std::string::npos);
  EXPECT_NE(output.find("\x1b[?1h\x1b>"), std::string::npos);
  EXPECT_NE(output.find("\x1b]12;rgb:aa/aa/aa\a"), std::string::npos);
  EXPECT_GT(output.rfind("\x1b[?1l\x1b>\x1b]112\a\x1b[0 q"), output.rfind("No"));
}

}  // namespace
}  // namespace terminal_test
