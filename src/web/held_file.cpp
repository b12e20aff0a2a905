#include "web/held_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "datainput/input_file.h"
#include "values/control_codes.h"
#include "web/file_stand_in.h"
#include "web/verdict_words.h"

namespace web {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr unsigned char kEndMark = values::control::kEndOfFile;

/// Where the first `code` of the window that starts at `at` stands, from
/// the first one of the whole file (`first`): the window holds none before
/// it. Behind the file's first, the window is looked at.
std::size_t placeIn(std::size_t first, std::size_t at, std::span<const unsigned char> window,
                    unsigned char code) noexcept {
  if (first >= at) return std::min(first - at, window.size());
  return datainput::firstPlaceOf(window, code);
}

constexpr std::size_t kWindow = datainput::InputFile::kReadSize;

class LentSource final : public datainput::ByteSource {
 public:
  LentSource(std::shared_ptr<const HeldFile> file, datainput::ReadCheck check,
             OutsideJudges* judges, std::uint32_t judged)
      : file_(std::move(file)), check_(std::move(check)), judges_(judges), judged_(judged) {}

  void judgeAhead(std::shared_ptr<const datainput::WindowJudge> judge) override {
    search_ = 0;
    windowJudged_ = false;
    if (judges_ == nullptr || judged_ == 0 || !judge || offset_ % kWindow != 0) return;
    const std::string key = judge->key();
    if (key.empty()) return;
    if (!words_) {
      words_.reset(new (std::nothrow) std::uint32_t[kMostVerdictWords]);
      verdict_.reset(new (std::nothrow) datainput::WindowVerdict);
      if (!words_ || !verdict_) {
        words_.reset();
        return;
      }
    }
    search_ = judges_->judge(judged_, key, static_cast<std::uint32_t>(offset_ / kWindow));
  }

  const datainput::WindowVerdict* verdict() const noexcept override {
    return windowJudged_ ? verdict_.get() : nullptr;
  }

  std::size_t read(unsigned char* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, file_->size() - offset_);
    if (count > 0) std::memcpy(buffer, file_->data() + offset_, count);
    offset_ += count;
    lookAtCheck();
    return count;
  }

  datainput::ReadBytes next(unsigned char* buffer, std::size_t size, std::size_t slack) override {
    const std::size_t at = offset_;
    const std::size_t count = std::min(size, file_->size() - at);
    // Slack beyond the held copy's: the reader's own buffer has it.
    if (slack > HeldFile::kSlack) return ByteSource::next(buffer, size, slack);
    offset_ += count;
    const std::span<const unsigned char> window{file_->data() + at, count};
    const datainput::ReadBytes lent{window, placeIn(file_->firstEndMark(), at, window, kEndMark),
                                    placeIn(file_->firstNul(), at, window, 0)};
    windowJudged_ = false;
    // Judged only as the judges cut the windows: whole reads from offset 0.
    if (search_ != 0 && size == kWindow && at % kWindow == 0 && count > 0) {
      const auto number = static_cast<std::uint32_t>(at / kWindow);
      const std::size_t words =
          judges_->verdictOf(search_, number, {words_.get(), kMostVerdictWords});
      windowJudged_ = words > 0 &&
                      readVerdictWords({words_.get(), words}, number,
                                       window.first(std::min(count, lent.firstEndMark)), *verdict_);
      if (windowJudged_) judges_->used();
    }
    lookAtCheck();
    return lent;
  }

 private:
  void lookAtCheck() {
    if (check_) check_(false);
  }

  std::shared_ptr<const HeldFile> file_;
  datainput::ReadCheck check_;
  std::size_t offset_ = 0;
  // The judges, the number they hold the file by, and the search they
  // judge for (0: none); the verdict on the window lent last, when it came.
  OutsideJudges* judges_;
  std::uint32_t judged_;
  std::uint32_t search_ = 0;
  std::unique_ptr<std::uint32_t[]> words_;
  std::unique_ptr<datainput::WindowVerdict> verdict_;
  bool windowJudged_ = false;
};

}  // namespace

HeldFile::HeldFile(std::unique_ptr<unsigned char[]> bytes, std::size_t size,
                   const struct stat& status)
    : bytes_(std::move(bytes)),
      size_(size),
      firstEndMark_(size),
      firstNul_(size),
      device_(status.st_dev),
      inode_(status.st_ino),
      statSize_(status.st_size),
      modified_(status.st_mtim) {}

HeldFile::~HeldFile() { endStandIn(bytes_.get()); }

bool HeldFile::standIn(std::string_view name) const {
  if (static_cast<std::uintmax_t>(statSize_) != size_) return false;
  return makeStandIn(std::string(name).c_str(), inode_, bytes_.get(), size_);
}

std::shared_ptr<const HeldFile> HeldFile::hold(datainput::ByteSource& source,
                                               const struct stat& status,
                                               const std::function<void()>& afterPart) {
  if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) >
                                std::numeric_limits<std::size_t>::max() - kSlack) {
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size + kSlack]);
  if (!bytes) return nullptr;
  // Both places are looked for as the parts come in, each until found.
  std::size_t endMark = kNone;
  std::size_t nul = kNone;
  std::size_t filled = 0;
  while (filled < size) {
    unsigned char* const part = bytes.get() + filled;
    const std::size_t got = source.read(part, std::min(kReadPart, size - filled));
    if (afterPart) afterPart();
    if (got == 0) break;
    const std::span<const unsigned char> read{part, got};
    if (endMark == kNone && nul == kNone) {
      const datainput::ReadBytes places = datainput::ReadBytes::of(read);
      if (places.firstEndMark < got) endMark = filled + places.firstEndMark;
      if (places.firstNul < got) nul = filled + places.firstNul;
    } else if (endMark == kNone) {
      if (const std::size_t at = datainput::firstPlaceOf(read, kEndMark); at < got) {
        endMark = filled + at;
      }
    } else if (nul == kNone) {
      if (const std::size_t at = datainput::firstPlaceOf(read, 0); at < got) nul = filled + at;
    }
    filled += got;
  }
  std::fill_n(bytes.get() + filled, kSlack, 0);
  auto held = std::make_shared<HeldFile>(std::move(bytes), filled, status);
  held->firstEndMark_ = std::min(endMark, filled);
  held->firstNul_ = std::min(nul, filled);
  return held;
}

bool HeldFile::isOf(const struct stat& status) const noexcept {
  return status.st_dev == device_ && status.st_ino == inode_ && status.st_size == statSize_ &&
         status.st_mtim.tv_sec == modified_.tv_sec && status.st_mtim.tv_nsec == modified_.tv_nsec;
}

std::unique_ptr<datainput::ByteSource> lendHeldFile(std::shared_ptr<const HeldFile> file,
                                                    datainput::ReadCheck check,
                                                    OutsideJudges* judges, std::uint32_t judged) {
  return std::make_unique<LentSource>(std::move(file), std::move(check), judges, judged);
}

HeldFiles::~HeldFiles() {
  if (judged_ != 0 && judges_ != nullptr) judges_->forget();
}

std::unique_ptr<datainput::ByteSource> HeldFiles::read(
    std::string_view name, std::unique_ptr<datainput::ByteSource> opened,
    const datainput::ReadCheck& check, const std::function<void()>& afterPart) {
  // The exact name is the file opened: the look-up without regard to case
  // is tried only where no file has it.
  struct stat status {};
  if (::stat(std::string(name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return opened;
  if (!held_ || !held_->isOf(status)) {
    // The old copy's memory goes first, for the new one to take its place
    // (an open file that still reads it keeps it until closed).
    held_.reset();
    if (judged_ != 0 && judges_ != nullptr) judges_->forget();
    judged_ = 0;
    held_ = HeldFile::hold(*opened, status, afterPart);
    if (!held_) return opened;
    if (judges_ != nullptr) judged_ = judges_->take(held_->data(), held_->size());
    // Closed first: it reads the node's own bytes, which go.
    opened.reset();
    held_->standIn(name);
  }
  return lendHeldFile(held_, check, judges_, judged_);
}

}  // namespace web
