// The page's judges of windows: a small second build of the reader's window
// judges alone (no file system, no waits), run in the judge workers that
// the program's worker starts (web/page/zonedex-judge-worker.js). Each
// worker holds a copy of some windows of the data file, makes the judge of
// a search from its key, and judges its windows as the reader's windows
// are cut, for the program's reader to take the verdicts.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "datainput/file_system.h"
#include "datainput/input_file.h"
#include "datainput/window_scan.h"
#include "web/verdict_words.h"

namespace {

std::shared_ptr<const datainput::WindowJudge> judge;
datainput::WindowVerdict verdict;

}  // namespace

extern "C" {

/// Makes the judge for `key` (WindowJudge::key), fitted to the `sampleSize`
/// bytes at `sample`; 1 when the key makes one, else 0 (and none is kept).
EMSCRIPTEN_KEEPALIVE int zonedex_judge_for(const char* key, int keySize,
                                           const unsigned char* sample, int sampleSize) {
  judge = datainput::judgeOfKey(std::string_view(key, static_cast<std::size_t>(keySize)),
                                {sample, static_cast<std::size_t>(sampleSize)});
  return judge ? 1 : 0;
}

/// Judges the window `window`, the `size` bytes at `bytes` with the
/// reader's slack behind them, as the reader is handed it; writes the
/// verdict's words at `words` (kMostVerdictWords) and gives their count, or
/// 0 without a judge.
EMSCRIPTEN_KEEPALIVE int zonedex_judge_window(std::uint32_t window, const unsigned char* bytes,
                                              int size, std::uint32_t* words) {
  if (!judge) return 0;
  datainput::judgeRead(*judge, datainput::ReadBytes::of({bytes, static_cast<std::size_t>(size)}),
                       verdict);
  return static_cast<int>(web::writeVerdictWords(window, verdict, {words, web::kMostVerdictWords}));
}

/// The size of a window, with the slack behind it that each is held with.
EMSCRIPTEN_KEEPALIVE int zonedex_judge_window_bytes() {
  return static_cast<int>(datainput::InputFile::kReadSize + datainput::InputFile::kSlack);
}

/// How many words a verdict may take.
EMSCRIPTEN_KEEPALIVE int zonedex_judge_most_words() {
  return static_cast<int>(web::kMostVerdictWords);
}

}  // extern "C"
