// Assembles the devices of the platform and runs the program on them: the
// screen with no arguments, else what the command line asks for.
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/arguments.h"
#include "command/commands.h"
#include "command/data_file.h"
#include "platform/installed_files.h"
#include "platform/locale.h"
#include "platform/platform.h"
#include "platform/posix_file_system.h"
#include "platform/std_streams.h"
#include "program/process.h"

namespace {

std::optional<std::string> installedDataFile() {
  return platform::installedFile(ZONEDEX_INSTALLED_DATA_FILE);
}

int runScreen(const command::Arguments& arguments) {
  platform::Platform platform;
  command::DataFileSystem files(platform.files(), arguments.dataFile, installedDataFile);
  const program::ProcessDevices devices{platform.inputIsConsole(),
                                        platform.outputIsConsole(),
                                        platform.keys(),
                                        platform.display(),
                                        platform.output(),
                                        files,
                                        platform::Platform::codeSegment(),
                                        &platform.errors()};
  return program::runProcess(devices);
}

int runCommand(const command::Arguments& arguments) {
  // A reader that stops early (head) ends the output, not the program.
  std::signal(SIGPIPE, SIG_IGN);
  platform::PosixFileSystem posixFiles;
  command::DataFileSystem files(posixFiles, arguments.dataFile, installedDataFile);
  platform::StandardOutput output;
  platform::StandardError errors;
  const command::CommandDevices devices{files, output, errors, platform::localeIsUtf8(),
                                        isatty(STDOUT_FILENO) == 1};
  return command::runCommand(arguments, devices);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  const command::Arguments arguments = command::parseArguments(words);
  if (arguments.action == command::Action::Screen) return runScreen(arguments);
  return runCommand(arguments);
}
