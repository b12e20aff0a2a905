#pragma once
// A window's verdict as it passes between the page's workers: words of 32
// bits, the window's number first, then the verdict's run and its places.
// The judge workers write it (judge_main.cpp), the program's worker reads
// it back into a verdict for the reader (held_file.cpp).

#include <cstddef>
#include <cstdint>
#include <span>

#include "datainput/file_system.h"
#include "values/control_codes.h"

namespace web {

/// The words before the places, and the most a verdict takes.
inline constexpr std::size_t kVerdictHead = 6;
inline constexpr std::size_t kMostVerdictWords =
    kVerdictHead + 3 * datainput::WindowVerdict::kMostPlaces;

/// Writes the verdict on window `window` into `words` (kMostVerdictWords at
/// least); gives how many words it took.
inline std::size_t writeVerdictWords(std::uint32_t window, const datainput::WindowVerdict& verdict,
                                     std::span<std::uint32_t> words) noexcept {
  words[0] = window;
  words[1] = static_cast<std::uint32_t>(verdict.runFrom);
  words[2] = static_cast<std::uint32_t>(verdict.runTo);
  words[3] = static_cast<std::uint32_t>(verdict.lastStart);
  words[4] = static_cast<std::uint32_t>(verdict.placeCount);
  words[5] = static_cast<std::uint32_t>(verdict.placesEnd);
  std::size_t at = kVerdictHead;
  for (std::size_t i = 0; i < verdict.placeCount; ++i) {
    const datainput::JudgedPlace& place = verdict.places[i];
    words[at++] = place.at;
    words[at++] = place.recordStart;
    words[at++] = place.recordBefore;
  }
  return at;
}

/// Reads the verdict on window `window`, whose bytes (as the reader has
/// them, up to its first byte 26) are `bytes`, from `words` into `verdict`:
/// false, and nothing to use, when the words are not a whole verdict on
/// that window that fits in its bytes, with its run and its records
/// beginning behind line feeds, as a judge finds them.
inline bool readVerdictWords(std::span<const std::uint32_t> words, std::uint32_t window,
                             std::span<const unsigned char> bytes,
                             datainput::WindowVerdict& verdict) noexcept {
  const std::size_t size = bytes.size();
  // Where a judge has a record begin: at the run's start, or behind a line feed.
  const auto behindLineFeed = [bytes](std::size_t at) {
    return at > 0 && at <= bytes.size() && bytes[at - 1] == values::control::kLineFeed;
  };
  if (words.size() < kVerdictHead || words[0] != window) return false;
  const std::size_t runFrom = words[1];
  const std::size_t runTo = words[2];
  const std::size_t lastStart = words[3];
  const std::size_t count = words[4];
  const std::size_t placesEnd = words[5];
  if (runFrom > runTo || runTo > size || lastStart > runTo || lastStart < runFrom ||
      placesEnd > size || count > datainput::WindowVerdict::kMostPlaces ||
      words.size() != kVerdictHead + 3 * count) {
    return false;
  }
  if (runFrom < size && !behindLineFeed(runFrom)) return false;
  if (runTo > runFrom &&
      (!behindLineFeed(runTo) || (lastStart != runFrom && !behindLineFeed(lastStart)))) {
    return false;
  }
  verdict.runFrom = runFrom;
  verdict.runTo = runTo;
  verdict.lastStart = lastStart;
  verdict.placeCount = count;
  verdict.placesEnd = placesEnd;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t* const place = words.data() + kVerdictHead + 3 * i;
    if (place[0] >= size || place[0] < runFrom || place[1] > place[0] || place[2] > place[1] ||
        place[2] < runFrom || (place[1] != runFrom && !behindLineFeed(place[1])) ||
        (place[2] != runFrom && !behindLineFeed(place[2]))) {
      return false;
    }
    verdict.places[i] = {place[0], place[1], place[2]};
  }
  return true;
}

}  // namespace web
