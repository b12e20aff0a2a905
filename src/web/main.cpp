// The program on a page: the page calls zonedex_run once the widget is
// ready, and again when the user starts the program anew after it ended.
#include <emscripten.h>

#include "program/process.h"
#include "web/page_platform.h"

/// Runs the program on the page's widget until it ends; the exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int zonedex_run() {
  web::PagePlatform platform;
  const program::ProcessDevices devices{true,
                                        true,
                                        platform.keys(),
                                        platform.display(),
                                        platform.output(),
                                        platform.files(),
                                        web::PagePlatform::codeSegment()};
  return program::runProcess(devices);
}
