// The one-shot look-ups' lines in the terminal's encoding: the data file's
// code page 437 bytes as UTF-8 glyphs, as they are for a file or a pipe,
// and never as control codes for a terminal that is not UTF-8.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "command/arguments.h"
#include "command/commands.h"
#include "command/data_file.h"
#include "support/fakes.h"

namespace {

// A location holding ESC [ 2 J (clear the screen), 130 (e acute in code
// page 437) and 155 (CSI for an 8-bit terminal).
const std::string kData = std::string(
    "514,\"Mo\x1B[2Jntr\x82\x9B"
    "al\"\r\n");

std::string lookUpLine(bool utf8, bool outputIsTerminal) {
  testing_support::MemoryFileSystem memory;
  memory.files["AC.DAT"] = kData;
  command::DataFileSystem files(memory, std::nullopt, [] { return std::optional<std::string>(); });
  testing_support::MemorySink output;
  testing_support::MemorySink errors;
  const command::CommandDevices devices{files, output, errors, utf8, outputIsTerminal};
  const std::array<std::string_view, 1> words{"mo"};
  EXPECT_EQ(command::runCommand(command::parseArguments(words), devices), command::kFound);
  EXPECT_EQ(errors.data, "");
  return output.data;
}

TEST(LookUpEncoding, TheFilesBytesAreGlyphsAndNeverControlCodesForATerminal) {
  struct Case {
    bool utf8;
    bool terminal;
    std::string line;
  };
  const std::array<Case, 4> cases{{
      // Code page 437: 27 is the left arrow, 130 e acute, 155 the cent sign.
      {true, true,
       "514 Mo\xE2\x86\x90[2Jntr\xC3\xA9\xC2\xA2"
       "al\n"},
      {true, false,
       "514 Mo\xE2\x86\x90[2Jntr\xC3\xA9\xC2\xA2"
       "al\n"},
      // A file or a pipe gets the bytes as the data file holds them.
      {false, false,
       "514 Mo\x1B[2Jntr\x82\x9B"
       "al\n"},
      // A terminal gets the glyphs' ASCII stand-ins for the bytes it would
      // take as control codes, C0 and C1 (128 to 159, e acute among them):
      // the left arrow's '<', e acute's 'e', the cent sign's 'c'.
      {false, true, "514 Mo<[2Jntrecal\n"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8 ? "UTF-8" : "bytes") + (c.terminal ? " to a terminal" : ""));
    EXPECT_EQ(lookUpLine(c.utf8, c.terminal), c.line);
  }
}

}  // namespace
