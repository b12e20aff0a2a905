// Figures of the program on a terminal: the CPU it uses while it waits at
// the menu, and the bytes it sends to draw the title screen and to scroll
// one row. Runs the real executable on a pseudo-terminal (ZONEDEX_BINARY,
// or the first argument).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/pty_session.h"

namespace {

using namespace std::chrono_literals;
using terminal_test::PtySession;
using terminal_test::SessionOptions;
using terminal_test::TemporaryDirectory;

constexpr std::string_view kMenuPrompt = "Enter the [A]rea Code or the [L]ocation? ";

int fail(const char* what) {
  std::fprintf(stderr, "terminal_bench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  TemporaryDirectory directory;
  directory.write("AC.DAT", "212,\"New York\"\r\n");
  SessionOptions options;
  if (argc > 1) options.binary = argv[1];
  options.workingDirectory = directory.path();
  PtySession session(options);

  if (!session.waitForText(2, 1, kMenuPrompt)) return fail("the menu did not appear");
  // Let the last update arrive whole.
  session.drainFor(200ms);
  const std::size_t titleBytes = session.output().size();

  const double cpuBefore = session.cpuSeconds();
  const auto waitedFrom = std::chrono::steady_clock::now();
  session.drainFor(5s);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - waitedFrom).count();
  const double cpuUsed = session.cpuSeconds() - cpuBefore;

  // Refused keys repeat the menu prompt a row lower; from row 24 on, each
  // one scrolls the window by one row and prints the prompt there.
  for (int row = 3; row <= 24; ++row) {
    session.send("9");
    if (!session.waitForText(row, 1, kMenuPrompt)) return fail("a prompt did not appear");
  }
  session.drainFor(200ms);
  const std::size_t beforeScroll = session.output().size();
  session.send("9");
  if (!session.waitForText(1, 1, kMenuPrompt)) return fail("the window did not scroll");
  session.drainFor(200ms);
  const std::size_t scrollBytes = session.output().size() - beforeScroll;

  std::printf("CPU while waiting at the menu: %.3f s in %.2f s = %.2f%% of one core\n", cpuUsed,
              waited, 100.0 * cpuUsed / waited);
  std::printf("bytes to draw the title screen and the menu prompt: %zu\n", titleBytes);
  std::printf("bytes for one scrolled row (scroll + 41-character prompt): %zu\n", scrollBytes);
  return 0;
}
