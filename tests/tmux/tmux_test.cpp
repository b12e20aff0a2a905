// The real program inside tmux: keys typed with send-keys, the screen read
// back with capture-pane, colours and all, and the exit status written by
// the pane's shell after the program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/program_texts.h"
#include "support/terminal_codes.h"

extern char** environ;

namespace {

using testing_support::kAreaCodePrompt;
using testing_support::kClosingQuestion;
using testing_support::kLocationPrompt;
using testing_support::kMenuPrompt;
using testing_support::kTitle;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kColumns = 80;

constexpr std::string_view kRuleGlyph = testing_support::kRuleUtf8;
constexpr std::string_view kBlack = testing_support::kSgrBlackBackground;

// The SGR foreground of each PC colour the program uses.
const std::string kCyan = testing_support::sgrForeground(testing_support::colour::kCyan);
const std::string kMagenta = testing_support::sgrForeground(testing_support::colour::kMagenta);
const std::string kLightGrey = testing_support::sgrForeground(testing_support::colour::kLightGrey);
const std::string kDarkGrey = testing_support::sgrForeground(testing_support::colour::kDarkGrey);
const std::string kLightCyan = testing_support::sgrForeground(testing_support::colour::kLightCyan);
const std::string kLightMagenta =
    testing_support::sgrForeground(testing_support::colour::kLightMagenta);
const std::string kWhite = testing_support::sgrForeground(testing_support::colour::kWhite);

std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// What a program printed and how it ended.
struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a program with the given arguments and environment, its standard
// output captured and its standard error passed on; -1 when it could not be
// started or was killed.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return {};
  }
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  CommandResult result;
  char bytes[4096];
  for (;;) {
    const ssize_t count = ::read(pipeEnds[0], bytes, sizeof bytes);
    if (count > 0) {
      result.output.append(bytes, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// One cell of a captured pane: its glyph as UTF-8 and its colours as the
// SGR parameters that selected them ("" for the terminal's default).
struct PaneCell {
  std::string glyph = " ";
  std::string foreground;
  std::string background;
  bool blink = false;
};

// Default-initialised, never value-initialised with {}: clang 14 crashes
// when it tries to evaluate {} over this many cells holding strings.
using PaneRows = std::array<std::array<PaneCell, kColumns>, kRows>;

// Applies one SGR sequence's parameters to the pen.
void applySgr(std::string_view parameters, PaneCell& pen) {
  std::vector<std::string> numbers;
  std::string current;
  for (const char c : parameters) {
    if (c == ';' || c == ':') {
      numbers.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  numbers.push_back(current);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string& number = numbers[i];
    const int value = number.empty() ? 0 : std::atoi(number.c_str());
    // 38 and 48 take their colour from the parameters that follow.
    auto extended = [&] {
      std::string colour = number;
      const std::size_t count = i + 1 < numbers.size() && numbers[i + 1] == "2" ? 4 : 2;
      for (std::size_t k = 0; k < count && i + 1 < numbers.size(); ++k)
        colour += ";" + numbers[++i];
      return colour;
    };
    if (value == 0) {
      pen = PaneCell{};
    } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
      pen.foreground = number;
    } else if (value == 38) {
      pen.foreground = extended();
    } else if (value == 39) {
      pen.foreground.clear();
    } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) {
      pen.background = number;
    } else if (value == 48) {
      pen.background = extended();
    } else if (value == 49) {
      pen.background.clear();
    } else if (value == 5) {
      pen.blink = true;
    } else if (value == 25) {
      pen.blink = false;
    }
  }
}

// capture-pane -p -e output: one line per row, trailing blanks left out,
// the pen carried from one line to the next.
PaneRows parseCapture(std::string_view captured) {
  PaneRows rows;
  PaneCell pen;
  int row = 0;
  int column = 0;
  for (std::size_t i = 0; i < captured.size();) {
    const auto byte = static_cast<unsigned char>(captured[i]);
    if (byte == '\n') {
      ++row;
      column = 0;
      ++i;
    } else if (byte == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < captured.size() && (captured[end] < 0x40 || captured[end] > 0x7e)) ++end;
      if (end < captured.size() && captured[end] == 'm') {
        applySgr(captured.substr(i + 2, end - i - 2), pen);
      }
      i = end + 1;
    } else {
      // One UTF-8 character, one cell.
      std::size_t length = 1;
      if (byte >= 0xF0) {
        length = 4;
      } else if (byte >= 0xE0) {
        length = 3;
      } else if (byte >= 0xC0) {
        length = 2;
      }
      if (row < kRows && column < kColumns) {
        PaneCell& cell = rows[row][column];
        cell = pen;
        cell.glyph = std::string(captured.substr(i, length));
      }
      ++column;
      i += length;
    }
  }
  return rows;
}

std::string rowText(const PaneRows& rows, int row, int first = 1, int last = kColumns) {
  std::string text;
  for (int column = first; column <= last; ++column) text += rows[row - 1][column - 1].glyph;
  return text;
}

// The row as the user reads it, trailing blanks dropped.
std::string trimmedRow(const PaneRows& rows, int row) {
  std::string text = rowText(rows, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A private tmux server, killed with its sessions at the end.
class TmuxServer {
 public:
  TmuxServer() : socket_("zonedex-test-" + std::to_string(::getpid())) {
    // A clean environment: UTF-8, no nesting, and no truecolour claim
    // (the program would then send RGB colours that tmux turns into
    // 256-colour approximations).
    for (char** setting = environ; *setting != nullptr; ++setting) {
      const std::string_view text(*setting);
      const std::string_view name = text.substr(0, text.find('='));
      if (name == "TMUX" || name == "TMUX_PANE" || name == "COLORTERM" || name == "LANG" ||
          name == "LC_ALL" || name == "LC_CTYPE" || name == "SHELL") {
        continue;
      }
      environment_.emplace_back(text);
    }
    environment_.emplace_back("LANG=C.UTF-8");
    environment_.emplace_back("SHELL=/bin/sh");
  }
  ~TmuxServer() {
    if (!started_) return;
    // The socket's path, asked for while the server still runs: tmux
    // leaves the socket file behind when it is killed.
    std::string path = run({"display-message", "-p", "#{socket_path}"}).output;
    while (!path.empty() && path.back() == '\n') path.pop_back();
    run({"kill-server"});
    if (!path.empty()) ::unlink(path.c_str());
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  /// Whether tmux can be run at all.
  bool available() const { return runCommand({"tmux", "-V"}, environment_).status == 0; }

  /// Runs tmux commands (separated by ";" arguments) on this server.
  CommandResult run(const std::vector<std::string>& commands) {
    started_ = true;
    std::vector<std::string> arguments = {"tmux", "-L", socket_, "-f", "/dev/null"};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    return runCommand(arguments, environment_);
  }

  /// Polls until `condition` holds or the deadline passes.
  static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
      if (condition()) return true;
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

 private:
  std::string socket_;
  std::vector<std::string> environment_;
  bool started_ = false;
};

// A cell's glyph and colours, checked against what the rules say.
struct CellCheck {
  int row;
  int column;
  std::string_view glyph;
  std::string_view foreground;
};

class TmuxWalkthrough : public testing::Test {
 protected:
  void SetUp() override {
    if (!server_.available()) GTEST_SKIP() << "tmux is not installed";
    const char* binary = std::getenv("ZONEDEX_BINARY");
    ASSERT_NE(binary, nullptr) << "ZONEDEX_BINARY is not set";
    binary_ = std::filesystem::absolute(binary).string();
    directory_ =
        std::filesystem::temp_directory_path() / ("zonedex-tmux-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }

  void writeDataFile(std::string_view contents) const {
    std::ofstream file(directory_ / "AC.DAT", std::ios::binary);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }

  // Starts the program in an 80 x 25 pane without a status line. Behind
  // the program the pane's shell writes its exit status into a file and
  // waits, so that the screen stays as the program left it.
  void startProgram() {
    const std::string command = "'" + binary_ + "'; echo $? > '" + statusFile().string() +
                                ".new'; mv '" + statusFile().string() + ".new' '" +
                                statusFile().string() + "'; read line";
    const CommandResult started = server_.run(
        {"start-server", ";", "set-option", "-g", "status", "off", ";", "new-session", "-d", "-x",
         "80", "-y", "25", "-s", "walk", "-c", directory_.string(), command});
    ASSERT_EQ(started.status, 0) << started.output;
  }

  std::filesystem::path statusFile() const { return directory_ / "status"; }

  PaneRows capture() {
    return parseCapture(server_.run({"capture-pane", "-p", "-e", "-t", "walk"}).output);
  }

  // Waits until the pane shows `text` at the start of `row`; the last
  // capture is kept for the checks.
  bool waitForRow(int row, std::string_view text) {
    return TmuxServer::waitFor(
        [&] {
          shown_ = capture();
          return rowText(shown_, row).compare(0, text.size(), text) == 0;
        },
        15s);
  }

  void type(std::string_view keys) {
    server_.run({"send-keys", "-t", "walk", "-l", std::string(keys)});
  }
  void pressEnter() { server_.run({"send-keys", "-t", "walk", "Enter"}); }

  // The exit status once the program has ended.
  std::optional<int> waitForExitStatus() {
    std::optional<int> status;
    TmuxServer::waitFor(
        [&] {
          std::ifstream file(statusFile());
          int number = -1;
          if (!(file >> number)) return false;
          status = number;
          return true;
        },
        15s);
    return status;
  }

  // Where tmux has the pane's cursor (1-based) and whether it is shown.
  std::string cursor() {
    std::string answer =
        server_
            .run({"display-message", "-p", "-t", "walk",
                  "row #{e|+:#{cursor_y},1} column #{e|+:#{cursor_x},1} shown #{cursor_flag}"})
            .output;
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }

  std::string dump() const {
    std::string out;
    for (int row = 1; row <= kRows; ++row) out += rowText(shown_, row) + "\n";
    return out;
  }

  void expectRows(const std::vector<std::string>& expected) const {
    for (int row = 1; row <= kRows; ++row) {
      const std::string want =
          row <= static_cast<int>(expected.size()) ? expected[row - 1] : std::string();
      EXPECT_EQ(trimmedRow(shown_, row), want) << "row " << row << "\n" << dump();
    }
  }

  void expectCells(const std::vector<CellCheck>& checks) const {
    for (const CellCheck& check : checks) {
      const PaneCell& cell = shown_[check.row - 1][check.column - 1];
      SCOPED_TRACE(testing::Message() << "row " << check.row << ", column " << check.column);
      EXPECT_EQ(cell.glyph, check.glyph);
      EXPECT_EQ(cell.foreground, check.foreground);
      EXPECT_EQ(cell.background, kBlack);
      EXPECT_FALSE(cell.blink);
    }
  }

  TmuxServer server_;
  std::string binary_;
  std::filesystem::path directory_;
  PaneRows shown_;
};

TEST_F(TmuxWalkthrough, LocationSearchThenYesThenAreaCodeSearchThenNo) {
  writeDataFile("212,New York City\r\n416,Toronto\r\n718,\"Brooklyn, New York\"\r\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_TRUE(waitForRow(2, kMenuPrompt)) << dump();

  type("l");
  ASSERT_TRUE(waitForRow(3, kLocationPrompt)) << dump();
  type("york");
  pressEnter();
  ASSERT_TRUE(waitForRow(9, kClosingQuestion)) << dump();
  const std::string rule79 = repeated(kRuleGlyph, 79);
  const std::string title = repeated(kRuleGlyph, 50) + ">" + std::string(kTitle);
  expectRows({title, std::string(kMenuPrompt) + "Location", std::string(kLocationPrompt) + "YORK",
              "Location Found:", "New York City (212)",
              "Location Found:", "Brooklyn, New York (718)", rule79, "Find another? (y/n):"});
  expectCells({
      {1, 1, kRuleGlyph, kDarkGrey},
      {1, 51, ">", kDarkGrey},
      {1, 53, "Z", kWhite},
      {2, 1, "E", kLightMagenta},
      {2, 42, "L", kMagenta},
      {3, 1, "E", kCyan},
      {3, 40, "Y", kLightCyan},
      {3, 43, "K", kLightCyan},
      {4, 1, "L", kLightCyan},
      {5, 1, "N", kCyan},
      {5, 15, "(", kCyan},
      {5, 16, "2", kLightCyan},
      {5, 19, ")", kCyan},
      {8, 79, kRuleGlyph, kDarkGrey},
      {9, 1, "F", kLightGrey},
  });

  // Yes: the screen is cleared and the program starts again.
  type("y");
  ASSERT_TRUE(TmuxServer::waitFor(
      [&] {
        shown_ = capture();
        return trimmedRow(shown_, 2) == std::string(kMenuPrompt).substr(0, 40) &&
               trimmedRow(shown_, 1) == title;
      },
      15s))
      << dump();
  expectRows({title, std::string(kMenuPrompt).substr(0, 40)});

  type("a");
  ASSERT_TRUE(waitForRow(3, kAreaCodePrompt)) << dump();
  type("212");
  pressEnter();
  ASSERT_TRUE(waitForRow(7, kClosingQuestion)) << dump();
  type("n");
  const auto status = waitForExitStatus();
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << dump();
  EXPECT_EQ(*status, 0);

  shown_ = capture();
  // The cursor below "No", shown again.
  EXPECT_EQ(cursor(), "row 8 column 1 shown 1");
  expectRows({title, std::string(kMenuPrompt) + "Area Code", std::string(kAreaCodePrompt) + "212",
              "AC Found:", "New York City", rule79, std::string(kClosingQuestion) + "No"});
  expectCells({
      {2, 42, "A", kMagenta},
      {3, 1, "P", kMagenta},
      {3, 28, "2", kLightMagenta},
      {3, 30, "2", kLightMagenta},
      {4, 1, "A", kCyan},
      {4, 9, ":", kCyan},
      {5, 1, "N", kLightCyan},
      {5, 13, "y", kLightCyan},
      {6, 1, kRuleGlyph, kDarkGrey},
      {7, 21, " ", kLightGrey},
      {7, 22, "N", kWhite},
      {7, 23, "o", kWhite},
  });
}

}  // namespace
