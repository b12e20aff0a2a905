// Start-up of the program in stream mode: the time from starting it to the
// first byte it writes, and to its end, with standard input empty (it draws
// the title, finds no key at the menu and ends) or read from INPUT (a
// whole run over a small file), and ARGUMENTS passed on (to time grep the
// same way). Prints the median and the 90th percentile of many runs, as
// "name<TAB>milliseconds" lines.
//
//   first_byte BINARY [RUNS [INPUT [ARGUMENTS...]]]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double firstByteMs;
  double endMs;
};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// One run with stdin from `input` and stdout into a pipe.
bool runOnce(const char* binary, const char* input, char* const* argv, Run& run) {
  int out[2];
  if (::pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return false;
  }
  char buffer[4096];
  bool first = true;
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    if (first) {
      run.firstByteMs = msSince(start);
      first = false;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.endMs = msSince(start);
  ::close(out[0]);
  return !first;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_byte BINARY [RUNS [INPUT [ARGUMENTS...]]]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 200;
  const char* input = argc > 3 ? argv[3] : "/dev/null";
  std::vector<char*> arguments = {argv[1]};
  for (int i = 4; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  std::vector<double> firstBytes;
  std::vector<double> ends;
  for (int i = 0; i < runs + 10; ++i) {
    Run run{};
    if (!runOnce(argv[1], input, arguments.data(), run)) {
      std::fprintf(stderr, "first_byte: %s did not start or wrote nothing\n", argv[1]);
      return 1;
    }
    // The first runs warm the caches and are not counted.
    if (i < 10) continue;
    firstBytes.push_back(run.firstByteMs);
    ends.push_back(run.endMs);
  }
  std::printf("first_byte_median_ms\t%.3f\n", percentile(firstBytes, 0.5));
  std::printf("first_byte_p90_ms\t%.3f\n", percentile(firstBytes, 0.9));
  std::printf("whole_run_median_ms\t%.3f\n", percentile(ends, 0.5));
  return 0;
}
