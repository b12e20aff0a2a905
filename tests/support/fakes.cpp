#include "support/fakes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "runtime/errors.h"

namespace testing_support {

void ScriptedKeys::add(console::KeyPress key) {
  // Once every burst has been handed out, a key added later starts a new one.
  if (bursts_.empty()) bursts_.emplace_back();
  bursts_.back().push_back(key);
}

void ScriptedKeys::type(std::string_view text) {
  for (unsigned char c : text) add(console::characterKey(c));
}

void ScriptedKeys::collect(std::deque<console::KeyPress>& queue, int waitMs) {
  // The first burst is typed ahead; each later one arrives only while the
  // program actually waits for a key with nothing left in its queue.
  if (!started_ && !bursts_.empty()) {
    started_ = true;
    for (const auto& key : bursts_.front()) queue.push_back(key);
    bursts_.pop_front();
  }
  while (queue.empty() && waitMs > 0 && !bursts_.empty()) {
    for (const auto& key : bursts_.front()) queue.push_back(key);
    bursts_.pop_front();
  }
  if (queue.empty() && waitMs > 0 && ++idleWaits > 100000) {
    throw std::runtime_error("the scripted keys ran out while the program waits for one");
  }
}

std::optional<std::uint8_t> ScriptedKeys::readByte() {
  if (bytePosition_ >= bytes.size()) return std::nullopt;
  return static_cast<std::uint8_t>(bytes[bytePosition_++]);
}

namespace {}  // namespace

std::size_t ChunkedSource::read(unsigned char* buffer, std::size_t size) {
  if (requests_ != nullptr) requests_->push_back(size);
  const std::size_t n = std::min({size, chunk_, data_.size() - position_});
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

datainput::ReadBytes ChunkedSource::next(unsigned char* buffer, std::size_t size,
                                         std::size_t slack) {
  lent_.reset();
  lendNext_ = !lendNext_;
  if (lendNext_) {
    lent_.reset(new unsigned char[size + slack]());
    buffer = lent_.get();
  }
  const datainput::ReadBytes read = ByteSource::next(buffer, size, slack);
  judged_ = judge_ != nullptr;
  if (judged_) datainput::judgeRead(*judge_, read, *verdict_);
  return read;
}

std::unique_ptr<datainput::ByteSource> MemoryFileSystem::openForReading(std::string_view name) {
  opened.emplace_back(name);
  auto found = files.find(name);
  if (found == files.end()) throw runtime::RunTimeError(runtime::kFileNotFound);
  return std::make_unique<ChunkedSource>(found->second, found->second.size() + 1);
}

std::string rowText(const console::ScreenModel& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::ScreenModel::kColumns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column).code));
  }
  return text;
}

std::string shownRow(const console::ScreenModel& screen, int row) {
  std::string text = rowText(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string screenText(const console::ScreenModel& screen) {
  std::string text;
  for (int row = 1; row <= console::ScreenModel::kRows; ++row) {
    for (int column = 1; column <= console::ScreenModel::kColumns; ++column) {
      const unsigned char code = screen.cell(row, column).code;
      text.push_back(code < 32 || code == 255 ? '.' : static_cast<char>(code));
    }
    if (row < console::ScreenModel::kRows) text.push_back('\n');
  }
  return text;
}

std::string rowColours(const console::ScreenModel& screen, int row) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string colours;
  for (int column = 1; column <= console::ScreenModel::kColumns; ++column) {
    const std::uint8_t colour = screen.cell(row, column).colour;
    colours.push_back((colour & 0x80) != 0 ? '*' : kHex[colour & 15]);
  }
  return colours;
}

}  // namespace testing_support
