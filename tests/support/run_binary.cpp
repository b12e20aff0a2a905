#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

long long nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zonedex-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(path_ + "/" + std::string(name), std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string zonedexBinary() {
  const char* path = std::getenv("ZONEDEX_BINARY");
  if (path == nullptr) throw std::runtime_error("ZONEDEX_BINARY is not set");
  return std::filesystem::absolute(path).string();
}

RunResult runZonedex(const RunRequest& request) {
  const std::string binary = zonedexBinary();
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    if (request.user >= 0) {
      const auto user = static_cast<uid_t>(request.user);
      if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(125);
    }
    if (::chdir(request.folder.c_str()) != 0) ::_exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  if (request.started) request.started(child);
  if (request.closeOutput) {
    ::close(output[0]);
    output[0] = -1;
  }

  // The program may stop reading before its input is all written.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  ::fcntl(input[1], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;

  RunResult result;
  const auto deadline = Clock::now() + request.deadline;
  int status = 0;
  rusage usage{};
  bool ended = false;
  while (!ended) {
    if (input[1] >= 0 && written < request.input.size()) {
      const ssize_t n =
          ::write(input[1], request.input.data() + written, request.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = request.input.size();
    }
    if (input[1] >= 0 && written == request.input.size()) {
      ::close(input[1]);
      input[1] = -1;
    }
    if (output[0] >= 0) {
      pollfd ready{output[0], POLLIN, 0};
      if (::poll(&ready, 1, 5) > 0) {
        char bytes[65536];
        const ssize_t n = ::read(output[0], bytes, sizeof bytes);
        if (n > 0) result.output.append(bytes, static_cast<std::size_t>(n));
        if (n == 0) {
          ::close(output[0]);
          output[0] = -1;
        }
      }
    } else {
      ::usleep(5000);
    }
    if (::wait4(child, &status, WNOHANG, &usage) == child) {
      ended = true;
    } else if (Clock::now() >= deadline) {
      result.hung = true;
      ::kill(child, SIGKILL);
      ::wait4(child, &status, 0, &usage);
      ended = true;
    }
  }
  // What the program wrote just before it ended.
  while (output[0] >= 0) {
    char bytes[65536];
    const ssize_t n = ::read(output[0], bytes, sizeof bytes);
    if (n <= 0) break;
    result.output.append(bytes, static_cast<std::size_t>(n));
  }
  if (output[0] >= 0) ::close(output[0]);
  if (input[1] >= 0) ::close(input[1]);
  ::sigaction(SIGPIPE, &previous, nullptr);

  if (!result.hung) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  result.peakKib = usage.ru_maxrss;
  return result;
}

RunResult runZonedex(const std::string& folder, const std::string& input, int timeoutSeconds,
                     bool closeOutputEarly) {
  RunRequest request;
  request.folder = folder;
  request.input = input;
  request.deadline = std::chrono::seconds(timeoutSeconds);
  request.closeOutput = closeOutputEarly;
  return runZonedex(request);
}

FileState fileState(const std::string& path) {
  FileState state;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return state;
  state.exists = true;
  state.modifiedNs = nanoseconds(status.st_mtim);
  state.changedNs = nanoseconds(status.st_ctim);
  if (S_ISREG(status.st_mode)) {
    std::ifstream file(path, std::ios::binary);
    state.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return state;
}

std::string folderListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + "/";
  return listing;
}

}  // namespace testing_support
