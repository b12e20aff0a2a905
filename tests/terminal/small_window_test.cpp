// Windows smaller than 80 x 24 under the real executable: the notice that
// says so fits any width and states the true size, goes before the program
// ends, is stopped or reports, and comes back after a stop; a narrow window
// pans across the columns so that the cursor and the text before it show.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_texts.h"
#include "terminal/pty_session.h"

namespace terminal_test {
namespace {

using testing_support::kAreaCodePrompt;
using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;
using testing_support::kReturnPrompt;

struct Size {
  int rows, columns;
  std::string_view notice;  // as it must read, worked out by hand
};

// kitty's default window is 71 x 20; tmux in an 80 x 24 xterm gives 80 x 23.
const std::vector<Size>& sizes() {
  static const std::vector<Size> all = {
      {10, 20, "now 20x10"},
      {10, 40, "Too small: 80x24 needed, now 40x10"},
      {20, 71, "Window too small: 80x24 needed, now 71x20; the view follows the cursor"},
      {24, 79, "Window too small: 80x24 needed, now 79x24; the view follows the cursor"},
      {23, 80, "Window too small: 80x24 needed, now 80x23; the view follows the cursor"},
      {3, 2, ""},  // not even the size fits: no notice rather than a cut one
  };
  return all;
}

class SmallWindow : public testing::Test {
 protected:
  std::unique_ptr<PtySession> start(int rows, int columns, bool withData = true) {
    if (withData) directory_.write("AC.DAT", "212,New York City\r\n");
    SessionOptions options;
    options.workingDirectory = directory_.path();
    options.rows = rows;
    options.columns = columns;
    return std::make_unique<PtySession>(options);
  }

  TemporaryDirectory directory_;
};

// Whether any row shows the text.
bool shown(const VirtualScreen& screen, std::string_view text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// The row is the shell's: blank, in the terminal's default colours.
void expectShellRow(const VirtualScreen& screen, int row) {
  for (int column = 1; column <= screen.columns(); ++column) {
    const ScreenCell cell = screen.cell(row, column);
    SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
    EXPECT_TRUE(cell.glyph == 0 || cell.glyph == U' ');
    EXPECT_TRUE(cell.backgroundIsDefault);
  }
}

TEST_F(SmallWindow, TheNoticeFitsEveryWidthAndGoesWithTheProgram) {
  for (const Size& size : sizes()) {
    SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
    auto session = start(size.rows, size.columns);
    VirtualScreen& screen = session->screen();
    if (size.notice.empty()) {
      session->drainFor(std::chrono::milliseconds(1000));
      EXPECT_FALSE(shown(screen, "x3")) << screen.dump();
      continue;
    }
    const int last = static_cast<int>(size.notice.size());
    ASSERT_TRUE(session->waitForText(size.rows, 1, size.notice)) << screen.dump();
    if (last < size.columns) {
      EXPECT_EQ(screen.text(size.rows, last + 1, size.columns),
                std::string(static_cast<std::size_t>(size.columns - last), ' '));
    }
    session->send("a212\r");
    ASSERT_TRUE(session->waitFor([&] { return shown(screen, "(y/n)"); })) << screen.dump();
    session->send("n");
    const auto status = session->waitForExit();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // Gone with the program: the rows below the last line are the shell's.
    EXPECT_FALSE(shown(screen, size.notice)) << screen.dump();
    expectShellRow(screen, size.rows);
  }
}

TEST_F(SmallWindow, TheNoticeGoesBeforeAStopAndComesBackAfterIt) {
  auto session = start(10, 40);
  VirtualScreen& screen = session->screen();
  constexpr std::string_view kNotice = "Too small: 80x24 needed, now 40x10";
  ASSERT_TRUE(session->waitForText(10, 1, kNotice)) << screen.dump();
  // The whole menu, its hidden cursor in column 42: columns 3-42 are shown.
  ASSERT_TRUE(session->waitForText(2, 1, kMenuPrompt.substr(2))) << screen.dump();
  const std::size_t before = session->output().size();
  // Started without a job-control shell, the stop takes the terminal back
  // and goes straight on (StopThatCannotStopLeavesTheKeyboardRaw): its
  // bytes are all there is to see of it.
  session->signal(SIGTSTP);
  ASSERT_TRUE(session->waitFor([&] {
    return session->output().find(kNotice, before) != std::string::npos;
  })) << "drawn again after the stop";
  const std::string stop = session->output().substr(before);
  // Back to the terminal: the rows from the one below the menu, the
  // notice's among them, erased in the default colours (SGR 0 before, ED 0).
  const std::size_t erase = stop.find("\x1b[3;1H\x1b[J");
  ASSERT_NE(erase, std::string::npos) << "no erase below the program's last line in " << [&] {
    std::string shownBytes;
    for (char byte : stop) shownBytes += byte == '\x1b' ? std::string("\\E") : std::string(1, byte);
    return shownBytes.substr(0, 400);
  }();
  EXPECT_LT(stop.find("\x1b[0m"), erase);
  EXPECT_LT(erase, stop.find(kNotice));
  ASSERT_TRUE(session->waitForText(10, 1, kNotice)) << screen.dump();
}

TEST_F(SmallWindow, TheNoticeGoesAfterAReport) {
  auto session = start(10, 40, false);  // no AC.DAT: the fatal report
  VirtualScreen& screen = session->screen();
  ASSERT_TRUE(session->waitForText(10, 1, "Too small")) << screen.dump();
  session->send("a212\r");
  ASSERT_TRUE(session->waitFor([&] { return shown(screen, "Press any key"); })) << screen.dump();
  std::optional<int> status;
  for (int attempt = 0; attempt < 50 && !status; ++attempt) {
    try {
      session->send("k");
    } catch (const std::runtime_error&) {
      // The program has just ended and closed the terminal.
    }
    status = session->waitForExit(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 255);
  EXPECT_FALSE(shown(screen, "Too small")) << screen.dump();
  EXPECT_TRUE(shown(screen, "Press any key")) << screen.dump();
  expectShellRow(screen, 10);
}

TEST_F(SmallWindow, FortyColumnsPanToTheCursorAndBack) {
  auto session = start(10, 40);
  VirtualScreen& screen = session->screen();
  ASSERT_TRUE(session->waitForText(10, 1, "Too small")) << screen.dump();
  session->send("l");
  ASSERT_TRUE(session->waitForText(3, 1, std::string(kLocationPrompt).substr(0, 39)))
      << screen.dump();
  // The prompt fills columns 1-39: the cursor in column 40 still fits.
  EXPECT_EQ(screen.cursorColumn(), 40);
  session->send("york");
  // The cursor in model column 44: columns 5-44 are shown, row by row.
  ASSERT_TRUE(session->waitFor([&] {
    return screen.cursorColumn() == 40 && screen.text(3, 36, 39) == "york";
  })) << screen.dump();
  const std::string menuRow = std::string(kMenuPrompt) + "Location";
  EXPECT_EQ(screen.text(2, 1, 40), (menuRow + std::string(80, ' ')).substr(4, 40));
  EXPECT_EQ(screen.text(3, 1, 40), std::string(kLocationPrompt).substr(4) + "york ");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_TRUE(screen.cursorVisible());
  for (int column = 1; column <= 40; ++column) {
    EXPECT_EQ(std::uint32_t{screen.cell(1, column).glyph}, 0x2500u)
        << "the rule, column " << column;
  }
  EXPECT_EQ(screen.text(10, 1, 34), "Too small: 80x24 needed, now 40x10");
  // Home: the cursor back in model column 40, so the left edge again.
  session->send("\x1b[H");
  ASSERT_TRUE(session->waitFor([&] { return screen.text(3, 1, 5) == "Enter"; })) << screen.dump();
  EXPECT_EQ(screen.text(3, 1, 40), std::string(kLocationPrompt).substr(0, 39) + "y");
  EXPECT_EQ(screen.cursorColumn(), 40);
  session->send("\r");
  ASSERT_TRUE(session->waitFor([&] { return shown(screen, "(y/n)"); })) << screen.dump();
  // The question's row, its cursor in column 22, from column 1 again.
  EXPECT_TRUE(shown(screen, kClosingQuestion)) << screen.dump();
}

TEST_F(SmallWindow, SeventyNineColumnsShowTheCursorInColumn80) {
  auto session = start(24, 79);
  VirtualScreen& screen = session->screen();
  ASSERT_TRUE(session->waitForText(24, 1, "Window too small")) << screen.dump();
  session->send("a");
  ASSERT_TRUE(session->waitForText(3, 1, kAreaCodePrompt)) << screen.dump();
  // Type up to column 80: the area-code prompt takes 27 columns, then 52
  // characters.
  session->send(std::string(52, '9'));
  // Model columns 2-80 on terminal columns 1-79, once the last character
  // is in (before it, the row is still shown from the left edge with the
  // same nines in columns 76-78).
  const std::string panned = std::string(kAreaCodePrompt).substr(1) + std::string(52, '9') + " ";
  ASSERT_TRUE(session->waitFor([&] { return screen.text(3, 1, 79) == panned; })) << screen.dump();
  EXPECT_EQ(screen.cursorColumn(), 79);
  EXPECT_EQ(screen.text(3, 78, 78), "9");
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorRow(), 3);
  // Backspace: the cursor back in column 79 of the model, the left edge
  // again.
  session->send("\x7f");
  ASSERT_TRUE(session->waitFor([&] { return screen.text(3, 1, 6) == "Please"; })) << screen.dump();
  EXPECT_EQ(screen.cursorColumn(), 79);
}

}  // namespace
}  // namespace terminal_test
