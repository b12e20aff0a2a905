// Hostile key streams typed into the real program on a pseudo-terminal, in
// the middle of the location input: unfinished and overlong escape
// sequences, a terminal's own reports, broken UTF-8, C1 bytes, a paste and
// plain noise. None of it reaches the terminal as a control code or draws
// outside the line; once the line is emptied (Ctrl-U) and "york" typed, the
// search runs as if nothing had happened and the program ends normally.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "hardening/terminal_output.h"
#include "support/program_texts.h"
#include "terminal/pty_session.h"

namespace hardening {
namespace {

using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;

using namespace std::chrono_literals;
using terminal_test::PtySession;
using terminal_test::SessionOptions;
using terminal_test::TemporaryDirectory;
using terminal_test::VirtualScreen;

// Bytes of every value but Ctrl-C and Enter (CR, and LF, which a terminal
// sends for its keypad's Enter), which would end the line.
std::string noise(std::size_t count) {
  std::mt19937 generator(20240611);
  std::string bytes;
  while (bytes.size() < count) {
    const auto byte = static_cast<char>(generator() & 0xFF);
    if (byte != '\x03' && byte != '\r' && byte != '\n') bytes += byte;
  }
  return bytes;
}

int rowOf(const VirtualScreen& screen, std::string_view text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.text(row).rfind(text, 0) == 0) return row;
  }
  return 0;
}

TEST(HostileKeys, LeaveTheLineAndTheTerminalAsTheyShouldBe) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"an unfinished window-title report", "\x1b]0;taken over"},
      {"a window-title report ended by the bell", "\x1b]0;taken over\x07"},
      {"a control sequence of 300 bytes", "\x1b[" + std::string(297, '1') + "A"},
      {"broken UTF-8", "\xc3\x28\xe2\x82\xf0\x9f\x98\xed\xa0\x80\xff\xfe"},
      {"C1 bytes",
       "\x9b"
       "2J\x9d"
       "0;x\x07\x90q\x9c"},
      {"a terminal's answers", "\x1b[24;80R\x1b[?1;2c\x1bP1$r2 q\x1b\\\x1b]11;rgb:0/0/0\x1b\\"},
      {"a bracketed paste", "\x1b[200~pasted, text\x1b[201~"},
      {"4 KiB of noise", noise(4096)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    directory.write("AC.DAT", "212,New York City\r\n");
    SessionOptions options;
    options.workingDirectory = directory.path();
    PtySession session(options);
    VirtualScreen& screen = session.screen();
    ASSERT_TRUE(session.waitForText(2, 1, "Enter the [A]rea Code")) << screen.dump();
    session.send("l");
    ASSERT_TRUE(session.waitForText(3, 1, kLocationPrompt)) << screen.dump();
    const std::string title = screen.text(1);

    session.send(c.keys);
    // A pause ends whatever sequence the keys left unfinished (the rest of
    // a sequence is waited for 500 ms).
    session.drainFor(700ms);
    session.send("\x15york\r");
    ASSERT_TRUE(session.waitFor([&] { return rowOf(screen, kClosingQuestion) > 0; }))
        << screen.dump();
    EXPECT_EQ(screen.text(1), title);
    EXPECT_EQ(screen.text(3, 1, 43), std::string(kLocationPrompt) + "YORK");
    EXPECT_EQ(screen.text(4, 1, 15), "Location Found:");
    EXPECT_EQ(screen.text(5, 1, 19), "New York City (212)");
    EXPECT_EQ(screen.titleChanges(), 0);
    EXPECT_FALSE(screen.alternateScreenUsed());

    session.send("n");
    const auto status = session.waitForExit();
    ASSERT_TRUE(status.has_value()) << screen.dump();
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(
        terminal_test::sameAttributes(session.attributesAtStart(), session.attributesNow()));
    EXPECT_TRUE(screen.cursorVisible());
    expectNoControlCodeReachedTheTerminal(session.output());
  }
}

}  // namespace
}  // namespace hardening
