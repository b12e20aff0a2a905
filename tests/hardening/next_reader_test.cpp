// The program takes no key from the program that reads its standard input
// next. In `sh -c 'zonedex > /dev/null; cat'` the bytes behind the last key
// that the program used reach cat, however the program ends: after N, after
// a fatal error, by a signal; from a file (read ahead, and set back to the
// first unused byte) and from a pipe (never read ahead). On a terminal, the
// keys typed behind the closing N, or behind the return prompt's key, stay
// for the shell.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/program_texts.h"
#include "support/run_binary.h"
#include "terminal/pty_session.h"

namespace {

using namespace std::chrono_literals;

using terminal_test::PtySession;
using terminal_test::SessionOptions;
using testing_support::RunRequest;
using testing_support::RunResult;
using testing_support::runZonedex;
using testing_support::TempFolder;

constexpr std::string_view kData = "212,New York City\r\n201,Northfield\r\n";

// The program, then cat on the same standard input.
const std::vector<std::string> kThenCat = {"sh", "-c", "\"$0\" > /dev/null; cat"};

// The child of `pid` (the program under the shell), or -1.
pid_t childOf(pid_t pid) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = -1;
    if (children >> child) return child;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

TEST(NextReader, GetsWhatFollowsTheLastKeyUsedHoweverTheProgramEnds) {
  struct Case {
    const char* name;
    bool withData;
    std::string keys;
  };
  const Case cases[] = {
      {"N ends the run", true, "a212\rnREST\n"},
      {"a fatal error ends it (no AC.DAT)", false, "a212\rREST\n"},
      {"Ctrl-C ends the line with the break report", true, "a21\x03REST\n"},
  };
  for (const bool fromFile : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (fromFile ? ", from a file" : ", from a pipe"));
      TempFolder folder;
      if (c.withData) folder.write("AC.DAT", kData);
      folder.write("keys", c.keys);
      RunRequest request;
      request.folder = folder.path();
      request.wrapper = kThenCat;
      if (fromFile) {
        request.inputPath = folder.path() + "/keys";
      } else {
        request.input = c.keys;
      }
      const RunResult result = runZonedex(request);
      ASSERT_FALSE(result.hung);
      // The shell's status is cat's; what the program left is everything
      // behind its last key.
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output, "REST\n");
    }
  }
}

TEST(NextReader, GetsWhatFollowsTheLastKeyUsedWhenASignalEndsTheProgram) {
  // The search waits for a named pipe that never ends; SIGTERM ends the
  // program there, with the keys behind the search's Enter read ahead.
  TempFolder folder;
  const std::string data = folder.path() + "/AC.DAT";
  ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
  const int writer = ::open(data.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  folder.write("keys", "lyork\rnREST\n");
  RunRequest request;
  request.folder = folder.path();
  request.wrapper = kThenCat;
  request.inputPath = folder.path() + "/keys";
  request.started = [](pid_t shell) {
    const pid_t program = childOf(shell);
    // Into the search: AC.DAT is open.
    std::this_thread::sleep_for(500ms);
    if (program > 0) ::kill(program, SIGTERM);
  };
  const RunResult result = runZonedex(request);
  ::close(writer);
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.output, "nREST\n");
}

TEST(NextReader, OnATerminalGetsTheKeysTypedBehindTheLastKey) {
  // Typed in one go at the program's last key wait: the key that ends the
  // run, and what the shell is to read after the program.
  struct Case {
    const char* name;
    bool withData;
    std::string prompt;
    std::string last;
  };
  const Case cases[] = {
      {"the closing N", true, testing_support::kClosingQuestion, "nREST\n"},
      {"the return prompt's key, after error 53", false, testing_support::kReturnPrompt, "zREST\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.withData) folder.write("AC.DAT", kData);
    // The program, then a shell's read of one line from the same terminal.
    const std::string script = folder.path() + "/then_read";
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n'" << testing_support::zonedexBinary() << "'\n"
          << "IFS= read -r line\nprintf '<%s>' \"$line\"\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    SessionOptions options;
    options.workingDirectory = folder.path();
    options.binary = script;
    PtySession session(options);
    ASSERT_TRUE(session.waitForText(2, 1, testing_support::kMenuPrompt)) << session.screen().dump();
    session.send("a212\r");
    ASSERT_TRUE(session.waitFor([&] {
      for (int row = 1; row <= session.screen().rows(); ++row) {
        if (session.screen().text(row).rfind(c.prompt, 0) == 0) return true;
      }
      return false;
    })) << session.screen().dump();
    session.drainFor(300ms);
    session.send(c.last);
    const auto status = session.waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << "the shell's read got nothing\n" << session.screen().dump();
    EXPECT_NE(session.output().find("<REST>"), std::string::npos) << session.screen().dump();
  }
}

}  // namespace
