// zonedex_screen_svg: draws the screen of a real run as an SVG picture.
// Starts zonedex on a pseudo-terminal in a folder that holds AC.DAT, types
// a location search, and when the closing question is asked writes the 80 x
// 25 cells as monospace text in their PC palette colours on black; then
// answers n. The README's picture is made with
//
//   build/dev/tools/zonedex_screen_svg build/dev/zonedex data docs/screen.svg
//
// Usage: zonedex_screen_svg ZONEDEX FOLDER OUTPUT.svg [SEARCH-TEXT]

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "support/program_texts.h"
#include "terminal/pty_session.h"

namespace {

using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;

using terminal_test::appendUtf8;
using terminal_test::PtySession;
using terminal_test::ScreenCell;
using terminal_test::SessionOptions;
using terminal_test::VirtualScreen;

constexpr std::string_view kDefaultSearch = "springfield";

// The picture's geometry: a cell is 0.6 of the font size wide, as the
// advance of common monospace fonts, and a row 1.25 of it high.
constexpr double kFontSize = 16;
constexpr double kCellWidth = 9.6;
constexpr double kCellHeight = 20;
constexpr double kBaseline = 15;
constexpr double kMargin = 8;

// The 16-colour text palette of the PC colour display, by PC colour number.
constexpr long kPcPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The RGB colour of the PC colour that the program sends as a terminal
// palette index.
long paletteRgb(int index) {
  for (int pc = 0; pc < 16; ++pc) {
    if (terminal_test::paletteIndex(pc) == index) return kPcPalette[pc];
  }
  return kPcPalette[7];
}

long foregroundRgb(const ScreenCell& cell) {
  if (cell.foregroundRgb >= 0) return cell.foregroundRgb;
  if (cell.foreground >= 0 && cell.foreground < 16) return paletteRgb(cell.foreground);
  return kPcPalette[7];  // the terminal's default: light grey
}

void appendEscaped(std::string& out, char32_t glyph) {
  switch (glyph) {
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    default:
      appendUtf8(out, glyph);
  }
}

std::string hexColour(long rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06lX", rgb & 0xFFFFFF);
  return text;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

bool isBlank(const ScreenCell& cell) { return cell.glyph == 0 || cell.glyph == U' '; }

// One <text> per run of one colour in a row (blanks inside it included),
// each glyph placed on its own cell so that the columns line up in any
// monospace font.
std::string svgOf(const VirtualScreen& screen, std::string_view search) {
  const double width = 2 * kMargin + kCellWidth * screen.columns();
  const double height = 2 * kMargin + kCellHeight * screen.rows();
  std::string out;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n";
  out += "<title>Zonedex after a location search for ";
  for (const char c : search) appendEscaped(out, static_cast<unsigned char>(c));
  out += "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  out +=
      "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, monospace\" font-size=\"" +
      number(kFontSize) + "\" xml:space=\"preserve\">\n";
  for (int row = 1; row <= screen.rows(); ++row) {
    const double y = kMargin + kCellHeight * (row - 1) + kBaseline;
    int column = 1;
    while (column <= screen.columns()) {
      const ScreenCell first = screen.cell(row, column);
      if (isBlank(first)) {
        ++column;
        continue;
      }
      const long colour = foregroundRgb(first);
      // The run ends at the last glyph before a glyph of another colour or
      // the end of the row; blanks between its glyphs belong to it.
      int last = column;
      for (int next = column + 1; next <= screen.columns(); ++next) {
        const ScreenCell cell = screen.cell(row, next);
        if (isBlank(cell)) continue;
        if (foregroundRgb(cell) != colour || cell.blink != first.blink) break;
        last = next;
      }
      std::string xs;
      std::string glyphs;
      for (; column <= last; ++column) {
        const ScreenCell cell = screen.cell(row, column);
        if (!xs.empty()) xs += ' ';
        xs += number(kMargin + kCellWidth * (column - 1));
        appendEscaped(glyphs, isBlank(cell) ? U' ' : cell.glyph);
      }
      out += "<text x=\"" + xs + "\" y=\"" + number(y) + "\" fill=\"" + hexColour(colour) + "\">";
      out += glyphs;
      if (first.blink) {
        out +=
            "<animate attributeName=\"visibility\" values=\"visible;hidden\" dur=\"0.5s\" "
            "repeatCount=\"indefinite\"/>";
      }
      out += "</text>\n";
    }
  }
  out += "</g>\n</svg>\n";
  return out;
}

int closingRow(const VirtualScreen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.text(row, 1, static_cast<int>(kClosingQuestion.size())) == kClosingQuestion) {
      return row;
    }
  }
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: zonedex_screen_svg ZONEDEX FOLDER OUTPUT.svg [SEARCH-TEXT]\n";
    return 2;
  }
  const std::string search = argc == 5 ? argv[4] : std::string(kDefaultSearch);
  SessionOptions options;
  options.binary = argv[1];
  options.workingDirectory = argv[2];
  PtySession session(options);
  VirtualScreen& screen = session.screen();

  if (!session.waitForText(2, 1, kMenuPrompt)) {
    std::cerr << "zonedex_screen_svg: no menu\n" << screen.dump();
    return 1;
  }
  session.send("l");
  if (!session.waitForText(3, 1, kLocationPrompt)) {
    std::cerr << "zonedex_screen_svg: no location prompt\n" << screen.dump();
    return 1;
  }
  session.send(search + "\r");
  if (!session.waitFor([&] { return closingRow(screen) != 0 && !screen.cursorVisible(); })) {
    std::cerr << "zonedex_screen_svg: the search did not end\n" << screen.dump();
    return 1;
  }

  std::ofstream file(argv[3], std::ios::binary);
  file << svgOf(screen, search);
  file.close();
  if (!file) {
    std::cerr << "zonedex_screen_svg: cannot write " << argv[3] << "\n";
    return 1;
  }

  session.send("n");
  const auto status = session.waitForExit();
  if (!status) {
    std::cerr << "zonedex_screen_svg: zonedex did not end\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "zonedex_screen_svg: " << error.what() << "\n";
    return 1;
  }
}
