// The process around the finder, on fakes: the return prompt's rule, what a
// restart resets and what the end puts back. Whole runs with their screens
// are in tests/scenarios.

#include "program/process.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"
#include "support/program_texts.h"
#include "support/screen_expect.h"

namespace {

using testing_support::kReturnPrompt;
using testing_support::rowIsBlank;
using testing_support::screenText;

/// Remembers whether any screen it was shown had the key row on, and how
/// the last one looked.
class WatchingDisplay final : public console::Display {
 public:
  void show(const console::ScreenModel& screen) override {
    keyRowSeen = keyRowSeen || screen.keyRowShown();
    lastHadCursor = screen.cursorShown;
    lastRow25Blank = rowIsBlank(screen, console::ScreenModel::kRows);
  }
  void ruleStep(const console::ScreenModel& screen) override { show(screen); }
  void returnPromptPause(const console::ScreenModel& screen) override {
    ++pauses;
    show(screen);
  }
  bool keyRowSeen = false;
  bool lastHadCursor = true;
  bool lastRow25Blank = false;
  int pauses = 0;
};

/// One process on fakes: keys typed (console) or read (redirected).
struct ProcessRun {
  ProcessRun(bool inputIsConsole, bool outputIsConsole)
      : devices{inputIsConsole, outputIsConsole, keys, display, output, files, 0x1A2B},
        process(devices) {}

  testing_support::ScriptedKeys keys;
  WatchingDisplay display;
  testing_support::MemorySink output;
  testing_support::MemoryFileSystem files;
  program::ProcessDevices devices;
  program::Process process;
};

TEST(Process, TheReturnPromptFollowsAReportOnlyWhenBothStreamsAreTheConsole) {
  struct Ending {
    const char* label;
    bool withDataFile;
    std::string keys;
    std::string report;
    int status;
  };
  const Ending endings[] = {
      {"fatal error", false, "a212\r", "File not found in module AC       at address 1A2B:", 255},
      {"break", true, "a21\x03", "*Break*", 0},
  };
  for (const auto& ending : endings) {
    for (const bool inputIsConsole : {true, false}) {
      for (const bool outputIsConsole : {true, false}) {
        ProcessRun run(inputIsConsole, outputIsConsole);
        if (ending.withDataFile) run.files.files["AC.DAT"] = "212,New York\r\n";
        if (inputIsConsole) {
          run.keys.type(ending.keys);
          run.keys.pause();
          run.keys.type("z");  // the return prompt's key
        } else {
          run.keys.bytes = ending.keys;
        }
        const auto label = ::testing::Message()
                           << ending.label << ", input console " << inputIsConsole
                           << ", output console " << outputIsConsole;
        EXPECT_EQ(run.process.run(), ending.status) << label;
        const std::string shown = screenText(run.process.console().screen) + run.output.data;
        EXPECT_NE(shown.find(ending.report), std::string::npos) << label;
        const bool prompted = inputIsConsole && outputIsConsole;
        EXPECT_EQ(shown.find(kReturnPrompt) != std::string::npos, prompted) << label;
        EXPECT_EQ(run.display.pauses, prompted ? 1 : 0) << label;
      }
    }
  }
}

TEST(Process, YesStartsTheFinderAgainWithEveryVariableEmpty) {
  ProcessRun run(false, false);
  run.files.files["AC.DAT"] = "212,New York\r\n";
  run.keys.bytes = "a212\ry";  // then the input runs out at the menu
  EXPECT_EQ(run.process.run(), 0);
  // Nothing of the first search is left; only the second title's rule has
  // run its counters.
  const finder::Variables& v = run.process.finder().variables();
  EXPECT_EQ(v.ruleColumn, 51);
  EXPECT_EQ(v.pauseCount, 101);
  EXPECT_EQ(v.keyText, values::Text());
  EXPECT_EQ(v.choice, values::Text());
  EXPECT_EQ(v.typedCode, values::Text());
  EXPECT_EQ(v.areaCode, 0);
  EXPECT_EQ(v.foundFlag, 0);
  EXPECT_EQ(v.recordCode, 0);
  EXPECT_EQ(v.recordLocation, values::Text());
  EXPECT_EQ(v.answer, values::Text());
}

TEST(Process, TheEndTakesTheKeyRowDownAndTheCursorOff) {
  ProcessRun run(true, true);
  run.files.files["AC.DAT"] = "";
  run.keys.type("a\x14");  // Ctrl-T in the line: the key row comes up
  run.keys.pause();
  run.keys.type("212\rn");
  EXPECT_EQ(run.process.run(), 0);
  EXPECT_TRUE(run.display.keyRowSeen);
  EXPECT_TRUE(run.display.lastRow25Blank);
  EXPECT_FALSE(run.display.lastHadCursor);
  EXPECT_FALSE(run.process.console().screen.keyRowShown());
}

}  // namespace
