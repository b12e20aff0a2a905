#pragma once
// The one place where a system call that a signal cut short is made again.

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

}  // namespace platform
