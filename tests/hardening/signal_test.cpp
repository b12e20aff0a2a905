// The signals that end a program, sent to the real program on a
// pseudo-terminal at each kind of moment: while a rule is drawn, while a
// line is edited, at the return prompt and in the middle of a search (of a
// pipe that never runs dry, and of a file too big to finish). Every time
// the terminal gets back its attributes and a visible cursor, the program
// ends by that very signal, and the data file is left as it was; the same
// goes for every other signal whose default action ends a process. A
// closed output pipe, by contrast, does not end even a long search.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "support/program_texts.h"
#include "support/run_binary.h"
#include "support/temp_folder.h"
#include "support/terminal_codes.h"
#include "terminal/pty_session.h"

namespace hardening {
namespace {

using namespace std::chrono_literals;
using testing_support::fileState;
using testing_support::FileState;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;
using testing_support::kReturnPrompt;
using testing_support::RunRequest;
using testing_support::RunResult;
using testing_support::runZonedex;

using terminal_test::PtySession;
using terminal_test::SessionOptions;
using terminal_test::TemporaryDirectory;
using terminal_test::VirtualScreen;

struct EndingSignal {
  int number;
  const char* name;
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};

using testing_support::kRule;
constexpr std::string_view kData = "212,New York City\r\n201,Northfield\r\n";

int ruleLength(const VirtualScreen& screen, int row) {
  int length = 0;
  while (length < screen.columns() && screen.cell(row, length + 1).glyph == kRule) ++length;
  return length;
}

// Ends the program with the signal and checks how it ended and what it left.
void endWith(PtySession& session, const EndingSignal& signal) {
  session.signal(signal.number);
  const auto status = session.waitForExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << session.screen().dump();
  ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
  EXPECT_EQ(WTERMSIG(*status), signal.number);
  EXPECT_TRUE(terminal_test::sameAttributes(session.attributesAtStart(), session.attributesNow()))
      << terminal_test::describeDifference(session.attributesAtStart(), session.attributesNow());
  EXPECT_TRUE(session.screen().cursorVisible());
  EXPECT_FALSE(session.screen().alternateScreenUsed());
}

class EndingSignals : public testing::Test {
 protected:
  std::unique_ptr<PtySession> start() {
    SessionOptions options;
    options.workingDirectory = directory_.path();
    return std::make_unique<PtySession>(options);
  }
  std::string dataPath() const { return directory_.path() + "/AC.DAT"; }

  TemporaryDirectory directory_;
};

TEST_F(EndingSignals, WhileTheRuleIsDrawn) {
  directory_.write("AC.DAT", kData);
  const FileState data = fileState(dataPath());
  for (const EndingSignal& signal : kEndingSignals) {
    SCOPED_TRACE(signal.name);
    // The rule takes a few hundred milliseconds to grow; should it have
    // been complete before the signal went, the run is made again.
    bool caughtDrawing = false;
    for (int attempt = 0; attempt < 5 && !caughtDrawing; ++attempt) {
      auto session = start();
      VirtualScreen& screen = session->screen();
      ASSERT_TRUE(session->waitFor([&] { return ruleLength(screen, 1) > 0; })) << screen.dump();
      caughtDrawing = ruleLength(screen, 1) < 50;
      endWith(*session, signal);
      if (caughtDrawing) {
        // Nothing behind the rule was drawn.
        EXPECT_LT(ruleLength(screen, 1), 50);
        EXPECT_EQ(screen.text(2, 1, 41), std::string(41, ' '));
      }
    }
    EXPECT_TRUE(caughtDrawing) << "the rule was always complete before the signal";
  }
  EXPECT_EQ(fileState(dataPath()), data);
}

TEST_F(EndingSignals, WhileALineIsEdited) {
  directory_.write("AC.DAT", kData);
  const FileState data = fileState(dataPath());
  for (const EndingSignal& signal : kEndingSignals) {
    SCOPED_TRACE(signal.name);
    auto session = start();
    VirtualScreen& screen = session->screen();
    ASSERT_TRUE(session->waitForText(2, 1, kMenuPrompt)) << screen.dump();
    session->send("l");
    ASSERT_TRUE(session->waitForText(3, 1, kLocationPrompt)) << screen.dump();
    session->send("yo");
    ASSERT_TRUE(session->waitForText(3, 40, "yo")) << screen.dump();
    ASSERT_TRUE(session->waitFor([&] { return screen.cursorVisible(); })) << screen.dump();
    endWith(*session, signal);
    EXPECT_EQ(screen.text(3, 40, 42), "yo ");
  }
  EXPECT_EQ(fileState(dataPath()), data);
}

TEST_F(EndingSignals, AtTheReturnPrompt) {
  // No AC.DAT: the search ends with the report of error 53 and waits at the
  // return prompt.
  for (const EndingSignal& signal : kEndingSignals) {
    SCOPED_TRACE(signal.name);
    auto session = start();
    VirtualScreen& screen = session->screen();
    ASSERT_TRUE(session->waitForText(2, 1, kMenuPrompt)) << screen.dump();
    session->send("a212\r");
    ASSERT_TRUE(session->waitFor([&] {
      for (int row = 1; row <= screen.rows(); ++row) {
        if (screen.text(row).rfind(kReturnPrompt, 0) == 0) return true;
      }
      return false;
    })) << screen.dump();
    endWith(*session, signal);
  }
  EXPECT_FALSE(std::filesystem::exists(dataPath()));
}

// A data file that a search takes longer to read than any test waits for.
class EndlessDataFile {
 public:
  enum class Kind {
    // A named pipe that a writer keeps full of records that never match.
    FedPipe,
    // A sparse file of 64 GiB: NUL bytes only, all of which the first
    // record's area code takes in.
    HugeSparseFile,
  };

  EndlessDataFile(const std::string& path, Kind kind) : path_(path) {
    if (kind == Kind::HugeSparseFile) {
      const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || ::ftruncate(file, off_t{64} << 30) != 0) {
        throw std::runtime_error("making the sparse file failed");
      }
      ::close(file);
      return;
    }
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Read and write: it opens at once, and the pipe has a writer before
    // the program opens it.
    pipe_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (pipe_ < 0) throw std::runtime_error("opening the pipe failed");
    writing_ = std::thread([this] {
      constexpr std::string_view kRecord = "201,Northfield\r\n";
      while (!over_) {
        pollfd room{pipe_, POLLOUT, 0};
        if (::poll(&room, 1, 20) > 0 && ::write(pipe_, kRecord.data(), kRecord.size()) < 0) {
          std::this_thread::sleep_for(1ms);
        }
      }
    });
  }
  ~EndlessDataFile() {
    over_ = true;
    if (writing_.joinable()) writing_.join();
    if (pipe_ >= 0) ::close(pipe_);
    std::filesystem::remove(path_);
  }
  EndlessDataFile(const EndlessDataFile&) = delete;
  EndlessDataFile& operator=(const EndlessDataFile&) = delete;

  /// Whether the process has the file open: its search has begun.
  bool openedBy(pid_t pid) const {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      std::error_code ignored;
      if (std::filesystem::read_symlink(entry.path(), ignored) == path_) return true;
    }
    return false;
  }

 private:
  std::string path_;
  int pipe_ = -1;
  std::atomic<bool> over_{false};
  std::thread writing_;
};

TEST_F(EndingSignals, DuringALongSearch) {
  struct Case {
    const char* name;
    EndlessDataFile::Kind kind;
  };
  const Case cases[] = {
      {"a pipe fed with records", EndlessDataFile::Kind::FedPipe},
      {"a sparse file of 64 GiB", EndlessDataFile::Kind::HugeSparseFile},
  };
  for (const Case& c : cases) {
    for (const EndingSignal& signal : kEndingSignals) {
      SCOPED_TRACE(testing::Message() << signal.name << ", " << c.name);
      EndlessDataFile data(dataPath(), c.kind);
      auto session = start();
      VirtualScreen& screen = session->screen();
      ASSERT_TRUE(session->waitForText(2, 1, kMenuPrompt)) << screen.dump();
      session->send("l");
      ASSERT_TRUE(session->waitForText(3, 1, kLocationPrompt)) << screen.dump();
      session->send("zzz\r");
      ASSERT_TRUE(session->waitFor([&] { return data.openedBy(session->pid()); })) << screen.dump();
      session->drainFor(100ms);
      endWith(*session, signal);
      // The search never came to its end: no closing rule.
      for (int row = 1; row <= screen.rows(); ++row) EXPECT_LT(ruleLength(screen, row), 79) << row;
    }
  }
}

TEST_F(EndingSignals, EveryOtherSignalThatEndsTheProgramPutsTheTerminalBackToo) {
  // Their default action ends the process, some with a core dump: a CPU
  // limit, a timer, a signal sent by hand. (SIGXFSZ, the file-size limit, is
  // ignored as SIGPIPE is: the write it stands for fails instead.)
  const EndingSignal others[] = {
      {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"},
      {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},     {SIGPOLL, "SIGPOLL"},
      {SIGXCPU, "SIGXCPU"},     {SIGSYS, "SIGSYS"},       {SIGTRAP, "SIGTRAP"},
      {SIGPWR, "SIGPWR"},       {SIGSTKFLT, "SIGSTKFLT"},
  };
  directory_.write("AC.DAT", kData);
  for (const EndingSignal& signal : others) {
    SCOPED_TRACE(signal.name);
    auto session = start();
    VirtualScreen& screen = session->screen();
    // At the menu, in raw mode with the cursor hidden.
    ASSERT_TRUE(session->waitForText(2, 1, kMenuPrompt)) << screen.dump();
    ASSERT_FALSE(screen.cursorVisible());
    endWith(*session, signal);
  }
}

TEST(BrokenPipe, ALongSearchWithManyMatchesGoesOnToItsNormalEnd) {
  TemporaryDirectory directory;
  std::string data;
  for (int i = 0; i < 50000; ++i) data += "212,New York City\r\n";
  directory.write("AC.DAT", data);
  RunRequest request;
  request.folder = directory.path();
  request.input = "lyork\rn";
  request.closeOutput = true;
  request.deadline = 60s;
  const RunResult result = runZonedex(request);
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace hardening
