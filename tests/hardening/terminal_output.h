#pragma once
// What may reach the terminal from the program: glyphs, the bell, the line
// feed with which it scrolls, and its own control sequences.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace hardening {

/// Fails the test when a byte of `output` reached the terminal as a control
/// code: apart from the bell and the line feed that scrolls, every escape
/// must begin one of the program's own control sequences (the screen erased
/// once, no alternate screen) or set its terminal modes, and every byte above 127 must belong to a
/// well-formed UTF-8 character that is not a C1 control.
inline void expectNoControlCodeReachedTheTerminal(const std::string& output) {
  int clears = 0;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const auto byte = static_cast<unsigned char>(output[i]);
    if (byte == 0x1B) {
      ASSERT_LT(i + 1, output.size());
      // The questions for the cursor's style and colour, once, first of all:
      // DECRQSS for DECSCUSR, OSC 12 with ?, DA1.
      constexpr std::string_view kCursorQueries = "\x1bP$q q\x1b\\\x1b]12;?\a\x1b[c";
      if (i == 0 && output.compare(0, kCursorQueries.size(), kCursorQueries) == 0) {
        i = kCursorQueries.size() - 1;
        continue;
      }
      // Keypad transmit on and off (the terminfo entry's smkx, rmkx).
      if (output[i + 1] == '=' || output[i + 1] == '>') {
        ++i;
        continue;
      }
      // The cursor colour set and reset (Cs, Cr: OSC 12, OSC 112), to the bell.
      if (output.compare(i + 1, 4, "]12;") == 0 || output.compare(i + 1, 5, "]112\a") == 0) {
        const std::size_t bell = output.find('\a', i);
        ASSERT_NE(bell, std::string::npos) << "an unended OSC at " << i;
        i = bell;
        continue;
      }
      ASSERT_EQ(output[i + 1], '[')
          << "ESC followed by a byte " << int{output[i + 1]} << " at " << i;
      std::size_t end = i + 2;
      while (end < output.size() && static_cast<unsigned char>(output[end]) >= 0x20 &&
             static_cast<unsigned char>(output[end]) <= 0x3F) {
        ++end;
      }
      ASSERT_LT(end, output.size());
      const std::string sequence = output.substr(i + 2, end - i - 1);
      EXPECT_NE(sequence, "?1049h") << "the alternate screen";
      EXPECT_NE(sequence, "?47h") << "the alternate screen";
      if (sequence == "2J") ++clears;
      i = end;
    } else if (byte < 0x20 || byte == 0x7F) {
      EXPECT_TRUE(byte == 0x07 || byte == 0x0A) << "control code " << int{byte} << " at " << i;
    } else if (byte >= 0x80) {
      std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      ASSERT_NE(length, 0u) << "a byte " << int{byte} << " that begins no UTF-8 character at " << i;
      ASSERT_LE(i + length, output.size());
      char32_t point = byte & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(output[i + k]);
        ASSERT_EQ(next & 0xC0, 0x80) << "a broken UTF-8 character at " << i;
        point = (point << 6) | (next & 0x3F);
      }
      EXPECT_FALSE(point >= 0x80 && point <= 0x9F) << "C1 control at " << i;
      i += length - 1;
    }
  }
  // Once, when the program first draws the screen.
  EXPECT_EQ(clears, 1);
}

}  // namespace hardening
