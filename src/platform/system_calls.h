#pragma once
// The one place where a system call that a signal cut short is made again,
// and the one guard that holds signals off around a change.

#include <signal.h>

#include <cerrno>

namespace platform {

/// Calls `call`, a system call that fails with -1 and errno, again for as
/// long as a signal interrupts it (EINTR), and returns what the last call
/// returned, errno as that call left it. Async-signal-safe when `call` is.
///
///   const ssize_t got = retryInterrupted([&] { return ::read(fd, buffer, size); });
template <typename Call>
auto retryInterrupted(Call call) noexcept -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

/// Blocks `signals` in the calling thread for as long as it lives, and then
/// sets the mask back as it found it: no handler of theirs runs in the
/// middle of a change that it would undo or copy.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(const sigset_t& signals) noexcept {
    pthread_sigmask(SIG_BLOCK, &signals, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace platform
