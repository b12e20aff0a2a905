// Standard output that nobody reads, or that other writers of the same pipe
// take the room of, never makes the program deaf or deathless:
//
// - the signals that end the program end it within a second while other
//   programs write into the same pipe and its reader stops reading (a write
//   that another writer left no room for is cut short, never held with the
//   signals blocked);
// - on a terminal, the break keys are looked for while a write-out waits
//   for a pipe nobody reads: Ctrl-C ends a search that waits to write, and
//   once the program is ending (after N, or after the break report) it
//   waits for such a reader no longer than a second.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_texts.h"
#include "support/run_binary.h"
#include "support/terminal_codes.h"
#include "terminal/pty_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using terminal_test::PtySession;
using terminal_test::SessionOptions;
using testing_support::RunRequest;
using testing_support::RunResult;
using testing_support::runZonedex;
using testing_support::TempFolder;

constexpr int kPipeSize = 64 * 1024;

std::string manyMatches(int count) {
  std::string data;
  for (int i = 0; i < count; ++i) data += "212,New York City\r\n";
  return data;
}

// A named pipe as the program's standard output, with a reader of the
// test's own that reads only when told to.
class OutputPipe {
 public:
  explicit OutputPipe(std::string path, int size = kPipeSize) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) == 0) {
      reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (reader_ >= 0 && size != kPipeSize) ::fcntl(reader_, F_SETPIPE_SZ, size);
    size_ = reader_ >= 0 ? ::fcntl(reader_, F_GETPIPE_SZ) : 0;
  }
  ~OutputPipe() { closeReader(); }
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;

  const std::string& path() const { return path_; }
  bool open() const { return reader_ >= 0; }
  /// Bytes in the pipe that nobody has read.
  int unread() const {
    int count = 0;
    return ::ioctl(reader_, FIONREAD, &count) == 0 ? count : -1;
  }
  /// Closes the reading end: every write into the pipe fails from then on.
  void closeReader() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
  }
  /// Reads up to `most` bytes, if any are there.
  void read(std::size_t most) {
    std::vector<char> bytes(most);
    if (::read(reader_, bytes.data(), most) < 0) return;
  }
  /// Waits until the pipe is full, or all but a piece, and stays so for a
  /// while: the program waits to write.
  bool waitUntilStuck(std::chrono::milliseconds deadline = 15s) const {
    const auto end = Clock::now() + deadline;
    auto since = Clock::now();
    int last = -1;
    while (Clock::now() < end) {
      const int now = unread();
      if (now != last) {
        last = now;
        since = Clock::now();
      } else if (now > size_ - PIPE_BUF && Clock::now() - since >= 300ms) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  std::string path_;
  int reader_ = -1;
  int size_ = 0;
};

// Whether `pid` sits in a write to its standard output for a few
// milliseconds on end.
bool writingBlocked(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (int look = 0; look < 3; ++look) {
    std::ifstream state(path);
    long number = -1;
    std::string fd;
    if (!(state >> number >> fd) || number != SYS_write || fd != "0x1") return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

struct EndingSignal {
  int number;
  const char* name;
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};

TEST(StuckOutput, EndingSignalsEndTheProgramWithinASecondWhateverOtherWritersOfThePipeDo) {
  // The reader takes a page now and then, and three other writers race the
  // program for the room it frees; then the reader stops. Whatever write
  // the program is in, the signal ends it within a second.
  TempFolder folder;
  folder.write("AC.DAT", manyMatches(100000));
  folder.write("keys", "lyork\rn");
  // The other writers' writes fail once the reader has gone.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  constexpr int kRuns = 8;
  for (int run = 0; run < kRuns; ++run) {
    const EndingSignal& ending = kEndingSignals[run % 4];
    SCOPED_TRACE(testing::Message() << "run " << run << ", " << ending.name);
    OutputPipe pipe(folder.path() + "/out" + std::to_string(run));
    ASSERT_TRUE(pipe.open());
    std::atomic<bool> over{false};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 3; ++writer) {
      writers.emplace_back([&] {
        const int fd = ::open(pipe.path().c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        const std::string block(kPipeSize, 'x');
        while (!over && ::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
      });
    }
    RunRequest request;
    request.folder = folder.path();
    request.inputPath = folder.path() + "/keys";
    request.outputPath = pipe.path();
    request.deadline = 10s;
    Clock::time_point signalled{};
    request.started = [&](pid_t child) {
      // A page now and then, until the program has lost the race for the
      // room once: it is seen blocked in its write to standard output.
      const auto readingEnds = Clock::now() + 3s;
      while (Clock::now() < readingEnds && !writingBlocked(child)) {
        pipe.read(4096);
        std::this_thread::sleep_for(5ms);
      }
      std::this_thread::sleep_for(300ms);
      signalled = Clock::now();
      ::kill(child, ending.number);
    };
    const RunResult result = runZonedex(request);
    const auto latency = Clock::now() - signalled;
    over = true;
    pipe.closeReader();
    for (std::thread& writer : writers) writer.join();
    ASSERT_FALSE(result.hung) << "the signal did not end the program";
    EXPECT_EQ(result.signal, ending.number);
    // runZonedex looks at the program every 5 ms.
    EXPECT_LT(latency, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count()
                           << " ms";
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

// The keys come from the terminal, in raw mode once the program has hidden
// the cursor.
bool tookTheTerminalOver(PtySession& session) {
  return session.waitFor([&] { return !session.screen().cursorVisible(); });
}

class StuckOutputOnATerminal : public testing::Test {
 protected:
  std::unique_ptr<PtySession> start() {
    SessionOptions options;
    options.workingDirectory = folder_.path();
    options.standardOutput = pipe_.path();
    return std::make_unique<PtySession>(options);
  }
  void endsWithStatus0(PtySession& session) {
    const auto status = session.waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(terminal_test::sameAttributes(session.attributesAtStart(), session.attributesNow()))
        << terminal_test::describeDifference(session.attributesAtStart(), session.attributesNow());
  }

  TempFolder folder_;
  OutputPipe pipe_{folder_.path() + "/out"};
};

TEST_F(StuckOutputOnATerminal, CtrlCEndsASearchThatWaitsToWrite) {
  // Far more matches than the pipe and the stream buffer hold.
  folder_.write("AC.DAT", manyMatches(50000));
  ASSERT_TRUE(pipe_.open());
  auto session = start();
  ASSERT_TRUE(tookTheTerminalOver(*session));
  session->send("lyork\r");
  ASSERT_TRUE(pipe_.waitUntilStuck());
  session->send(testing_support::xterm::kCtrlC);
  endsWithStatus0(*session);
}

TEST_F(StuckOutputOnATerminal, KeysAreTakenWhileThePromptWaitsToBeWrittenOut) {
  // The pipe holds a page; 30 KB of matches fit into the stream buffer, so
  // the search ends, and the closing question's key wait cannot write them
  // out. The keys still come, and each does what it does there.
  folder_.write("AC.DAT", manyMatches(800));
  int run = 0;
  const auto stuckAtTheClosingQuestion = [&](std::unique_ptr<OutputPipe>& pipe) {
    pipe = std::make_unique<OutputPipe>(folder_.path() + "/out-" + std::to_string(++run), 4096);
    SessionOptions options;
    options.workingDirectory = folder_.path();
    options.standardOutput = pipe->path();
    auto session = std::make_unique<PtySession>(options);
    if (!tookTheTerminalOver(*session)) return session;
    session->send("lyork\r");
    EXPECT_TRUE(pipe->waitUntilStuck());
    return session;
  };
  {
    SCOPED_TRACE("Y and L reach the location prompt, where Ctrl-C is the break");
    std::unique_ptr<OutputPipe> pipe;
    auto session = stuckAtTheClosingQuestion(pipe);
    session->send("yl");
    // The line editor shows its cursor on the terminal.
    ASSERT_TRUE(session->waitFor([&] { return session->screen().cursorVisible(); }));
    session->send(testing_support::xterm::kCtrlC);
    endsWithStatus0(*session);
  }
  {
    SCOPED_TRACE("Ctrl-C is an ordinary key at the closing question; N, then Ctrl-C");
    std::unique_ptr<OutputPipe> pipe;
    auto session = stuckAtTheClosingQuestion(pipe);
    session->send(testing_support::xterm::kCtrlC);
    EXPECT_FALSE(session->waitForExit(300ms).has_value());
    // The last write-out waits for the reader.
    session->send("n");
    EXPECT_FALSE(session->waitForExit(300ms).has_value());
    session->send(testing_support::xterm::kCtrlC);
    endsWithStatus0(*session);
  }
}

}  // namespace
