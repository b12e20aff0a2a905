// The terminal asked for its cursor's style and colour at start-up: the
// answers taken out of the keyboard's bytes, and given back at the end, on
// their own and under the real executable, with answers as xterm gives
// them, answers that come too late and none at all.

#include "terminal/cursor_answers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <vterm.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_texts.h"
#include "terminal/pty_session.h"

namespace terminal_test {
namespace {

using terminal::CursorAnswers;
using terminal::kCursorQueries;
using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;

constexpr std::string_view kXtermAnswers =
    "\x1bP1$r2 q\x1b\\"                 // a steady block
    "\x1b]12;rgb:0000/0000/0000\x1b\\"  // black
    "\x1b[?64;1;2;6;9;15;18;21;22c";    // DA1

TEST(CursorAnswers, AnswersAreTakenOutAndEverythingElseIsHandedOn) {
  struct Case {
    const char* what;
    std::string bytes;
    int shape;
    const char* colour;
    bool complete;
    const char* others;
  };
  const std::vector<Case> cases = {
      {"xterm's answers", std::string(kXtermAnswers), 2, "rgb:0000/0000/0000", true, ""},
      {"keys typed around and between them",
       "a\x1b[A" + std::string("\x1bP1$r6 q\x1b\\") + "b\x1b]12;#ff0000\a\x1bOPc\x1b[?1;2c" + "d",
       6, "#ff0000", true, "a\x1b[Ab\x1bOPcd"},
      {"DECRQSS refused, no colour (urxvt, VTE)", "\x1bP0$r\x1b\\\x1b[?62;c", -1, "", true, ""},
      {"DA1 alone", "\x1b[?1;2c", -1, "", true, ""},
      {"an empty style is 0", "\x1bP1$r q\x1b\\\x1b[?1c", 0, "", true, ""},
      {"a colour that could not be sent back", "\x1b]12;rgb 0\a\x1b]12;a;b\a\x1b]12;?\a", -1, "",
       false, ""},
      {"no DA1 yet", "\x1bP1$r4 q\x1b\\", 4, "", false, ""},
      {"a report cut short is handed on at the end", "x\x1bP1$r", -1, "", false, "x\x1bP1$r"},
      {"a lone ESC at the end: the Escape key", "\x1b", -1, "", false, "\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In one read, and a byte at a time.
    for (const bool byBytes : {false, true}) {
      CursorAnswers answers;
      if (byBytes) {
        for (char byte : c.bytes) answers.feed(std::string_view(&byte, 1));
      } else {
        answers.feed(c.bytes);
      }
      EXPECT_EQ(answers.complete(), c.complete);
      answers.finish();
      EXPECT_EQ(answers.found().shape, c.shape);
      EXPECT_EQ(answers.found().colour, c.colour);
      EXPECT_EQ(answers.takeOthers(), c.others);
    }
  }
}

// The real executable, the test playing the terminal that answers.
class CursorRun : public testing::Test {
 protected:
  void SetUp() override { directory_.write("AC.DAT", "212,New York City\r\n"); }

  std::unique_ptr<PtySession> start(std::vector<std::string> environment = {},
                                    std::string typedAhead = "") {
    SessionOptions options;
    options.workingDirectory = directory_.path();
    options.environment = std::move(environment);
    options.typedAhead = std::move(typedAhead);
    return std::make_unique<PtySession>(options);
  }

  static bool waitForQueries(PtySession& session) {
    return session.waitFor(
        [&] { return session.output().find(kCursorQueries) != std::string::npos; });
  }

  // N at the closing question after a search for "york"; the output after
  // the last drawing.
  static std::string searchAndEnd(PtySession& session) {
    VirtualScreen& screen = session.screen();
    EXPECT_TRUE(session.waitForText(2, 1, kMenuPrompt)) << screen.dump();
    session.send("l");
    EXPECT_TRUE(session.waitForText(3, 1, kLocationPrompt)) << screen.dump();
    session.send("york\r");
    EXPECT_TRUE(session.waitForText(7, 1, kClosingQuestion)) << screen.dump();
    // The typed line is what was typed, nothing of an answer.
    EXPECT_EQ(screen.text(3, 40, 48), "YORK     ");
    session.send("n");
    const auto status = session.waitForExit();
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    const std::string& output = session.output();
    return output.substr(output.rfind("No"));
  }

  TemporaryDirectory directory_;
};

TEST_F(CursorRun, TheShapeAndColourAnsweredAreGivenBackExactly) {
  auto session = start({}, "");
  ASSERT_TRUE(waitForQueries(*session));
  session->send(kXtermAnswers);
  const std::string atEnd = searchAndEnd(*session);
  EXPECT_NE(atEnd.find("\x1b]12;rgb:0000/0000/0000\a"), std::string::npos) << "the colour";
  EXPECT_NE(atEnd.find("\x1b[2 q"), std::string::npos) << "the shape";
  EXPECT_EQ(atEnd.find("\x1b]112\a"), std::string::npos) << "no Cr where the colour is known";
  // The program's own grey while it ran.
  EXPECT_NE(session->output().find("\x1b]12;rgb:aa/aa/aa\a"), std::string::npos);
}

TEST_F(CursorRun, ABarAnsweredComesBackAsABar) {
  auto session = start();
  ASSERT_TRUE(waitForQueries(*session));
  session->send("\x1bP1$r6 q\x1b\\\x1b[?1;2c");  // a bar, no colour
  const std::string atEnd = searchAndEnd(*session);
  EXPECT_NE(atEnd.find("\x1b]112\a\x1b[6 q"), std::string::npos);  // Cr, then the bar
  EXPECT_EQ(atEnd.find("\x1b[2 q"), std::string::npos);
  EXPECT_EQ(session->screen().cursorShape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
}

TEST_F(CursorRun, WithoutAnswersTheFirstScreenComesAfterTheShortWaitAndNoKeyIsLost) {
  using Clock = std::chrono::steady_clock;
  // The menu key typed before the start.
  auto session = start({}, "l");
  ASSERT_TRUE(waitForQueries(*session));
  const Clock::time_point asked = Clock::now();
  ASSERT_TRUE(
      session->waitFor([&] { return session->output().find("\x1b[2J") != std::string::npos; }));
  // 100 ms at most; generously bounded for a loaded machine.
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000));
  VirtualScreen& screen = session->screen();
  ASSERT_TRUE(session->waitForText(3, 1, kLocationPrompt)) << screen.dump();
  session->send("york\r");
  ASSERT_TRUE(session->waitForText(7, 1, kClosingQuestion)) << screen.dump();
  session->send("n");
  ASSERT_TRUE(session->waitForExit().has_value());
  const std::string& output = session->output();
  // The entry's Cr and Se, as without the questions.
  EXPECT_GT(output.rfind("\x1b]112\a\x1b[2 q"), output.rfind("No"));
}

TEST_F(CursorRun, AnswersThatComeTooLateNeverReachTheLineAsKeys) {
  auto session = start();
  ASSERT_TRUE(waitForQueries(*session));
  VirtualScreen& screen = session->screen();
  ASSERT_TRUE(session->waitForText(2, 1, kMenuPrompt)) << screen.dump();
  session->send("l");
  ASSERT_TRUE(session->waitForText(3, 1, kLocationPrompt)) << screen.dump();
  // The answers now, while the line is typed; the second one in pieces.
  session->send("yo");
  session->send(kXtermAnswers.substr(0, 12));
  session->drainFor(std::chrono::milliseconds(150));
  session->send(kXtermAnswers.substr(12));
  session->send("rk\r");
  ASSERT_TRUE(session->waitForText(7, 1, kClosingQuestion)) << screen.dump();
  EXPECT_EQ(screen.text(3, 40, 48), "YORK     ");
  session->send("n");
  ASSERT_TRUE(session->waitForExit().has_value());
  const std::string& output = session->output();
  // Too late to count: the entry's Cr and Se.
  EXPECT_GT(output.rfind("\x1b]112\a\x1b[2 q"), output.rfind("No"));
}

TEST_F(CursorRun, RxvtUnicodesCursorColourIsLeftAloneUnlessItWasAnswered) {
  {
    SCOPED_TRACE("no answer");
    auto session = start({"TERM=rxvt-unicode-256color"});
    ASSERT_TRUE(waitForQueries(*session));
    const std::string atEnd = searchAndEnd(*session);
    EXPECT_EQ(session->output().find("\x1b]12;rgb"), std::string::npos);
    EXPECT_NE(atEnd.find("\x1b[2 q"), std::string::npos);  // urxvt's steady block
  }
  {
    SCOPED_TRACE("its colour answered");
    auto session = start({"TERM=rxvt-unicode-256color"});
    ASSERT_TRUE(waitForQueries(*session));
    session->send("\x1b]12;rgb:1111/2222/3333\a\x1b[?1;2c");
    const std::string atEnd = searchAndEnd(*session);
    EXPECT_NE(session->output().find("\x1b]12;rgb:aa/aa/aa\a"), std::string::npos);
    EXPECT_NE(atEnd.find("\x1b]12;rgb:1111/2222/3333\a"), std::string::npos);
  }
}

TEST_F(CursorRun, TheLinuxConsoleAndATerminalWithoutNameAreNotAsked) {
  for (const char* term : {"TERM=linux", "TERM"}) {
    SCOPED_TRACE(term);
    auto session = start({term});
    ASSERT_TRUE(session->waitForText(2, 1, kMenuPrompt)) << session->screen().dump();
    EXPECT_EQ(session->output().find("\x1b]12;?"), std::string::npos);
    EXPECT_EQ(session->output().find("\x1bP$q"), std::string::npos);
  }
}

}  // namespace
}  // namespace terminal_test
