// zonedex_keys on a pseudo-terminal: when it ends, the cursor stands below
// its last line, so that the shell's prompt writes over none of its output.

#include <gtest/gtest.h>

#include <string>

#include "terminal/pty_session.h"

namespace {

using terminal_test::PtySession;
using terminal_test::SessionOptions;

// The row below the last row that holds text.
int rowBelowTheText(const terminal_test::VirtualScreen& screen) {
  int last = 0;
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.text(row).find_first_not_of(' ') != std::string::npos) last = row;
  }
  return last + 1;
}

void pressXThenQ(PtySession& session) {
  ASSERT_TRUE(session.waitFor([&] {
    return session.output().find("q ends.") != std::string::npos;
  })) << session.screen().dump();
  session.send("x");
  ASSERT_TRUE(session.waitFor([&] { return session.output().find("'x'") != std::string::npos; }))
      << session.screen().dump();
  session.send("q");
}

TEST(ZonedexKeys, EndsWithTheCursorBelowItsOutputWhereTheTerminalReportsIt) {
  SessionOptions options;
  options.binary = ZONEDEX_KEYS_BINARY;
  PtySession session(options);
  pressXThenQ(session);
  // The question for the cursor's place, answered as a terminal answers it.
  ASSERT_TRUE(session.waitFor([&] {
    return session.output().find("\x1b[6n") != std::string::npos;
  })) << session.screen().dump();
  const int below = rowBelowTheText(session.screen());
  session.send("\x1b[" + std::to_string(session.screen().cursorRow()) + ";" +
               std::to_string(session.screen().cursorColumn()) + "R");
  ASSERT_TRUE(session.waitForExit().has_value());
  session.drainFor(std::chrono::milliseconds(100));
  EXPECT_EQ(session.screen().cursorRow(), below) << session.screen().dump();
  EXPECT_EQ(session.screen().cursorColumn(), 1);
}

TEST(ZonedexKeys, EndsOnTheLastRowWhereTheTerminalDoesNotSay) {
  SessionOptions options;
  options.binary = ZONEDEX_KEYS_BINARY;
  PtySession session(options);
  pressXThenQ(session);
  ASSERT_TRUE(session.waitForExit().has_value());
  session.drainFor(std::chrono::milliseconds(100));
  EXPECT_LT(rowBelowTheText(session.screen()), session.screen().rows());
  EXPECT_EQ(session.screen().cursorRow(), session.screen().rows()) << session.screen().dump();
}

}  // namespace
