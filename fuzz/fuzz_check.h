#pragma once
// How a fuzz target reports a broken property: a message and an abort, which
// libFuzzer records as a crash together with the input that caused it.

#include <cstdio>
#include <cstdlib>

// For the target's own bookkeeping (copying and comparing whole screens):
// its loops are no coverage for the fuzzer to follow, and tracing their
// comparisons would cost most of each run.
#define ZONEDEX_NOT_COVERED __attribute__((no_sanitize("coverage")))

namespace fuzzing {

/// Aborts with the message when the property does not hold.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken property: %s\n", property);
  std::abort();
}

}  // namespace fuzzing
