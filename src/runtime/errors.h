#pragma once
// The one way in which Zonedex fails: a numbered run-time error, raised where
// the failure is found and reported once, by the fatal report at the top.

#include <cstdint>
#include <exception>
#include <string_view>

namespace runtime {

/// Error numbers raised by this program, named after their messages.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

/// A numbered run-time error (1 to 255). Thrown by every service that fails;
/// caught only by line input (for a typed line) and by the process entry.
class RunTimeError : public std::exception {
 public:
  explicit RunTimeError(int number) noexcept : number_(number) {}
  /// The error number.
  int number() const noexcept { return number_; }
  /// The message text of the number, as `messageText` gives it.
  const char* what() const noexcept override;

 private:
  int number_;
};

/// The message of an error number, or "Unprintable error" for a number
/// without an entry.
std::string_view messageText(int number) noexcept;

/// Fixed texts of the reports.
inline constexpr std::string_view kInText = " in ";
inline constexpr std::string_view kModuleText = "module ";
inline constexpr std::string_view kAtAddressText = " at address ";
inline constexpr std::string_view kBreakText = "*Break*";
inline constexpr std::string_view kReturnPromptText = "Press any key to return to system";
inline constexpr std::string_view kRedoText = "Redo from start";
inline constexpr std::string_view kUnprintableText = "Unprintable error";
/// The finder's module name: AC and six blanks, always written whole.
inline constexpr std::string_view kModuleName = "AC      ";

/// The program asks to be run again from its first statement (answer Y).
/// Not a std::exception, so that nothing catches it by accident.
struct RestartRequest {};
/// The program asks to end normally with status 0 (answer N, or redirected
/// input exhausted while the finder polls for a key).
struct ExitRequest {};
/// The break key was pressed during line input; the screen cursor already
/// stands where "*Break*" must be written.
struct BreakRequest {};

}  // namespace runtime
