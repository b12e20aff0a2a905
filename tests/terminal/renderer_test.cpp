// The renderer: the bytes it sends, and what a terminal emulator shows
// after them.

#include "terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"
#include "support/fakes.h"
#include "terminal/pty_session.h"
#include "values/text.h"

namespace terminal {
namespace {

using terminal_test::ScreenCell;
using terminal_test::VirtualScreen;

// Code page 437 as Unicode, every byte; 0 and 255 are shown as blanks.
constexpr std::array<char32_t, 256> kCodePage437 = [] {
  // Filled at compile time from three ranges: kLow for codes 0 to 31, ASCII standing for itself,
  // and kHigh for the upper half, with 127 set apart. Code 196 is kHigh[68], the horizontal line
  // U+2500.
  std::array<char32_t, 256> table{};
  constexpr char32_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020};
  for (int code = 0; code < 32; ++code) table[code] = kLow[code];
  for (int code = 32; code < 127; ++code) table[code] = static_cast<char32_t>(code);
  table[127] = 0x2302;
  for (int code = 128; code < 256; ++code) table[code] = kHigh[code - 128];
  return table;
}();

// The renderer's output cut into escape sequences, controls and text.
struct Piece {
  // An Escape holds its whole sequence including the ESC byte, a Control exactly one byte, and a
  // Text the longest run up to the next of the other two.
  enum Kind { Escape, Control, Text } kind;
  std::string bytes;
};

// "\x1b[1;1HX\n" gives the Escape "\x1b[1;1H", the Text "X" and the Control "\n". Bytes from 0x80
// up count as text, so UTF-8 characters stay in one piece. Joining the pieces gives back the
// input.
std::vector<Piece> pieces(std::string_view bytes) {
  std::vector<Piece> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) {
      std::size_t end = i + 1;
      if (end < bytes.size() && bytes[end] == '[') {
        // CSI: parameters and intermediates up to a final byte 0x40-0x7E.
        ++end;
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 ||
                                      static_cast<unsigned char>(bytes[end]) > 0x7E)) {
          ++end;
        }
      }
      // Takes in the final byte, or the byte after ESC when this is no CSI. For a sequence cut off
      // at the end of the input, `end` passes the size; substr then clips it and the outer loop
      // stops.
      ++end;
      out.push_back({Piece::Escape, std::string(bytes.substr(i, end - i))});
      i = end;
    } else if (byte < 0x20 || byte == 0x7F) {
      out.push_back({Piece::Control, std::string(1, bytes[i])});
      ++i;
    } else {
      std::size_t end = i;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
             bytes[end] != 0x7F && bytes[end] != 0x1B) {
        ++end;
      }
      out.push_back({Piece::Text, std::string(bytes.substr(i, end - i))});
      i = end;
    }
  }
  return out;
}

// Everything the renderer wrote as cell contents, joined.
std::string textOf(std::string_view bytes) {
  // Positions and colours are lost here, so the result tells what was drawn and how much, but not
  // where.
  std::string text;
  for (const Piece& piece : pieces(bytes)) {
    if (piece.kind == Piece::Text) text += piece.bytes;
  }
  return text;
}

// Expects well-formed UTF-8, as the lead byte alone decides the length. The mask 0x7F >> length
// keeps the lead's payload bits: for E2 94 80 the length is 3, the mask 0x0F, and the value grows
// from 2 to 0x94 to 0x2500.
std::vector<char32_t> decodeUtf8(std::string_view bytes) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < bytes.size(); ++k) {
      value = (value << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    out.push_back(value);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// A terminal may draw a glyph beyond ASCII two columns wide: whatever
// follows one is placed by an absolute move (CUP or CHA), never by
// counting on the width or by a relative move.
void expectAbsoluteMoveAfterEachWideCandidate(std::string_view bytes) {
  // Kept across pieces, so a colour sequence between two glyphs does not count as a move.
  bool afterWide = false;
  for (const Piece& piece : pieces(bytes)) {
    if (piece.kind == Piece::Escape) {
      const char final = piece.bytes.back();
      if (final == 'H' || final == 'G') afterWide = false;
      if (final == 'C' || final == 'D') {
        EXPECT_FALSE(afterWide) << "a relative move after a glyph beyond ASCII";
      }
    } else if (piece.kind == Piece::Text) {
      for (char32_t codePoint : decodeUtf8(piece.bytes)) {
        EXPECT_FALSE(afterWide) << "U+" << std::hex << std::uint32_t{codePoint}
                                << " written right after a glyph beyond ASCII";
        // Set anew for each character, so one misplaced glyph is reported once and does not make
        // the ASCII text after it fail as well.
        afterWide = codePoint >= 0x80;
      }
    }
  }
}

// The terminal shows the image: every glyph and colour of rows 1-25.
void expectShows(const VirtualScreen& screen, const ScreenImage& image) {
  // Compares the picture libvterm built rather than the bytes, so any sequence with the same
  // result passes. Colours must arrive as palette indexes: one sent as RGB reads as -1 and does
  // not match.
  int mismatches = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const console::Cell& want = image.at(row, column);
      const ScreenCell shown = screen.cell(row, column);
      // A cell the terminal never wrote counts as a blank, which is also how codes 0, 32 and 255
      // appear.
      const char32_t glyph = shown.glyph == 0 ? U' ' : shown.glyph;
      // The colour byte holds the foreground in bits 0-3, the background in bits 4-6 and blinking
      // in bit 7. 0x8C is therefore foreground 12 on background 0, blinking.
      const bool same = glyph == kCodePage437[want.code] &&
                        shown.foreground == terminal_test::paletteIndex(want.colour & 15) &&
                        shown.background == terminal_test::paletteIndex((want.colour >> 4) & 7) &&
                        shown.blink == ((want.colour & 0x80) != 0);
      // Five cells are described in detail and the rest merely counted, so a screen shifted by one
      // row does not produce 2000 failures. The increment happens for mismatches alone, because &&
      // stops before it when the cell is right.
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "row " << row << ", column " << column << ": code " << int{want.code}
                      << " colour " << int{want.colour} << " shown as U+" << std::hex
                      << std::uint32_t{glyph} << std::dec << " fg " << shown.foreground << " bg "
                      << shown.background << " blink " << shown.blink;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << screen.dump();
}

ScreenImage blankImage() { return ScreenImage{}; }

// The bytes are codes of the model and not UTF-8: "\xC4" is a single cell with the line glyph.
values::Text text(std::string_view bytes) { return values::Text(bytes); }

// Every expected sequence starts with 0, a reset, so blinking or a background from an earlier cell
// cannot linger. The PC order has blue at 1 and red at 4 where ANSI has them the other way round,
// so colour 0x01 gives 34 and 0x04 gives 31. For 0x62, background 6 becomes 43 and foreground 2
// becomes 32.
TEST(Renderer, ColourSequencesFollowThePcPalette) {
  struct Case {
    std::uint8_t colour;
    std::string_view ansi;
    std::string_view trueColour;
  };
  constexpr Case kCases[] = {
      {0x00, "\x1b[0;40;30m", "\x1b[0;38;2;0;0;0;48;2;0;0;0m"},
      {0x01, "\x1b[0;40;34m", "\x1b[0;38;2;0;0;170;48;2;0;0;0m"},
      {0x02, "\x1b[0;40;32m", "\x1b[0;38;2;0;170;0;48;2;0;0;0m"},
      {0x03, "\x1b[0;40;36m", "\x1b[0;38;2;0;170;170;48;2;0;0;0m"},
      {0x04, "\x1b[0;40;31m", "\x1b[0;38;2;170;0;0;48;2;0;0;0m"},
      {0x05, "\x1b[0;40;35m", "\x1b[0;38;2;170;0;170;48;2;0;0;0m"},
      {0x06, "\x1b[0;40;33m", "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {0x07, "\x1b[0;40;37m", "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
      {0x08, "\x1b[0;40;90m", "\x1b[0;38;2;85;85;85;48;2;0;0;0m"},
      {0x09, "\x1b[0;40;94m", "\x1b[0;38;2;85;85;255;48;2;0;0;0m"},
      {0x0A, "\x1b[0;40;92m", "\x1b[0;38;2;85;255;85;48;2;0;0;0m"},
      {0x0B, "\x1b[0;40;96m", "\x1b[0;38;2;85;255;255;48;2;0;0;0m"},
      {0x0C, "\x1b[0;40;91m", "\x1b[0;38;2;255;85;85;48;2;0;0;0m"},
      {0x0D, "\x1b[0;40;95m", "\x1b[0;38;2;255;85;255;48;2;0;0;0m"},
      {0x0E, "\x1b[0;40;93m", "\x1b[0;38;2;255;255;85;48;2;0;0;0m"},
      {0x0F, "\x1b[0;40;97m", "\x1b[0;38;2;255;255;255;48;2;0;0;0m"},
      // Bit 7: blinking; colour 16 + 14 is blinking yellow.
      {0x8E, "\x1b[0;40;93;5m", "\x1b[0;38;2;255;255;85;48;2;0;0;0;5m"},
      {0x80, "\x1b[0;40;30;5m", "\x1b[0;38;2;0;0;0;48;2;0;0;0;5m"},
      // Bits 4-6: the background, swapped like the foreground (1 blue, 6 brown).
      {0x1F, "\x1b[0;44;97m", "\x1b[0;38;2;255;255;255;48;2;0;0;170m"},
      {0x62, "\x1b[0;43;32m", "\x1b[0;38;2;0;170;0;48;2;170;85;0m"},
  };
  // The first flag selects UTF-8 output and the second RGB colours. Both renderers get the same
  // colours, so each row of the table checks the two notations side by side.
  const Renderer ansi(RenderStyle{true, false});
  const Renderer trueColour(RenderStyle{true, true});
  for (const Case& c : kCases) {
    EXPECT_EQ(ansi.colourSequence(c.colour), c.ansi) << "colour " << int{c.colour};
    EXPECT_EQ(trueColour.colourSequence(c.colour), c.trueColour) << "colour " << int{c.colour};
  }
}

TEST(Renderer, FirstUpdateClearsTheScreenAndDrawsEveryCell) {
  VirtualScreen screen(25, 80);
  // Leaves text and an active blue background behind. An update that trusted the terminal to be
  // empty, or erased with the current background, would leave traces that expectShows() finds.
  screen.feed("\x1b[44mleft over from the shell\r\nand more");
  ScreenImage image = blankImage();
  // The two opposite corners and a cell in the middle. The bottom-right one is the delicate one,
  // since a terminal that wraps after it would scroll the screen.
  image.at(1, 1) = {65, 0x0E};
  image.at(12, 40) = {196, 0x08};
  image.at(25, 80) = {219, 0x8C};
  Renderer renderer;
  screen.feed(renderer.update(image));
  expectShows(screen, image);
  EXPECT_EQ(screen.linesScrolledOff(), 0);
}

TEST(Renderer, AChangedCellWritesOnlyThatCell) {
  struct Case {
    int row;
    int column;
    console::Cell cell;
    std::string_view position;
    // Position and colour are the exact sequences expected before the glyph, and glyph is
    // everything that may be written as text.
    std::string_view colour;
    std::string_view glyph;
  };
  constexpr Case kCases[] = {
      {1, 1, {'X', 0x0E}, "\x1b[1;1H", "\x1b[0;40;93m", "X"},
      {10, 20, {196, 0x08}, "\x1b[10;20H", "\x1b[0;40;90m", "\u2500"},
      {24, 80, {1, 0x8C}, "\x1b[24;80H", "\x1b[0;40;91;5m", "\u263A"},
      // The bottom-right cell: written without scrolling the screen.
      {25, 80, {219, 0x0F}, "\x1b[25;80H", "\x1b[0;40;97m", "\u2588"},
      {25, 1, {0, 0x07}, "\x1b[25;1H", "\x1b[0;40;37m", " "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
    Renderer renderer;
    VirtualScreen screen(25, 80);
    ScreenImage image = blankImage();
    // The row in another colour, and the cursor on another row: the change
    // needs both a position and a colour.
    for (int column = 1; column <= 80; ++column) image.at(c.row, column) = {'.', 0x03};
    // Row 13 is used by none of the cases, so the cursor cannot already stand in the row of the
    // change.
    image.cursorRow = 13;
    image.cursorColumn = 41;
    screen.feed(renderer.update(image));
    // The renderer has remembered the image of the previous update, so this one cell is the whole
    // difference it finds.
    image.at(c.row, c.column) = c.cell;
    const std::string bytes = renderer.update(image);
    EXPECT_EQ(textOf(bytes), c.glyph);
    // The glyph comes right after its position and its colour.
    std::string lastPosition;
    std::string lastColour;
    // Stops at the first text and keeps the latest move and colour before it, since those are the
    // ones in force when the glyph is drawn.
    for (const Piece& piece : pieces(bytes)) {
      if (piece.kind == Piece::Text) break;
      if (piece.kind != Piece::Escape) continue;
      if (piece.bytes.back() == 'H') lastPosition = piece.bytes;
      if (piece.bytes.back() == 'm') lastColour = piece.bytes;
    }
    EXPECT_EQ(lastPosition, c.position);
    EXPECT_EQ(lastColour, c.colour);
    screen.feed(bytes);
    expectShows(screen, image);
    EXPECT_EQ(screen.linesScrolledOff(), 0);
  }
}

// The cursor is shown here on purpose: hiding and showing it again around an update without
// changes would produce bytes too. The second repetition makes sure that an empty update leaves
// the remembered state intact.
TEST(Renderer, NothingChangedWritesNothing) {
  Renderer renderer;
  ScreenImage image = blankImage();
  image.at(3, 3) = {'Z', 0x0D};
  image.cursorShown = true;
  image.cursorRow = 3;
  image.cursorColumn = 4;
  EXPECT_FALSE(renderer.update(image).empty());
  EXPECT_EQ(renderer.update(image), "");
  EXPECT_EQ(renderer.update(image), "");
}

TEST(Renderer, WindowScrollIsDoneByTheTerminalWithRow25Held) {
  testing_support::MemorySink sink;
  console::ScreenModel model(true, sink);
  model.clearScreen();
  for (int row = 1; row <= 24; ++row) {
    // Row 24 is printed without ending its line, because ending it would already scroll the
    // window.
    model.printText(text("row " + std::to_string(row)), row < 24);
  }
  model.locateCursor(25, 1);
  model.printText(text("the bottom row"), false);
  model.locateCursor(24, 7);
  Renderer renderer;
  VirtualScreen screen(25, 80);
  screen.feed(renderer.update(model));

  // The row that scrolls in takes the colour current at that moment, so the new blanks must be
  // drawn in yellow and not in the colour of the rows above.
  model.setForeground(14);
  model.endLine();  // on row 24: rows 1-24 move up, row 24 is new and blank in yellow
  ASSERT_EQ(model.scrollCount(), 1u);
  const std::string bytes = renderer.update(model);
  // Each search starts at the previous hit, which proves the order: set the region to rows 1-24,
  // go to its last row, feed a line, release the region. When one step is missing, npos is passed
  // on and the later checks fail as well. Row 25 lies outside the region and so stays in place.
  const std::size_t region = bytes.find("\x1b[1;24r");
  const std::size_t bottom = bytes.find("\x1b[24;1H", region);
  const std::size_t feed = bytes.find('\n', bottom);
  const std::size_t reset = bytes.find("\x1b[r", feed);
  EXPECT_NE(region, std::string::npos);
  EXPECT_NE(bottom, std::string::npos);
  EXPECT_NE(feed, std::string::npos);
  EXPECT_NE(reset, std::string::npos);
  // Only the new row is drawn: 80 explicit blanks in the new colour.
  EXPECT_EQ(textOf(bytes), std::string(80, ' '));
  EXPECT_NE(bytes.find("\x1b[0;40;93m"), std::string::npos);
  screen.feed(bytes);
  // The full comparison catches what the byte checks cannot, such as a scroll in the wrong
  // direction or a bottom row that moved along.
  expectShows(screen, ScreenImage::of(model));
  EXPECT_EQ(screen.text(1, 1, 5), "row 2");
  EXPECT_EQ(screen.text(25, 1, 14), "the bottom row");
}

TEST(Renderer, On24RowsTheTextWindowOrRows2To25AreShownWithoutANotice) {
  testing_support::MemorySink sink;
  console::ScreenModel model(true, sink);
  model.clearScreen();
  for (int row = 1; row <= 24; ++row) {
    model.printText(text("row " + std::to_string(row)), row < 24);
  }
  // One row fewer than the model has. The window of rows 1-24 fits exactly, so a choice between
  // the two possible views is enough and no notice is needed.
  Renderer renderer(RenderStyle{}, 24, 80);
  VirtualScreen screen(24, 80);
  // Terminal row r shows model row firstRow + r - 1, all 24 of them.
  const auto expectRows = [&](int firstRow) {
    for (int row = 1; row <= 24; ++row) {
      std::string want;
      for (int column = 1; column <= 80; ++column) {
        // The model's code can stand for the character itself, as this test prints nothing beyond
        // ASCII.
        want += static_cast<char>(model.cell(firstRow + row - 1, column).code);
      }
      EXPECT_EQ(screen.text(row), want) << "terminal row " << row << "\n" << screen.dump();
    }
  };
  // Row 25 is still empty, so the view starts at model row 1.
  screen.feed(renderer.update(model));
  expectRows(1);
  EXPECT_FALSE(renderer.windowTooSmall());

  model.endLine();  // scrolls rows 1-24: the terminal scrolls its rows 1-24
  std::string bytes = renderer.update(model);
  EXPECT_NE(bytes.find("\x1b[1;24r"), std::string::npos);
  screen.feed(bytes);
  expectRows(1);
  EXPECT_EQ(screen.text(1, 1, 5), "row 2");

  // Something on row 25 (the key row): rows 2-25 are shown.
  model.locateCursor(25, 1);
  model.printText(text("1       2       3"), false);
  // The cursor returns to the window before the update, so that the later line end happens on row
  // 24 and scrolls.
  model.locateCursor(24, 1);
  model.printText(text("typed"), false);
  screen.feed(renderer.update(model));
  expectRows(2);
  EXPECT_EQ(screen.text(24, 1, 17), "1       2       3");

  // A scroll now moves the terminal's rows 1-23, which show the window's 2-24.
  model.endLine();
  // Terminal row 24 now holds the key row, so the scroll region has to end one row earlier than
  // before, at 23.
  bytes = renderer.update(model);
  EXPECT_NE(bytes.find("\x1b[1;23r"), std::string::npos);
  screen.feed(bytes);
  expectRows(2);
  // The text was on model row 24, moved up to 23, and with the view starting at row 2 it appears
  // on terminal row 22. The cursor stays on model row 24, which is terminal row 23.
  EXPECT_EQ(screen.text(22, 1, 5), "typed");
  EXPECT_EQ(screen.text(24, 1, 17), "1       2       3");
  EXPECT_EQ(screen.cursorRow(), 23);
}

TEST(Renderer, EveryByteShowsItsGlyphAndActsAsNothing) {
  ScreenImage image = blankImage();
  for (int code = 0; code < 256; ++code) {
    // Lays the 256 codes out in four rows of 64, away from the edges. Code 200 goes to row 2 + 3 =
    // 5 and column 5 + 8 = 13.
    image.at(2 + code / 64, 5 + code % 64) = {static_cast<std::uint8_t>(code), 0x0A};
  }
  // Column 81 is the place behind a full row; the last check expects it to be shown on column 80.
  image.cursorRow = 9;
  image.cursorColumn = 81;
  // A screen larger than the model, with marks around it that the cells
  // must leave alone.
  VirtualScreen screen(30, 90);
  Renderer renderer(RenderStyle{}, 30, 90);
  // The first update clears the terminal, so it has to be over before the marks are written; the
  // second then consists of differences alone.
  screen.feed(renderer.update(blankImage()));
  for (int row = 1; row <= 30; ++row) screen.feed("\x1b[" + std::to_string(row) + ";81Hmmmmmmmmmm");
  for (int row = 26; row <= 30; ++row) screen.feed("\x1b[" + std::to_string(row) + ";1Hmark");
  // Taken just before the update under test, so that the comparison at the end covers this update
  // and nothing earlier.
  const int bellsBefore = screen.bellCount();

  const std::string bytes = renderer.update(image);
  // Looks for C0 controls, DEL and the C1 range 0x80-0x9F. The last is easy to miss, since such
  // code points arrive as ordinary two-byte UTF-8 although a terminal may act on them.
  for (char32_t codePoint : decodeUtf8(textOf(bytes))) {
    EXPECT_FALSE(codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0))
        << "control U+" << std::hex << std::uint32_t{codePoint};
  }
  for (const Piece& piece : pieces(bytes)) {
    // The only controls are those of the renderer itself: no byte of a cell.
    EXPECT_NE(piece.kind, Piece::Control) << int{piece.bytes[0]};
    if (piece.kind == Piece::Escape) {
      EXPECT_EQ(piece.bytes[1], '[') << "not a CSI: " << piece.bytes;
    }
  }
  expectAbsoluteMoveAfterEachWideCandidate(bytes);
  screen.feed(bytes);
  expectShows(screen, image);
  // Intact marks show that nothing ran past column 80 or below row 25 and that the update did not
  // clear the terminal.
  for (int row = 1; row <= 30; ++row) EXPECT_EQ(screen.text(row, 81, 90), "mmmmmmmmmm") << row;
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(screen.text(row, 1, 4), "mark") << row;
  EXPECT_EQ(screen.linesScrolledOff(), 0);
  EXPECT_EQ(screen.titleChanges(), 0);
  EXPECT_FALSE(screen.alternateScreenUsed());
  EXPECT_EQ(screen.bellCount(), bellsBefore);
  EXPECT_EQ(screen.cursorRow(), 9);
  EXPECT_EQ(screen.cursorColumn(), 80);
}

TEST(Renderer, WithoutUtf8EveryByteIsOnePrintableCharacter) {
  ScreenImage image = blankImage();
  for (int code = 0; code < 256; ++code) {
    image.at(1 + code / 80, 1 + code % 80) = {static_cast<std::uint8_t>(code), 0x07};
  }
  Renderer renderer(RenderStyle{false, false});
  // The bytes are dropped, but the renderer now takes the blank image as shown and writes just the
  // differences next.
  renderer.update(blankImage());
  const std::string text = textOf(renderer.update(image));
  // Code 32 in colour 0x07 equals the blank cell and is skipped, leaving 255 of 256. Everything
  // after it moves down by one place in the text: code 33 is found at index 32.
  ASSERT_EQ(text.size(), 255u);  // every byte but the blank already shown
  for (char character : text) {
    // char may be signed, in which case a byte above 0x7F is negative and fails the first half of
    // the test; if unsigned, it fails the second.
    EXPECT_TRUE(character >= 0x20 && character < 0x7F) << int{character};
  }
  // Printable ASCII stands for itself; the text holds the cells in order,
  // without the blank at code 32.
  for (int code = 33; code < 127; ++code) EXPECT_EQ(text[code - 1], static_cast<char>(code));
}

TEST(Renderer, CursorIsShownOnlyWhenTheModelShowsIt) {
  struct Case {
    bool shown;
    bool insert;
    int row;
    int column;
    // Differs from column in the case behind the last column alone. The shape is not looked at
    // when the cursor is hidden, so 0 there is a filler.
    int shownColumn;
    bool visible;
    int shape;
  };
  constexpr Case kCases[] = {
      {false, false, 5, 10, 10, false, 0},
      {true, false, 3, 28, 28, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {true, true, 3, 28, 28, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      // Past the last column the cursor shows on column 80.
      {true, true, 24, 81, 80, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {true, false, 25, 1, 1, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
    Renderer renderer;
    VirtualScreen screen(25, 80);
    ScreenImage image = blankImage();
    image.at(1, 1) = {'a', 0x07};
    screen.feed(renderer.update(image));
    // An image hides the cursor unless told otherwise, while a terminal starts with it visible, so
    // the first update has to switch it off.
    EXPECT_FALSE(screen.cursorVisible());
    image.cursorShown = c.shown;
    image.insertCursor = c.insert;
    image.cursorRow = c.row;
    image.cursorColumn = c.column;
    screen.feed(renderer.update(image));
    EXPECT_EQ(screen.cursorVisible(), c.visible);
    // Checked for the hidden cursor too: it is still moved to the model's place.
    EXPECT_EQ(screen.cursorRow(), c.row);
    EXPECT_EQ(screen.cursorColumn(), c.shownColumn);
    if (c.visible) {
      EXPECT_EQ(screen.cursorShape(), c.shape);
      EXPECT_TRUE(screen.cursorBlinks());
    }
    // Drawing hides the cursor; afterwards it is where it was, as it was.
    image.at(20, 20) = {'b', 0x07};
    const std::string bytes = renderer.update(image);
    screen.feed(bytes);
    EXPECT_EQ(screen.cursorVisible(), c.visible);
    EXPECT_EQ(screen.cursorRow(), c.row);
    EXPECT_EQ(screen.cursorColumn(), c.shownColumn);
    if (c.visible) {
      // The cursor must be off before the glyph is drawn, or it would be seen jumping to row 20. A
      // missing hide sequence gives npos, which is not less than the glyph's position, and fails
      // too.
      EXPECT_LT(bytes.find("\x1b[?25l"), bytes.find('b'));
    } else {
      EXPECT_EQ(bytes.find("\x1b[?25"), std::string::npos) << "a hidden cursor hidden again";
    }
  }
}

// Each case repeats the renderer's situation while a user types and then applies one edit. It
// limits the size of the update and also checks the resulting picture, so bytes cannot be saved by
// drawing something wrong.
TEST(Renderer, AnEditOfTheTypedLineCostsAFewBytesAndShowsTrue) {
  // The line editor's echo: a prompt on row 12 and three typed letters,
  // the last one drawn on its own, the block cursor behind them in column 43.
  struct Case {
    const char* edit;
    // A plain function pointer suffices because the lambdas capture nothing; all they work on is
    // the model passed in.
    void (*apply)(console::ScreenModel&);
    int cursorColumn;
    bool newColour;
  };
  const Case kCases[] = {
      {"a letter typed at the end",
       [](console::ScreenModel& model) { model.writeCharOnScreen('d'); }, 44, false},
      {"a letter typed at the end in another colour",
       [](console::ScreenModel& model) {
         model.setForeground(14);
         model.writeCharOnScreen('d');
       },
       44, true},
      {"a glyph beyond ASCII typed at the end",
       [](console::ScreenModel& model) { model.writeCharOnScreen(0x82); }, 44, false},
      {"the last letter rubbed out",
       [](console::ScreenModel& model) {
         // The blank is written over column 42, which moves the cursor to 43, so it has to be set
         // back a second time.
         model.setCursor(12, 42);
         model.writeCharOnScreen(' ');
         model.setCursor(12, 42);
       },
       42, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.edit);
    testing_support::MemorySink sink;
    console::ScreenModel model(true, sink);
    model.clearScreen();
    model.locateCursor(11, 1);
    model.printText(text("Earlier output in another colour"), true);
    model.setForeground(15);
    // The prompt is 39 characters long, so 'a', 'b' and 'c' land in columns 40 to 42 and the
    // cursor waits in 43.
    model.printText(text("Enter a full or partial location name: "), false);
    model.writeCharOnScreen('a');
    model.writeCharOnScreen('b');
    model.cursorShown = true;
    model.insertCursor = true;
    Renderer renderer;
    VirtualScreen screen(25, 80);
    screen.feed(renderer.update(model));
    // Drawn in an update of its own, so the renderer enters the edit with the colour and cursor
    // position left by a single typed letter, not by a full redraw.
    model.writeCharOnScreen('c');
    screen.feed(renderer.update(model));
    ASSERT_EQ(screen.cursorColumn(), 43);

    c.apply(model);
    const std::string bytes = renderer.update(model);
    // Leaves room for the dearest case, a 10-byte colour sequence and one letter, 11 bytes in all.
    // An unneeded full position such as "\x1b[12;43H" would add 8 and break the limit.
    EXPECT_LE(bytes.size(), 16u) << testing::PrintToString(bytes);
    int colours = 0;
    for (const Piece& piece : pieces(bytes)) {
      // No control characters either, so rubbing out a letter may not be done with a backspace.
      EXPECT_NE(piece.kind, Piece::Control) << testing::PrintToString(bytes);
      if (piece.kind == Piece::Escape && piece.bytes.back() == 'm') ++colours;
    }
    EXPECT_EQ(colours, c.newColour ? 1 : 0) << testing::PrintToString(bytes);
    expectAbsoluteMoveAfterEachWideCandidate(bytes);
    // The cursor stays shown: it only moves along its row.
    EXPECT_EQ(bytes.find("\x1b[?25l"), std::string::npos) << testing::PrintToString(bytes);
    screen.feed(bytes);
    expectShows(screen, ScreenImage::of(model));
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.cursorRow(), 12);
    EXPECT_EQ(screen.cursorColumn(), c.cursorColumn);
  }
}

TEST(Renderer, BetweenUpdatesTheTerminalWrapsLongLinesAgain) {
  // Whatever an update wrote in the last column, the terminal is left
  // wrapping lines, as a shell expects it if the program dies unawares;
  // and the bottom-right cell never scrolled the screen.
  struct Case {
    int row;
    int column;
    console::Cell cell;
    // Whether the cell belongs to the full drawing or to a later update with a single change; both
    // have to restore wrapping.
    bool inTheFirstUpdate;
    bool autowrapOff;
  };
  constexpr Case kCases[] = {
      {25, 80, {'x', 0x0E}, false, true},
      {25, 80, {219, 0x0C}, false, true},
      {10, 80, {196, 0x07}, false, true},
      // In another row a narrow glyph only leaves the cursor waiting to wrap.
      {3, 80, {'y', 0x07}, false, false},
      {25, 80, {219, 0x1F}, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "row " << c.row << ", column " << c.column << ", code " << int{c.cell.code});
    Renderer renderer;
    VirtualScreen screen(25, 80);
    ScreenImage image = blankImage();
    // Left out when the cell is to be part of the first update, so that the next call draws the
    // whole screen with the cell in it.
    if (!c.inTheFirstUpdate) screen.feed(renderer.update(image));
    image.at(c.row, c.column) = c.cell;
    const std::string bytes = renderer.update(image);
    // The cell is the last one written; in the bottom-right corner, or as a
    // glyph a terminal may draw two columns wide, with autowrap off.
    bool autowrapOn = true;
    bool autowrapOnForTheCell = true;
    for (const Piece& piece : pieces(bytes)) {
      if (piece.bytes == "\x1b[?7l") autowrapOn = false;
      if (piece.bytes == "\x1b[?7h") autowrapOn = true;
      // Overwritten by each text, so after the loop it holds the state in force for the last one,
      // which is the cell in column 80.
      if (piece.kind == Piece::Text) autowrapOnForTheCell = autowrapOn;
    }
    // Both corner glyphs need autowrap off regardless of width, and the line glyph on row 10
    // because of its possible width. The 'y' on row 3 needs neither, and switching there would be
    // wasted bytes.
    EXPECT_EQ(autowrapOnForTheCell, !c.autowrapOff) << testing::PrintToString(bytes);
    screen.feed(bytes);
    expectShows(screen, image);
    EXPECT_EQ(screen.linesScrolledOff(), 0);
    // A shell's line that runs past the right edge of row 23.
    screen.feed("\x1b[23;78Habcde");
    // From column 78 on, 'a' to 'c' fill the row and 'd' and 'e' continue below. With autowrap
    // left off, they would overwrite column 80 instead.
    EXPECT_EQ(screen.text(23, 78, 80), "abc");
    EXPECT_EQ(screen.text(24, 1, 2), "de");
    EXPECT_EQ(screen.linesScrolledOff(), 0);
  }
}

// bellCount is a running total, and an update rings the difference from the one before: 3 - 0
// gives three bells, an unchanged 3 none, and 4 - 3 one.
TEST(Renderer, EachNewBellRingsOnce) {
  Renderer renderer;
  VirtualScreen screen(25, 80);
  ScreenImage image = blankImage();
  screen.feed(renderer.update(image));
  image.bellCount = 3;
  screen.feed(renderer.update(image));
  EXPECT_EQ(screen.bellCount(), 3);
  screen.feed(renderer.update(image));
  EXPECT_EQ(screen.bellCount(), 3);
  image.bellCount = 4;
  image.at(1, 1) = {7, 0x07};  // the glyph of code 7 is no bell
  screen.feed(renderer.update(image));
  EXPECT_EQ(screen.bellCount(), 4);
}

TEST(Renderer, SmallWindowShowsTheBandOfRowsWithTheCursorAndANotice) {
  ScreenImage image = blankImage();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // Neighbouring cells differ in both directions, so a band that is off by one row or column
      // fails in every cell.
      image.at(row, column) = {static_cast<std::uint8_t>('A' + (row + column) % 26), 0x0B};
    }
  }
  image.cursorShown = true;
  image.cursorRow = 22;  // below the first 19 rows: the band is rows 4-22
  image.cursorColumn = 5;
  // Too small both ways. The notice takes the last of the 20 rows, which leaves 19 for the model,
  // and of each row the first 60 columns are shown.
  Renderer renderer(RenderStyle{}, 20, 60);
  VirtualScreen screen(20, 60);
  screen.feed(renderer.update(image));
  EXPECT_EQ(screen.text(20, 1, 41), "Window too small: 80x24 needed, now 60x20");
  const auto expectBand = [&](int firstRow) {
    for (int row = 1; row <= 19; ++row) {
      for (int column = 1; column <= 60; ++column) {
        // The codes are capital letters, which have the same value in Unicode, so no translation
        // is needed.
        EXPECT_EQ(std::uint32_t{screen.cell(row, column).glyph},
                  std::uint32_t{image.at(firstRow + row - 1, column).code})
            << "terminal row " << row << ", column " << column;
      }
    }
  };
  expectBand(4);
  EXPECT_EQ(screen.linesScrolledOff(), 0);
  EXPECT_TRUE(screen.cursorVisible());
  // Model row 22 in a band starting at row 4 is terminal row 22 - 4 + 1 = 19, directly above the
  // notice.
  EXPECT_EQ(screen.cursorRow(), 19);
  EXPECT_EQ(screen.cursorColumn(), 5);

  // A scroll while the window is small is drawn as the changed cells.
  image.scrollCount = 1;
  // Row 4 is the first of the band, so the change must appear in terminal row 1. The scroll count
  // goes up without the other rows moving, so a renderer that let the terminal scroll would shift
  // them wrongly.
  for (int column = 1; column <= 80; ++column) image.at(4, column) = {'s', 0x0B};
  screen.feed(renderer.update(image));
  EXPECT_EQ(screen.text(1, 1, 60), std::string(60, 's'));
  EXPECT_EQ(screen.linesScrolledOff(), 0);

  // The cursor goes up to row 3: the band starts at row 1 again.
  image.cursorRow = 3;
  screen.feed(renderer.update(image));
  // Row 3 lies above the band of rows 4-22, so the band has to move, and all its rows are drawn
  // from other model rows than before.
  expectBand(1);
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.text(20, 1, 16), "Window too small");

  // Grown back: the whole model, and no notice.
  screen.resize(25, 80);
  renderer.invalidate(25, 80);
  screen.feed(renderer.update(image));
  expectShows(screen, image);
  EXPECT_TRUE(screen.cursorVisible());
}

TEST(Renderer, AfterInvalidateEverythingIsDrawnAgain) {
  testing_support::MemorySink sink;
  console::ScreenModel model(true, sink);
  model.clearScreen();
  model.setForeground(12);
  model.printText(text("something to see"), true);
  Renderer renderer;
  VirtualScreen screen(25, 80);
  screen.feed(renderer.update(model));
  // Another program draws over the screen while this one is stopped.
  screen.feed("\x1b[0m\x1b[2J\x1b[5;5Hother program\x1b[?25h");
  // The model has not changed, so without this call the update would find no difference and leave
  // the other program's text in place.
  renderer.invalidate(25, 80);
  screen.feed(renderer.update(model));
  expectShows(screen, ScreenImage::of(model));
  // The other program switched the cursor on, so the renderer may not rely on having hidden it
  // earlier.
  EXPECT_FALSE(screen.cursorVisible());
}

TEST(Renderer, ScreenStaysTrueThroughPrintingScrollingAndClearing) {
  // Each step changes the model; after each, the terminal must show it.
  testing_support::MemorySink sink;
  console::ScreenModel model(true, sink);
  // One renderer and one terminal serve all the steps, so an error left by one step is carried
  // into the next and shows there.
  Renderer renderer;
  VirtualScreen screen(25, 80);
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    screen.feed(renderer.update(model));
    expectShows(screen, ScreenImage::of(model));
  };
  model.clearScreen();
  check("clear");
  model.setForeground(8);
  for (int i = 0; i < 50; ++i) model.printText(text("\xC4"), false);
  model.setForeground(15);
  model.printText(text(" Zonedex v2.0 by Qelvor!"), true);
  check("title");
  for (int line = 0; line < 30; ++line) {
    // Runs through the foreground values 0 to 31, the upper half of which blink. The codes in the
    // text that would be controls or lie beyond ASCII must come out as glyphs.
    model.setForeground(line % 32);
    model.printText(text("line " + std::to_string(line) + " \x01\x02\x7F\xFF\xB0\xDB"), true);
  }
  check("thirty lines, six of them scrolled");
  model.setForeground(11);
  // Forty scrolls between two updates leave none of the 24 rows that were shown, so scrolling the
  // terminal by the full count would gain nothing and the result has to be right all the same.
  for (int line = 0; line < 40; ++line) model.endLine();
  check("more scrolls than the window has rows");
  // Wraps after 80 characters and leaves 20 on the next row. The 80 on row 25 then fill it up to
  // the corner, where the terminal must not scroll.
  model.printText(text(std::string(100, 'x')), false);
  model.locateCursor(25, 1);
  model.printText(text(std::string(80, 'y')), false);
  check("a wrapped text and a full bottom row");
  // Clears after heavy scrolling, so a renderer that still applied an old scroll count to the
  // empty screen would be noticed.
  model.clearScreen();
  check("cleared again");
}

}  // namespace
}  // namespace terminal
