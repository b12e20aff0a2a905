#include "terminal/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace terminal_test {

namespace {

using Clock = std::chrono::steady_clock;

void readColour(const VTermColor& colour, bool isForeground, int& index, bool& isDefault,
                long& rgb) {
  isDefault =
      isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
  index = -1;
  rgb = -1;
  if (isDefault) return;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    index = colour.indexed.idx;
  } else {
    rgb = (static_cast<long>(colour.rgb.red) << 16) | (static_cast<long>(colour.rgb.green) << 8) |
          static_cast<long>(colour.rgb.blue);
  }
}

}  // namespace

// libvterm's screen callbacks, forwarded to the VirtualScreen they belong to.
struct VirtualScreenCallbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto& screen = *static_cast<VirtualScreen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        screen.cursorVisible_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORBLINK:
        screen.cursorBlink_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        screen.cursorShape_ = value->number;
        break;
      case VTERM_PROP_TITLE:
      case VTERM_PROP_ICONNAME:
        ++screen.titleChanges_;
        break;
      case VTERM_PROP_ALTSCREEN:
        if (value->boolean != 0) screen.alternateScreenUsed_ = true;
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VirtualScreen*>(user)->bells_;
    return 1;
  }
  static int pushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<VirtualScreen*>(user)->linesScrolledOff_;
    return 1;
  }
};

namespace {

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                              // damage
    nullptr,                              // moverect
    nullptr,                              // movecursor
    VirtualScreenCallbacks::setTermProp,  // settermprop
    VirtualScreenCallbacks::bell,         // bell
    nullptr,                              // resize
    VirtualScreenCallbacks::pushLine,     // sb_pushline
    nullptr,                              // sb_popline
};

}  // namespace

VirtualScreen::VirtualScreen(int rows, int columns)
    : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Without an alternate buffer libvterm would not even report the switch.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

VirtualScreen::~VirtualScreen() { vterm_free(vt_); }

void VirtualScreen::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

ScreenCell VirtualScreen::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  ScreenCell cell;
  cell.glyph = raw.chars[0];
  readColour(raw.fg, true, cell.foreground, cell.foregroundIsDefault, cell.foregroundRgb);
  readColour(raw.bg, false, cell.background, cell.backgroundIsDefault, cell.backgroundRgb);
  cell.blink = raw.attrs.blink != 0;
  cell.bold = raw.attrs.bold != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string VirtualScreen::text(int row, int first, int last) const {
  if (last <= 0) last = columns_;
  std::string out;
  for (int column = first; column <= last; ++column) {
    const char32_t glyph = cell(row, column).glyph;
    appendUtf8(out, glyph == 0 ? U' ' : glyph);
  }
  return out;
}

std::string VirtualScreen::dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    out += text(row);
    out += '\n';
  }
  return out;
}

int VirtualScreen::cursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.row + 1;
}

int VirtualScreen::cursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.col + 1;
}

PtySession::PtySession(const SessionOptions& options) : screen_(options.rows, options.columns) {
  std::string binary = options.binary;
  if (binary.empty()) binary = testing_support::zonedexBinary();
  // The child changes directory before it starts the program.
  binary = std::filesystem::absolute(binary).string();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  ::tcgetattr(slave, &attributesAtStart_);
  if (!options.typedAhead.empty()) {
    // Queued in the terminal before the program exists, as keys typed
    // while it loads.
    if (::write(master_, options.typedAhead.data(), options.typedAhead.size()) < 0) {
      throw std::runtime_error("typing ahead failed");
    }
  }
  // Everything the child needs, made before fork.
  std::vector<std::string> settings = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  settings.insert(settings.end(), options.environment.begin(), options.environment.end());
  const std::string directory = options.workingDirectory;
  const bool ignoreHangUp = options.ignoreHangUp;
  const std::string standardInput = options.standardInput;
  const std::string standardOutput = options.standardOutput;
  const bool inputReadOnly = options.inputReadOnly;
  const bool closeOutput = options.closeOutput;

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master_);
    if (::login_tty(slave) != 0) ::_exit(126);
    if (!standardInput.empty()) {
      const int file = ::open(standardInput.c_str(), O_RDONLY);
      if (file < 0 || ::dup2(file, STDIN_FILENO) < 0) ::_exit(126);
      ::close(file);
    }
    if (!standardOutput.empty()) {
      const int file = ::open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(126);
      ::close(file);
    }
    if (inputReadOnly) {
      const char* name = ::ttyname(STDIN_FILENO);
      const int terminal = name == nullptr ? -1 : ::open(name, O_RDONLY);
      if (terminal < 0 || ::dup2(terminal, STDIN_FILENO) < 0) ::_exit(126);
      ::close(terminal);
    }
    if (closeOutput) ::close(STDOUT_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::unsetenv("COLORTERM");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    for (const std::string& setting : settings) {
      const auto equals = setting.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(setting.c_str());
        continue;
      }
      ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGCONT, SIGWINCH}) {
      ::signal(number, SIG_DFL);
    }
    // A signal that dumps core must not leave core files behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (ignoreHangUp) ::signal(SIGHUP, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
}

PtySession::~PtySession() {
  if (!exitStatus_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtySession::pump(int timeoutMs) {
  if (outputEnded_) {
    if (timeoutMs > 0) ::poll(nullptr, 0, std::min(timeoutMs, 10));
    return false;
  }
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, timeoutMs) <= 0) return false;
  char bytes[65536];
  const ssize_t count = ::read(master_, bytes, sizeof bytes);
  if (count <= 0) {
    if (count < 0 && errno == EINTR) return false;
    // EIO: every end of the slave is closed, the program has ended.
    outputEnded_ = true;
    return false;
  }
  const std::string_view received(bytes, static_cast<std::size_t>(count));
  output_.append(received);
  screen_.feed(received);
  return true;
}

void PtySession::reap(int options) {
  if (exitStatus_) return;
  int status = 0;
  const pid_t result = ::waitpid(pid_, &status, options);
  if (result != pid_) return;
  if (WIFSTOPPED(status)) {
    stopped_ = true;
  } else if (!WIFCONTINUED(status)) {
    exitStatus_ = status;
  }
}

void PtySession::send(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t written = ::write(master_, keys.data(), keys.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("typing failed");
    }
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PtySession::waitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (outputEnded_) {
      // Nothing can change any more.
      return false;
    }
    if (Clock::now() >= end) return false;
    pump(20);
  }
}

bool PtySession::waitForText(int row, int column, std::string_view text,
                             std::chrono::milliseconds deadline) {
  return waitFor(
      [&] {
        const std::string shown = screen_.text(row, column);
        return shown.compare(0, text.size(), text) == 0;
      },
      deadline);
}

void PtySession::drainFor(std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pump(static_cast<int>(std::max<long long>(left.count(), 1)));
  }
}

std::optional<int> PtySession::waitForExit(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // Drain first, so that a program blocked on a full terminal can end.
    while (pump(0)) {
    }
    reap(WNOHANG);
    if (exitStatus_) {
      while (pump(0)) {
      }
      return exitStatus_;
    }
    if (Clock::now() >= end) return std::nullopt;
    pump(20);
  }
}

bool PtySession::waitForStop(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    while (pump(0)) {
    }
    reap(WNOHANG | WUNTRACED);
    if (stopped_) {
      stopped_ = false;
      return true;
    }
    if (exitStatus_ || Clock::now() >= end) return false;
    pump(20);
  }
}

void PtySession::signal(int number) { ::kill(pid_, number); }

void PtySession::hangUp() {
  ::close(master_);
  master_ = -1;
  outputEnded_ = true;
}

void PtySession::resize(int rows, int columns) {
  screen_.resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

termios PtySession::attributesNow() const {
  termios now{};
  if (master_ >= 0) ::tcgetattr(master_, &now);
  return now;
}

double PtySession::cpuSeconds() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return -1;
  std::istringstream fields(line.substr(nameEnd + 2));
  std::vector<std::string> values;
  std::string value;
  while (fields >> value) values.push_back(value);
  // Fields 14 and 15 of the line (utime, stime) are the 12th and 13th
  // after the command name.
  if (values.size() < 13) return -1;
  const double ticks = std::stod(values[11]) + std::stod(values[12]);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool sameAttributes(const termios& a, const termios& b) { return describeDifference(a, b).empty(); }

std::string describeDifference(const termios& a, const termios& b) {
  std::ostringstream out;
  out << std::hex;
  if (a.c_iflag != b.c_iflag) out << "c_iflag " << a.c_iflag << " / " << b.c_iflag << "; ";
  if (a.c_oflag != b.c_oflag) out << "c_oflag " << a.c_oflag << " / " << b.c_oflag << "; ";
  if (a.c_cflag != b.c_cflag) out << "c_cflag " << a.c_cflag << " / " << b.c_cflag << "; ";
  if (a.c_lflag != b.c_lflag) out << "c_lflag " << a.c_lflag << " / " << b.c_lflag << "; ";
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) {
      out << "c_cc[" << std::dec << i << std::hex << "] " << int{a.c_cc[i]} << " / "
          << int{b.c_cc[i]} << "; ";
    }
  }
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) out << "speed; ";
  return out.str();
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace terminal_test
