// Which file the program reads as its data file: the one named with --data,
// AC.DAT in the current directory, or the installed one when the current
// directory holds none.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/data_file.h"
#include "runtime/errors.h"
#include "support/fakes.h"

namespace {

using command::DataFileSystem;

/// Files by exact name: a name that maps to an error number refuses to
/// open with it; any other missing name raises 53.
class RefusingFileSystem final : public datainput::FileSystem {
 public:
  std::map<std::string, std::string, std::less<>> files;
  std::map<std::string, int, std::less<>> refusals;
  std::vector<std::string> opened;
  std::unique_ptr<datainput::ByteSource> openForReading(std::string_view name) override {
    opened.emplace_back(name);
    if (const auto refused = refusals.find(name); refused != refusals.end()) {
      throw runtime::RunTimeError(refused->second);
    }
    const auto found = files.find(name);
    if (found == files.end()) throw runtime::RunTimeError(runtime::kFileNotFound);
    return std::make_unique<testing_support::ChunkedSource>(found->second, 64);
  }
};

constexpr int kOpened = 0;
const std::string kInstalled = "/opt/zonedex/share/zonedex/AC.DAT";

struct Case {
  std::string name;
  std::optional<std::string> namedFile;
  std::map<std::string, std::string, std::less<>> files;
  std::map<std::string, int, std::less<>> refusals;
  bool hasInstalled;
  // What opening "AC.DAT" gives: kOpened, or the error number raised.
  int outcome;
  std::vector<std::string> opened;
  std::string lastTried;
  bool installedAsked;
};

TEST(DataFileSystem, OpensTheNamedFileOrTheCurrentDirectorysOrTheInstalledOne) {
  const Case cases[] = {
      {"AC.DAT in the current directory",
       {},
       {{"AC.DAT", "x"}, {kInstalled, "y"}},
       {},
       true,
       kOpened,
       {"AC.DAT"},
       "AC.DAT",
       false},
      {"none here: the installed one",
       {},
       {{kInstalled, "y"}},
       {},
       true,
       kOpened,
       {"AC.DAT", kInstalled},
       kInstalled,
       true},
      {"none here, none installed (the build tree)",
       {},
       {},
       {},
       false,
       runtime::kFileNotFound,
       {"AC.DAT"},
       "AC.DAT",
       true},
      {"installed one gone: the missing one is this directory's",
       {},
       {},
       {{kInstalled, runtime::kPathNotFound}},
       true,
       runtime::kFileNotFound,
       {"AC.DAT", kInstalled},
       "AC.DAT",
       true},
      {"unreadable here: no fall-back",
       {},
       {{kInstalled, "y"}},
       {{"AC.DAT", runtime::kPathFileAccessError}},
       true,
       runtime::kPathFileAccessError,
       {"AC.DAT"},
       "AC.DAT",
       false},
      {"installed one unreadable",
       {},
       {},
       {{kInstalled, runtime::kPathFileAccessError}},
       true,
       runtime::kPathFileAccessError,
       {"AC.DAT", kInstalled},
       kInstalled,
       true},
      {"named: that file by its exact name",
       std::string("mine.dat"),
       {{"./mine.dat", "m"}, {"AC.DAT", "x"}},
       {},
       true,
       kOpened,
       {"./mine.dat"},
       "mine.dat",
       false},
      {"named with a folder",
       std::string("/data/mine.dat"),
       {{"/data/mine.dat", "m"}},
       {},
       true,
       kOpened,
       {"/data/mine.dat"},
       "/data/mine.dat",
       false},
      {"named and missing: no fall-back",
       std::string("mine.dat"),
       {{"AC.DAT", "x"}, {kInstalled, "y"}},
       {},
       true,
       runtime::kFileNotFound,
       {"./mine.dat"},
       "mine.dat",
       false},
  };
  for (const Case& c : cases) {
    RefusingFileSystem files;
    files.files = c.files;
    files.refusals = c.refusals;
    bool installedAsked = false;
    DataFileSystem data(files, c.namedFile, [&]() -> std::optional<std::string> {
      installedAsked = true;
      if (!c.hasInstalled) return std::nullopt;
      return kInstalled;
    });
    int outcome = kOpened;
    try {
      EXPECT_NE(data.openForReading("AC.DAT"), nullptr) << c.name;
    } catch (const runtime::RunTimeError& error) {
      outcome = error.number();
    }
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_EQ(files.opened, c.opened) << c.name;
    EXPECT_EQ(data.lastTried(), c.lastTried) << c.name;
    EXPECT_EQ(installedAsked, c.installedAsked) << c.name;
  }
}

TEST(DataFileSystem, PassesOtherNamesOnAsTheyAre) {
  testing_support::MemoryFileSystem files;
  files.files["OTHER.DAT"] = "x";
  DataFileSystem data(files, std::string("mine.dat"), [] { return std::optional<std::string>(); });
  EXPECT_NE(data.openForReading("OTHER.DAT"), nullptr);
  EXPECT_EQ(files.opened, std::vector<std::string>{"OTHER.DAT"});
}

}  // namespace
