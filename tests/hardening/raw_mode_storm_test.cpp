// Stops and continues at random moments never leave the terminal raw: a
// storm of SIGTSTP/SIGCONT pairs against the real program at its menu, with
// raw mode made slow to switch on (slow_raw_mode.cpp, preloaded), then each
// of the signals that end the program. The terminal's attributes must be
// the ones it had before the start, whatever moment a stop landed in.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "support/program_texts.h"
#include "terminal/pty_session.h"

namespace {

using namespace std::chrono_literals;
using terminal_test::PtySession;
using terminal_test::SessionOptions;
using terminal_test::TemporaryDirectory;

constexpr int kPairs = 1000;

struct EndingSignal {
  int number;
  const char* name;
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};

TEST(RawModeStorm, StopsAndContinuesAtRandomThenAnEndingSignalLeaveTheTerminalAsItWas) {
  TemporaryDirectory directory;
  directory.write("AC.DAT", "212,New York City\r\n");
  std::mt19937 random(2027);
  for (const EndingSignal& ending : kEndingSignals) {
    SCOPED_TRACE(ending.name);
    SessionOptions options;
    options.workingDirectory = directory.path();
    options.environment = {std::string("LD_PRELOAD=") + ZONEDEX_SLOW_RAW_MODE};
    PtySession session(options);
    ASSERT_TRUE(session.waitForText(2, 1, testing_support::kMenuPrompt)) << session.screen().dump();
    const pid_t pid = session.pid();
    std::atomic<bool> over{false};
    std::thread storm([&, seed = random()] {
      std::mt19937 pauses(seed);
      std::uniform_int_distribution<int> micros(0, 1500);
      for (int pair = 0; pair < kPairs; ++pair) {
        ::kill(pid, SIGTSTP);
        std::this_thread::sleep_for(std::chrono::microseconds(micros(pauses)));
        ::kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(micros(pauses)));
      }
      over = true;
    });
    while (!over) session.drainFor(20ms);
    storm.join();
    // The program goes on at its menu, raw again once it has seen the last
    // continue.
    ASSERT_TRUE(session.waitFor([&] { return (session.attributesNow().c_lflag & ICANON) == 0; }))
        << "not raw after the storm";
    session.signal(ending.number);
    const auto status = session.waitForExit();
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == ending.number) << *status;
    EXPECT_TRUE(terminal_test::sameAttributes(session.attributesAtStart(), session.attributesNow()))
        << terminal_test::describeDifference(session.attributesAtStart(), session.attributesNow());
  }
}

}  // namespace
