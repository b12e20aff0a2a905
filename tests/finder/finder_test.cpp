// The finder on fakes: scripted keys, no display, files held in memory. How a
// run ends, and what the program-wide variables hold when it has ended.

#include "finder/finder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "datainput/input_file.h"
#include "runtime/errors.h"
#include "support/fakes.h"

namespace {

using values::Text;

/// The finder with its console and file table, on fakes.
struct FinderRun {
  // Members are built in the order they are declared, not in the order of this list: the fakes
  // must stay above console and files, which take them as arguments, and finder must stay last.
  // Teardown runs the other way round, so finder goes first.
  explicit FinderRun(bool inputIsConsole = true)
      : console(inputIsConsole, true, keys, display, output),
        files(fileSystem),
        finder(console, files) {}

  testing_support::ScriptedKeys keys;
  testing_support::CountingDisplay display;
  testing_support::MemorySink output;
  testing_support::MemoryFileSystem fileSystem;
  console::Console console;
  datainput::FileTable files;
  finder::Finder finder;
};

enum class End { Restart, Exit, InputEnded, Break, Error };

struct Outcome {
  End end;
  int error = 0;  // the RunTimeError's number
  // Compares both fields, so a run that fails with the wrong error number does not match. For the
  // other three ends, error stays 0 on both sides.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::string describe(const Outcome& outcome) {
  constexpr const char* kNames[] = {"restart", "exit", "input ended", "break", "error"};
  std::string text = kNames[static_cast<int>(outcome.end)];
  if (outcome.end == End::Error) text += " " + std::to_string(outcome.error);
  return text;
}

Outcome runToTheEnd(finder::Finder& finder) {
  try {
    return {finder.run() == finder::Finder::Answer::Restart ? End::Restart : End::Exit};
  } catch (const console::EndOfInput&) {
    return {End::InputEnded};
  } catch (const runtime::BreakRequest&) {
    return {End::Break};
  } catch (const runtime::RunTimeError& error) {
    return {End::Error, error.number()};
  }
}

// What reset must leave behind. Designated initializers have to follow the declaration order of
// the fields in Variables.
const finder::Variables kEveryVariableEmpty{
    .ruleColumn = 0,
    .pauseCount = 0,
    .keyText = Text(),
    .choice = Text(),
    .typedCode = Text(),
    .areaCode = 0,
    .foundFlag = 0,
    .recordCode = 0,
    .recordLocation = Text(),
    .answer = Text(),
};

TEST(Finder, EachWayOutEndsTheRunWithItsOwnRequest) {
  struct Case {
    const char* label;
    std::optional<std::string> dataFile;
    std::string keys;
    bool inputIsConsole;
    Outcome outcome;
  };
  const std::string data = "212,New York\r\n";
  const Case cases[] = {
      {"yes", data, "a212\ry", true, {End::Restart}},
      {"code 152 upper-cased to Y", data, "a212\r\x98", true, {End::Restart}},
      {"no", data, "lyork\rn", true, {End::Exit}},
      {"redirected input runs out at the menu", data, "x", false, {End::InputEnded}},
      {"redirected input runs out at the closing", data, "a212\r", false, {End::InputEnded}},
      {"Ctrl-C in the line", data, "a21\x03", true, {End::Break}},
      {"no data file", std::nullopt, "a212\r", true, {End::Error, runtime::kFileNotFound}},
      {"the data ends where a location should begin",
       "212,New York\r\n\r\n",
       "a212\r",
       true,
       {End::Error, runtime::kInputPastEndOfFile}},
  };
  for (const auto& c : cases) {
    FinderRun run(c.inputIsConsole);
    if (c.dataFile) run.fileSystem.files["AC.DAT"] = *c.dataFile;
    if (c.inputIsConsole) {
      run.keys.type(c.keys);
    } else {
      run.keys.bytes = c.keys;
    }
    const Outcome outcome = runToTheEnd(run.finder);
    EXPECT_EQ(outcome, c.outcome) << c.label << ": ended by " << describe(outcome);
  }
}

// The variables keep what the last search and the closing left in them,
// until the restart's reset sets every one back to 0 or the empty Text.
TEST(FinderVariables, HoldWhatTheRunLeftUntilReset) {
  struct Case {
    const char* label;
    std::string dataFile;
    std::string keys;
    finder::Variables left;
  };
  // The two searches leave different traces. The area-code search reads each number into
  // recordCode and keeps the typed 212 in areaCode; the location search reads the numbers into
  // areaCode, so recordCode and foundFlag end at 0.
  const Case cases[] = {
      {"area code",
       "201,Northfield\r\n212,New York\r\n718,Brooklyn\r\n",
       "a212\ry",
       {
           .ruleColumn = 80,  // one past the closing rule's 79
           .pauseCount = 101,
           .keyText = Text("y"),  // the closing key as it came
           .choice = Text("A"),
           .typedCode = Text("212"),
           .areaCode = 212,
           .foundFlag = 1,
           .recordCode = 718,  // the last record read, not the last match
           .recordLocation = Text("Brooklyn"),
           .answer = Text("Y"),
       }},
      {"location",
       "212,New York\r\n416,Toronto\r\n",
       "lyork\ry",
       {
           .ruleColumn = 80,
           .pauseCount = 101,
           .keyText = Text("y"),  // the closing key replaced the typed text
           .choice = Text("L"),
           .typedCode = Text(),
           .areaCode = 416,  // the number of the last record read
           .foundFlag = 0,
           .recordCode = 0,
           .recordLocation = Text("Toronto"),
           .answer = Text("Y"),
       }},
  };
  for (const auto& c : cases) {
    FinderRun run;
    run.fileSystem.files["AC.DAT"] = c.dataFile;
    run.keys.type(c.keys);
    // Stops the whole test if the run ended some other way, since the expected values hold only
    // for a run closed with y.
    ASSERT_EQ(runToTheEnd(run.finder), Outcome{End::Restart}) << c.label;
    // Reads the variables anew on each call, so the second call sees the state after reset. A
    // field added to Variables needs its own line here, or it goes unchecked.
    const auto expectVariables = [&](const finder::Variables& expected, const char* when) {
      const finder::Variables& v = run.finder.variables();
      // Plain auto copies the message; a reference would dangle, because << returns a reference to
      // the temporary.
      const auto where = ::testing::Message() << c.label << ", " << when;
      EXPECT_EQ(v.ruleColumn, expected.ruleColumn) << where;
      EXPECT_EQ(v.pauseCount, expected.pauseCount) << where;
      EXPECT_EQ(v.keyText, expected.keyText) << where;
      EXPECT_EQ(v.choice, expected.choice) << where;
      EXPECT_EQ(v.typedCode, expected.typedCode) << where;
      EXPECT_EQ(v.areaCode, expected.areaCode) << where;
      EXPECT_EQ(v.foundFlag, expected.foundFlag) << where;
      EXPECT_EQ(v.recordCode, expected.recordCode) << where;
      EXPECT_EQ(v.recordLocation, expected.recordLocation) << where;
      EXPECT_EQ(v.answer, expected.answer) << where;
    };
    expectVariables(c.left, "at the end");
    // The restart request alone clears nothing, as the check before this line shows; the variables
    // change only with this call.
    run.finder.reset();
    expectVariables(kEveryVariableEmpty, "after the reset");
  }
}

// A keyboard that holds its keys back after every read of the data file
// (as the page's does, now and then, during a search): the search lets them
// in before it reads again, and shows what it shows when none are held back.
class HoldingBackKeys final : public console::KeySource {
 public:
  void collect(std::deque<console::KeyPress>& queue, int waitMs) override {
    keys.collect(queue, waitMs);
  }
  std::optional<std::uint8_t> readByte() override { return keys.readByte(); }
  void letKeysIn() override {
    if (keysHeldBack()) ++letIn;
    holdKeysBack(false);
  }
  void holdBack() { holdKeysBack(true); }

  testing_support::ScriptedKeys keys;
  int letIn = 0;
};

// The data file in reads of a few bytes, each holding the keys back.
class HoldingBackFiles final : public datainput::FileSystem {
 public:
  explicit HoldingBackFiles(HoldingBackKeys* keys) : keys_(keys) {}
  std::unique_ptr<datainput::ByteSource> openForReading(std::string_view) override {
    return std::make_unique<Source>(data, *this);
  }
  std::string data;
  int reads = 0;

 private:
  class Source final : public datainput::ByteSource {
   public:
    Source(const std::string& data, HoldingBackFiles& files) : inner_(data, 7), files_(files) {}
    std::size_t read(unsigned char* buffer, std::size_t size) override {
      return inner_.read(buffer, size);
    }
    datainput::ReadBytes next(unsigned char* buffer, std::size_t size, std::size_t slack) override {
      ++files_.reads;
      if (files_.keys_ != nullptr) files_.keys_->holdBack();
      return inner_.next(buffer, size, slack);
    }

   private:
    testing_support::ChunkedSource inner_;
    HoldingBackFiles& files_;
  };
  HoldingBackKeys* keys_;
};

TEST(Finder, ASearchLetsTheKeysHeldBackInBetweenItsReads) {
  const std::string data =
      "212,New York\r\n416,Toronto\r\n305,Miami\r\n604,\"Vancouver, BC\"\r\n416,Ontario\r\n";
  for (const char* keys : {"lo\r", "a416\r"}) {
    std::string shown[2];
    finder::Variables left[2];
    for (const bool holdingBack : {false, true}) {
      HoldingBackKeys source;
      testing_support::CountingDisplay display;
      testing_support::MemorySink output;
      HoldingBackFiles fileSystem(holdingBack ? &source : nullptr);
      fileSystem.data = data;
      console::Console console(true, true, source, display, output);
      datainput::FileTable files(fileSystem);
      finder::Finder finder(console, files);
      source.keys.type(keys);
      source.keys.pause();
      source.keys.type("y");
      ASSERT_EQ(runToTheEnd(finder), Outcome{End::Restart}) << keys;
      shown[holdingBack] = testing_support::screenText(console.screen);
      left[holdingBack] = finder.variables();
      if (holdingBack) {
        // Each of the five records is read across reads of 7 bytes, and
        // the keys held back meanwhile are let in behind it.
        EXPECT_EQ(source.letIn, 5) << keys;
      }
    }
    EXPECT_EQ(shown[1], shown[0]) << keys;
    EXPECT_NE(shown[0].find("Toronto"), std::string::npos) << keys;
    EXPECT_EQ(left[1].recordLocation, left[0].recordLocation) << keys;
    EXPECT_EQ(left[1].areaCode, left[0].areaCode) << keys;
    EXPECT_EQ(left[1].foundFlag, left[0].foundFlag) << keys;
  }
}

}  // namespace
