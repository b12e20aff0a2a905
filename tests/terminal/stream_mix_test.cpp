// The real program on a pseudo-terminal in the mixes of terminal and
// redirected streams, and the break keys during a search.
//
// - Keys from the terminal: Ctrl-C and the break key end a search that
//   would never end (an endless data file) as the break ends line input;
//   other keys typed during a search wait in order for the next prompts.
// - Keys from the terminal, standard output to a file: the line being typed
//   and edited is shown on the terminal (cursor shapes, bell), and the file
//   gets the stream as ever.
// - Keys from a file, screen on the terminal: the terminal is in raw mode
//   without echo while the program runs, its signal keys still end it, and
//   its attributes are as before once it has ended.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/program_texts.h"
#include "support/terminal_codes.h"
#include "terminal/pty_session.h"

namespace {

using namespace std::chrono_literals;

using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;
using testing_support::kReturnPrompt;
namespace xterm = testing_support::xterm;

using terminal_test::PtySession;
using terminal_test::SessionOptions;
using terminal_test::TemporaryDirectory;
using terminal_test::VirtualScreen;

const std::string kTitleLine = std::string(50, '\xC4') + "> Zonedex v2.0 by Qelvor!\r\n";

// The first row, 1 to 25, whose text starts with `text`; 0 when none does.
int rowStartingWith(const VirtualScreen& screen, std::string_view text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.text(row).rfind(text, 0) == 0) return row;
  }
  return 0;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool exitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

void expectAttributesAsAtStart(const PtySession& session) {
  EXPECT_TRUE(terminal_test::sameAttributes(session.attributesAtStart(), session.attributesNow()))
      << terminal_test::describeDifference(session.attributesAtStart(), session.attributesNow());
}

// A named pipe as AC.DAT with a writer that holds it open: the program's
// search waits on it until the writer writes more or goes.
class HeldPipe {
 public:
  explicit HeldPipe(const std::string& path) : path_(path) {
    std::filesystem::remove(path_);
    if (::mkfifo(path_.c_str(), 0600) == 0) {
      // Not inherited: the program must not hold the pipe's writer itself.
      writer_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
  }
  ~HeldPipe() { close(); }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;
  bool open() const { return writer_ >= 0; }
  bool write(std::string_view bytes) {
    return ::write(writer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  /// Whether the reader has taken everything written.
  bool drained() const {
    int unread = 0;
    return ::ioctl(writer_, FIONREAD, &unread) == 0 && unread == 0;
  }
  void close() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

 private:
  std::string path_;
  int writer_ = -1;
};

class StreamMix : public testing::Test {
 protected:
  SessionOptions options() const {
    SessionOptions options;
    options.workingDirectory = directory_.path();
    return options;
  }
  std::string path(std::string_view name) const {
    return directory_.path() + "/" + std::string(name);
  }

  TemporaryDirectory directory_;
};

/// Whether the process has the file at `path` mapped now.
bool maps(pid_t pid, const std::string& path) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.size() > path.size() && line.ends_with(" " + path)) return true;
  }
  return false;
}

/// Holds this process, and the programs it starts meanwhile, to its first
/// processor, as a machine with one processor would run them.
class OnOneProcessor {
 public:
  OnOneProcessor() {
    CPU_ZERO(&saved_);
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OnOneProcessor() { sched_setaffinity(0, sizeof saved_, &saved_); }
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

 private:
  cpu_set_t saved_;
};

TEST_F(StreamMix, TheBreakKeysEndASearchThatNeverEnds) {
  // NUL bytes are dropped, so the first item of a file of NULs never ends:
  // a device read on the search's thread, a regular file long enough for
  // its windows to be judged ahead on threads of their own, which must end
  // with the search, and the same file on one processor, read through its
  // mapping on the search's thread alone.
  struct Data {
    const char* name;
    bool device;
    bool oneProcessor;
  };
  const Data kData[] = {{"/dev/zero", true, false},
                        {"a sparse file of 64 GiB", false, false},
                        {"a sparse file of 64 GiB, mapped on one processor", false, true}};
  struct Case {
    const char* name;
    std::string_view keys;
  };
  const Case cases[] = {
      {"Ctrl-C", xterm::kCtrlC},
      {"the break key (kitty's Pause)", "\x1b[57362u"},
      // Typed ahead in one go: the break is found behind the other key.
      {"Ctrl-C behind q", "q\x03"},
  };
  for (const Data& data : kData) {
    std::filesystem::remove(path("AC.DAT"));
    if (data.device) {
      ASSERT_EQ(::symlink("/dev/zero", path("AC.DAT").c_str()), 0);
    } else {
      const int file = ::open(path("AC.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(file, 0);
      ASSERT_EQ(::ftruncate(file, off_t{64} << 30), 0);
      ::close(file);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(data.name) + ", " + c.name);
      std::optional<OnOneProcessor> held;
      if (data.oneProcessor) held.emplace();
      PtySession session(options());
      held.reset();
      VirtualScreen& screen = session.screen();
      ASSERT_TRUE(session.waitForText(2, 1, kMenuPrompt)) << screen.dump();
      session.send("l");
      ASSERT_TRUE(session.waitForText(3, 1, kLocationPrompt)) << screen.dump();
      session.send("x\r");
      // The upper-cased text is printed over the typed one.
      ASSERT_TRUE(session.waitForText(3, 1, kLocationPrompt + "X ")) << screen.dump();
      session.drainFor(200ms);  // well into the search
      if (data.oneProcessor) {
        // Looked at until seen: between one mapping of the file's pages and
        // the next there is a moment with none.
        EXPECT_TRUE(session.waitFor([&] { return maps(session.pid(), path("AC.DAT")); }, 5s));
      }
      session.send(c.keys);
      // Seen within a second: the report where the search left the cursor,
      // the return prompt below it.
      ASSERT_TRUE(session.waitForText(4, 1, "*Break*", 1s)) << screen.dump();
      ASSERT_TRUE(session.waitForText(5, 1, kReturnPrompt)) << screen.dump();
      // Keys typed during the prompt's pause are discarded: the key comes after.
      session.drainFor(500ms);
      session.send("z");
      EXPECT_TRUE(exitedWith(session.waitForExit(), 0));
      expectAttributesAsAtStart(session);
    }
  }
}

TEST_F(StreamMix, KeysTypedDuringASearchWaitInOrderForTheNextPrompts) {
  HeldPipe pipe(path("AC.DAT"));
  ASSERT_TRUE(pipe.open());
  ASSERT_TRUE(pipe.write("212,New York City\r\n"));
  PtySession session(options());
  VirtualScreen& screen = session.screen();
  ASSERT_TRUE(session.waitForText(2, 1, kMenuPrompt)) << screen.dump();
  session.send("lyork\r");
  ASSERT_TRUE(session.waitForText(5, 1, "New York City (212)")) << screen.dump();
  // The search waits for the pipe; these keys answer the closing question,
  // the menu and the next location prompt.
  session.send("yl");
  session.send("new");
  session.drainFor(300ms);
  pipe.close();
  ASSERT_TRUE(session.waitFor([&] {
    const auto menuEnd = static_cast<int>(kMenuPrompt.size()) + 8;
    return screen.text(3, 1, 42) == kLocationPrompt + "new" &&
           screen.text(2, 1, menuEnd) == kMenuPrompt + "Location";
  })) << screen.dump();
  // The second search reads a plain file.
  std::filesystem::remove(path("AC.DAT"));
  directory_.write("AC.DAT", "201,Newark\r\n");
  session.send("\r");
  ASSERT_TRUE(session.waitForText(5, 1, "Newark (201)")) << screen.dump();
  ASSERT_TRUE(session.waitFor([&] { return rowStartingWith(screen, kClosingQuestion) != 0; }))
      << screen.dump();
  session.send("n");
  EXPECT_TRUE(exitedWith(session.waitForExit(), 0));
}

TEST_F(StreamMix, KeysFromTheTerminalOutputToAFileShowTheTypedLineOnTheTerminal) {
  directory_.write("AC.DAT", "212,Taxcity\r\n201,Newark\r\n");
  SessionOptions run = options();
  run.standardOutput = path("out");
  PtySession session(run);
  VirtualScreen& screen = session.screen();
  // The program has taken the terminal over once it hides the cursor.
  ASSERT_TRUE(session.waitFor([&] { return !screen.cursorVisible(); })) << screen.dump();
  session.send("l");
  // The line is edited where the screen's cursor stands: row 1, column 1,
  // since everything printed went to the file.
  session.send("abc");
  ASSERT_TRUE(session.waitForText(1, 1, "abc")) << screen.dump();
  ASSERT_TRUE(session.waitFor([&] { return screen.cursorVisible(); })) << screen.dump();
  EXPECT_EQ(screen.cursorShape(), 2);  // overwrite: an underline
  session.send(xterm::kLeft);
  session.send(xterm::kLeft);
  session.send("x");
  ASSERT_TRUE(session.waitForText(1, 1, "axc ")) << screen.dump();
  EXPECT_EQ(screen.cursorColumn(), 3);
  session.send(xterm::kIns);
  ASSERT_TRUE(session.waitFor([&] { return screen.cursorShape() == 1; }))  // insert: a block
      << screen.dump();
  const int bells = screen.bellCount();
  session.send(xterm::kUp);
  ASSERT_TRUE(session.waitFor([&] { return screen.bellCount() == bells + 1; })) << screen.dump();
  session.send("\rn");
  EXPECT_TRUE(exitedWith(session.waitForExit(), 0));
  expectAttributesAsAtStart(session);
  // The file holds the stream as ever, the bell of Up included, and the
  // typed line once, when it was accepted.
  EXPECT_EQ(readFile(run.standardOutput),
            kTitleLine + kMenuPrompt + "Location\r\n" + kLocationPrompt + "\x07" +
                "axc\r\nAXC\r\nLocation Found:\r\nTaxcity (212)\r\n" + std::string(79, '\xC4') +
                "\r\n" + kClosingQuestion + "No\r\n");
}

TEST_F(StreamMix, KeysFromTheTerminalReadOnlyWithOutputClosedAreADeviceIoError) {
  // `zonedex <$(tty) >&-`: the terminal opened to show the typed line must
  // not take the closed descriptor 1, or the stream would be written over
  // the screen. As with `</dev/null >&-`, standard output refuses its first
  // write: error 57 on standard error, status 255, and nothing of the
  // stream on the screen.
  directory_.write("AC.DAT", "212,New York City\r\n");
  SessionOptions run = options();
  run.inputReadOnly = true;
  run.closeOutput = true;
  run.typedAhead = "lyork\rn";
  PtySession session(run);
  VirtualScreen& screen = session.screen();
  EXPECT_TRUE(exitedWith(session.waitForExit(), 255)) << screen.dump();
  EXPECT_NE(session.output().find("Device I/O error in module AC"), std::string::npos)
      << screen.dump();
  EXPECT_EQ(session.output().find("Zonedex v2.0"), std::string::npos) << screen.dump();
  EXPECT_EQ(session.output().find(kMenuPrompt), std::string::npos) << screen.dump();
  expectAttributesAsAtStart(session);
}

TEST_F(StreamMix, KeysFromAFileKeepTheTerminalRawWithoutEchoUntilTheEnd) {
  struct Case {
    const char* name;
    bool endWithCtrlC;  // else the data's writer goes
  };
  const Case cases[] = {{"the search ends", false}, {"Ctrl-C at the terminal", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldPipe pipe(path("AC.DAT"));
    ASSERT_TRUE(pipe.open());
    ASSERT_TRUE(pipe.write("212,New York City\r\n"));
    directory_.write("keys", "lyork\r");
    SessionOptions run = options();
    run.standardInput = path("keys");
    PtySession session(run);
    VirtualScreen& screen = session.screen();
    ASSERT_TRUE(session.waitForText(5, 1, "New York City (212)")) << screen.dump();
    // The search waits for the pipe: the program is drawing on the terminal.
    const termios during = session.attributesNow();
    EXPECT_EQ(during.c_lflag & ECHO, 0u);
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    // Keys typed at the terminal do not show over the screen.
    session.send("zzz");
    session.drainFor(200ms);
    EXPECT_EQ(rowStartingWith(screen, "zzz"), 0) << screen.dump();
    EXPECT_EQ(screen.text(7).find('z'), std::string::npos) << screen.dump();
    if (c.endWithCtrlC) {
      // The keys do not come from the terminal, so its Ctrl-C still stops
      // the program.
      session.send(xterm::kCtrlC);
      const auto status = session.waitForExit();
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
    } else {
      pipe.close();
      // The keys run out at the closing question: a normal end.
      EXPECT_TRUE(exitedWith(session.waitForExit(), 0));
    }
    expectAttributesAsAtStart(session);
    EXPECT_TRUE(screen.cursorVisible());
  }
}

TEST_F(StreamMix, KeysFromASlowPipeFindEachPromptOnTheScreenBeforeTheyCome) {
  directory_.write("AC.DAT", "212,New York City\r\n");
  HeldPipe keys(path("keys"));
  ASSERT_TRUE(keys.open());
  SessionOptions run = options();
  run.standardInput = path("keys");
  PtySession session(run);
  VirtualScreen& screen = session.screen();
  // Each key is written only once the prompt it answers is on the screen.
  ASSERT_TRUE(session.waitForText(2, 1, kMenuPrompt)) << screen.dump();
  ASSERT_TRUE(keys.write("l"));
  ASSERT_TRUE(session.waitForText(3, 1, kLocationPrompt)) << screen.dump();
  ASSERT_TRUE(keys.write("york\r"));
  ASSERT_TRUE(session.waitFor([&] { return rowStartingWith(screen, kClosingQuestion) == 7; }))
      << screen.dump();
  EXPECT_EQ(screen.text(5, 1, 19), "New York City (212)");
  keys.close();
  EXPECT_TRUE(exitedWith(session.waitForExit(), 0));
  expectAttributesAsAtStart(session);
}

TEST_F(StreamMix, ATerminatingSignalWritesOutTheStreamAndRestoresTheTerminal) {
  // Keys from the terminal, standard output to a file: the matches found so
  // far wait in the output buffer (less than it holds) while the search
  // waits for more of the pipe, when SIGTERM comes.
  constexpr int kRecords = 1000;
  HeldPipe pipe(path("AC.DAT"));
  ASSERT_TRUE(pipe.open());
  std::string records;
  std::string listed;
  for (int i = 0; i < kRecords; ++i) {
    records += "212,New York City\r\n";
    listed += "Location Found:\r\nNew York City (212)\r\n";
  }
  SessionOptions run = options();
  run.standardOutput = path("out");
  PtySession session(run);
  VirtualScreen& screen = session.screen();
  ASSERT_TRUE(session.waitFor([&] { return !screen.cursorVisible(); })) << screen.dump();
  session.send("lyork\r");
  ASSERT_TRUE(pipe.write(records));
  ASSERT_TRUE(session.waitFor([&] { return pipe.drained(); })) << "the pipe was not read";
  session.drainFor(300ms);
  session.signal(SIGTERM);
  const auto status = session.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  expectAttributesAsAtStart(session);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(readFile(run.standardOutput), kTitleLine + kMenuPrompt + "Location\r\n" +
                                              kLocationPrompt + "york\r\nYORK\r\n" + listed);
}

}  // namespace
