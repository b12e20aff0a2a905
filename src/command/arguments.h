#pragma once
// The command line: what it asks the program for. With no arguments the
// program is the screen it always was; the options and a look-up text are
// for the shell.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace command {

/// What a command line asks for.
enum class Action {
  Screen,      // the area-code finder on the screen
  Help,        // -h, --help
  Version,     // --version
  LookUp,      // one look-up text: its matches as lines
  UsageError,  // a command line that means nothing; the message says why
};

struct Arguments {
  Action action = Action::Screen;
  /// The look-up text (Action::LookUp).
  std::string lookUpText;
  /// The data file named by --data FILE, for the screen and the look-ups.
  std::optional<std::string> dataFile;
  /// What is wrong (Action::UsageError): one line without the program's
  /// name, such as "unknown option '--x'".
  std::string usageError;
};

/// Reads the arguments behind the program's name. Options may stand before
/// or behind the look-up text; "--" ends them. A faulty option is a usage
/// error whatever else stands there; then -h/--help, then --version wins
/// over any look-up text; then more than one look-up text is a usage error.
Arguments parseArguments(std::span<const std::string_view> arguments);

/// Whether a look-up text asks for an area code (exactly three digits 0-9)
/// rather than for the locations that hold it.
bool asksForAreaCode(std::string_view text) noexcept;

}  // namespace command
