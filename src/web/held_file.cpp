#include "web/held_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "values/control_codes.h"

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

class LentSource final : public datainput::ByteSource {
 public:
  LentSource(std::shared_ptr<const HeldFile> file, datainput::ReadCheck check)
      : file_(std::move(file)), check_(std::move(check)) {}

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
                                                    datainput::ReadCheck check) {
  return std::make_unique<LentSource>(std::move(file), std::move(check));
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
    held_ = HeldFile::hold(*opened, status, afterPart);
    if (!held_) return opened;
  }
  return lendHeldFile(held_, check);
}

}  // namespace web
