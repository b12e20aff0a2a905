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
/// the table below says who catches it.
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

// The exceptions that carry control, and where each goes. Only RunTimeError
// is a std::exception; the requests are not, so that nothing catches them
// by accident.
//
// clang-format off
// | type               | thrown by                          | caught by                        |
// |--------------------|------------------------------------|----------------------------------|
// | RunTimeError       | every service that fails (values,  | console::inputLine, for an item  |
// |                    | datainput, console, platform)      | of a typed line ("Redo from      |
// |                    |                                    | start"); Process::run, the fatal |
// |                    |                                    | report; Process::outputWritten-  |
// |                    |                                    | Out, a last flush that fails;    |
// |                    |                                    | the look-ups of src/command      |
// | console::          | Keyboard::readKey and pollKey,     | the line editor: RunTimeError 62 |
// |   EndOfInput       | once redirected input is exhausted | (input past end); Process::run,  |
// |                    |                                    | from pollKey: ends as after "N"  |
// | BreakRequest       | Keyboard::checkForBreak, between   | Process::run: the "*Break*"      |
// |                    | reads of the data file and while a | report                           |
// |                    | write waits for a slow reader; the |                                  |
// |                    | line editor, for Ctrl-C or Break   |                                  |
// | std::bad_alloc     | any allocation                     | FileTable::openForInput, as 7;   |
// |                    |                                    | Process::run: the fatal report 7 |
// | std::exception     | starting a thread that judges a    | MappedFile: the reader judges    |
// |                    | long file's windows ahead          | the windows it has no judge for  |
// clang-format on
//
// The answer to the closing question is no exception: Finder::run returns
// it. A process's first throw costs some 30 microseconds in the unwinder's
// first look at the program's tables: 3 % of a whole run over the shipped
// file, which every run that ends with "N" would pay. The keyboard
// (console) throws EndOfInput: what the end of the keys means is the
// program's to say.

/// A break key: pressed during line input (the screen cursor then already
/// stands where "*Break*" must be written), or found among the keys that
/// came while the program was busy.
struct BreakRequest {};

}  // namespace runtime
