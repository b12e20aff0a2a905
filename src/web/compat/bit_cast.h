#pragma once
// The standard library that ships with Debian's emscripten 3.1.6 predates
// std::bit_cast; its compiler has the builtin that the standard one wraps.
// Included ahead of every source of the browser build.

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast between types of one size");
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
