#pragma once
// What the user's locale says about the terminal's encoding.

namespace platform {

/// Whether the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8.
/// The locale is put back to "C" afterwards, so that nothing else in the
/// program depends on it.
bool localeIsUtf8();

}  // namespace platform
