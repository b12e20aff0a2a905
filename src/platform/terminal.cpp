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
#include <memory>

#include "platform/std_streams.h"
#include "platform/system_calls.h"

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

// The exit modes until the terminal's entry is known: DECSCUSR 0, the
// user's cursor shape as far as it is known.
constexpr char kBuiltInExitModes[] = "\x1b[0 q";
// Room in the restore bytes for what stands around the exit modes: SGR 0,
// DECSTBM, cursor shown, autowrap on, two cursor positions and an erase.
constexpr std::size_t kRestoreFrame = 128;
char gBuiltInRestoreBytes[kRestoreFrame + sizeof kBuiltInExitModes];

// Everything the signal handlers share with the program. They only read and
// write these fields and call write, tcsetattr, sigaction, sigprocmask and
// raise: all async-signal-safe. The program changes a field that a handler
// reads only with the handlers' signals blocked, or before the handlers are
// installed.
//
// | Handler                        | Reads                                   | Writes            |
// |--------------------------------|-----------------------------------------|-------------------|
// | onEndingSignal, restoreAtExit, | terminalFd, savedAttributes, rawActive, | rawActive,        |
// | restoreAndTerminate            | drawFd, restoreBytesDue, exitModes,     | restoreBytesDue   |
// |                                | exitModesSize, restoreBytes, cursorRow, |                   |
// |                                | cursorColumn, firstFreeRow              |                   |
// | onFaultSignal                  | the same, and previousActions           | the same          |
// | onStopSignal                   | the same, and stopAction                | the same, and     |
// |                                |                                         | continued         |
// | onContinueSignal               | -                                       | continued         |
// | onResizeSignal                 | -                                       | resized           |
//
// (restoreAndTerminate also reads previousTerminate.) The stream buffer that
// every handler writes out first is std_streams.cpp's.
struct SharedWithHandlers {
  // The terminal whose attributes are changed: standard input when the keys
  // come from it, else standard output; and the attributes to give back.
  int terminalFd = -1;
  termios savedAttributes{};
  // Raw mode is on and must be undone.
  volatile sig_atomic_t rawActive = 0;
  // Where the screen is drawn: standard output, or the terminal of the keys
  // when standard output is redirected; -1 when nothing is drawn.
  int drawFd = -1;
  // Something was drawn: the screen needs its restore bytes.
  volatile sig_atomic_t restoreBytesDue = 0;
  // The bytes that end the modes set for the run (keypad transmit, cursor
  // colour) and give back the cursor's shape, computed before they are due,
  // so that a handler only copies them; and the room the handler puts the
  // restore bytes together in, sized for them. Both change together, in
  // setModes.
  const char* exitModes = kBuiltInExitModes;
  volatile sig_atomic_t exitModesSize = sizeof kBuiltInExitModes - 1;
  char* restoreBytes = gBuiltInRestoreBytes;
  // Where the last output left the cursor, and the first row below what the
  // program shows (0: none), which the restore clears in the terminal's own
  // colours for the shell.
  volatile sig_atomic_t cursorRow = 1;
  volatile sig_atomic_t cursorColumn = 1;
  volatile sig_atomic_t firstFreeRow = 0;
  // What the signals ask the program to do (TerminalEvents).
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  // The handlers that were there before ours, and our own for SIGTSTP,
  // which its handler puts back after the stop.
  struct sigaction previousActions[NSIG] {};
  struct sigaction stopAction {};
  std::terminate_handler previousTerminate = nullptr;
  bool hooksInstalled = false;
};
SharedWithHandlers gShared;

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
  if (gShared.restoreBytesDue != 0) {
    gShared.restoreBytesDue = 0;
    char* const bytes = gShared.restoreBytes;
    std::size_t size = 0;
    size = appendText(bytes, size, "\x1b[0m");  // SGR 0: colours and attributes off
    size = appendText(bytes, size, "\x1b[r");   // DECSTBM: scroll region the whole screen
    // Keypad transmit off, the user's cursor colour and shape.
    for (sig_atomic_t at = 0; at < gShared.exitModesSize; ++at)
      bytes[size++] = gShared.exitModes[at];
    size = appendText(bytes, size, "\x1b[?25h");  // show the cursor
    size = appendText(bytes, size, "\x1b[?7h");   // autowrap on
    if (gShared.firstFreeRow > 0) {
      // The rows below the program's last line (the notice among them) in
      // the terminal's default colours, so that the shell's prompt and
      // cursor show on any background: CUP there, ED 0 (erase below).
      size = appendText(bytes, size, "\x1b[");
      size = appendDecimal(bytes, size, gShared.firstFreeRow);
      size = appendText(bytes, size, ";1H\x1b[J");
    }
    // CUP: back where the last output left the cursor (DECSTBM homed it).
    size = appendText(bytes, size, "\x1b[");
    size = appendDecimal(bytes, size, gShared.cursorRow);
    size = appendText(bytes, size, ";");
    size = appendDecimal(bytes, size, gShared.cursorColumn);
    size = appendText(bytes, size, "H");
    writeAll(gShared.drawFd, bytes, size);
  }
  if (gShared.rawActive != 0) {
    gShared.rawActive = 0;
    ::tcsetattr(gShared.terminalFd, TCSANOW, &gShared.savedAttributes);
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

// What every way out of the process does, the stop excepted.
void restoreForTheEnd() noexcept {
  restoreNow();
  giveBackUnusedInput();
}

void onEndingSignal(int signal) {
  restoreForTheEnd();
  resetToDefault(signal);
  unblockSignal(signal);
  raise(signal);
}

void onFaultSignal(int signal, siginfo_t* info, void*) {
  restoreForTheEnd();
  // Whoever handled it before (a sanitizer's report, or the default core
  // dump) takes over.
  sigaction(signal, &gShared.previousActions[signal], nullptr);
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
  sigaction(SIGTSTP, &gShared.stopAction, nullptr);
  gShared.continued = 1;
  errno = savedErrno;
}

void onContinueSignal(int) { gShared.continued = 1; }

void onResizeSignal(int) { gShared.resized = 1; }

void restoreAtExit() {
  Terminal::restore();
  giveBackUnusedInput();
}

[[noreturn]] void restoreAndTerminate() {
  restoreAtExit();
  if (gShared.previousTerminate != nullptr) gShared.previousTerminate();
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

/// Blocks the handled signals for as long as it lives: no handler runs in
/// the middle of a change that it would undo or copy.
class HandledSignalsBlocked : SignalsBlocked {
 public:
  HandledSignalsBlocked() noexcept : SignalsBlocked(handledSignals()) {}
};

/// Sets `handler` for `signal`, its action before kept in previousActions,
/// where `looked` (the action before is already there) is false. A system
/// call costs half a microsecond here, and these are some fifty of them.
void installHandler(int signal, void (*handler)(int), int flags, bool keepIgnored,
                    bool looked = false) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // No other of these signals cuts into a handler's restore.
  action.sa_mask = handledSignals();
  if (!looked) sigaction(signal, nullptr, &gShared.previousActions[signal]);
  // A signal ignored from the start (nohup, a background job of a shell
  // without job control) stays ignored.
  if (keepIgnored && gShared.previousActions[signal].sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
}

}  // namespace

sigset_t exitSignals() noexcept { return handledSignals(); }

void installExitHooks() {
  if (gShared.hooksInstalled) return;
  gShared.hooksInstalled = true;
  for (int signal : kEndingSignals) installHandler(signal, onEndingSignal, 0, true);
  for (int signal : kOtherEndingSignals) {
    struct sigaction& found = gShared.previousActions[signal];
    sigaction(signal, nullptr, &found);
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL) {
      installHandler(signal, onEndingSignal, 0, true, true);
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
    sigaction(signal, &action, &gShared.previousActions[signal]);
  }
  installHandler(SIGTSTP, onStopSignal, SA_RESTART, true);
  sigaction(SIGTSTP, nullptr, &gShared.stopAction);
  installHandler(SIGCONT, onContinueSignal, SA_RESTART, false);
  installHandler(SIGWINCH, onResizeSignal, SA_RESTART, false);
  std::atexit(restoreAtExit);
  gShared.previousTerminate = std::set_terminate(restoreAndTerminate);
}

namespace {

// A descriptor open for writing on the terminal of standard input: fd 0
// itself when it was opened for reading and writing, as a shell opens it.
// One opened here never takes the place of a closed standard stream (0, 1
// or 2): the bytes meant for that stream would land on the screen.
int drawFdOfInput() noexcept {
  const int flags = ::fcntl(kInput, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return kInput;
  const char* name = ::ttyname(kInput);
  if (name == nullptr) return -1;
  const int opened =
      retryInterrupted([&] { return ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC); });
  if (opened < 0 || opened > STDERR_FILENO) return opened;
  const int above = ::fcntl(opened, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(opened);
  return above;
}

}  // namespace

Terminal::Terminal(bool rawInput, bool drawsOnOutput) : rawInput_(rawInput) {
  // The handlers come first: raw mode must never be on without them.
  installExitHooks();
  gShared.terminalFd = rawInput ? kInput : STDOUT_FILENO;
  // With standard output redirected the line being typed is still shown
  // on the terminal of the keys.
  gShared.drawFd = drawsOnOutput ? STDOUT_FILENO : drawFdOfInput();
  enterRawMode();
}

Terminal::~Terminal() {
  restore();
  // The exit bytes' room goes with this object: the built-in ones from now.
  const HandledSignalsBlocked blocked;
  gShared.exitModes = kBuiltInExitModes;
  gShared.exitModesSize = sizeof kBuiltInExitModes - 1;
  gShared.restoreBytes = gBuiltInRestoreBytes;
}

void Terminal::restore() noexcept {
  // A signal that arrives now waits until everything is back.
  const HandledSignalsBlocked blocked;
  restoreNow();
}

void Terminal::enterRawMode() noexcept {
  // The change and its flag go together: a stop that came between them
  // would put the terminal back and clear the flag, and raw mode would then
  // land unmarked (never undone, and taken as the user's own after the next
  // stop).
  const HandledSignalsBlocked blocked;
  if (gShared.rawActive == 0) {
    // What the shell left, taken afresh after every stop.
    termios found{};
    if (::tcgetattr(gShared.terminalFd, &found) != 0) return;
    gShared.savedAttributes = found;
  }
  termios raw = gShared.savedAttributes;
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
  gShared.rawActive = 1;
  // TCSANOW, not TCSAFLUSH: keys typed before the start stay queued.
  ::tcsetattr(gShared.terminalFd, TCSANOW, &raw);
}

void Terminal::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (gShared.drawFd < 0) return;
  gShared.restoreBytesDue = 1;
  writeAll(gShared.drawFd, bytes.data(), bytes.size());
}

void Terminal::setModes(std::string_view atStart, std::string_view atExit) {
  if (gShared.drawFd < 0) return;
  startModes_.assign(atStart);
  // Made before any handler can need them, as long as the entry's strings.
  exitModes_ = std::make_unique<char[]>(atExit.size() + 1);
  std::copy(atExit.begin(), atExit.end(), exitModes_.get());
  restoreBytes_ = std::make_unique<char[]>(atExit.size() + kRestoreFrame);
  {
    // No handler copies the exit bytes while they change.
    const HandledSignalsBlocked blocked;
    gShared.exitModes = exitModes_.get();
    gShared.exitModesSize = static_cast<sig_atomic_t>(atExit.size());
    gShared.restoreBytes = restoreBytes_.get();
  }
  write(startModes_);
}

bool Terminal::drawable() const noexcept { return gShared.drawFd >= 0; }

void Terminal::setRestoreCursor(int row, int column, int firstFreeRow) noexcept {
  gShared.cursorRow = row;
  gShared.cursorColumn = column;
  gShared.firstFreeRow = firstFreeRow;
}

WindowSize Terminal::windowSize() const noexcept {
  winsize size{};
  if (::ioctl(gShared.drawFd >= 0 ? gShared.drawFd : gShared.terminalFd, TIOCGWINSZ, &size) == 0 &&
      size.ws_row > 0 && size.ws_col > 0) {
    return WindowSize{size.ws_row, size.ws_col};
  }
  return WindowSize{};
}

TerminalEvents Terminal::takeEvents() {
  TerminalEvents events;
  if (gShared.resized != 0) {
    gShared.resized = 0;
    events.resized = true;
  }
  if (gShared.continued != 0) {
    gShared.continued = 0;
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
  const ssize_t count = retryInterrupted([&] { return ::read(kInput, buffer, size); });
  if (count > 0) return static_cast<std::size_t>(count);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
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
