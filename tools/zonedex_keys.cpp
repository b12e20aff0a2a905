// zonedex_keys: shows what the terminal sends for each key and what Zonedex
// makes of it. Puts the terminal in Zonedex's own raw mode, reads the keys
// as Zonedex reads them (platform::TerminalKeys), prints the bytes of every
// read and the key presses decoded from them, and ends on q (Ctrl-C is shown
// as a key, as Zonedex sees it). The terminal is restored on every way out,
// as Zonedex restores it.

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "console/key_press.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"
#include "terminal/cp437.h"
#include "terminal/key_decoder.h"

namespace {

using console::KeyKind;
using console::KeyPress;

std::string_view extendedName(std::uint8_t code) {
  switch (code) {
    case 1:
      return "Alt-Esc";
    case 3:
      return "Ctrl-2 / Ctrl+Space (NUL)";
    case 14:
      return "Alt-Backspace";
    case 15:
      return "Shift-Tab";
    case 26:
      return "Alt-[";
    case 27:
      return "Alt-]";
    case 28:
      return "Alt-Enter";
    case 39:
      return "Alt-;";
    case 40:
      return "Alt-'";
    case 41:
      return "Alt-`";
    case 43:
      return "Alt-\\";
    case 51:
      return "Alt-,";
    case 52:
      return "Alt-.";
    case 53:
      return "Alt-/";
    case 71:
      return "Home";
    case 72:
      return "Up";
    case 73:
      return "PgUp";
    case 75:
      return "Left";
    case 77:
      return "Right";
    case 79:
      return "End";
    case 80:
      return "Down";
    case 81:
      return "PgDn";
    case 82:
      return "Ins";
    case 83:
      return "Del";
    case 115:
      return "Ctrl-Left";
    case 116:
      return "Ctrl-Right";
    case 117:
      return "Ctrl-End";
    case 118:
      return "Ctrl-PgDn";
    case 119:
      return "Ctrl-Home";
    case 130:
      return "Alt-minus";
    case 131:
      return "Alt-equals";
    case 132:
      return "Ctrl-PgUp";
    case 133:
      return "F11";
    case 134:
      return "F12";
    case 135:
      return "Shift-F11";
    case 136:
      return "Shift-F12";
    case 137:
      return "Ctrl-F11";
    case 138:
      return "Ctrl-F12";
    case 139:
      return "Alt-F11";
    case 140:
      return "Alt-F12";
    case 141:
      return "Ctrl-Up";
    case 145:
      return "Ctrl-Down";
    case 146:
      return "Ctrl-Ins";
    case 147:
      return "Ctrl-Del";
    case 148:
      return "Ctrl-Tab";
    case 151:
      return "Alt-Home";
    case 152:
      return "Alt-Up";
    case 153:
      return "Alt-PgUp";
    case 155:
      return "Alt-Left";
    case 157:
      return "Alt-Right";
    case 159:
      return "Alt-End";
    case 160:
      return "Alt-Down";
    case 161:
      return "Alt-PgDn";
    case 162:
      return "Alt-Ins";
    case 163:
      return "Alt-Del";
    case 165:
      return "Alt-Tab";
    default:
      return {};
  }
}

std::string describe(const KeyPress& key, bool utf8) {
  std::string text;
  switch (key.kind) {
    case KeyKind::Break:
      return "Break (pollKey: 0 0)";
    case KeyKind::Extended: {
      text = "Extended " + std::to_string(key.code);
      std::string name(extendedName(key.code));
      constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
      constexpr int kRowStarts[] = {16, 30, 44};
      for (int row = 0; row < 3; ++row) {
        int at = key.code - kRowStarts[row];
        if (at >= 0 && at < static_cast<int>(kRows[row].size()))
          name = std::string("Alt-") + kRows[row][static_cast<std::size_t>(at)];
      }
      if (key.code >= 59 && key.code <= 68) name = "F" + std::to_string(key.code - 58);
      if (key.code >= 84 && key.code <= 93) name = "Shift-F" + std::to_string(key.code - 83);
      if (key.code >= 94 && key.code <= 103) name = "Ctrl-F" + std::to_string(key.code - 93);
      if (key.code >= 104 && key.code <= 113) name = "Alt-F" + std::to_string(key.code - 103);
      if (key.code >= 120 && key.code <= 129) name = "Alt-" + std::to_string((key.code - 119) % 10);
      if (!name.empty()) text += " (" + name + ")";
      return text;
    }
    case KeyKind::Character:
      text = "Character " + std::to_string(key.code);
      switch (key.code) {
        case 8:
          return text + " (Backspace)";
        case 9:
          return text + " (Tab)";
        case 10:
          return text + " (Ctrl-J)";
        case 13:
          return text + " (Enter)";
        case 27:
          return text + " (Escape)";
        default:
          break;
      }
      if (key.code < 32) {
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
  return text;
}

std::string spelled(std::string_view bytes) {
  std::string hex;
  std::string readable;
  for (unsigned char byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02x ", byte);
    hex += digits;
    if (byte == 0x1B) {
      readable += "ESC ";
    } else if (byte > 0x20 && byte < 0x7F) {
      readable += static_cast<char>(byte);
      readable += ' ';
    } else {
      readable += "0x";
      readable += digits;
    }
  }
  return hex + " " + readable;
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
  platform::TerminalKeys keys(
      terminal,
      [&] {
        terminal.takeEvents();
        lookReadBytes = false;
      },
      [&](std::string_view bytes) {
        terminal.write(spelled(bytes) + "\r\n");
        lookReadBytes = true;
      });
  terminal.write(
      "zonedex_keys: press keys to see their bytes and what Zonedex makes of them; q ends.\r\n"
      "A lone Escape counts after " +
      std::to_string(terminal::KeyDecoder::kEscapeTimeout.count()) + " ms.\r\n");

  std::deque<KeyPress> queue;
  for (bool quit = false; !quit;) {
    keys.collect(queue, 1000);
    const std::string_view when = lookReadBytes ? "" : " (after the timeout)";
    for (; !queue.empty(); queue.pop_front()) {
      terminal.write("    -> " + describe(queue.front(), utf8) + std::string(when) + "\r\n");
      quit = quit || queue.front() == console::characterKey('q');
    }
  }
  return 0;
}
