#pragma once
// The key presses a terminal's bytes decode to once they have settled: fed
// at once, then left alone long enough for anything held to count.

#include <string_view>
#include <vector>

#include "console/key_press.h"
#include "terminal/key_decoder.h"

namespace terminal {

inline std::vector<console::KeyPress> decodeSettled(const KeyTable& table, std::string_view bytes) {
  KeyDecoder decoder(table);
  for (unsigned char byte : bytes) decoder.feed(byte);
  decoder.idle(KeyDecoder::kSequenceTimeout);
  std::vector<console::KeyPress> keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

}  // namespace terminal
