// Assembles the devices of the platform and runs the program on them.
#include "platform/platform.h"
#include "program/process.h"

int main() {
  platform::Platform platform;
  const program::ProcessDevices devices{platform.inputIsConsole(),
                                        platform.outputIsConsole(),
                                        platform.keys(),
                                        platform.display(),
                                        platform.output(),
                                        platform.files(),
                                        platform::Platform::codeSegment(),
                                        &platform.errors()};
  return program::runProcess(devices);
}
