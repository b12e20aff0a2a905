#pragma once
// The seam between the file reader and the platform: open a file by name for
// reading, and read its bytes in order. The platform implements it with
// POSIX calls; tests replace it with files held in memory.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "values/control_codes.h"

namespace datainput {

#if defined(__wasm_simd128__)

/// Where the first `one` or `other` stands in `bytes`, or bytes.size()
/// where there is neither: 64 bytes a turn. The browser build's memchr takes
/// a word of four bytes at a time, and the two looks at every read took 15%
/// of a rare pattern's search.
inline std::size_t firstPlaceOfEither(std::span<const unsigned char> bytes, unsigned char one,
                                      unsigned char other) noexcept {
  const unsigned char* const data = bytes.data();
  const std::size_t size = bytes.size();
  const v128_t ones = wasm_i8x16_splat(static_cast<std::int8_t>(one));
  const v128_t others = wasm_i8x16_splat(static_cast<std::int8_t>(other));
  const auto marks = [&](std::size_t at) {
    const v128_t part = wasm_v128_load(data + at);
    return wasm_v128_or(wasm_i8x16_eq(part, ones), wasm_i8x16_eq(part, others));
  };
  std::size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    const v128_t a = marks(at);
    const v128_t b = marks(at + 16);
    const v128_t c = marks(at + 32);
    const v128_t d = marks(at + 48);
    if (wasm_v128_any_true(wasm_v128_or(wasm_v128_or(a, b), wasm_v128_or(c, d)))) {
      const auto bits = [](v128_t part) {
        return std::uint64_t{static_cast<std::uint16_t>(wasm_i8x16_bitmask(part))};
      };
      const std::uint64_t all = bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
      return at + static_cast<std::size_t>(std::countr_zero(all));
    }
  }
  for (; at < size; ++at) {
    if (data[at] == one || data[at] == other) return at;
  }
  return size;
}

/// Where the first `code` stands in `bytes`, or bytes.size() where there is
/// none.
inline std::size_t firstPlaceOf(std::span<const unsigned char> bytes, unsigned char code) noexcept {
  return firstPlaceOfEither(bytes, code, code);
}

#else

/// Where the first `code` stands in `bytes`, or bytes.size() where there is
/// none.
inline std::size_t firstPlaceOf(std::span<const unsigned char> bytes, unsigned char code) noexcept {
  const void* found = std::memchr(bytes.data(), code, bytes.size());
  return found != nullptr
             ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes.data())
             : bytes.size();
}

#endif

/// Bytes read from a file, and where the first byte 26 (the end-of-file
/// mark) and the first NUL stand in them: the reader looks for both in every
/// read, and a source whose reads are judged ahead has them looked for there.
struct ReadBytes {
  std::span<const unsigned char> bytes;
  /// The first byte 26, or bytes.size() where there is none.
  std::size_t firstEndMark;
  /// The first NUL, or bytes.size() where there is none.
  std::size_t firstNul;

  /// The bytes with both places found.
  static ReadBytes of(std::span<const unsigned char> bytes) noexcept {
#if defined(__wasm_simd128__)
    // Mostly neither is there: one look for both, and for the other only
    // behind the first found.
    constexpr unsigned char kMark = values::control::kEndOfFile;
    const std::size_t first = firstPlaceOfEither(bytes, kMark, 0);
    if (first == bytes.size()) return {bytes, first, first};
    const bool markFirst = bytes[first] == kMark;
    const std::size_t second =
        first + 1 + firstPlaceOf(bytes.subspan(first + 1), markFirst ? 0 : kMark);
    return markFirst ? ReadBytes{bytes, first, second} : ReadBytes{bytes, second, first};
#else
    return {bytes, firstPlaceOf(bytes, values::control::kEndOfFile), firstPlaceOf(bytes, 0)};
#endif
  }
};

/// A place where a search's pattern stands whole in a read, and where the
/// record it lies in begins, and the record before that one, judged from
/// the read's line feeds.
struct JudgedPlace {
  std::uint32_t at;
  std::uint32_t recordStart;
  std::uint32_t recordBefore;
};

/// What a look at one read's bytes, made ahead of the reader (on another
/// thread), found for the search that reads them: a run of records it
/// passes over, and where its pattern stands. Offsets count from the read's
/// first byte.
struct WindowVerdict {
  /// How many places a verdict holds at most: more than a read of 64 KiB
  /// of place names holds of a common pattern of three letters or more.
  static constexpr std::size_t kMostPlaces = 2048;
  /// Where the run begins: behind the read's first line feed (the read's
  /// size when it has none).
  std::size_t runFrom;
  /// Where the first record the run did not pass over begins: runFrom when
  /// it passed none. Every line feed in between ends a record of the run.
  std::size_t runTo;
  /// Where the last record passed over begins (when runTo > runFrom).
  std::size_t lastStart;
  /// The places at or after runFrom where the pattern stands whole in the
  /// bytes, upper-cased as the search compares, in order: every one below
  /// placesEnd, the read's size when these are all. None and 0 for a search
  /// that has no places to tell.
  std::size_t placeCount = 0;
  std::size_t placesEnd = 0;
  // Only the first placeCount are set.
  std::array<JudgedPlace, kMostPlaces> places;
};

/// Judges reads for one search: what the search's reading would find in
/// them, made from their bytes alone. Called from other threads than the
/// reader's, at once, so it changes nothing.
class WindowJudge {
 public:
  virtual ~WindowJudge() = default;
  /// The verdict, into `verdict`, on `bytes`, a whole read (of fewer than
  /// 4 GiB) up to its first byte 26, with InputFile::kSlack more bytes
  /// behind that may be loaded, and its first NUL at `firstNul`
  /// (bytes.size() when none).
  virtual void judge(std::span<const unsigned char> bytes, std::size_t firstNul,
                     WindowVerdict& verdict) const noexcept = 0;
  /// What the judge judges for, as judgeOfKey (window_scan.h) makes the
  /// same judge again from it: for judges that run where this one cannot
  /// be handed over (another program's memory); empty for a judge that
  /// cannot be made so.
  virtual std::string key() const { return {}; }
};

/// Has `judge` judge a whole read as the reader takes it: up to its first
/// byte 26, with its first NUL.
inline void judgeRead(const WindowJudge& judge, const ReadBytes& read,
                      WindowVerdict& verdict) noexcept {
  const std::size_t limit = std::min(read.bytes.size(), read.firstEndMark);
  judge.judge(read.bytes.first(limit), std::min(read.firstNul, limit), verdict);
}

/// The bytes of one file opened for reading.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `buffer` and returns how many were read;
  /// 0 means the file has no further byte. A failed read raises the
  /// RunTimeError that stands for the platform's reason.
  virtual std::size_t read(unsigned char* buffer, std::size_t size) = 0;
  /// The next bytes of the file, as `read` into `buffer` gives them, or from
  /// a buffer of the source's own that it filled ahead of time. Either way
  /// at most `size` bytes, followed by `slack` more that may be loaded but
  /// mean nothing, and good until the next call or the source's end. A
  /// reader calls either this or `read`, not both.
  virtual ReadBytes next(unsigned char* buffer, std::size_t size, std::size_t slack) {
    static_cast<void>(slack);
    return ReadBytes::of({buffer, read(buffer, size)});
  }
  /// Asks for the reads from now on to be judged ahead by `judge`, where the
  /// source can (a long file, with a processor to spare); the one before is
  /// dropped. Most sources judge nothing.
  virtual void judgeAhead(std::shared_ptr<const WindowJudge> judge) { static_cast<void>(judge); }
  /// The verdict on the bytes the last `next` gave, when they were judged
  /// whole, as they were given; good until the next call.
  virtual const WindowVerdict* verdict() const noexcept { return nullptr; }
};

/// Looked at after each read of an open file (`waiting` false), and every
/// few milliseconds while a read waits for a pipe or a device to say
/// something (`waiting` true): it may end the reading by raising (the break
/// key during a search).
using ReadCheck = std::function<void(bool waiting)>;

/// Opens files by name.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// What the files opened from now on look at between their reads; none
  /// at first. A file system that never waits may ignore it.
  virtual void setReadCheck(ReadCheck check) { static_cast<void>(check); }
  /// Opens the named file for reading only. A refusal raises the
  /// RunTimeError that stands for the platform's reason (53, 76, 67, 70,
  /// 75, 7, 57, 68, 71 or 72).
  virtual std::unique_ptr<ByteSource> openForReading(std::string_view name) = 0;
};

}  // namespace datainput
