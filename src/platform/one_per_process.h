#pragma once
// A claim on state that a process has once: what the signal handlers share
// with the program is global, so only one object at a time may own it.

#include <atomic>
#include <stdexcept>

namespace platform {

/// Held by the one object of `Owner` that may live in a process at a time:
/// constructing a second while the first lives throws std::logic_error.
template <typename Owner>
class OnePerProcess {
 public:
  OnePerProcess() {
    if (taken_.exchange(true)) throw std::logic_error("a second owner of process-wide state");
  }
  ~OnePerProcess() { taken_ = false; }
  OnePerProcess(const OnePerProcess&) = delete;
  OnePerProcess& operator=(const OnePerProcess&) = delete;

 private:
  static inline std::atomic<bool> taken_{false};
};

}  // namespace platform
