// The browser build's held data file (src/web/held_file.h), in the page's
// own file system (emscripten's, in memory), run by node: the windows lent
// from the copy are the file's bytes, with the first byte 26 and the first
// NUL of each where they stand; a file put in place of the held one is read
// as the new file, while a reader of the old one goes on reading the old
// bytes; the memory of an old copy is given back; a break while the copy is
// made leaves none behind; the judges outside the program's memory (the
// page's judge workers) are handed the copy, and a window's verdict from
// them is taken only for its own window and search. Exits 1 and names the
// first fault found.

#include <emscripten.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "datainput/file_system.h"
#include "datainput/input_file.h"
#include "datainput/window_scan.h"
#include "platform/posix_file_system.h"
#include "web/held_file.h"
#include "web/verdict_words.h"

namespace {

using datainput::ByteSource;
using datainput::InputFile;

int faults = 0;

void fault(const std::string& what) {
  std::printf("FAULT: %s\n", what.c_str());
  ++faults;
}

void writeFile(const char* name, const std::string& bytes) {
  // A new file in place of any old one, as the page's worker puts the one
  // the user opens.
  ::unlink(name);
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    throw std::runtime_error(std::string("cannot write ") + name);
  }
}

// Records of the data file's kind, up to `size` bytes.
std::string records(std::size_t size) {
  std::string bytes;
  for (int i = 0; bytes.size() < size; ++i) {
    bytes += std::to_string(200 + i % 800) + ",\"Place number " + std::to_string(i) + "\"\r\n";
  }
  bytes.resize(size);
  return bytes;
}

std::size_t firstOf(const unsigned char* bytes, std::size_t size, unsigned char code) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == code) return i;
  }
  return size;
}

// Every window of the source, looked at against the file's bytes.
void checkWindows(const std::string& label, ByteSource& source, const std::string& bytes) {
  std::vector<unsigned char> buffer(InputFile::kReadSize + InputFile::kSlack);
  std::size_t offset = 0;
  for (int window = 0;; ++window) {
    const datainput::ReadBytes read =
        source.next(buffer.data(), InputFile::kReadSize, InputFile::kSlack);
    const std::string where = label + ", window " + std::to_string(window);
    const std::size_t size = read.bytes.size();
    if (size == 0) break;
    const std::size_t wanted = std::min(InputFile::kReadSize, bytes.size() - offset);
    if (size != wanted) {
      fault(where + ": " + std::to_string(size) + " bytes, not " + std::to_string(wanted));
      return;
    }
    const unsigned char* data = read.bytes.data();
    if (std::string(reinterpret_cast<const char*>(data), size) != bytes.substr(offset, size)) {
      fault(where + ": not the file's bytes");
      return;
    }
    if (read.firstEndMark != firstOf(data, size, 26)) {
      fault(where + ": the first byte 26 at " + std::to_string(read.firstEndMark) + ", not " +
            std::to_string(firstOf(data, size, 26)));
    }
    if (read.firstNul != firstOf(data, size, 0)) {
      fault(where + ": the first NUL at " + std::to_string(read.firstNul) + ", not " +
            std::to_string(firstOf(data, size, 0)));
    }
    // The reader's slack behind the window can be read.
    volatile unsigned char sink = 0;
    for (std::size_t i = 0; i < InputFile::kSlack; ++i) sink = sink ^ data[size + i];
    offset += size;
  }
  if (offset != bytes.size()) {
    fault(label + ": ended after " + std::to_string(offset) + " of " +
          std::to_string(bytes.size()) + " bytes");
  }
}

std::string withAt(std::string bytes, std::initializer_list<std::pair<std::size_t, char>> codes) {
  for (const auto& [at, code] : codes) bytes[at] = code;
  return bytes;
}

struct Opener {
  platform::PosixFileSystem files;
  web::HeldFiles held;
  int checks = 0;
  int breakAtCheck = 0;
  int parts = 0;
  // The most memory in use at a read check.
  std::size_t peak = 0;
  datainput::ReadCheck check = [this](bool) {
    ++checks;
    peak = std::max(peak, static_cast<std::size_t>(mallinfo().uordblks));
    if (checks == breakAtCheck) throw std::runtime_error("break");
  };

  std::unique_ptr<ByteSource> open(const char* name) {
    files.setReadCheck(check);
    return held.read(name, files.openForReading(name), check, [this] { ++parts; });
  }
};

std::size_t inUse() { return static_cast<std::size_t>(mallinfo().uordblks); }

// How many bytes the file system's node of `path` keeps of its own.
// clang-format off
EM_JS(int, nodeBytes, (const char* path), {
  const contents = FS.lookupPath(UTF8ToString(path)).node.contents;
  return contents ? contents.length : 0;
});
// clang-format on

// The bytes of an open file read through the file system from where it
// stands, in reads of 1000 bytes, and a few more from given places.
std::string readThrough(int descriptor) {
  std::string bytes;
  char part[1000];
  for (;;) {
    const ssize_t got = ::read(descriptor, part, sizeof part);
    if (got <= 0) break;
    bytes.append(part, static_cast<std::size_t>(got));
  }
  return bytes;
}

// What the file system gives of the file `name`: its bytes read through
// from the start, its size, and the 5 bytes at `at`.
struct Seen {
  std::string bytes;
  off_t size = -1;
  std::string at;
};

Seen seenThrough(const char* name, off_t at) {
  Seen seen;
  const int descriptor = ::open(name, O_RDONLY);
  if (descriptor < 0) return seen;
  seen.bytes = readThrough(descriptor);
  seen.size = ::lseek(descriptor, 0, SEEK_END);
  char five[5];
  const ssize_t got = ::pread(descriptor, five, sizeof five, at);
  if (got > 0) seen.at.assign(five, static_cast<std::size_t>(got));
  ::close(descriptor);
  return seen;
}

void checkSeen(const std::string& label, const Seen& seen, const std::string& bytes, off_t at) {
  if (seen.bytes != bytes) fault(label + ": other bytes read through the file system");
  if (seen.size != static_cast<off_t>(bytes.size())) fault(label + ": another size");
  if (seen.at != bytes.substr(static_cast<std::size_t>(at), 5))
    fault(label + ": other bytes at a place");
}

// Judges held in the program's memory for the check: each window's verdict
// is made when it is asked for, from the bytes handed over; `give` says
// which window's verdict to give for a window, and whether to move its
// run's start a byte early (none given: no verdict yet).
class Judges final : public web::OutsideJudges {
 public:
  struct Give {
    std::uint32_t window;
    int shift = 0;
  };
  std::string taken;
  int forgotten = 0;
  std::string askedKey;
  std::uint32_t askedFrom = 0;
  std::uint32_t lastSearch = 0;
  // Asks for a verdict with another number than that of the search.
  int strayAsks = 0;
  // The verdicts the reader said it used.
  int usedCount = 0;
  std::map<std::uint32_t, Give> give;

  std::uint32_t take(const unsigned char* data, std::size_t size) override {
    taken.assign(reinterpret_cast<const char*>(data), size);
    held_ = data;
    return ++file_;
  }
  void forget() override { ++forgotten; }
  void used() override { ++usedCount; }
  std::uint32_t judge(std::uint32_t file, std::string_view key, std::uint32_t from) override {
    if (file != file_) return 0;
    askedKey = key;
    askedFrom = from;
    judge_ = datainput::judgeOfKey(key);
    lastSearch += 7;
    return lastSearch;
  }
  std::size_t verdictOf(std::uint32_t search, std::uint32_t window,
                        std::span<std::uint32_t> words) override {
    if (search != lastSearch) ++strayAsks;
    const auto found = give.find(window);
    if (found == give.end()) return 0;
    const Give& given = found->second;
    const std::size_t at = std::size_t{given.window} * InputFile::kReadSize;
    const std::size_t size = std::min(InputFile::kReadSize, taken.size() - at);
    datainput::WindowVerdict verdict{};
    judge_->judge({held_ + at, size}, size, verdict);
    verdict.runFrom = static_cast<std::size_t>(static_cast<long>(verdict.runFrom) + given.shift);
    return web::writeVerdictWords(given.window, verdict, words);
  }

 private:
  const unsigned char* held_ = nullptr;
  std::uint32_t file_ = 0;
  std::shared_ptr<const datainput::WindowJudge> judge_;
};

}  // namespace

int main() {
  constexpr std::size_t kRead = InputFile::kReadSize;
  const std::string base = records(3 * kRead + 100);
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "2"},
      {"one read less a byte", records(kRead - 1)},
      {"one read", records(kRead)},
      {"one read and a byte", records(kRead + 1)},
      {"no NUL, no byte 26", base},
      // NULs in three reads, the file's first at its first byte, one as the
      // last byte of a read and one as the first of the next.
      {"NULs", withAt(base, {{0, '\0'}, {kRead - 1, '\0'}, {kRead, '\0'}, {2 * kRead + 7, '\0'}})},
      {"a NUL in the second read only", withAt(base, {{kRead + 300, '\0'}})},
      // A byte 26 in the second read, NULs before and behind it, another 26
      // in the third.
      {"bytes 26",
       withAt(
           base,
           {{kRead + 5, '\x1a'}, {kRead + 2, '\0'}, {kRead + 9, '\0'}, {2 * kRead + 1, '\x1a'}})},
      {"a byte 26 last", withAt(base, {{base.size() - 1, '\x1a'}})},
  };
  ::mkdir("/data", 0755);
  ::chdir("/data");
  for (const Case& test : cases) {
    writeFile("AC.DAT", test.bytes);
    Opener opener;
    auto source = opener.open("AC.DAT");
    checkWindows(test.label, *source, test.bytes);
    // And the same copy again, lent to the next reader.
    checkWindows(std::string(test.label) + ", read again", *opener.open("AC.DAT"), test.bytes);
  }

  // While a file is held, its node in the file system keeps none of its
  // bytes and reads them from the copy; when the copy goes, the node still
  // there gets them back, and so does one still open after it was removed.
  {
    const std::string bytes = withAt(records(3 * kRead + 777), {{kRead + 3, '\0'}});
    const off_t at = static_cast<off_t>(2 * kRead - 2);
    writeFile("AC.DAT", bytes);
    const std::size_t before = inUse();
    {
      Opener opener;
      checkWindows("a held file", *opener.open("AC.DAT"), bytes);
      if (nodeBytes("/data/AC.DAT") != 0) fault("the held file's node kept its bytes");
      checkSeen("the held file", seenThrough("AC.DAT", at), bytes, at);
      // A second program's copy, made while the first stands in, from the
      // node, and lent as the file.
      Opener second;
      checkWindows("a held file held again", *second.open("AC.DAT"), bytes);
    }
    if (inUse() >= before + bytes.size()) fault("a held copy kept once its holder went");
    if (nodeBytes("/data/AC.DAT") < static_cast<int>(bytes.size())) {
      fault("the node not given its bytes back when the copy went");
    }
    checkSeen("the file after its copy went", seenThrough("AC.DAT", at), bytes, at);

    const int open = [&] {
      Opener opener;
      checkWindows("a held file", *opener.open("AC.DAT"), bytes);
      const int descriptor = ::open("AC.DAT", O_RDONLY);
      // Another file in its place, before the copy goes.
      writeFile("AC.DAT", records(kRead));
      return descriptor;
    }();
    std::string read = readThrough(open);
    ::close(open);
    if (read != bytes) fault("a file removed while open read other bytes once its copy went");
  }

  // The reader's characters are the file's up to its first byte 26.
  {
    const std::string bytes = withAt(base, {{2 * kRead + 40, '\x1a'}});
    writeFile("AC.DAT", bytes);
    Opener opener;
    InputFile file(opener.open("AC.DAT"));
    std::string read;
    while (const auto code = file.nextChar()) read += static_cast<char>(*code);
    if (read != bytes.substr(0, 2 * kRead + 40)) fault("the reader's characters");
  }

  // The read check is looked at after every window, the last (empty) one
  // included.
  {
    writeFile("AC.DAT", base);
    Opener opener;
    opener.open("AC.DAT").reset();
    auto source = opener.open("AC.DAT");
    opener.checks = 0;
    std::vector<unsigned char> buffer(kRead + InputFile::kSlack);
    int windows = 0;
    while (source->next(buffer.data(), kRead, InputFile::kSlack).bytes.size() > 0) ++windows;
    if (windows != 4 || opener.checks != 5) {
      fault("the read check looked at " + std::to_string(opener.checks) + " times over " +
            std::to_string(windows) + " windows");
    }
  }

  // A new file in place of the held one, of the same size: the next reader
  // reads the new bytes, the one that was reading goes on with the old; the
  // old copy's memory is given back once its reader is done with it.
  {
    const std::string first = records(8 * kRead);
    std::string second = first;
    for (char& code : second) code = code == '"' ? '\'' : code;
    writeFile("AC.DAT", first);
    Opener opener;
    auto old = opener.open("AC.DAT");
    std::vector<unsigned char> buffer(kRead + InputFile::kSlack);
    old->next(buffer.data(), kRead, InputFile::kSlack);
    writeFile("AC.DAT", second);
    const std::size_t withOne = inUse();
    checkWindows("the file put in place of the held one", *opener.open("AC.DAT"), second);
    const std::size_t withBoth = inUse();
    if (withBoth < withOne + second.size()) fault("the new file read without a copy of its own");
    // The rest of the old file, after its first window.
    std::size_t offset = kRead;
    for (;;) {
      const datainput::ReadBytes read = old->next(buffer.data(), kRead, InputFile::kSlack);
      if (read.bytes.empty()) break;
      if (std::string(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()) !=
          first.substr(offset, read.bytes.size())) {
        fault("the reader of the replaced file read other bytes");
        break;
      }
      offset += read.bytes.size();
    }
    if (offset != first.size()) fault("the reader of the replaced file ended early");
    old.reset();
    if (inUse() + first.size() > withBoth) fault("the replaced file's copy kept after its reader");
    // Once more in its place, with no reader left: one copy at a time, even
    // while the new one is being made.
    writeFile("AC.DAT", first);
    opener.peak = 0;
    auto back = opener.open("AC.DAT");
    if (opener.peak + first.size() > withBoth) {
      fault("the old copy kept while the new one was made");
    }
    checkWindows("the first file back", *back, first);
    back.reset();
    if (inUse() + first.size() > withBoth) fault("two copies held with one reader");
  }

  // A break while the copy is being made (its reads take the read check's
  // turn) leaves no copy behind: the next reader reads the whole file.
  {
    const std::size_t size = 2 * web::HeldFile::kReadPart + 1000;
    const std::string bytes = records(size);
    writeFile("AC.DAT", bytes);
    Opener opener;
    opener.breakAtCheck = 2;
    bool broke = false;
    try {
      opener.open("AC.DAT");
    } catch (const std::runtime_error&) {
      broke = true;
    }
    if (!broke) fault("no read check while the copy was made");
    opener.breakAtCheck = 0;
    opener.parts = 0;
    checkWindows("after a break while held", *opener.open("AC.DAT"), bytes);
    // Two parts of kReadPart and the rest, each followed by its turn.
    if (opener.parts != 3) fault("a copy in " + std::to_string(opener.parts) + " parts, not 3");
  }

  // Judges outside the program's memory: the copy handed to them is the
  // held one; a search's key and first window go to them once it asks for
  // its reads to be judged; a window's verdict is taken only when its words
  // are of that window, for that search, with its run and records behind
  // line feeds, and the reader judges every other window itself; a new file
  // is handed over anew, and a reader of the old one has nothing judged.
  {
    const std::string bytes = records(6 * kRead + 500);
    writeFile("AC.DAT", bytes);
    Judges judges;
    Opener opener;
    opener.held.judgeBy(&judges);
    auto source = opener.open("AC.DAT");
    if (judges.taken != bytes) fault("the judges were handed other bytes than the file's");
    std::vector<unsigned char> buffer(kRead + InputFile::kSlack);
    source->next(buffer.data(), kRead, InputFile::kSlack);
    const auto judge = datainput::judgeOfKey("PPLACE NUMBER");
    source->judgeAhead(judge);
    if (judges.askedKey != "PPLACE NUMBER" || judges.askedFrom != 1) {
      fault("the judges were asked for the key '" + judges.askedKey + "' from window " +
            std::to_string(judges.askedFrom));
    }
    // Windows 1, 5 and 6 (the last, short): their own verdicts; 2: that of
    // window 3; 3: its own, its run beginning a byte early; 4: none yet.
    judges.give = {{1, {1}}, {2, {3}}, {3, {3, -1}}, {5, {5}}, {6, {6}}};
    for (std::uint32_t window = 1; window <= 6; ++window) {
      const datainput::ReadBytes read = source->next(buffer.data(), kRead, InputFile::kSlack);
      const datainput::WindowVerdict* verdict = source->verdict();
      const std::string where = "judged window " + std::to_string(window);
      const bool own = window == 1 || window == 5 || window == 6;
      if ((verdict != nullptr) != own) {
        fault(where + (verdict != nullptr ? ": a verdict taken" : ": no verdict"));
      }
      if (verdict != nullptr) {
        auto direct = std::make_unique<datainput::WindowVerdict>();
        judge->judge(read.bytes, read.bytes.size(), *direct);
        if (verdict->runFrom != direct->runFrom || verdict->runTo != direct->runTo ||
            verdict->placeCount != direct->placeCount || verdict->placeCount == 0 ||
            verdict->placesEnd != direct->placesEnd ||
            verdict->places[verdict->placeCount - 1].recordStart !=
                direct->places[direct->placeCount - 1].recordStart) {
          fault(where + ": not the judge's verdict");
        }
      }
    }
    if (judges.strayAsks != 0) fault("verdicts asked for with another search's number");
    // Those of windows 1, 5 and 6; not those of 2 (another window's) and 3
    // (its run a byte early), which were given.
    if (judges.usedCount != 3) {
      fault("the reader said it used " + std::to_string(judges.usedCount) + " verdicts, not 3");
    }
    // A new file: the judges drop the old one and are handed the new; the
    // reader of the old file has nothing judged any more.
    auto old = opener.open("AC.DAT");
    old->next(buffer.data(), kRead, InputFile::kSlack);
    const std::string second = records(5 * kRead);
    writeFile("AC.DAT", second);
    const int forgotten = judges.forgotten;
    auto fresh = opener.open("AC.DAT");
    if (judges.forgotten != forgotten + 1 || judges.taken != second) {
      fault("a new file not handed to the judges in place of the old");
    }
    const std::uint32_t searchBefore = judges.lastSearch;
    old->judgeAhead(judge);
    if (judges.lastSearch != searchBefore)
      fault("the reader of the old file had its windows judged");
    fresh->next(buffer.data(), kRead, InputFile::kSlack);
    fresh->judgeAhead(judge);
    if (judges.lastSearch == searchBefore) fault("the new file's windows not judged");
  }

  std::printf(faults == 0 ? "held file: all good\n" : "held file: %d faults\n", faults);
  return faults == 0 ? 0 : 1;
}
