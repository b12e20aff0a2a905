// The location search's matcher over arbitrary typed texts and locations:
// UpperTextSearch, however it goes about it (sixteen places at a time,
// Horspool's shifts), finds the pattern exactly where findText finds it in
// the upper-cased location, for the upper-cased typed text the search uses
// and for any other pattern; and it matches at a place exactly where the
// upper-cased location holds the pattern there.
//
// Input: the first byte is the pattern's length (at most 255, as a typed
// line); the pattern follows, then the location (the rest).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "values/text.h"
#include "values/upper_text_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzzing::require;
  if (size == 0) return 0;
  const std::size_t length = std::min<std::size_t>(data[0], size - 1);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const values::Text typed(bytes.substr(0, length));
  const values::Text location(
      bytes.substr(length, std::min(bytes.size() - length, values::kMaxTextLength)));
  const values::Text upperLocation = values::toUpper(location);

  for (const values::Text& pattern : {values::toUpper(typed), typed}) {
    const values::UpperTextSearch search(pattern);
    require(search.findIn(location) == values::findText(upperLocation, pattern),
            "the matcher finds what findText finds in the upper-cased location");
    // At every place where the pattern fits, read from the location's own
    // bytes (nothing beyond them).
    const std::string_view held = location.view();
    const std::string_view upper = upperLocation.view();
    for (std::size_t at = 0; at + pattern.size() <= held.size(); ++at) {
      require(search.matchesAt(reinterpret_cast<const unsigned char*>(held.data()) + at) ==
                  (upper.substr(at, pattern.size()) == pattern.view()),
              "the pattern matches where the upper-cased location holds it");
    }
  }
  return 0;
}
