// The real executable on a pseudo-terminal: what a user sees, and the
// terminal it leaves behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <vterm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/program_texts.h"
#include "support/terminal_codes.h"
#include "terminal/pty_session.h"

namespace terminal_test {
namespace {

using testing_support::kAreaCodePrompt;
using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;
using testing_support::kTitle;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

using testing_support::kRule;
using testing_support::colour::kDarkGrey;
using testing_support::colour::kLightGrey;
using testing_support::colour::kLightMagenta;
using testing_support::colour::kWhite;

// A run of cells: their glyphs and their foreground, on explicit black.
struct Span {
  int row;
  int first;
  std::u32string glyphs;
  int colour;
};

std::u32string repeated(char32_t glyph, std::size_t count) { return std::u32string(count, glyph); }

std::u32string ascii(std::string_view text) { return std::u32string(text.begin(), text.end()); }

void expectSpan(const VirtualScreen& screen, const Span& span) {
  for (std::size_t i = 0; i < span.glyphs.size(); ++i) {
    const int column = span.first + static_cast<int>(i);
    const ScreenCell cell = screen.cell(span.row, column);
    SCOPED_TRACE(testing::Message() << "row " << span.row << ", column " << column);
    EXPECT_EQ(std::uint32_t{cell.glyph}, std::uint32_t{span.glyphs[i]});
    EXPECT_EQ(cell.foreground, paletteIndex(span.colour));
    EXPECT_EQ(cell.background, 0);
    EXPECT_FALSE(cell.backgroundIsDefault);
    EXPECT_FALSE(cell.blink);
  }
}

// Blank cells on explicit black, as a text console's cleared screen.
void expectBlank(const VirtualScreen& screen, int row, int first, int last) {
  for (int column = first; column <= last; ++column) {
    const ScreenCell cell = screen.cell(row, column);
    SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
    EXPECT_TRUE(cell.glyph == 0 || cell.glyph == U' ')
        << "glyph " << std::hex << std::uint32_t{cell.glyph};
    EXPECT_EQ(cell.background, 0);
    EXPECT_FALSE(cell.backgroundIsDefault);
  }
}

void expectTitleRow(const VirtualScreen& screen) {
  expectSpan(screen, {1, 1, repeated(kRule, 50), kDarkGrey});
  expectSpan(screen, {1, 51, U">", kDarkGrey});
  expectSpan(screen, {1, 52, ascii(kTitle), kWhite});
  expectBlank(screen, 1, 76, 80);
}

// What the terminal must be like after the program, whichever way it
// ended: checked by acting on it as the shell would.
void expectTerminalPutBack(PtySession& session) {
  VirtualScreen& screen = session.screen();
  EXPECT_TRUE(sameAttributes(session.attributesAtStart(), session.attributesNow()))
      << describeDifference(session.attributesAtStart(), session.attributesNow());
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_FALSE(screen.alternateScreenUsed());
  EXPECT_EQ(screen.titleChanges(), 0);

  // Attributes off: text written now comes in the default colours.
  screen.feed("\x1b[22;1HQ");
  const ScreenCell written = screen.cell(22, 1);
  EXPECT_TRUE(written.foregroundIsDefault);
  EXPECT_TRUE(written.backgroundIsDefault);
  EXPECT_FALSE(written.blink);
  // Autowrap on: a long line continues on the next row.
  screen.feed("\x1b[23;1H" + std::string(85, 'w'));
  EXPECT_EQ(screen.text(24, 1, 5), "wwwww");
  // The scroll region is the whole screen: a line feed on the last row
  // pushes the top row off.
  const int pushedBefore = screen.linesScrolledOff();
  screen.feed("\x1b[25;1H\n");
  EXPECT_EQ(screen.linesScrolledOff(), pushedBefore + 1);
}

class TerminalRun : public testing::Test {
 protected:
  void SetUp() override { directory_.write("AC.DAT", ""); }

  std::unique_ptr<PtySession> start(SessionOptions options = {}) {
    options.workingDirectory = directory_.path();
    return std::make_unique<PtySession>(options);
  }

  static void waitForMenu(PtySession& session, int row = 2) {
    ASSERT_TRUE(session.waitForText(row, 1, kMenuPrompt)) << session.screen().dump();
  }

  TemporaryDirectory directory_;
};

TEST_F(TerminalRun, TitleAndMenuRowsShowTheirGlyphsInTheirColours) {
  auto session = start();
  waitForMenu(*session);
  const VirtualScreen& screen = session->screen();
  expectTitleRow(screen);
  expectSpan(screen, {2, 1, ascii(kMenuPrompt), kLightMagenta});
  expectBlank(screen, 2, 42, 80);
  for (int row = 3; row <= 25; ++row) expectBlank(screen, row, 1, 80);
  // No cursor while the program polls for a key.
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_FALSE(screen.alternateScreenUsed());
  EXPECT_EQ(screen.titleChanges(), 0);
  EXPECT_EQ(screen.linesScrolledOff(), 0);
}

TEST_F(TerminalRun, NormalEndPutsTheTerminalBackAndLeavesTheLastScreen) {
  auto session = start();
  waitForMenu(*session);
  session->send("a");
  ASSERT_TRUE(session->waitForText(3, 1, kAreaCodePrompt)) << session->screen().dump();
  session->send("212\r");
  ASSERT_TRUE(session->waitForText(6, 1, kClosingQuestion)) << session->screen().dump();
  session->send("n");
  const auto status = session->waitForExit();
  ASSERT_TRUE(status.has_value()) << session->screen().dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);

  const VirtualScreen& screen = session->screen();
  expectTitleRow(screen);
  expectSpan(screen,
             {4, 1, ascii("Sorry, 212 was not located in our extensive AC database!"), kWhite});
  expectSpan(screen, {5, 1, repeated(kRule, 79), kDarkGrey});
  expectSpan(screen, {6, 1, ascii(kClosingQuestion), kLightGrey});
  expectSpan(screen, {6, 22, U"No", kWhite});
  // The cursor stays where the last output left it: below "No".
  EXPECT_EQ(screen.cursorRow(), 7);
  EXPECT_EQ(screen.cursorColumn(), 1);
  expectTerminalPutBack(*session);
}

// The terminal's terminfo entry: keypad transmit for st, whose Del outside
// it is CSI P (the Linux console's Pause); Ctrl-T's key row aside.
TEST_F(TerminalRun, StGetsKeypadTransmitAndItsDelKeysDeleteWhileRunning) {
  // st-256color's smkx without its keypad part (ESC =), the keypad numeric
  // (ESC >), so that its cursor keys send cursor keys with Num Lock off.
  constexpr std::string_view kKeypadOn = "\x1b[?1h\x1b>";
  constexpr std::string_view kKeypadOff = "\x1b[?1l\x1b>";  // rmkx
  SessionOptions options;
  options.environment = {"TERM=st-256color"};
  auto session = start(options);
  waitForMenu(*session);
  VirtualScreen& screen = session->screen();
  const std::string& output = session->output();
  const std::size_t keypadOn = output.find(kKeypadOn);
  ASSERT_NE(keypadOn, std::string::npos);
  EXPECT_LT(keypadOn, output.find("\x1b[2J")) << "keypad transmit before the first screen";
  EXPECT_EQ(output.find("\x1b="), std::string::npos) << "the keypad in application mode";

  session->send("l");
  ASSERT_TRUE(session->waitForText(3, 1, kLocationPrompt)) << screen.dump();
  session->send("abcd\x1b[D\x1b[D\x1b[D");  // abcd, the cursor back on the b
  ASSERT_TRUE(session->waitFor([&] { return screen.cursorColumn() == 41; })) << screen.dump();
  session->send("\x1b[3~");  // Del in keypad-transmit mode: acd
  ASSERT_TRUE(session->waitForText(3, 40, "acd ")) << screen.dump();
  session->send("\x1b[P");  // Del as st sends it outside that mode: ad, and no break
  ASSERT_TRUE(session->waitForText(3, 40, "ad  ")) << screen.dump();
  session->send("\r");
  ASSERT_TRUE(session->waitFor([&] {
    for (int row = 4; row <= 24; ++row) {
      if (screen.text(row, 1, 21) == kClosingQuestion) return true;
    }
    return false;
  })) << screen.dump();
  EXPECT_EQ(output.find("*Break*"), std::string::npos);
  session->send("n");
  const auto status = session->waitForExit();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << screen.dump();
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // Keypad transmit off at the end, after the last drawing.
  const std::size_t keypadOff = output.rfind(kKeypadOff);
  ASSERT_NE(keypadOff, std::string::npos);
  EXPECT_GT(keypadOff, output.rfind("No"));
  expectTerminalPutBack(*session);
}

// xterm's entry names the cursor shape to go back to (Se) and how to colour
// the cursor (Cs, Cr): no DECSCUSR 0, which is a blinking block there.
TEST_F(TerminalRun, XtermGetsItsCursorShapeAndColourBack) {
  constexpr std::string_view kLightGreyCursor = "\x1b]12;rgb:aa/aa/aa\a";  // Cs
  constexpr std::string_view kUsersCursorColour = "\x1b]112\a";            // Cr
  constexpr std::string_view kUsersCursorShape = "\x1b[2 q";               // Se
  auto session = start();                                                  // TERM=xterm-256color
  waitForMenu(*session);
  const std::string& output = session->output();
  const std::size_t colourSet = output.find(kLightGreyCursor);
  ASSERT_NE(colourSet, std::string::npos);
  EXPECT_LT(colourSet, output.find("\x1b[2J"));
  session->send("a212\r");
  ASSERT_TRUE(session->waitForText(6, 1, kClosingQuestion)) << session->screen().dump();
  session->send("n");
  const auto status = session->waitForExit();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const std::size_t lastDrawn = output.rfind("No");
  EXPECT_GT(output.rfind(kUsersCursorColour), lastDrawn);
  EXPECT_GT(output.rfind(kUsersCursorShape), lastDrawn);
  EXPECT_EQ(output.find("\x1b[0 q"), std::string::npos);
  expectTerminalPutBack(*session);
  EXPECT_FALSE(session->screen().cursorBlinks());
}

// Without an entry (TERM unknown or unset), and on the Linux console: the
// built-in keys, no keypad transmit, DECSCUSR 0 at the end, and CSI P is
// the break key.
TEST_F(TerminalRun, WithoutATerminfoEntryTheBuiltInKeysHold) {
  for (const std::string_view term : {"TERM=zonedex-unknown-terminal", "TERM", "TERM=linux"}) {
    SCOPED_TRACE(term);
    SessionOptions options;
    options.environment = {std::string(term)};
    auto session = start(options);
    waitForMenu(*session);
    VirtualScreen& screen = session->screen();
    session->send("l");
    ASSERT_TRUE(session->waitForText(3, 1, kLocationPrompt)) << screen.dump();
    session->send("abc\x1b[D\x1b[D\x1b[3~");  // Del: ac
    ASSERT_TRUE(session->waitForText(3, 40, "ac ")) << screen.dump();
    session->send("\x1b[P");                                               // Pause: the break
    ASSERT_TRUE(session->waitForText(3, 41, "*Break*")) << screen.dump();  // from the cursor
    const std::string& output = session->output();
    EXPECT_EQ(output.find("\x1b="), std::string::npos);
    EXPECT_EQ(output.find("\x1b]12;rgb"), std::string::npos);
    for (int attempt = 0; attempt < 50 && !session->waitForExit(300ms); ++attempt) {
      try {
        session->send("k");  // the return prompt's key
      } catch (const std::runtime_error&) {
        // The program has just ended and closed the terminal.
      }
    }
    ASSERT_TRUE(session->waitForExit(0ms).has_value());
    EXPECT_NE(output.rfind("\x1b[0 q"), std::string::npos);
    expectTerminalPutBack(*session);
  }
}

TEST_F(TerminalRun, EndingSignalsPutTheTerminalBack) {
  struct Case {
    int signal;
    const char* name;
    // At the menu the cursor is hidden; at the line input it is shown as
    // an underline.
    bool atLineInput;
    // A fault that a sanitizer reports, ending the process itself.
    bool sanitizerTakesOver;
  };
  const Case cases[] = {
      {SIGTERM, "SIGTERM", false, false}, {SIGTERM, "SIGTERM", true, false},
      {SIGHUP, "SIGHUP", false, false},   {SIGINT, "SIGINT", true, false},
      {SIGQUIT, "SIGQUIT", false, false}, {SIGSEGV, "SIGSEGV", true, true},
      {SIGABRT, "SIGABRT", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.name << (c.atLineInput ? " at the line input" : " at the menu"));
    auto session = start();
    waitForMenu(*session);
    VirtualScreen& screen = session->screen();
    if (c.atLineInput) {
      session->send("a");
      ASSERT_TRUE(session->waitFor([&] { return screen.cursorVisible(); })) << screen.dump();
      ASSERT_EQ(screen.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    } else {
      ASSERT_FALSE(screen.cursorVisible());
    }
    const std::size_t drawn = session->output().size();
    session->signal(c.signal);
    const auto status = session->waitForExit();
    ASSERT_TRUE(status.has_value());
    // The terminfo entry's modes end too (xterm-256color's rmkx, Cr and Se).
    const std::string restored = session->output().substr(drawn);
    EXPECT_NE(restored.find("\x1b[?1l\x1b>\x1b]112\a\x1b[2 q"), std::string::npos);
    if (!(c.sanitizerTakesOver && kUnderAddressSanitizer)) {
      ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
      EXPECT_EQ(WTERMSIG(*status), c.signal);
      // The screen stays as it was (a sanitizer's report would scroll it).
      expectTitleRow(screen);
    }
    expectTerminalPutBack(*session);
  }
}

TEST_F(TerminalRun, ControlKeysArriveAsKeysNotAsSignalsOrFlowControl) {
  // Ctrl-C, Ctrl-Z, Ctrl-\ would be signals, Ctrl-S and Ctrl-Q flow
  // control, Ctrl-V a quote: each is one refused key here, and the menu
  // prompt is repeated on the next row.
  const std::string_view keys[] = {"\x03", "\x1a", "\x1c", "\x13", "\x11", "\x16"};
  auto session = start();
  waitForMenu(*session);
  int row = 2;
  for (std::string_view key : keys) {
    SCOPED_TRACE(testing::Message() << "key " << int{key[0]});
    session->send(key);
    ++row;
    ASSERT_TRUE(session->waitForText(row, 1, kMenuPrompt)) << session->screen().dump();
  }
  session->send("a");
  ASSERT_TRUE(session->waitForText(row + 1, 1, kAreaCodePrompt)) << session->screen().dump();
}

TEST_F(TerminalRun, KeysTypedBeforeTheStartAreKept) {
  SessionOptions options;
  options.typedAhead = "a";
  auto session = start(options);
  ASSERT_TRUE(session->waitForText(3, 1, kAreaCodePrompt)) << session->screen().dump();
  EXPECT_EQ(session->screen().text(2, 42, 50), "Area Code");
}

TEST_F(TerminalRun, LineInputShowsTheCursorInTheShapeOfItsModeAndRingsTheBell) {
  auto session = start();
  waitForMenu(*session);
  session->send("a");
  VirtualScreen& screen = session->screen();
  ASSERT_TRUE(session->waitFor([&] { return screen.cursorVisible(); })) << screen.dump();
  // Overwrite mode: a blinking underline right behind the prompt.
  EXPECT_EQ(screen.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_TRUE(screen.cursorBlinks());
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 28);
  // Ins: insert mode, a block.
  session->send(testing_support::xterm::kIns);
  ASSERT_TRUE(session->waitFor([&] {
    return screen.cursorVisible() && screen.cursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK;
  })) << "shape "
      << screen.cursorShape();
  // Up has no action in the line: the bell.
  session->send(testing_support::xterm::kUp);
  ASSERT_TRUE(session->waitFor([&] { return screen.bellCount() == 1; }));
  // An empty line is refused: back at the menu, without a cursor.
  session->send("\r");
  waitForMenu(*session, 4);
  ASSERT_TRUE(session->waitFor([&] { return !screen.cursorVisible(); }));
}

TEST_F(TerminalRun, SmallWindowShowsWhatFitsWithANoticeAndGrowsBack) {
  auto session = start();
  waitForMenu(*session);
  VirtualScreen& screen = session->screen();
  session->resize(20, 60);
  ASSERT_TRUE(session->waitForText(20, 1, "Window too small")) << screen.dump();
  // The part of the screen that fits, cut at column 60.
  expectSpan(screen, {1, 1, repeated(kRule, 50), kDarkGrey});
  expectSpan(screen, {1, 51, U">", kDarkGrey});
  expectSpan(screen, {1, 52, ascii(" Zonedex "), kWhite});
  expectSpan(screen, {2, 1, ascii(kMenuPrompt), kLightMagenta});
  for (int row = 3; row <= 19; ++row) expectBlank(screen, row, 1, 60);

  session->resize(25, 80);
  ASSERT_TRUE(session->waitForText(1, 52, kTitle)) << screen.dump();
  ASSERT_TRUE(session->waitFor([&] { return screen.text(20, 1, 6) == "      "; })) << screen.dump();
  expectTitleRow(screen);
  expectSpan(screen, {2, 1, ascii(kMenuPrompt), kLightMagenta});
  for (int row = 3; row <= 25; ++row) expectBlank(screen, row, 1, 80);
  // And the program still takes its keys.
  session->send("a");
  ASSERT_TRUE(session->waitForText(3, 1, kAreaCodePrompt)) << screen.dump();
}

TEST_F(TerminalRun, ContinuedAfterAStopDrawsTheWholeScreenAgain) {
  auto session = start();
  waitForMenu(*session);
  session->signal(SIGSTOP);
  ASSERT_TRUE(session->waitForStop());
  // Another program draws over the screen while this one is stopped.
  VirtualScreen& screen = session->screen();
  screen.feed("\x1b[0m\x1b[2J\x1b[1;1Hsomeone else was here");
  const std::size_t beforeContinue = session->output().size();
  session->signal(SIGCONT);
  ASSERT_TRUE(session->waitFor([&] { return screen.cell(1, 1).glyph == kRule; })) << screen.dump();
  ASSERT_TRUE(session->waitForText(2, 1, kMenuPrompt)) << screen.dump();
  expectTitleRow(screen);
  expectSpan(screen, {2, 1, ascii(kMenuPrompt), kLightMagenta});
  // Keypad transmit and the cursor colour again, as the other program may
  // have changed them.
  const std::string continued = session->output().substr(beforeContinue);
  EXPECT_NE(continued.find("\x1b[?1h\x1b>\x1b]12;rgb:aa/aa/aa\a"), std::string::npos);
}

TEST_F(TerminalRun, StopThatCannotStopLeavesTheKeyboardRaw) {
  // Started without a job-control shell, the program's process group has
  // none to continue it, so SIGTSTP stops nothing: the program must take
  // its keys raw again all the same.
  auto session = start();
  waitForMenu(*session);
  const std::size_t shownBefore = session->output().size();
  session->signal(SIGTSTP);
  // The terminal is put back for the stop, then taken over and drawn again.
  ASSERT_TRUE(session->waitFor([&] {
    const termios now = session->attributesNow();
    return session->output().size() > shownBefore && (now.c_lflag & ICANON) == 0 &&
           (now.c_lflag & ECHO) == 0 && session->screen().cell(1, 1).glyph == kRule;
  }));
  session->send("a");
  ASSERT_TRUE(session->waitForText(3, 1, kAreaCodePrompt)) << session->screen().dump();
}

TEST_F(TerminalRun, ClosedTerminalEndsTheProgramEvenWhenHangUpsAreIgnored) {
  // No key can come any more: waiting for one would spin for ever.
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGHUP ignored" : "SIGHUP as usual");
    SessionOptions options;
    options.ignoreHangUp = ignored;
    auto session = start(options);
    waitForMenu(*session);
    session->hangUp();
    const auto status = session->waitForExit();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGHUP);
  }
}

}  // namespace
}  // namespace terminal_test
