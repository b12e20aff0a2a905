#include "platform/platform.h"
#include "runtime/process.h"

int main() {
  platform::Platform platform;
  return runtime::runProcess(platform.devices());
}
