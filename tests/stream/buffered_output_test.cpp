// Redirected standard output is gathered in a buffer and written in large
// writes. What a reader gets stays byte for byte what the rules make, on
// every way out: searches with many matches over a pipe, a SIGTERM while the
// matches wait in the buffer or while the pipe is full, and a reader that
// answers each prompt only once it has read it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/program_texts.h"
#include "support/run_binary.h"

namespace {

using namespace std::chrono_literals;

using testing_support::kAreaCodePrompt;
using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;
using testing_support::RunRequest;
using testing_support::RunResult;
using testing_support::runZonedex;
using testing_support::TempFolder;

const std::string kTitleLine = std::string(50, '\xC4') + "> Zonedex v2.0 by Qelvor!\r\n";
const std::string kClosing = std::string(79, '\xC4') + "\r\n" + kClosingQuestion;

struct Record {
  std::string_view code;
  std::string_view location;
};
// The records of the data file, in turn.
constexpr Record kRecords[] = {
    {"212", "New York City"}, {"201", "Newark"}, {"415", "San Francisco"}, {"718", "Yonkers"}};

std::string dataFile(int records) {
  std::string data;
  for (int i = 0; i < records; ++i) {
    const Record& record = kRecords[i % 4];
    data += std::string(record.code) + "," + std::string(record.location) + "\r\n";
  }
  return data;
}

std::string upper(std::string_view text) {
  std::string shown(text);
  for (char& byte : shown) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return shown;
}

// One run of the program from its start to the closing question: what the
// location search for `typed` prints over `records` records.
std::string locationSearch(std::string_view typed, int records) {
  std::string shown = kTitleLine + kMenuPrompt + "Location\r\n" + kLocationPrompt +
                      std::string(typed) + "\r\n" + upper(typed) + "\r\n";
  for (int i = 0; i < records; ++i) {
    const Record& record = kRecords[i % 4];
    if (upper(record.location).find(upper(typed)) == std::string::npos) continue;
    shown += "Location Found:\r\n" + std::string(record.location) + " (" +
             std::string(record.code) + ")\r\n";
  }
  return shown + kClosing;
}

// The same for the area-code search of `code`.
std::string areaCodeSearch(std::string_view code, int records) {
  std::string shown =
      kTitleLine + kMenuPrompt + "Area Code\r\n" + kAreaCodePrompt + std::string(code) + "\r\n";
  for (int i = 0; i < records; ++i) {
    const Record& record = kRecords[i % 4];
    if (record.code == code) shown += "AC Found:\r\n" + std::string(record.location) + "\r\n";
  }
  return shown + kClosing;
}

TEST(BufferedOutput, SearchesWithManyMatchesGiveTheirTranscriptByteForByte) {
  constexpr int kCount = 40000;
  struct Case {
    const char* name;
    std::string keys;
    std::string output;
  };
  const Case cases[] = {
      {"a frequent pattern", "lyork\rn", locationSearch("york", kCount) + "No\r\n"},
      {"a one-letter pattern", "le\rn", locationSearch("e", kCount) + "No\r\n"},
      {"an area code", "a212\rn", areaCodeSearch("212", kCount) + "No\r\n"},
      {"all three, one after another", "lyork\ryle\rya212\rn",
       locationSearch("york", kCount) + "Yes\r\n" + locationSearch("e", kCount) + "Yes\r\n" +
           areaCodeSearch("212", kCount) + "No\r\n"},
  };
  TempFolder folder;
  folder.write("AC.DAT", dataFile(kCount));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = runZonedex(folder.path(), c.keys, 60);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.output.size(), c.output.size());
    EXPECT_TRUE(result.output == c.output);
  }
}

// A named pipe as AC.DAT whose writer stays, so that the search waits.
class HeldPipe {
 public:
  explicit HeldPipe(const std::string& path) {
    // Not inherited: the program must not hold the pipe's writer itself.
    if (::mkfifo(path.c_str(), 0600) == 0) {
      writer_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
  }
  ~HeldPipe() { close(); }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;
  bool write(std::string_view bytes) {
    return writer_ >= 0 &&
           ::write(writer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  bool drained() const {
    int unread = 0;
    return ::ioctl(writer_, FIONREAD, &unread) == 0 && unread == 0;
  }
  /// The writer goes: the search reads to the end.
  void close() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

 private:
  int writer_ = -1;
};

TEST(BufferedOutput, ASigtermWritesOutWhatTheBufferHolds) {
  // 1,000 matches, less than the buffer holds, wait in it while the search
  // waits for more of the pipe; SIGTERM brings them all to the reader.
  constexpr int kCount = 4000;
  TempFolder folder;
  HeldPipe pipe(folder.path() + "/AC.DAT");
  ASSERT_TRUE(pipe.write(dataFile(kCount)));
  RunRequest request;
  request.folder = folder.path();
  request.input = "lyork\r";
  std::thread signalling;
  request.started = [&](pid_t child) {
    signalling = std::thread([&pipe, child] {
      for (int i = 0; i < 200 && !pipe.drained(); ++i) std::this_thread::sleep_for(50ms);
      std::this_thread::sleep_for(300ms);
      ::kill(child, SIGTERM);
    });
  };
  const RunResult result = runZonedex(request);
  signalling.join();
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.signal, SIGTERM);
  std::string expected = locationSearch("york", kCount);
  expected.resize(expected.size() - kClosing.size());
  EXPECT_EQ(result.output.size(), expected.size());
  EXPECT_TRUE(result.output == expected);
}

TEST(BufferedOutput, ASigtermWhileThePipeIsFullEndsTheProgramWithoutARepeatedByte) {
  // The reader reads nothing for a while: the pipe fills and the program
  // waits to write. SIGTERM still ends it; the reader then gets a beginning
  // of the transcript with no byte lost or written twice.
  constexpr int kCount = 400000;
  TempFolder folder;
  folder.write("AC.DAT", dataFile(kCount));
  folder.write("keys", "lyork\rn");
  RunRequest request;
  request.folder = folder.path();
  request.inputPath = folder.path() + "/keys";
  request.started = [](pid_t child) {
    // The runner starts reading only once this returns.
    std::this_thread::sleep_for(500ms);
    ::kill(child, SIGTERM);
  };
  const RunResult result = runZonedex(request);
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.signal, SIGTERM);
  const std::string whole = locationSearch("york", kCount) + "No\r\n";
  // More than the pipe held when the signal came: the buffer followed.
  EXPECT_GT(result.output.size(), 64u * 1024u);
  ASSERT_LT(result.output.size(), whole.size());
  EXPECT_TRUE(whole.compare(0, result.output.size(), result.output) == 0);
}

// The program on two pipes, driven by a reader that answers each prompt
// only once it has read it whole.
class Conversation {
 public:
  explicit Conversation(const std::string& folder) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    const std::string binary = testing_support::zonedexBinary();
    child_ = ::fork();
    if (child_ == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::dup2(output[1], STDOUT_FILENO);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    toProgram_ = input[1];
    fromProgram_ = output[0];
  }
  ~Conversation() {
    if (toProgram_ >= 0) ::close(toProgram_);
    if (fromProgram_ >= 0) ::close(fromProgram_);
    if (child_ > 0 && !status_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  /// Reads until everything read so far ends with `prompt`; false when the
  /// program wrote nothing more for five seconds first.
  bool readUntil(std::string_view prompt) {
    while (!(read_.size() >= prompt.size() &&
             read_.compare(read_.size() - prompt.size(), prompt.size(), prompt) == 0)) {
      pollfd ready{fromProgram_, POLLIN, 0};
      if (::poll(&ready, 1, 5000) <= 0) return false;
      char bytes[65536];
      const ssize_t count = ::read(fromProgram_, bytes, sizeof bytes);
      if (count <= 0) return false;
      read_.append(bytes, static_cast<std::size_t>(count));
    }
    return true;
  }
  void answer(std::string_view keys) {
    if (::write(toProgram_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "the program took no keys";
    }
  }
  /// Reads to the end of the output and gives the exit status.
  int end() {
    char bytes[65536];
    ssize_t count = 0;
    while ((count = ::read(fromProgram_, bytes, sizeof bytes)) > 0) {
      read_.append(bytes, static_cast<std::size_t>(count));
    }
    int status = 0;
    ::waitpid(child_, &status, 0);
    status_ = status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& read() const { return read_; }
  bool started() const { return child_ > 0 && toProgram_ >= 0; }
  /// Takes the menu's location search and types `keys` at its prompt:
  /// false where the program did not start or a prompt did not come.
  bool searchLocation(std::string_view keys) {
    if (!started() || !readUntil(kMenuPrompt)) return false;
    answer("l");
    if (!readUntil(kLocationPrompt)) return false;
    answer(keys);
    return true;
  }

 private:
  pid_t child_ = -1;
  int toProgram_ = -1;
  int fromProgram_ = -1;
  std::string read_;
  std::optional<int> status_;
};

TEST(BufferedOutput, TheFirstMatchReachesThePipeWhileTheDataFileKeepsTheSearchWaiting) {
  // The data file is a named pipe whose writer gave one record and stays:
  // the match is written out while the search waits for more.
  TempFolder folder;
  HeldPipe pipe(folder.path() + "/AC.DAT");
  ASSERT_TRUE(pipe.write("212,New York City\r\n"));
  Conversation run(folder.path());
  ASSERT_TRUE(run.searchLocation("york\r")) << run.read();
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.readUntil("Location Found:\r\nNew York City (212)\r\n")) << run.read();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
  pipe.close();
  ASSERT_TRUE(run.readUntil(kClosingQuestion)) << run.read();
  run.answer("n");
  EXPECT_EQ(run.end(), 0);
  EXPECT_TRUE(run.read() == locationSearch("york", 1) + "No\r\n");
}

TEST(BufferedOutput, StopsAndContinuesDuringALongSearchGiveTheCleanRunsBytes) {
  // Each stop writes out the buffer from its handler before the program
  // stops; after the continue the program goes on from the first byte the
  // handler did not write. A reader that takes 16 KiB every 5 ms keeps the
  // search long enough for ten stops.
  constexpr int kCount = 400000;
  TempFolder folder;
  folder.write("AC.DAT", dataFile(kCount));
  folder.write("keys", "lyork\rn");
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const std::string binary = testing_support::zonedexBinary();
  const std::string keys = folder.path() + "/keys";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int input = ::open(keys.c_str(), O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) ::_exit(126);
    ::dup2(output[1], STDOUT_FILENO);
    if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
    ::signal(SIGTSTP, SIG_DFL);
    ::signal(SIGCONT, SIG_DFL);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  std::thread stopping([child] {
    for (int pair = 0; pair < 10; ++pair) {
      std::this_thread::sleep_for(60ms);
      ::kill(child, SIGTSTP);
      std::this_thread::sleep_for(30ms);
      ::kill(child, SIGCONT);
    }
  });
  std::string read;
  for (;;) {
    char bytes[16 * 1024];
    const ssize_t count = ::read(output[0], bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    read.append(bytes, static_cast<std::size_t>(count));
    std::this_thread::sleep_for(5ms);
  }
  stopping.join();
  ::close(output[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string clean = locationSearch("york", kCount) + "No\r\n";
  EXPECT_EQ(read.size(), clean.size());
  EXPECT_TRUE(read == clean);
}

TEST(BufferedOutput, AReaderThatAnswersEachPromptOnceReadCompletesAWholeRun) {
  constexpr int kCount = 2000;
  TempFolder folder;
  folder.write("AC.DAT", dataFile(kCount));
  Conversation run(folder.path());
  ASSERT_TRUE(run.searchLocation("york\r")) << run.read();
  ASSERT_TRUE(run.readUntil(kClosingQuestion)) << run.read();
  run.answer("y");
  ASSERT_TRUE(run.readUntil("Yes\r\n" + kTitleLine + kMenuPrompt)) << run.read();
  run.answer("a");
  ASSERT_TRUE(run.readUntil(kAreaCodePrompt)) << run.read();
  run.answer("212\r");
  ASSERT_TRUE(run.readUntil(kClosingQuestion)) << run.read();
  run.answer("n");
  EXPECT_EQ(run.end(), 0);
  EXPECT_TRUE(run.read() == locationSearch("york", kCount) + "Yes\r\n" +
                                areaCodeSearch("212", kCount) + "No\r\n");
}

}  // namespace
