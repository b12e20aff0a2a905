// The block classifiers of the browser build (WebAssembly SIMD128) give the
// same masks and pass over the same records as the plain C++ ones, for
// blocks made of the bytes the item rules give a meaning to, in every place
// of a block, and for runs of records of every kind. Run by node; exits 1
// and names the first difference when one is found.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "datainput/block_classifiers.h"

namespace {

using datainput::BlockFunctions;
using datainput::BlockPath;
using datainput::kBlock;

// The bytes the rules look at, and a few they do not.
const std::string kAlphabet =
    std::string("\",\r\n\t 0123456789/:Ee.+-azAZ") + '\0' + '\x1a' + "\x7f\x80\xa0\xff";

BlockFunctions functionsOf(BlockPath path) {
  datainput::useBlockPath(path);
  return datainput::blockFunctions();
}

// Records as a data file holds them: common ones, and now and then one
// with a broken code, a quote, a blank, a long text or a missing line feed.
std::string records(std::mt19937& random, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    std::string code = std::to_string(200 + random() % 800) + ',';
    // Now and then a code or a comma that breaks the common form: one of its
    // four bytes any byte of the alphabet.
    if (random() % 10 == 0) code[random() % 4] = kAlphabet[random() % kAlphabet.size()];
    bytes += code;
    const unsigned kind = random() % 12;
    const std::size_t length = random() % (kind == 0 ? 300 : 40);
    std::string text;
    for (std::size_t j = 0; j < length; ++j) {
      text += kind == 1 ? kAlphabet[random() % kAlphabet.size()]
                        : static_cast<char>('a' + random() % 26);
    }
    if (kind == 2) text = " " + text;
    if (kind == 3) {
      bytes += '"' + text + '"';
    } else {
      bytes += text;
    }
    bytes += kind == 4 ? "\n" : "\r\n";
  }
  return bytes;
}

}  // namespace

int main() {
  const std::vector<BlockPath> paths = datainput::availableBlockPaths();
  if (paths.back() != BlockPath::Simd128 || datainput::blockPath() != BlockPath::Simd128) {
    std::puts("the browser build does not take the SIMD128 block path");
    return 1;
  }
  const BlockFunctions plain = functionsOf(BlockPath::Plain);
  const BlockFunctions simd = functionsOf(BlockPath::Simd128);
  std::mt19937 random(2027);

  // Single blocks: one meaningful byte in each place on a plain ground, then
  // random mixes.
  std::vector<unsigned char> block(kBlock);
  for (int round = 0; round < 20000; ++round) {
    for (std::size_t i = 0; i < kBlock; ++i) {
      block[i] =
          round < 2000 ? 'x' : static_cast<unsigned char>(kAlphabet[random() % kAlphabet.size()]);
    }
    if (round < 2000)
      block[round % kBlock] =
          static_cast<unsigned char>(kAlphabet[(round / kBlock) % kAlphabet.size()]);
    const datainput::BlockMasks a = plain.classify(block.data());
    const datainput::BlockMasks b = simd.classify(block.data());
    if (a.quotes != b.quotes || a.stops != b.stops) {
      std::printf("classify differs in round %d\n", round);
      return 1;
    }
  }

  // Runs of records, passed over from every record start near the front.
  for (int round = 0; round < 300; ++round) {
    // Room behind the bytes, as the window's slack gives it: the code
    // places look two bytes past a block.
    const std::string bytes = records(random, 60);
    std::vector<unsigned char> held(bytes.begin(), bytes.end());
    held.resize(bytes.size() + kBlock, 0);
    const unsigned char* data = held.data();
    std::size_t next = 0;
    for (int start = 0; start < 12 && next < bytes.size(); ++start) {
      std::size_t lastA = 12345;
      std::size_t lastB = 12345;
      const std::size_t a = plain.passOverBlocks(data, next, bytes.size(), lastA);
      const std::size_t b = simd.passOverBlocks(data, next, bytes.size(), lastB);
      if (a != b || lastA != lastB) {
        std::printf("passOverBlocks differs in round %d from %zu: %zu/%zu, not %zu/%zu\n", round,
                    next, b, lastB, a, lastA);
        return 1;
      }
      // The area-code search's pass, for the code of a record further on
      // (its three digits, the first lowest) and for a code none holds.
      const std::size_t later = bytes.find('\n', std::min(bytes.size() - 1, next + 200)) + 1;
      std::uint32_t digits = 0;
      if (later != 0 && later + 3 < bytes.size()) {
        digits = std::uint32_t{data[later]} | std::uint32_t{data[later + 1]} << 8 |
                 std::uint32_t{data[later + 2]} << 16;
      }
      for (const std::uint32_t code : {digits, std::uint32_t{0}}) {
        lastA = 12345;
        lastB = 12345;
        const std::size_t codeA = plain.passOverCodeBlocks(data, next, bytes.size(), code, lastA);
        const std::size_t codeB = simd.passOverCodeBlocks(data, next, bytes.size(), code, lastB);
        if (codeA != codeB || lastA != lastB) {
          std::printf(
              "passOverCodeBlocks differs in round %d from %zu for %06x: %zu/%zu, not %zu/%zu\n",
              round, next, static_cast<unsigned>(code), codeB, lastB, codeA, lastA);
          return 1;
        }
      }
      next = bytes.find('\n', next) + 1;
    }
  }
  std::puts("the SIMD128 block path agrees with the plain one");
  return 0;
}
