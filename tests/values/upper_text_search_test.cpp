#include "values/upper_text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/checks.h"
#include "values/text.h"

namespace {

using testing_support::shown;
using values::Text;
using values::UpperTextSearch;

// A text shown byte by byte, so that a failure names bytes above 127.
std::string codes(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) out += std::to_string(static_cast<unsigned char>(byte)) + " ";
  return out;
}

TEST(UpperTextSearch, FindsThePatternInTheUpperCasedSubject) {
  struct Case {
    std::string_view subject;
    std::string_view pattern;
    int position;
  };
  constexpr Case kCases[] = {
      // Already in capitals, as findText takes them.
      {"NEW YORK", "YORK", 5},
      {"NEW YORK", "NEW", 1},
      {"NEW YORK", "W Y", 3},
      {"NEW YORK", "YORKS", 0},
      {"NEW YORK", "NEW YORK CITY", 0},
      {"AAAB", "AAB", 2},
      // The subject as stored, in any case; across words too.
      {"New York City", "YORK", 5},
      {"new york city", "K CI", 8},
      {"New York City", "NEW YORK CITY", 1},
      {"Eastbrook, Upper", "BROOK", 5},
      {"Code,Location", "CAT", 8},
      // The first place, where the pattern overlaps itself or nearly fits.
      {"ABABAC", "ABAC", 3},
      {"aaaaab", "AAB", 4},
      {"MANHATTAMANHATTAN", "MANHATTAN", 9},
      {"xmanhattan", "MANHATTAN", 2},
      {"Manhattan", "MANHATTAN", 1},
      {"Manhattax", "MANHATTAN", 0},
      {"NY", "NY", 1},
      {"NY", "YN", 0},
      // Long subjects: the match in the first sixteen places, in the next,
      // in the last ones, and only as a near miss.
      {"manhattan, Manhattan Beach and more", "MANHATTAN", 1},
      {"Kansas: Junction City, Manhattan, Wamego", "MANHATTAN", 24},
      {"Kansas: Junction City, Ogden, Wamego, Manhattan", "MANHATTAN", 39},
      {"Kansas: Junction City, Ogden, Wamego, Manhattax", "MANHATTAN", 0},
      {"Kansas: Junction City, Ogden, Wamego, Manhattan", "MN", 0},
      {"Kansas: Junction City, Ogden, Wamego, Manhattan", "AN", 2},
      {"Alabama: Alexander City, Opelika, Auburn, Yantley", "YANT", 43},
      {"\xa6labama: Alexander City, Opelika, Auburn, Yantley", "ALAB", 1},
      {"Alabama: Alexander City, Opelika, Auburn, \x98"
       "antley",
       "YANT", 43},
      // One byte, at each place of the eight-byte words and at the end.
      {"abcdefghijklmnopq", "H", 8},
      {"abcdefghijklmnopq", "I", 9},
      {"abcdefghijklmnopq", "P", 16},
      {"abcdefghijklmnopq", "Q", 17},
      {"abcdefghijklmnopq", "Z", 0},
      {"k", "K", 1},
      // A small letter never stands in an upper-cased text.
      {"york", "york", 0},
      {"york", "Y", 1},
      {"york", "y", 0},
      {"YORK", "ORk", 0},
      // The empty pattern and the empty subject.
      {"York", "", 1},
      {"", "", 0},
      {"", "Y", 0},
  };
  for (const auto& c : kCases) {
    const UpperTextSearch search{Text(c.pattern)};
    EXPECT_EQ(search.findIn(Text(c.subject)), c.position)
        << shown(c.subject) << " / " << shown(c.pattern);
  }
}

TEST(UpperTextSearch, FoldsTheCodePage850Pairs) {
  struct Case {
    std::string_view subject;
    std::string_view pattern;
    int position;
  };
  constexpr Case kCases[] = {
      // 130 (e acute) becomes 144, 164 (n tilde) becomes 165.
      {"Qu\x82"
       "bec",
       "QU\x90"
       "BEC",
       1},
      {"Espa\xa4"
       "a",
       "\xa5", 5},
      {"Espa\xa4"
       "a",
       "A\xa5"
       "A",
       4},
      // 166 becomes a plain A, 152 a plain Y, 167 a plain O.
      {"x\xa6", "A", 2},
      {"x\xa6", "XA", 1},
      {"\x98"
       "es",
       "YES", 1},
      {"r\xa7", "RO", 1},
      // The second byte of a pair stays; the first is never found.
      {"\x9a", "\x9a", 1},
      {"\x81", "\x9a", 1},
      {"\x81", "\x81", 0},
      {"ab\x81", "B\x81", 0},
      // Bytes in no pair, and NUL, are compared as they are.
      {"a\xf0"
       "b",
       "\xf0"
       "B",
       2},
      {std::string_view("a\0b", 3), std::string_view("\0B", 2), 2},
  };
  for (const auto& c : kCases) {
    const UpperTextSearch search{Text(c.pattern)};
    EXPECT_EQ(search.findIn(Text(c.subject)), c.position)
        << codes(c.subject) << " / " << codes(c.pattern);
  }
}

TEST(UpperTextSearch, GivesWhatFindTextGivesOnTheUpperCasedCopy) {
  // Short texts over a few bytes that fold into each other, so that
  // matches, near matches and overlaps are frequent.
  constexpr std::string_view kAlphabet("aAbB\xa6\x81\x9a y", 9);
  std::mt19937 random(20240611);
  const auto randomText = [&](std::size_t most) {
    std::string bytes(random() % (most + 1), ' ');
    for (char& byte : bytes) byte = kAlphabet[random() % kAlphabet.size()];
    return Text(bytes);
  };
  for (int round = 0; round < 40000; ++round) {
    // Half of the patterns hold bytes that upper-casing never gives; short
    // and long subjects, with few and with many places for the pattern.
    const Text typed = randomText(round % 4 == 0 ? 12 : 4);
    const Text pattern = round % 2 == 0 ? values::toUpper(typed) : typed;
    const Text subject = randomText(round % 3 == 0 ? 70 : 30);
    const UpperTextSearch search(pattern);
    ASSERT_EQ(search.findIn(subject), values::findText(values::toUpper(subject), pattern))
        << codes(subject.view()) << " / " << codes(pattern.view());
  }
}

TEST(UpperTextSearch, MatchesAtWhereTheUpperCasedBytesThereAreThePattern) {
  // Patterns of many lengths; subjects in capitals, small letters and
  // mixed case, with the code page 850 letters that fold to capitals (166
  // to A, 152 to Y), and with one byte wrong at every place: the bytes next
  // to the letters ('@', '[', '`', '{') and two above 127.
  constexpr std::string_view kLetters("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  for (std::size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 24, 63, 64, 65, 80}) {
    std::string upper;
    for (std::size_t i = 0; i < length; ++i) upper += kLetters[(i * 7) % kLetters.size()];
    upper[length / 2] = 'A';
    upper[length - 1] = 'Y';
    std::string small = upper;
    for (char& byte : small) byte = static_cast<char>(byte + 32);
    std::string mixed = upper;
    for (std::size_t i = 0; i < length; i += 2) mixed[i] = small[i];
    std::string folded = mixed;
    folded[length / 2] = '\xa6';
    folded[length - 1] = '\x98';
    const UpperTextSearch search{Text(upper)};
    std::vector<std::pair<std::string, bool>> subjects = {
        {upper, true}, {small, true}, {mixed, true}, {folded, true}};
    for (std::size_t i = 0; i < length; ++i) {
      for (const char wrong : {'@', '[', '`', '{', '\x80', '\xe9'}) {
        std::string near = mixed;
        near[i] = wrong;
        subjects.emplace_back(near, false);
      }
    }
    for (const auto& [subject, expected] : subjects) {
      // What the search compares: the pattern against the subject's first
      // `length` bytes upper-cased.
      ASSERT_EQ(values::toUpper(Text(subject)).view() == upper, expected) << codes(subject);
      // Read from memory that ends with the subject: nothing beyond it.
      const auto held = std::make_unique<unsigned char[]>(subject.size());
      std::copy(subject.begin(), subject.end(), held.get());
      EXPECT_EQ(search.matchesAt(held.get()), expected) << length << ": " << codes(subject);
    }
  }
}

TEST(UpperTextSearch, NextPlaceSkipsOnlyPlacesWhoseRarestBytesCannotFit) {
  struct Case {
    std::string_view bytes;
    std::string_view pattern;
    std::size_t from;
    std::size_t place;  // the size of the bytes: none
  };
  const Case kCases[] = {
      {"xxmanhattanxx", "MANHATTAN", 0, 2},
      // Only the two bytes least often met in names are looked at, here M
      // and H: a place where they fit is given, one where only the first
      // and the last do is passed over.
      {"xxmXXhXXXXXxx", "MANHATTAN", 0, 2},
      {"xxmanXattanxx", "MANHATTAN", 0, 13},
      {"..........................................................j.....x...", "JOY NEXT", 0, 58},
      {"...................................................................jOY NEXT", "JOY NEXT", 0,
       67},
      {"xxmanhattanxx", "MANHATTAN", 3, 13},
      // The pattern must fit before the end.
      {"xxmanhattan", "MANHATTAN", 0, 2},
      {"xxmanhatta", "MANHATTAN", 0, 10},
      {"ab", "ABC", 0, 2},
      // Far into a long run: sixteen places at a time, and the last ones.
      {"......................................Mn..", "MN", 0, 38},
      {"......................................Mn..", "MN", 39, 42},
      {"..........................................mN", "MN", 5, 42},
      {"ab..........................................", "AB", 1, 44},
      // Code-page 850 letters fold to their capitals: 0x81 is u with
      // diaeresis, 0x9a its capital.
      {"....................\x81x\x9a", "\x9a\x9a", 0, 23},
      {"....................\x81\x9a", "\x9a\x9a", 0, 20},
      // A small letter in the pattern is what upper-casing never gives.
      {"....................ab..", "aB", 0, 24},
      // One byte.
      {"....................Q...", "Q", 0, 20},
      {"....................q...", "Q", 0, 20},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(codes(c.bytes) + "/ " + codes(c.pattern) + "from " + std::to_string(c.from));
    const UpperTextSearch search{Text(c.pattern)};
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(search.nextPlace(bytes, c.bytes.size(), c.from), c.place);
  }
}

TEST(UpperTextSearch, NoMatchLiesBeforeTheNextPlace) {
  constexpr std::string_view kAlphabet("aAbB\xa6\x81\x9a y", 9);
  std::mt19937 random(991);
  const auto randomText = [&](std::size_t most) {
    std::string bytes(random() % (most + 1), ' ');
    for (char& byte : bytes) byte = kAlphabet[random() % kAlphabet.size()];
    return bytes;
  };
  for (int round = 0; round < 20000; ++round) {
    const Text pattern = values::toUpper(Text(randomText(round % 4 == 0 ? 6 : 3)));
    if (pattern.empty()) continue;
    // Long subjects too, for the turns of 64 places with AVX2.
    const std::string subject = randomText(round % 2 == 0 ? 80 : 300);
    UpperTextSearch search(pattern);
    if (round % 8 == 0) {
      // Its bytes chosen by a sample, too.
      const std::string sample = randomText(6000) + std::string(70000, 'a');
      search.fitPlacesTo(reinterpret_cast<const unsigned char*>(sample.data()), sample.size());
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(subject.data());
    const std::size_t from = subject.empty() ? 0 : random() % subject.size();
    const std::size_t place = search.nextPlace(bytes, subject.size(), from);
    // With AVX2 or without, the same place.
    search.allowAvx2(false);
    ASSERT_EQ(search.nextPlace(bytes, subject.size(), from), place);
    // The first place at or after `from` where the whole pattern occurs.
    const Text upper = values::toUpper(Text(subject));
    const std::size_t found = upper.view().find(pattern.view(), from);
    SCOPED_TRACE(codes(subject) + "/ " + codes(pattern.view()) + "from " + std::to_string(from));
    ASSERT_LE(place, subject.size());
    ASSERT_GE(place, std::min(from, subject.size()));
    if (found != std::string_view::npos) {
      ASSERT_LE(place, found);
    }
    if (place < subject.size()) {
      ASSERT_LE(place + pattern.size(), subject.size());
      // The bytes there fit the pattern's in two places at least (in all
      // of a pattern of one or two).
      std::size_t fitting = 0;
      for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (upper.view()[place + i] == pattern.view()[i]) ++fitting;
      }
      EXPECT_GE(fitting, std::min<std::size_t>(2, pattern.size()));
    }
  }
}

TEST(UpperTextSearch, FittedToASampleLooksAtTheBytesThatFitFewestPlacesThere) {
  // In these names P and K stand three apart in every record, E and K
  // seven apart in none: fitted to them, the search looks at bytes that no
  // place there fits, where at first it looked at P and K.
  std::string names;
  while (names.size() < 64 * 1024) names += "212,Glen Park, Oak Park, Deer Park\r\n";
  const auto* bytes = reinterpret_cast<const unsigned char*>(names.data());
  const UpperTextSearch search{Text("ELM PARK")};
  EXPECT_LT(search.nextPlace(bytes, names.size(), 0), 16u);
  // Bytes short of a whole read of 64 KiB come from a short file: the
  // choice stays.
  search.fitPlacesTo(bytes, 64 * 1024 - 1);
  EXPECT_LT(search.nextPlace(bytes, names.size(), 0), 16u);
  search.fitPlacesTo(bytes, names.size());
  EXPECT_EQ(search.nextPlace(bytes, names.size(), 0), names.size());
  // A match is found still, wherever it is (past the 16 KiB counted too).
  for (const std::size_t at : {std::size_t{0}, std::size_t{1000}, names.size() - 8}) {
    std::string with = names;
    with.replace(at, 8, "eLm PaRk");
    const auto* withBytes = reinterpret_cast<const unsigned char*>(with.data());
    EXPECT_EQ(search.nextPlace(withBytes, with.size(), 0), at) << at;
  }
}

}  // namespace
