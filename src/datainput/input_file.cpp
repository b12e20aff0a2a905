#include "datainput/input_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "runtime/errors.h"

namespace datainput {

namespace {

/// Characters that no file name may hold: the wildcards, the characters
/// that the command shells of both worlds give a meaning to, and every
/// control code (NUL above all, which would cut the name short on its way
/// to the platform).
bool isAllowedInFileName(unsigned char code) {
  if (code < 32 || code == 127) return false;
  constexpr std::string_view kRefused = "*?\"<>|";
  return kRefused.find(static_cast<char>(code)) == std::string_view::npos;
}

}  // namespace

InputFile::InputFile(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)),
      // Left as it comes: a short file's read touches only the pages it
      // fills (the slack behind each read is cleared by fill).
      buffer_(new unsigned char[kReadSize + kSlack]),
      data_(buffer_.get()) {}

std::optional<unsigned char> InputFile::nextCharSlow() {
  // The window is used up: the data ends at a byte 26, for good, or the
  // buffer is filled again.
  if (endOfData_ || markInBuffer_ || !fill()) {
    endOfData_ = true;
    return std::nullopt;
  }
  return data_[position_++];
}

bool InputFile::fill() {
  // The state is whole again before the read, should the read raise.
  position_ = 0;
  limit_ = 0;
  const ReadBytes read = source_->next(buffer_.get(), kReadSize, kSlack);
  data_ = read.bytes.data();
  const std::size_t filled = std::min(read.bytes.size(), kReadSize);
  if (data_ == buffer_.get()) std::memset(buffer_.get() + filled, 0, kSlack);
  markInBuffer_ = read.firstEndMark < filled;
  limit_ = std::min(filled, read.firstEndMark);
  nextNul_ = std::min(read.firstNul, limit_);
  verdict_ = filled == read.bytes.size() ? source_->verdict() : nullptr;
  placesBehind_ = 0;
  if (verdict_ != nullptr) {
    // The places were written on another processor: all of them asked for
    // at once, rather than waited for one line at a time as they are used.
    const auto* const places = reinterpret_cast<const unsigned char*>(verdict_->places.data());
    const std::size_t bytes = verdict_->placeCount * sizeof(JudgedPlace);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(places + at);
  }
  return limit_ > 0;
}

JudgedWindow InputFile::judgedFrom(const WindowVerdict& verdict) noexcept {
  JudgedWindow here;
  const std::size_t from = position_;
  here.base = from;
  // Those behind the read position are left out: the reading goes through
  // them once for the whole read, not once for each record it stops at.
  const std::span<const JudgedPlace> places(verdict.places.data(), verdict.placeCount);
  seekJudgedPlace(places, placesBehind_, from);
  here.places = places.subspan(placesBehind_);
  if (verdict.placesEnd > from) here.placesEnd = verdict.placesEnd - from;
  if (verdict.runFrom >= from) {
    here.runFrom = verdict.runFrom - from;
    here.runTo = verdict.runTo - from;
    here.lastStart = verdict.lastStart - from;
    here.placesFrom = here.runFrom;
  } else if (from < verdict.runTo && data_[from - 1] == values::control::kLineFeed) {
    // A record of the run begins here: a line feed of the run ends the one
    // before.
    here.runTo = verdict.runTo - from;
    here.lastStart = verdict.lastStart - from;
  }
  return here;
}

void InputFile::findNextNul() noexcept { nextNul_ = position_ + firstPlaceOf(window(), 0); }

FileTable::FileTable(FileSystem& files) : files_(files) {}

FileTable::~FileTable() = default;

void FileTable::openForInput(const values::Text& name, int fileNumber) {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber || name.empty()) {
    throw runtime::RunTimeError(runtime::kBadFileNameOrNumber);
  }
  const values::Text upperName = values::toUpper(name);
  for (const char code : upperName.view()) {
    if (!isAllowedInFileName(static_cast<unsigned char>(code))) {
      throw runtime::RunTimeError(runtime::kBadFileName);
    }
  }
  if (open_[fileNumber]) throw runtime::RunTimeError(runtime::kFileAlreadyOpen);
  try {
    // Both are made before anything is registered: a refusal or a lack of
    // memory leaves the number free, and the opened file is closed again.
    auto file = std::make_unique<InputFile>(files_.openForReading(upperName.view()));
    open_[fileNumber] = std::move(file);
  } catch (const std::bad_alloc&) {
    throw runtime::RunTimeError(runtime::kOutOfMemory);
  }
}

void FileTable::closeFile(int fileNumber) {
  if (fileNumber >= 1 && fileNumber <= kMaxFileNumber) open_[fileNumber].reset();
}

void FileTable::closeAll() {
  for (auto& file : open_) file.reset();
}

void FileTable::notOpen() { throw runtime::RunTimeError(runtime::kBadFileNameOrNumber); }

}  // namespace datainput
