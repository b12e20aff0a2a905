#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "platform/std_streams.h"

namespace platform {

namespace {

// The keyboard, when the keys come from the terminal.
constexpr int kInput = STDIN_FILENO;

// Signals that end the process: the terminal is restored first, then the
// signal does what it would have done.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Signals of a fault: the same, and a fault inside the handler itself ends
// the process at once (SA_RESETHAND).
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The other signals whose default action ends the process (a CPU limit, a
// timer, kill -USR1, ...): the terminal is restored for them too, unless
// something else (a profiler, say) already handles or ignores them. SIGXFSZ
// is not among them: it is ignored for the whole run, as SIGPIPE is.
constexpr int kOtherEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGPOLL,
                                       SIGXCPU, SIGSYS,  SIGTRAP, SIGPWR,    SIGSTKFLT};

// The state the handlers share with the program. The handlers only read
// and write these flags, call write, tcsetattr, sigaction, sigprocmask and
// raise: all async-signal-safe.
termios gSavedAttributes{};
// The terminal whose attributes are changed: standard input when the keys
// come from it, else standard output. Where the screen is drawn: standard
// output, or the terminal of the keys when standard output is redirected;
// -1 when nothing is drawn.
int gTerminalFd = -1;
int gDrawFd = -1;
volatile sig_atomic_t gRawActive = 0;  // raw mode is on and must be undone
volatile sig_atomic_t gRestoreBytesDue =
    0;  // something was drawn: the screen needs its restore bytes
volatile sig_atomic_t gCursorRow = 1;
// The bytes that end the modes set for the run (keypad transmit, cursor
// colour) and give back the cursor's shape, computed before they are due,
// so that a handler only copies them. DECSCUSR 0 until the entry is known.
constexpr std::size_t kMaxExitModes = 192;
char gExitModes[kMaxExitModes] = "\x1b[0 q";
volatile sig_atomic_t gExitModesSize = 5;
volatile sig_atomic_t gCursorColumn = 1;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
bool gHooksInstalled = false;
struct sigaction gPreviousActions[NSIG];
struct sigaction gStopAction;
std::terminate_handler gPreviousTerminate = nullptr;

std::size_t appendText(char* out, std::size_t at, const char* text) noexcept {
  while (*text != '\0') out[at++] = *text++;
  return at;
}

std::size_t appendDecimal(char* out, std::size_t at, int value) noexcept {
  char digits[12];
  int count = 0;
  unsigned magnitude = value > 0 ? static_cast<unsigned>(value) : 1u;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) out[at++] = digits[--count];
  return at;
}

// Writes out what the stream buffer holds and puts everything back; safe
// inside a signal handler.
void restoreNow() noexcept {
  const int savedErrno = errno;
  writeStreamBufferFromSignal();
  if (gRestoreBytesDue != 0) {
    gRestoreBytesDue = 0;
    char bytes[64 + kMaxExitModes];
    std::size_t size = 0;
    size = appendText(bytes, size, "\x1b[0m");  // SGR 0: colours and attributes off
    size = appendText(bytes, size, "\x1b[r");   // DECSTBM: scroll region the whole screen
    // Keypad transmit off, the user's cursor colour and shape.
    for (sig_atomic_t at = 0; at < gExitModesSize; ++at) bytes[size++] = gExitModes[at];
    size = appendText(bytes, size, "\x1b[?25h");  // show the cursor
    size = appendText(bytes, size, "\x1b[?7h");   // autowrap on
    // CUP: back where the last output left the cursor (DECSTBM homed it).
    size = appendText(bytes, size, "\x1b[");
    size = appendDecimal(bytes, size, gCursorRow);
    size = appendText(bytes, size, ";");
    size = appendDecimal(bytes, size, gCursorColumn);
    size = appendText(bytes, size, "H");
    writeAll(gDrawFd, bytes, size);
  }
  if (gRawActive != 0) {
    gRawActive = 0;
    ::tcsetattr(gTerminalFd, TCSANOW, &gSavedAttributes);
  }
  errno = savedErrno;
}

void unblockSignal(int signal) noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void resetToDefault(int signal) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void onEndingSignal(int signal) {
  restoreNow();
  resetToDefault(signal);
  unblockSignal(signal);
  raise(signal);
}

void onFaultSignal(int signal, siginfo_t* info, void*) {
  restoreNow();
  // Whoever handled it before (a sanitizer's report, or the default core
  // dump) takes over.
  sigaction(signal, &gPreviousActions[signal], nullptr);
  if (info != nullptr && info->si_code > 0) {
    // A real fault: returning runs the faulting instruction again.
    return;
  }
  // Sent by kill or raise (abort included): send it again.
  unblockSignal(signal);
  raise(signal);
}

void onStopSignal(int) {
  const int savedErrno = errno;
  restoreNow();
  resetToDefault(SIGTSTP);
  unblockSignal(SIGTSTP);
  // Stops here until SIGCONT. (A process group without a shell to continue
  // it is not stopped at all, and simply goes on.)
  raise(SIGTSTP);
  sigaction(SIGTSTP, &gStopAction, nullptr);
  gContinued = 1;
  errno = savedErrno;
}

void onContinueSignal(int) { gContinued = 1; }

void onResizeSignal(int) { gResized = 1; }

void restoreAtExit() { Terminal::restore(); }

[[noreturn]] void restoreAndTerminate() {
  Terminal::restore();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

// The signals during which the restore must not be cut in half.
sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  for (int signal : kOtherEndingSignals) sigaddset(&set, signal);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

void installHandler(int signal, void (*handler)(int), int flags, bool keepIgnored) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // No other of these signals cuts into a handler's restore.
  action.sa_mask = handledSignals();
  sigaction(signal, nullptr, &gPreviousActions[signal]);
  // A signal ignored from the start (nohup, a background job of a shell
  // without job control) stays ignored.
  if (keepIgnored && gPreviousActions[signal].sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
}

}  // namespace

sigset_t exitSignals() noexcept { return handledSignals(); }

void installExitHooks() {
  if (gHooksInstalled) return;
  gHooksInstalled = true;
  for (int signal : kEndingSignals) installHandler(signal, onEndingSignal, 0, true);
  for (int signal : kOtherEndingSignals) {
    struct sigaction found {};
    sigaction(signal, nullptr, &found);
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL) {
      installHandler(signal, onEndingSignal, 0, true);
    }
  }
  // The fault handlers run on a stack of their own, so that even a stack
  // overflow puts the terminal back.
  // (One already set up, by a sanitizer for instance, is kept.)
  static char faultStack[64 * 1024];
  stack_t alternate{};
  bool haveAlternate =
      sigaltstack(nullptr, &alternate) == 0 && (alternate.ss_flags & SS_DISABLE) == 0;
  if (!haveAlternate) {
    alternate = stack_t{};
    alternate.ss_sp = faultStack;
    alternate.ss_size = sizeof faultStack;
    haveAlternate = sigaltstack(&alternate, nullptr) == 0;
  }
  for (int signal : kFaultSignals) {
    struct sigaction action {};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | (haveAlternate ? SA_ONSTACK : 0);
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &gPreviousActions[signal]);
  }
  installHandler(SIGTSTP, onStopSignal, SA_RESTART, true);
  sigaction(SIGTSTP, nullptr, &gStopAction);
  installHandler(SIGCONT, onContinueSignal, SA_RESTART, false);
  installHandler(SIGWINCH, onResizeSignal, SA_RESTART, false);
  std::atexit(restoreAtExit);
  gPreviousTerminate = std::set_terminate(restoreAndTerminate);
}

namespace {

// A descriptor open for writing on the terminal of standard input: fd 0
// itself when it was opened for reading and writing, as a shell opens it.
int drawFdOfInput() noexcept {
  const int flags = ::fcntl(kInput, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return kInput;
  const char* name = ::ttyname(kInput);
  if (name == nullptr) return -1;
  return ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

Terminal::Terminal(bool rawInput, bool drawsOnOutput) : rawInput_(rawInput) {
  // The handlers come first: raw mode must never be on without them.
  installExitHooks();
  gTerminalFd = rawInput ? kInput : STDOUT_FILENO;
  // With standard output redirected the line being typed is still shown
  // on the terminal of the keys.
  gDrawFd = drawsOnOutput ? STDOUT_FILENO : drawFdOfInput();
  enterRawMode();
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() noexcept {
  // A signal that arrives now waits until everything is back.
  const sigset_t handled = handledSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  restoreNow();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void Terminal::enterRawMode() noexcept {
  if (gRawActive == 0) {
    // What the shell left, taken afresh after every stop.
    termios found{};
    if (::tcgetattr(gTerminalFd, &found) != 0) return;
    gSavedAttributes = found;
  }
  termios raw = gSavedAttributes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK);  // a break is not dropped but read as NUL
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT);  // a break sends no SIGINT
  raw.c_iflag &= ~static_cast<tcflag_t>(PARMRK);  // no marks before bytes with parity errors
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // bytes keep their eighth bit (UTF-8)
  raw.c_iflag &= ~static_cast<tcflag_t>(INLCR);   // NL is not turned into CR
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNCR);   // CR is not dropped
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter arrives as CR (13), not as NL
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl-S and Ctrl-Q are keys, not flow control
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);   // output as written: LF is not made CR LF
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // typed keys are not echoed
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHONL);  // not even NL
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // bytes arrive at once, not line by line
  if (rawInput_) {
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);  // Ctrl-C, Ctrl-\ and Ctrl-Z are keys, not signals
  }
  // Without the keys from the terminal, its Ctrl-C, Ctrl-\ and Ctrl-Z stay
  // signals: they are the user's only way to stop the program there.
  raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);          // Ctrl-V and Ctrl-O are keys too
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);  // no parity ...
  raw.c_cflag |= CS8;                                     // ... and eight data bits
  raw.c_cc[VMIN] = 1;   // a read returns as soon as one byte is there
  raw.c_cc[VTIME] = 0;  // and has no timer of its own
  // Marked first, so that a signal arriving during the change still undoes it.
  gRawActive = 1;
  // TCSANOW, not TCSAFLUSH: keys typed before the start stay queued.
  ::tcsetattr(gTerminalFd, TCSANOW, &raw);
}

void Terminal::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (gDrawFd < 0) return;
  gRestoreBytesDue = 1;
  writeAll(gDrawFd, bytes.data(), bytes.size());
}

void Terminal::setModes(std::string_view atStart, std::string_view atExit) {
  if (gDrawFd < 0) return;
  startModes_.assign(atStart);
  const std::size_t size = std::min(atExit.size(), kMaxExitModes);
  {
    // No handler copies the exit bytes while they change.
    const sigset_t handled = handledSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    for (std::size_t at = 0; at < size; ++at) gExitModes[at] = atExit[at];
    gExitModesSize = static_cast<sig_atomic_t>(size);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
  write(startModes_);
}

bool Terminal::drawable() const noexcept { return gDrawFd >= 0; }

void Terminal::setRestoreCursor(int row, int column) noexcept {
  gCursorRow = row;
  gCursorColumn = column;
}

WindowSize Terminal::windowSize() const noexcept {
  winsize size{};
  if (::ioctl(gDrawFd >= 0 ? gDrawFd : gTerminalFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    return WindowSize{size.ws_row, size.ws_col};
  }
  return WindowSize{};
}

TerminalEvents Terminal::takeEvents() {
  TerminalEvents events;
  if (gResized != 0) {
    gResized = 0;
    events.resized = true;
  }
  if (gContinued != 0) {
    gContinued = 0;
    events.continued = true;
    enterRawMode();
    write(startModes_);  // the stop gave the modes back
  }
  return events;
}

bool Terminal::waitForInput(int waitMs) noexcept {
  pollfd keyboard{kInput, POLLIN, 0};
  return ::poll(&keyboard, 1, waitMs < 0 ? 0 : waitMs) > 0;
}

std::size_t Terminal::readInput(unsigned char* buffer, std::size_t size) {
  const ssize_t count = ::read(kInput, buffer, size);
  if (count > 0) return static_cast<std::size_t>(count);
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  // End of input on a terminal in raw mode, or EIO: the terminal has hung up.
  // No key can ever come again, so the program ends as the hang-up says,
  // even when SIGHUP was ignored.
  restore();
  resetToDefault(SIGHUP);
  unblockSignal(SIGHUP);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

}  // namespace platform
