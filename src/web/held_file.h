#pragma once
// A data file held whole in the program's memory, so that a search reads it
// in place: on the page every read(2) is a copy out of the page's file
// system into the program's memory, and a search of a large file made one
// for every 64 KiB. The copy is made once, when a search first opens the
// file, and lent to every search after it, as long as the file stays the
// same; a file put in its place is held anew, and the old copy is freed
// once no open file reads it any more.
//
// While a file is held, its node in the page's file system keeps none of
// its bytes: the node stands in for the held copy, and whatever reads the
// file there reads the copy. When the copy goes while the node is still
// there (or still open), the node gets its bytes back.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "datainput/file_system.h"

namespace web {

/// The bytes of one regular file, with room behind them for the reader's
/// slack, and where its first byte 26 and its first NUL stand.
class HeldFile {
 public:
  /// The bytes behind the file's that may be read and mean nothing (zero).
  static constexpr std::size_t kSlack = 64;
  /// How much of the file one read takes while it is being held: between
  /// two reads the source's read check gets its turn.
  static constexpr std::size_t kReadPart = std::size_t{4} << 20;

  /// Reads the whole of `source`, the file `status` describes (a regular
  /// file), from its first byte, calling `afterPart` after each part: nullptr when the memory for
  /// it cannot be had, and then nothing has been read. Raises what the source's reads raise (a read
  /// error, or the read check's break).
  static std::shared_ptr<const HeldFile> hold(datainput::ByteSource& source,
                                              const struct stat& status,
                                              const std::function<void()>& afterPart);

  /// Whether this is the copy of the file `status` now describes: the same
  /// file, neither replaced nor changed since.
  bool isOf(const struct stat& status) const noexcept;

  const unsigned char* data() const noexcept { return bytes_.get(); }
  std::size_t size() const noexcept { return size_; }
  /// The first byte 26, or size() where there is none.
  std::size_t firstEndMark() const noexcept { return firstEndMark_; }
  /// The first NUL, or size() where there is none.
  std::size_t firstNul() const noexcept { return firstNul_; }

  HeldFile(std::unique_ptr<unsigned char[]> bytes, std::size_t size, const struct stat& status);
  /// Gives the node it stands in for its bytes back, when it is still there.
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  /// Has the file system's node of `name`, when it is still the file held
  /// (a regular file, whole), read this copy in place of its own bytes,
  /// which it drops. Whether it does.
  bool standIn(std::string_view name) const;

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_;
  std::size_t firstEndMark_;
  std::size_t firstNul_;
  dev_t device_;
  ino_t inode_;
  off_t statSize_;
  struct timespec modified_;
};

/// Judges of a held file's windows outside the program's own memory (on
/// the page, the judge workers): each holds a copy of some of its windows
/// and judges them for a search, from its judge's key (WindowJudge::key),
/// and the verdicts come back as words (verdict_words.h) by window number.
/// The windows are those a reader is lent: InputFile::kReadSize bytes from
/// offset 0, with InputFile::kSlack more behind each.
class OutsideJudges {
 public:
  virtual ~OutsideJudges() = default;
  /// Hands the judges a copy of the `size` bytes at `data` (with the
  /// reader's slack behind them), in place of the file they held; gives the
  /// number that stands for it, or 0 when they hold none. The copy may be
  /// made later, from the bytes at `data`, which stay until forget() or
  /// the next take().
  virtual std::uint32_t take(const unsigned char* data, std::size_t size) = 0;
  /// Drops the copy they hold.
  virtual void forget() = 0;
  /// Has the windows of file `file` from window `from` on judged for `key`,
  /// in place of the search judged before; gives the number that stands for
  /// this search, or 0 when nothing is judged for it.
  virtual std::uint32_t judge(std::uint32_t file, std::string_view key, std::uint32_t from) = 0;
  /// Moves the verdict on window `window` judged for search `search`, when
  /// it has come, into `words`; gives how many words it has (0: none yet).
  virtual std::size_t verdictOf(std::uint32_t search, std::uint32_t window,
                                std::span<std::uint32_t> words) = 0;
  /// Told of each verdict the reader uses: one that verdictOf gave, of its
  /// own window and search, that stands the reader's checks.
  virtual void used() = 0;
};

/// The held file read from its first byte, its windows lent in place: the
/// read check is looked at after each, as after each read of a file. With
/// `judges`, which hold the file as number `judged` (not 0), a search's
/// windows are judged there: a window whose verdict has come when it is
/// lent has it, any other is the reader's to judge.
std::unique_ptr<datainput::ByteSource> lendHeldFile(std::shared_ptr<const HeldFile> file,
                                                    datainput::ReadCheck check,
                                                    OutsideJudges* judges = nullptr,
                                                    std::uint32_t judged = 0);

/// The copy of the file opened last, kept for the opens that follow.
class HeldFiles {
 public:
  HeldFiles() = default;
  /// Has the judges drop their copy of the one held.
  ~HeldFiles();
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  /// The judges that each copy is handed to from now on (none at first,
  /// nullptr: none). Those that hold the copy held go on holding it.
  void judgeBy(OutsideJudges* judges) noexcept { judges_ = judges; }
  /// The file just opened under `name` (`opened`, not yet read), as it is
  /// to be read: from a held copy when `name` is a regular file's exact
  /// name and the memory for a copy can be had (the copy made now when the
  /// one held is not of that file as it is now), else `opened` itself.
  /// Raises what the reads of `opened` raise while it is being held.
  /// The copy is made calling `afterPart` after each part.
  std::unique_ptr<datainput::ByteSource> read(std::string_view name,
                                              std::unique_ptr<datainput::ByteSource> opened,
                                              const datainput::ReadCheck& check,
                                              const std::function<void()>& afterPart);

 private:
  std::shared_ptr<const HeldFile> held_;
  OutsideJudges* judges_ = nullptr;
  // The number the judges hold held_ by, or 0.
  std::uint32_t judged_ = 0;
};

}  // namespace web
