#pragma once
// The page the program runs on, from inside the page's worker: the screen
// bytes go to the page, which draws them on its terminal widget; the keys
// typed there come back as the bytes of one key event at a time (or as the
// break key); the worker's event loop gets the control back whenever the
// program waits, and now and then while it is busy, so that keys arrive.
// Implemented in JavaScript by web/page/zonedex-worker.js.

#include <cstddef>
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

}  // namespace web::page
