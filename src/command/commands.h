#pragma once
// The command lines for the shell: the help, the version, and the one-shot
// look-ups, which print their matches as lines and end, none of the screen.

#include <string_view>

#include "command/arguments.h"
#include "command/data_file.h"
#include "console/byte_sink.h"

namespace command {

/// Exit statuses of the look-ups, as grep has them.
inline constexpr int kFound = 0;
inline constexpr int kNoneFound = 1;
inline constexpr int kUsageError = 2;

/// What the shell's command lines run on.
struct CommandDevices {
  /// The data file, as "AC.DAT".
  DataFileSystem& files;
  /// Standard output: the help, the version, the matches.
  console::ByteSink& output;
  /// Standard error: what went wrong, one line each.
  console::ByteSink& errors;
  /// Whether the terminal's encoding is UTF-8 (the locale says so): the
  /// data file's code page 437 bytes are then written as their glyphs in
  /// UTF-8, else as they are.
  bool utf8 = false;
  /// Whether standard output is a terminal: a file's bytes that a terminal
  /// would take as control codes are then not written as they are.
  bool outputIsTerminal = false;
};

/// Carries out a command line other than the screen's and returns the exit
/// status:
/// - Help: the usage, the keys, the data file it would use, the options; 0.
/// - Version: the program's version, the data file, its number of records,
///   the shipped data file's sources; 0.
/// - LookUp: one line "CODE LOCATION" per matching record, in file order. A
///   text of three digits finds the records with that area code (100 to
///   999), any other text the records whose location holds it, upper-cased
///   by the fixed table on both sides. 0 when something was found, 1 when
///   nothing was, 2 when the data file cannot be read or ends where a
///   record should go on (one line on standard error naming the file).
/// - UsageError: the message and a hint to --help on standard error; 2.
/// A failed write to standard output is one line on standard error; 2.
int runCommand(const Arguments& arguments, const CommandDevices& devices);

/// The program's name in messages.
inline constexpr std::string_view kProgramName = "zonedex";

}  // namespace command
