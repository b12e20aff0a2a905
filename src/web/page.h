#pragma once
// The page the program runs on, from inside the page's worker: the screen
// bytes go to the page, which draws them on its terminal widget; the keys
// typed there come back as the bytes of one key event at a time (or as the
// break key); the worker's event loop gets the control back whenever the
// program waits, and now and then while it is busy, so that keys arrive.
// Implemented in JavaScript by web/page/zonedex-worker.js.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace web::page {

/// Writes terminal bytes (escape sequences, UTF-8) to the widget.
void write(std::string_view bytes);

/// What takeKeys moved.
struct KeyChunk {
  enum class Kind { None, Bytes, BreakKey };
  Kind kind = Kind::None;
  /// How many bytes (Kind::Bytes).
  std::size_t size = 0;
  /// True when these bytes end the key event (a key, or a paste): a
  /// sequence still held then is all there is of it.
  bool endsEvent = false;
};
/// Moves up to `size` bytes of the first key event waiting into `buffer`
/// (the rest of a longer one stays for the next call), or takes a break key
/// (Pause), or nothing when no key event waits.
KeyChunk takeKeys(unsigned char* buffer, std::size_t size);
/// Gives the worker its event loop back until a key event has come, or
/// until `waitMs` milliseconds have passed (a negative wait has no limit).
void waitForKeys(int waitMs);
/// Gives the worker its event loop back for a moment, so that the keys
/// typed meanwhile arrive, without waiting for anything.
void takeTurn();
/// Gives the worker its event loop back for `ms` milliseconds.
void pause(int ms);
/// Milliseconds since some fixed moment, for the key decoder's timer.
double now();
/// True while the page is still reading a data file the user chose: the
/// next search waits for it.
bool dataPending();
/// True once after each data file the page has put in place: a wait for
/// keys (waitForKeys) ends when one arrives.
bool takeDataArrived();

// The judge workers the worker starts (web/page/zonedex-judge-worker.js),
// as held_file.h's OutsideJudges: each gets a copy of some of the held
// file's windows, and their verdicts come in with the worker's turns.

/// Hands the judges a copy of the windows of the `size` bytes at `data`;
/// the number they hold it by, or 0 when there are no judges or no memory
/// for the copy. `inParts`: the copy is made in parts, in the worker's turns
/// while the program waits for keys, and the judges judge nothing of it
/// until it is done (the bytes stay until judgesForget); else at once.
std::uint32_t judgesTake(const unsigned char* data, std::size_t size, bool inParts);
/// Has the judges drop their copy.
void judgesForget();
/// Tells the judges that the reader used one of their verdicts.
void judgeUsed();
/// Starts the judges on file `file`'s windows from `from` on for `key`;
/// the number of the search, or 0 when they hold another file.
std::uint32_t judgesJudge(std::uint32_t file, std::string_view key, std::uint32_t from);
/// The verdict on window `window` for search `search` moved into `words`
/// (`most` of them at most), when it has come: how many words it has, or
/// 0. `wantTurn` is set when verdicts are likely to wait in the worker's
/// event loop and the reader is near the last one come in.
std::size_t judgedVerdict(std::uint32_t search, std::uint32_t window, std::uint32_t* words,
                          std::size_t most, bool& wantTurn);

}  // namespace web::page
