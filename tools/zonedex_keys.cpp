// zonedex_keys: shows what the terminal sends for each key and what Zonedex
// makes of it. Puts the terminal in Zonedex's own raw mode, reads the keys
// as Zonedex reads them (platform::TerminalKeys), prints the bytes of every
// read and the key presses decoded from them, and ends on q (Ctrl-C is shown
// as a key, as Zonedex sees it). The terminal is restored on every way out,
// as Zonedex restores it, with the cursor below the tool's last line.

#include <langinfo.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_press.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"
#include "platform/terminfo.h"
#include "terminal/cp437.h"
#include "terminal/key_decoder.h"

namespace {

using console::KeyKind;
using console::KeyPress;
namespace character = console::character;
namespace scan = console::scan;

// Gives names only to codes that don't belong to a counted run. The Alt letters, the Alt digits
// and the first ten function keys of each group fall to the default, which returns an empty view,
// and describe() computes their names from the code instead.
std::string_view extendedName(std::uint8_t code) {
  switch (code) {
    case scan::kAltEsc:
      return "Alt-Esc";
    case scan::kCtrl2:
      return "Ctrl-2 / Ctrl+Space (NUL)";
    case scan::kAltBackspace:
      return "Alt-Backspace";
    case scan::kShiftTab:
      return "Shift-Tab";
    case scan::kAltLeftBracket:
      return "Alt-[";
    case scan::kAltRightBracket:
      return "Alt-]";
    case scan::kAltEnter:
      return "Alt-Enter";
    case scan::kAltSemicolon:
      return "Alt-;";
    case scan::kAltQuote:
      return "Alt-'";
    case scan::kAltBackquote:
      return "Alt-`";
    case scan::kAltBackslash:
      return "Alt-\\";
    case scan::kAltComma:
      return "Alt-,";
    case scan::kAltPeriod:
      return "Alt-.";
    case scan::kAltSlash:
      return "Alt-/";
    case scan::kHome:
      return "Home";
    case scan::kUp:
      return "Up";
    case scan::kPgUp:
      return "PgUp";
    case scan::kLeft:
      return "Left";
    case scan::kRight:
      return "Right";
    case scan::kEnd:
      return "End";
    case scan::kDown:
      return "Down";
    case scan::kPgDn:
      return "PgDn";
    case scan::kIns:
      return "Ins";
    case scan::kDel:
      return "Del";
    case scan::kCtrlLeft:
      return "Ctrl-Left";
    case scan::kCtrlRight:
      return "Ctrl-Right";
    case scan::kCtrlEnd:
      return "Ctrl-End";
    case scan::kCtrlPgDn:
      return "Ctrl-PgDn";
    case scan::kCtrlHome:
      return "Ctrl-Home";
    case scan::kAltMinus:
      return "Alt-minus";
    case scan::kAltEquals:
      return "Alt-equals";
    case scan::kCtrlPgUp:
      return "Ctrl-PgUp";
    case scan::kF11:
      return "F11";
    case scan::kF12:
      return "F12";
    case scan::kShiftF11:
      return "Shift-F11";
    case scan::kShiftF12:
      return "Shift-F12";
    case scan::kCtrlF11:
      return "Ctrl-F11";
    case scan::kCtrlF12:
      return "Ctrl-F12";
    case scan::kAltF11:
      return "Alt-F11";
    case scan::kAltF12:
      return "Alt-F12";
    case scan::kCtrlUp:
      return "Ctrl-Up";
    case scan::kCtrlDown:
      return "Ctrl-Down";
    case scan::kCtrlIns:
      return "Ctrl-Ins";
    case scan::kCtrlDel:
      return "Ctrl-Del";
    case scan::kCtrlTab:
      return "Ctrl-Tab";
    case scan::kAltHome:
      return "Alt-Home";
    case scan::kAltUp:
      return "Alt-Up";
    case scan::kAltPgUp:
      return "Alt-PgUp";
    case scan::kAltLeft:
      return "Alt-Left";
    case scan::kAltRight:
      return "Alt-Right";
    case scan::kAltEnd:
      return "Alt-End";
    case scan::kAltDown:
      return "Alt-Down";
    case scan::kAltPgDn:
      return "Alt-PgDn";
    case scan::kAltIns:
      return "Alt-Ins";
    case scan::kAltDel:
      return "Alt-Del";
    case scan::kAltTab:
      return "Alt-Tab";
    default:
      return {};
  }
}

// Builds one line of text for a decoded key: its kind, its number and, where there is one, a name
// or glyph. The utf8 flag only matters for printable characters, where it picks the output form of
// the glyph.
std::string describe(const KeyPress& key, bool utf8) {
  std::string text;
  switch (key.kind) {
    case KeyKind::Break:
      return "Break (pollKey: 0 0)";
    case KeyKind::Extended: {
      text = "Extended " + std::to_string(key.code);
      // Copied into a string because the tests below may replace it with a computed name; it stays
      // empty if neither the table nor the tests know the code.
      std::string name(extendedName(key.code));
      // The Alt letters, row by row as the PC keyboard has them.
      constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
      // The first code of each row above, in the same order. Codes run on along a row, so the
      // distance from the start is the index into its letters: kAltQ + 2 gives index 2 of the
      // first row, hence Alt-E.
      constexpr int kRowStarts[] = {scan::kAltQ, scan::kAltA, scan::kAltZ};
      for (int row = 0; row < 3; ++row) {
        // The subtraction is done in int, so a code below the row's start turns negative and is
        // rejected by the test for at >= 0 rather than wrapping round to a large index.
        int at = key.code - kRowStarts[row];
        if (at >= 0 && at < static_cast<int>(kRows[row].size()))
          name = std::string("Alt-") + kRows[row][static_cast<std::size_t>(at)];
      }
      // Ten function keys from each first code; Alt-1 to Alt-0 likewise.
      const auto inTen = [&](std::uint8_t first) {
        return key.code >= first && key.code < first + 10;
      };
      // The offset counts from 0 and the names from 1, so kF1 gives F1 and kF1 + 9 gives F10. F11
      // and F12 are outside these runs and take their names from extendedName().
      if (inTen(scan::kF1)) name = "F" + std::to_string(1 + key.code - scan::kF1);
      if (inTen(scan::kShiftF1)) name = "Shift-F" + std::to_string(1 + key.code - scan::kShiftF1);
      if (inTen(scan::kCtrlF1)) name = "Ctrl-F" + std::to_string(1 + key.code - scan::kCtrlF1);
      if (inTen(scan::kAltF1)) name = "Alt-F" + std::to_string(1 + key.code - scan::kAltF1);
      // The remainder turns the tenth key into 0: kAlt1 + 8 gives 9 and stays Alt-9, while kAlt1 +
      // 9 gives 10 and becomes Alt-0.
      if (inTen(scan::kAlt1)) name = "Alt-" + std::to_string((1 + key.code - scan::kAlt1) % 10);
      if (!name.empty()) text += " (" + name + ")";
      return text;
    }
    case KeyKind::Character:
      text = "Character " + std::to_string(key.code);
      switch (key.code) {
        case character::kBackspace:
          return text + " (Backspace)";
        case character::kTab:
          return text + " (Tab)";
        case character::kCtrlJ:
          return text + " (Ctrl-J)";
        case character::kEnter:
          return text + " (Enter)";
        case character::kEscape:
          return text + " (Escape)";
        default:
          break;
      }
      // The control codes with a key of their own have returned by now. The others are named after
      // the character that lies the same distance above '@': code 3 gives 'C' and so Ctrl-C, code
      // 0 gives Ctrl-@.
      if (key.code < values::control::kBlank) {
        text += " (Ctrl-";
        text += static_cast<char>('@' + key.code);
        return text + ")";
      }
      text += " '";
      if (utf8) {
        text += terminal::cp437Utf8(key.code);
      } else {
        text += terminal::cp437Ascii(key.code);
      }
      return text + "'";
  }
  // Each case above returns, so this is reached only for a kind that none of them lists, and the
  // text is then empty.
  return text;
}

// Writes the bytes twice on one line, first in hex and then in readable form. The bytes of ESC [ A
// come out as "1b 5b 41  ESC [ A ".
std::string spelled(std::string_view bytes) {
  std::string hex;
  std::string readable;
  // The bytes must be taken as unsigned: a negative char would be widened with leading ones, and
  // its hex form would no longer fit in digits.
  for (unsigned char byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02x ", byte);
    hex += digits;
    if (byte == values::control::kEscape) {
      readable += "ESC ";
    } else if (byte > values::control::kBlank && byte < 0x7F) {
      readable += static_cast<char>(byte);
      readable += ' ';
    } else {
      readable += "0x";
      // digits already ends in a space, so none is added here as for the printable bytes.
      readable += digits;
    }
  }
  return hex + " " + readable;
}

struct CursorPlace {
  int row = 1;
  int column = 1;
};

/// Where the cursor stands, as the terminal reports it (DSR 6, answered by
/// CSI row ; column R), or nullopt when no answer comes within half a
/// second. Keys typed meanwhile are passed over.
std::optional<CursorPlace> cursorPlace(platform::Terminal& terminal) {
  using std::chrono::steady_clock;
  terminal.write("\x1b[6n");  // DSR: report the cursor position
  const steady_clock::time_point deadline = steady_clock::now() + std::chrono::milliseconds(500);
  std::string answer;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (!terminal.waitForInput(static_cast<int>(left.count()))) continue;
    unsigned char bytes[64];
    const std::size_t got = terminal.readInput(bytes, sizeof bytes);
    answer.append(reinterpret_cast<const char*>(bytes), got);
    const std::size_t end = answer.find('R');
    if (end == std::string::npos) continue;
    const std::size_t start = answer.rfind("\x1b[", end);
    CursorPlace place;
    if (start != std::string::npos &&
        std::sscanf(answer.c_str() + start, "\x1b[%d;%dR", &place.row, &place.column) == 2) {
      return place;
    }
    answer.erase(0, end + 1);
  }
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  const bool utf8 = std::string_view(::nl_langinfo(CODESET)) == "UTF-8";
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("zonedex_keys: run me on a terminal, not with redirected input or output\n", stderr);
    return 1;
  }
  // Raw keyboard, and no screen drawn: nothing of the display is restored.
  platform::Terminal terminal(/*rawInput=*/true, /*drawsOnOutput=*/false);
  // Whether the last look at the keyboard read bytes: keys that come out of
  // a look without bytes were held until the Escape timeout ran out.
  bool lookReadBytes = false;
  // The keys as the program reads them: the terminfo entry's first, with
  // keypad transmit on.
  const terminal::TerminalDescription description = platform::describeTerminal();
  platform::TerminalKeys keys(
      terminal,
      [&] {
        terminal.takeEvents();
        lookReadBytes = false;
      },
      [&](std::string_view bytes) {
        terminal.write(spelled(bytes) + "\r\n");
        lookReadBytes = true;
      },
      terminal::keyTableFor(description));
  terminal.write(description.string("smkx"));
  terminal.write(
      "zonedex_keys: press keys to see their bytes and what Zonedex makes of them; q ends.\r\n"
      "A lone Escape counts after " +
      std::to_string(terminal::KeyDecoder::kEscapeTimeout.count()) +
      " ms. TERM=" + description.name +
      (description.described ? ": its terminfo entry's keys first, keypad transmit on.\r\n"
                             : ": no terminfo entry, the built-in keys only.\r\n"));

  std::deque<KeyPress> queue;
  for (bool quit = false; !quit;) {
    keys.collect(queue, 1000);
    const std::string_view when = lookReadBytes ? "" : " (after the timeout)";
    for (; !queue.empty(); queue.pop_front()) {
      terminal.write("    -> " + describe(queue.front(), utf8) + std::string(when) + "\r\n");
      quit = quit || queue.front() == console::characterKey('q');
    }
  }
  terminal.write(description.string("rmkx"));
  // The restore puts the cursor where the terminal is told it stands: below
  // the last line written, so that the shell's prompt does not overwrite
  // the output. A terminal that does not say leaves it on the last row,
  // which the lines written so far never pass.
  const std::optional<CursorPlace> place = cursorPlace(terminal);
  if (place) {
    terminal.setRestoreCursor(place->row, place->column);
  } else {
    terminal.setRestoreCursor(terminal.windowSize().rows, 1);
  }
  return 0;
}
