#pragma once
// What the threads the program starts beside its own have in common: they
// take no signal that another thread may take, and there are only as many
// of them as the processors the program may use.

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace platform {

/// Blocks every signal that is sent to the process rather than raised by a
/// load (SIGBUS, SIGSEGV, SIGFPE and SIGILL stay open: blocked, the kernel
/// would end the process on them) on the calling thread for as long as it
/// lives, so that a thread started meanwhile inherits that mask. The
/// handlers of the terminal and of the standard output keep their state in
/// plain variables of the program's thread: they must run on it alone.
class OutsideSignalsBlocked {
 public:
  OutsideSignalsBlocked() noexcept {
    sigset_t outside;
    sigfillset(&outside);
    for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) sigdelset(&outside, fault);
    pthread_sigmask(SIG_SETMASK, &outside, &saved_);
  }
  ~OutsideSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
  OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

/// How many processors this process may run on (1 when it cannot tell).
inline int usableProcessors() noexcept {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  return CPU_COUNT(&usable);
}

}  // namespace platform
