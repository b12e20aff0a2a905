#pragma once
// Small helpers shared by the table tests.

#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace testing_support {

/// The error number that `action` raises, or 0 when it raises none.
template <typename Action>
int errorOf(Action&& action) {
  try {
    action();
  } catch (const runtime::RunTimeError& error) {
    return error.number();
  }
  return 0;
}

/// Bytes shown with their control characters spelt out, for failure messages.
inline std::string shown(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    switch (byte) {
      case '\r':
        out += "<CR>";
        break;
      case '\n':
        out += "<LF>";
        break;
      case '\t':
        out += "<TAB>";
        break;
      case '\0':
        out += "<NUL>";
        break;
      case '\x1a':
        out += "<26>";
        break;
      default:
        out += byte;
    }
  }
  return out;
}

}  // namespace testing_support
