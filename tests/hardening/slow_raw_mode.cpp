// Preloaded into the program by raw_mode_storm_test: every tcsetattr that
// switches raw mode on (canonical input off) waits a third of a millisecond
// before it reaches the terminal, so that a signal lands in the middle of
// entering raw mode far more often than it would by chance.

#include <dlfcn.h>
#include <termios.h>
#include <time.h>

extern "C" int tcsetattr(int fd, int action, const struct termios* attributes) {
  using Real = int (*)(int, int, const struct termios*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
  if (attributes != nullptr && (attributes->c_lflag & ICANON) == 0) {
    timespec pause{0, 300'000};
    nanosleep(&pause, nullptr);
  }
  return real(fd, action, attributes);
}
