#include "web/page.h"

#include <emscripten.h>

namespace {

// Each function hands over to the page's object `Module.zonedexPage`; the
// asynchronous one returns to the browser until the page resolves it.
// The bodies are JavaScript.
// clang-format off

EM_JS(void, zonedexWrite, (const char* bytes, int size), {
  // A copy: the widget parses later, and the program's memory moves on.
  Module.zonedexPage.write(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(int, zonedexTakeKeyBytes, (unsigned char* buffer, int size), {
  const bytes = Module.zonedexPage.takeKeyBytes(size);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

EM_ASYNC_JS(void, zonedexWaitForKeyBytes, (int waitMs), {
  await Module.zonedexPage.keyBytesOrTimeout(waitMs);
});
// clang-format on

}  // namespace

namespace web::page {

void write(std::string_view bytes) {
  if (bytes.empty()) return;
  zonedexWrite(bytes.data(), static_cast<int>(bytes.size()));
}

std::size_t takeKeyBytes(unsigned char* buffer, std::size_t size) {
  return static_cast<std::size_t>(zonedexTakeKeyBytes(buffer, static_cast<int>(size)));
}

void waitForKeyBytes(int waitMs) { zonedexWaitForKeyBytes(waitMs); }

void pause(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }

double now() { return emscripten_get_now(); }

}  // namespace web::page
