// Figures of the program on a terminal: the CPU it uses while it waits at
// the menu and inside the line editor, the time from a key written to the
// terminal to its echo on the screen, and the bytes it sends to draw the
// title screen, to echo one typed character and to scroll one row. Runs the
// real executable on a pseudo-terminal (ZONEDEX_BINARY, or the first
// argument) and prints "name<TAB>value" lines.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/pty_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using terminal_test::PtySession;
using terminal_test::SessionOptions;
using terminal_test::TemporaryDirectory;

constexpr std::string_view kMenuPrompt = "Enter the [A]rea Code or the [L]ocation? ";
constexpr std::string_view kLocationPrompt = "Enter a full or partial location name: ";
// The typed text begins behind the 39-character prompt.
constexpr int kFirstTypedColumn = 40;
constexpr int kKeysPerLine = 30;
constexpr int kLines = 6;

int fail(const char* what) {
  std::fprintf(stderr, "terminal_bench: %s\n", what);
  return 1;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

/// The share of one core that the program uses while it waits for a key.
double idleCpuPercent(PtySession& session) {
  const double cpuBefore = session.cpuSeconds();
  const auto from = Clock::now();
  session.drainFor(5s);
  const double waited = std::chrono::duration<double>(Clock::now() - from).count();
  return 100.0 * (session.cpuSeconds() - cpuBefore) / waited;
}

/// The row that shows `text` from column 1, or 0.
int rowShowing(PtySession& session, std::string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (session.screen().text(row, 1, static_cast<int>(text.size())) == text) return row;
  }
  return 0;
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
  const double menuCpu = idleCpuPercent(session);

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

  // Into the line editor of the location search.
  session.send("l");
  int row = 0;
  if (!session.waitFor([&] { return (row = rowShowing(session, kLocationPrompt)) != 0; })) {
    return fail("the location prompt did not appear");
  }
  session.drainFor(200ms);
  const double editorCpu = idleCpuPercent(session);

  // Each key waits for its echo before the next is typed; then the output
  // is left to settle, so that every byte of the echo is counted with it.
  std::vector<double> latencies;
  std::vector<double> echoBytes;
  for (int line = 0; line < kLines; ++line) {
    for (int i = 0; i < kKeysPerLine; ++i) {
      const char key = static_cast<char>('a' + (line + i) % 26);
      const int column = kFirstTypedColumn + i;
      const std::size_t before = session.output().size();
      const auto typed = Clock::now();
      session.send(std::string_view(&key, 1));
      const bool echoed = session.waitFor(
          [&] { return session.screen().text(row, column, column) == std::string(1, key); }, 2s);
      if (!echoed) return fail("a typed key was not echoed");
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
      session.drainFor(20ms);
      echoBytes.push_back(static_cast<double>(session.output().size() - before));
    }
    // Escape empties the line for the next round.
    session.send("\x1b");
    if (!session.waitFor(
            [&] {
              return session.screen().text(row, kFirstTypedColumn, 80) ==
                     std::string(80 - kFirstTypedColumn + 1, ' ');
            },
            2s)) {
      return fail("Escape did not empty the line");
    }
    session.drainFor(100ms);
  }
  double totalEchoBytes = 0;
  for (const double bytes : echoBytes) totalEchoBytes += bytes;

  std::printf("menu_idle_cpu_percent\t%.3f\n", menuCpu);
  std::printf("editor_idle_cpu_percent\t%.3f\n", editorCpu);
  std::printf("echo_latency_median_ms\t%.3f\n", percentile(latencies, 0.5));
  std::printf("echo_latency_p90_ms\t%.3f\n", percentile(latencies, 0.9));
  std::printf("bytes_per_typed_character\t%.1f\n",
              totalEchoBytes / static_cast<double>(echoBytes.size()));
  std::printf("bytes_title_screen\t%zu\n", titleBytes);
  std::printf("bytes_per_scrolled_row\t%zu\n", scrollBytes);
  return 0;
}
