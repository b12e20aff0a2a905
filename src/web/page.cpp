#include "web/page.h"

#include <emscripten.h>

namespace {

// Each function hands over to the worker's object `Module.zonedexPage`;
// the asynchronous ones return to the worker's event loop until the page
// object resolves them. The bodies are JavaScript.
// clang-format off

EM_JS(void, zonedexWrite, (const char* bytes, int size), {
  // A copy: it is sent to the page, and the program's memory moves on.
  Module.zonedexPage.write(HEAPU8.slice(bytes, bytes + size));
});

// Returns the count of bytes moved, -1 for none waiting, -2 for the break
// key; *endsEvent is set when the bytes end their key event.
EM_JS(int, zonedexTakeKeys, (unsigned char* buffer, int size, int* endsEvent), {
  const taken = Module.zonedexPage.takeKeys(size);
  if (taken === null) return -1;
  if (taken.breakKey) return -2;
  HEAPU8.set(taken.bytes, buffer);
  HEAP32[endsEvent >> 2] = taken.endsEvent ? 1 : 0;
  return taken.bytes.length;
});

EM_ASYNC_JS(void, zonedexWaitForKeys, (int waitMs), {
  await Module.zonedexPage.keysOrTimeout(waitMs);
});

EM_ASYNC_JS(void, zonedexTakeTurn, (), {
  await Module.zonedexPage.turn();
});

EM_JS(int, zonedexDataPending, (), {
  return Module.zonedexPage.dataPending ? 1 : 0;
});

EM_JS(int, zonedexTakeDataArrived, (), {
  const arrived = Module.zonedexPage.dataArrived;
  Module.zonedexPage.dataArrived = false;
  return arrived ? 1 : 0;
});

// The judge workers' side is Module.zonedexPage.judges.
EM_JS(unsigned, zonedexJudgesTake, (const unsigned char* data, unsigned size, int inParts), {
  // The program's memory as it is when each part of the copy is made.
  return Module.zonedexPage.judges.take(() => HEAPU8, data, size, inParts !== 0) >>> 0;
});

EM_JS(void, zonedexJudgesForget, (), {
  Module.zonedexPage.judges.forget();
});

EM_JS(void, zonedexJudgeUsed, (), {
  Module.zonedexPage.judges.used += 1;
});

EM_JS(unsigned, zonedexJudgesJudge, (unsigned file, const char* key, unsigned size, unsigned from), {
  return Module.zonedexPage.judges.judge(file, HEAPU8.slice(key, key + size), from) >>> 0;
});

// Returns the count of words moved, times two, plus one when a turn is wanted.
EM_JS(unsigned, zonedexJudgedVerdict, (unsigned search, unsigned window, unsigned* words,
                                       unsigned most), {
  return Module.zonedexPage.judges.verdict(search, window, HEAPU32, words >>> 2, most) >>> 0;
});
// clang-format on

}  // namespace

namespace web::page {

void write(std::string_view bytes) {
  if (bytes.empty()) return;
  zonedexWrite(bytes.data(), static_cast<int>(bytes.size()));
}

KeyChunk takeKeys(unsigned char* buffer, std::size_t size) {
  int endsEvent = 0;
  const int taken = zonedexTakeKeys(buffer, static_cast<int>(size), &endsEvent);
  if (taken == -1) return {};
  if (taken == -2) return {KeyChunk::Kind::BreakKey, 0, true};
  return {KeyChunk::Kind::Bytes, static_cast<std::size_t>(taken), endsEvent != 0};
}

void waitForKeys(int waitMs) { zonedexWaitForKeys(waitMs); }

void takeTurn() { zonedexTakeTurn(); }

void pause(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }

double now() { return emscripten_get_now(); }

bool dataPending() { return zonedexDataPending() != 0; }

bool takeDataArrived() { return zonedexTakeDataArrived() != 0; }

std::uint32_t judgesTake(const unsigned char* data, std::size_t size, bool inParts) {
  return zonedexJudgesTake(data, static_cast<unsigned>(size), inParts ? 1 : 0);
}

void judgesForget() { zonedexJudgesForget(); }

void judgeUsed() { zonedexJudgeUsed(); }

std::uint32_t judgesJudge(std::uint32_t file, std::string_view key, std::uint32_t from) {
  return zonedexJudgesJudge(file, key.data(), static_cast<unsigned>(key.size()), from);
}

std::size_t judgedVerdict(std::uint32_t search, std::uint32_t window, std::uint32_t* words,
                          std::size_t most, bool& wantTurn) {
  const unsigned answer = zonedexJudgedVerdict(search, window, words, static_cast<unsigned>(most));
  wantTurn = (answer & 1U) != 0;
  return answer >> 1U;
}

}  // namespace web::page
