#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Reads what a pipe that poll found ready holds; closes it at its end.
void drain(const pollfd& ready, int& fd, std::string& text) {
  if (fd < 0 || (ready.revents & (POLLIN | POLLHUP)) == 0) return;
  char bytes[65536];
  const ssize_t n = ::read(fd, bytes, sizeof bytes);
  if (n > 0) text.append(bytes, static_cast<std::size_t>(n));
  if (n == 0) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

std::string zonedexBinary() {
  const char* path = std::getenv("ZONEDEX_BINARY");
  if (path == nullptr) throw std::runtime_error("ZONEDEX_BINARY is not set");
  return std::filesystem::absolute(path).string();
}

RunResult runZonedex(const RunRequest& request) {
  const std::string binary = request.binary.empty() ? zonedexBinary() : request.binary;
  // The environment is made before the fork: the child only execs.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& own : request.environment) {
      if (own.substr(0, own.find('=')) == name) replaced = true;
    }
    if (!replaced) environment.emplace_back(entry);
  }
  environment.insert(environment.end(), request.environment.begin(), request.environment.end());
  std::vector<char*> environmentPointers;
  for (std::string& entry : environment) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);
  int input[2];
  int output[2];
  int errors[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
      ::pipe2(errors, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> command = request.wrapper;
  command.push_back(binary);
  command.insert(command.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!request.inputPath.empty()) {
      const int file = ::open(request.inputPath.c_str(), O_RDONLY);
      if (file < 0) ::_exit(124);
      ::dup2(file, STDIN_FILENO);
    } else {
      ::dup2(input[0], STDIN_FILENO);
    }
    if (!request.outputPath.empty()) {
      const int file = ::open(request.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) ::_exit(124);
      ::dup2(file, STDOUT_FILENO);
    } else {
      ::dup2(output[1], STDOUT_FILENO);
    }
    ::dup2(errors[1], STDERR_FILENO);
    if (request.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(request.fileSizeLimit),
                         static_cast<rlim_t>(request.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
    }
    if (request.user >= 0) {
      const auto user = static_cast<uid_t>(request.user);
      if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(125);
    }
    if (::chdir(request.folder.c_str()) != 0) ::_exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    ::execvpe(arguments[0], arguments.data(), environmentPointers.data());
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  ::close(errors[1]);
  if (!request.outputPath.empty()) {
    ::close(output[0]);
    output[0] = -1;
  }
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
    if (output[0] >= 0 || errors[0] >= 0) {
      pollfd ready[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
      if (::poll(ready, 2, 5) > 0) {
        drain(ready[0], output[0], result.output);
        drain(ready[1], errors[0], result.errors);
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
  for (const auto& [fd, text] :
       {std::pair{output[0], &result.output}, std::pair{errors[0], &result.errors}}) {
    while (fd >= 0) {
      char bytes[65536];
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      if (n <= 0) break;
      text->append(bytes, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
  }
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

}  // namespace testing_support
