// Locations that hold escape sequences, bells and every other byte, listed
// by a location search on a pseudo-terminal. Each byte that takes a cell
// shows as its glyph; the codes that the screen model acts on (the bell,
// line ends, the form feed, the cursor moves) act on the model and nothing
// else; no byte of a location reaches the terminal as a control code, so the
// window title, the alternate screen, the rows above and the terminal's
// state are as the program's own output leaves them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hardening/terminal_output.h"
#include "support/program_texts.h"
#include "terminal/pty_session.h"

namespace hardening {
namespace {

using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kTitle;

using terminal_test::PtySession;
using terminal_test::SessionOptions;
using terminal_test::TemporaryDirectory;
using terminal_test::VirtualScreen;

constexpr std::string_view kMenuRow = "Enter the [A]rea Code or the [L]ocation? Location";

// The codes that the screen model acts on instead of giving them a cell.
bool actedOn(unsigned code) {
  return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

class HostileLocation : public testing::Test {
 protected:
  // Lists every record with a location (an empty search text) and leaves
  // the program at the closing question.
  std::unique_ptr<PtySession> listAll(const std::string& data) {
    directory_.write("AC.DAT", data);
    SessionOptions options;
    options.workingDirectory = directory_.path();
    auto session = std::make_unique<PtySession>(options);
    VirtualScreen& screen = session->screen();
    EXPECT_TRUE(session->waitForText(2, 1, "Enter the [A]rea Code")) << screen.dump();
    session->send("l");
    EXPECT_TRUE(session->waitForText(3, 1, kLocationPrompt)) << screen.dump();
    session->send("\r");
    EXPECT_TRUE(session->waitFor([&] { return rowOf(screen, kClosingQuestion) > 0; }))
        << screen.dump();
    return session;
  }

  // The first row that begins with the text, or 0.
  static int rowOf(const VirtualScreen& screen, std::string_view text) {
    for (int row = 1; row <= screen.rows(); ++row) {
      if (screen.text(row).rfind(text, 0) == 0) return row;
    }
    return 0;
  }

  static void endNormally(PtySession& session) {
    session.send("n");
    const auto status = session.waitForExit();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(
        terminal_test::sameAttributes(session.attributesAtStart(), session.attributesNow()));
    EXPECT_TRUE(session.screen().cursorVisible());
    EXPECT_EQ(session.screen().titleChanges(), 0);
    EXPECT_FALSE(session.screen().alternateScreenUsed());
    expectNoControlCodeReachedTheTerminal(session.output());
  }

  TemporaryDirectory directory_;
};

TEST_F(HostileLocation, EscapeSequencesShowAsGlyphs) {
  // Quoted, so that nothing of them is dropped; ESC shows as the arrow of
  // code 27 and 0x9B (a C1 CSI) as the cent sign of code page 437.
  const std::string data =
      "1,\"\x1b[2J\"\r\n"
      "2,\"\x1b]0;taken over\x07\"\r\n"
      "3,\"\x1b"
      "c\"\r\n"
      "4,\"\x1b[?1049h\x1b[31m\x1b[H\"\r\n"
      "5,\"\x9b"
      "2J\x9d"
      "0;x\"\r\n";
  auto session = listAll(data);
  const VirtualScreen& screen = session->screen();
  struct Shown {
    int row;
    const char* text;
  };
  const Shown shown[] = {
      {4, "Location Found:"},
      {5, "\u2190[2J (1)"},
      {6, "Location Found:"},
      // The bell takes no cell.
      {7, "\u2190]0;taken over (2)"},
      {8, "Location Found:"},
      {9, "\u2190c (3)"},
      {10, "Location Found:"},
      {11, "\u2190[?1049h\u2190[31m\u2190[H (4)"},
      {12, "Location Found:"},
      {13, "\u00a22J\u00a50;x (5)"},
  };
  for (const Shown& row : shown) {
    const std::string text = screen.text(row.row);
    EXPECT_EQ(text.substr(0, std::string_view(row.text).size()), row.text) << "row " << row.row;
  }
  // The rows above the list are as the program drew them.
  std::string rule;
  for (int i = 0; i < 50; ++i) rule += "\u2500";
  EXPECT_EQ(screen.text(1, 1, 50), rule);
  EXPECT_EQ(screen.text(1, 51, 75), ">" + std::string(kTitle));
  EXPECT_EQ(screen.text(2, 1, 49), kMenuRow);
  EXPECT_EQ(screen.text(3, 1, 39), kLocationPrompt);
  EXPECT_EQ(rowOf(screen, kClosingQuestion), 15);
  // One code 7, one bell.
  EXPECT_EQ(screen.bellCount(), 1);
  EXPECT_EQ(screen.titleChanges(), 0);
  EXPECT_FALSE(screen.alternateScreenUsed());
  endNormally(*session);
}

TEST_F(HostileLocation, EveryByteThatTakesACellShowsItsGlyph) {
  // Every byte a quoted location can hold, but those the screen model acts
  // on: 1 to 255 without 7, 9 to 13, 26 (the end of the data), 28 to 31 and
  // 34 (the quote). NUL bytes are dropped on the way.
  std::string location;
  for (unsigned code = 1; code <= 255; ++code) {
    if (!actedOn(code) && code != 26 && code != 34) location += static_cast<char>(code);
  }
  auto session = listAll(std::string("7,\"\0", 4) + location + "\"\r\n");
  const VirtualScreen& screen = session->screen();
  // The location fills rows 5 on, 80 cells a row.
  for (std::size_t i = 0; i < location.size(); ++i) {
    const int row = 5 + static_cast<int>(i / 80);
    const int column = 1 + static_cast<int>(i % 80);
    const char32_t glyph = screen.cell(row, column).glyph;
    const auto code = static_cast<unsigned char>(location[i]);
    SCOPED_TRACE(testing::Message()
                 << "code " << int{code} << " at row " << row << ", column " << column);
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph <= 0x9F)) << "a control code shown";
    // Some glyphs worked out from code page 437.
    switch (code) {
      case 1:
        EXPECT_EQ(std::uint32_t{glyph}, 0x263Au);  // ☺
        break;
      case 27:
        EXPECT_EQ(std::uint32_t{glyph}, 0x2190u);  // ←
        break;
      case 127:
        EXPECT_EQ(std::uint32_t{glyph}, 0x2302u);  // ⌂
        break;
      case 155:
        EXPECT_EQ(std::uint32_t{glyph}, 0x00A2u);  // ¢
        break;
      case 196:
        EXPECT_EQ(std::uint32_t{glyph}, 0x2500u);  // ─
        break;
      case 255:
        EXPECT_TRUE(glyph == U' ' || glyph == 0);  // shown as a blank
        break;
      default:
        if (code >= 32 && code < 127) {
          EXPECT_EQ(std::uint32_t{glyph}, code);
        }
        break;
    }
  }
  EXPECT_EQ(screen.text(3, 1, 39), kLocationPrompt);
  EXPECT_EQ(screen.bellCount(), 0);
  endNormally(*session);
}

TEST_F(HostileLocation, ControlCodesActOnTheScreenModelOnly) {
  // Every byte from 1 to 255 but 26 and 34, control codes included: the
  // form feed clears the screen, the line ends and cursor moves move the
  // cursor, the bell rings once; the terminal sees none of them.
  std::string location;
  for (unsigned code = 1; code <= 255; ++code) {
    if (code != 26 && code != 34) location += static_cast<char>(code);
  }
  auto session = listAll("9,\"" + location + "\"\r\n");
  EXPECT_EQ(session->screen().bellCount(), 1);
  endNormally(*session);
}

}  // namespace
}  // namespace hardening
