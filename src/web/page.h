#pragma once
// The page the program runs on: the terminal widget that shows the
// renderer's bytes and reports the bytes of the keys typed into it, and the
// browser's event loop, which gets the control back whenever the program
// waits. Implemented in JavaScript by the page (web/page/zonedex-page.js).

#include <cstddef>
#include <string_view>

namespace web::page {

/// Writes terminal bytes (escape sequences, UTF-8) to the widget.
void write(std::string_view bytes);
/// Moves up to `size` bytes that the widget reported for typed keys into
/// `buffer`; returns how many (0: none has come).
std::size_t takeKeyBytes(unsigned char* buffer, std::size_t size);
/// Gives the browser its event loop back until key bytes have come, or
/// until `waitMs` milliseconds have passed (a negative wait has no limit).
void waitForKeyBytes(int waitMs);
/// Gives the browser its event loop back for `ms` milliseconds.
void pause(int ms);
/// Milliseconds since some fixed moment, for the key decoder's timer.
double now();

}  // namespace web::page
