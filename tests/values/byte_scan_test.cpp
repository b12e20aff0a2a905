#include "values/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(FindAnyOf, FindsTheFirstWantedByteAtEveryPlace) {
  // Every size up to three words, every place of the wanted byte, and a
  // second one behind it that must not be taken instead.
  constexpr std::array<unsigned char, 2> kWanted = {'"', 0};
  for (std::size_t size = 0; size <= 24; ++size) {
    const std::vector<unsigned char> plain(size, 'x');
    EXPECT_EQ(values::findAnyOf(plain.data(), size, kWanted), size) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::vector<unsigned char> bytes(size, 'x');
      bytes[at] = 0;
      if (at + 3 < size) bytes[at + 3] = '"';
      EXPECT_EQ(values::findAnyOf(bytes.data(), size, kWanted), at) << size << " @" << at;
    }
  }
}

TEST(FindAnyOf, MarksNoByteThatOnlyResemblesTheWantedOne) {
  // Bytes that differ from the wanted one in the high bit alone, or by one,
  // around it and in every place of a word.
  struct Case {
    unsigned char wanted;
    unsigned char other;
  };
  constexpr Case kCases[] = {{0, 0x80},      {0x7f, 0xff},   {0x80, 0},    {'"', '"' + 128},
                             {'"', '"' - 1}, {'"', '"' + 1}, {0xff, 0x7f}, {0, 1}};
  for (const auto& c : kCases) {
    for (std::size_t size = 1; size <= 17; ++size) {
      std::vector<unsigned char> bytes(size, c.other);
      const std::array<unsigned char, 1> wanted = {c.wanted};
      EXPECT_EQ(values::findAnyOf(bytes.data(), size, wanted), size)
          << int{c.wanted} << " among " << int{c.other} << ", " << size;
      bytes[size - 1] = c.wanted;
      EXPECT_EQ(values::findAnyOf(bytes.data(), size, wanted), size - 1)
          << int{c.wanted} << " behind " << int{c.other} << ", " << size;
    }
  }
}

TEST(BytesBelow, MarksExactlyTheBytesBelowTheLimit) {
  using values::byte_scan_detail::bytesBelow;
  using values::byte_scan_detail::loadPart;
  for (const unsigned limit : {1u, 14u, 45u, 128u}) {
    for (unsigned code = 0; code < 256; ++code) {
      // The byte in the middle of a word of bytes that are not below.
      const std::array<unsigned char, 8> bytes = {
          0xff, 0xff, 0xff, static_cast<unsigned char>(code), 0x80, 0xff, 0xff, 0xff};
      const std::uint64_t marks =
          bytesBelow(loadPart(bytes.data(), 8), static_cast<unsigned char>(limit));
      EXPECT_EQ(marks, code < limit ? std::uint64_t{0x80} << 24 : 0) << code << " < " << limit;
    }
  }
}

TEST(CopyNoneBelow, CopiesEverySizeAndTellsOfAByteBelowTheLimitAtAnyPlace) {
  // Every size up to three pieces of sixteen, with no byte below 14 (14
  // itself is not) or with one at each place: the copy is whole, nothing
  // beyond it is written, and only the bytes below tell.
  const std::string plain("\x0e\x7f\x80\xff", 4);
  for (std::size_t size = 0; size <= 48; ++size) {
    std::string from;
    for (std::size_t i = 0; i < size; ++i) from.push_back(plain[i % plain.size()]);
    for (std::size_t place = 0; place <= size; ++place) {
      for (const char below : {'\0', '\r'}) {
        std::string bytes = from;
        if (place < size) bytes[place] = below;
        std::string to(size + 16, 'x');
        const bool none = values::copyNoneBelow(bytes.data(), size, to.data(), 14);
        EXPECT_EQ(none, place == size) << size << " bytes, " << int{below} << " at " << place;
        if (none) {
          EXPECT_EQ(to.substr(0, size), bytes) << size;
        }
        EXPECT_EQ(to.substr(size), std::string(16, 'x')) << size << ", " << place;
      }
    }
  }
}

TEST(ProcessorFeatures, Avx2IsWhatTheCompilersOwnLookUpSays) {
  // The C library's record of the processor is read instead of asking it
  // again; both must tell the same.
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(values::processorHasAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(values::processorHasAvx2());
#endif
}

}  // namespace
