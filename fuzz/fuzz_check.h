#pragma once
// How a fuzz target reports a broken property: a message and an abort, which
// libFuzzer records as a crash together with the input that caused it.

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

/// Aborts with the message when the property does not hold.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken property: %s\n", property);
  std::abort();
}

}  // namespace fuzzing
