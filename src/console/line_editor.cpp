// The line editor behind editLine: one line of up to 255 characters, typed
// and edited in place right behind the prompt.
//
// The screen cursor always stands on the cell of cursorIndex. Every change
// moves it relative to where it stands, one cell at a time, and rewrites
// only the cells from the first changed character on; the line's cells are
// consecutive and wrap from column 80 to column 1 of the next row, so they
// move up with the window when it scrolls and no absolute position of the
// line needs to be kept.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/key_press.h"
#include "console/line_input.h"
#include "runtime/errors.h"
#include "values/control_codes.h"

namespace console {

namespace {

constexpr std::size_t kMaxLineLength = 255;
// Typed characters that arrive together are entered and echoed together.
constexpr std::size_t kMaxGroupLength = 16;
constexpr std::size_t kTabWidth = 8;
using values::control::kBell;
using values::control::kBlank;
constexpr int kPastLastColumn = ScreenModel::kColumns + 1;

/// What a key press does to the line.
enum class Action {
  Type,
  Accept,
  Backspace,
  Delete,
  Tab,
  ToggleInsert,
  ToggleKeyRow,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  CutToEnd,
  Clear,
  InsertOff,
  Break,
  Ignore,
  Bell,
};

Action characterAction(std::uint8_t code) {
  switch (code) {
    case character::kCtrlB:
      return Action::WordLeft;
    case character::kCtrlE:
      return Action::CutToEnd;
    case character::kCtrlF:
      return Action::WordRight;
    case character::kBackspace:
      return Action::Backspace;
    case character::kTab:
      return Action::Tab;
    case character::kCtrlJ:
      // A line feed never ends the line; it only ends insert mode.
      return Action::InsertOff;
    case character::kCtrlK:
      return Action::Home;
    case character::kEnter:
      return Action::Accept;
    case character::kCtrlN:
      return Action::End;
    case character::kCtrlR:
      return Action::ToggleInsert;
    case character::kCtrlT:
      return Action::ToggleKeyRow;
    case character::kCtrlU:
    case character::kEscape:
      return Action::Clear;
    case character::kCtrlBackslash:
      return Action::Right;
    case character::kCtrlCloseBracket:
      return Action::Left;
    case values::control::kNul:  // only from redirected input
    case character::kCtrlG:
    case character::kCtrlL:
    case character::kCtrl6:
    case character::kCtrlMinus:
      return Action::Bell;
    default:
      // 1, 4, 15-17, 19, 22-26 and 32-255: they show their glyphs.
      return Action::Type;
  }
}

Action extendedAction(std::uint8_t scanCode) {
  if ((scanCode >= scan::kF1 && scanCode <= scan::kF10) || scanCode == scan::kF11 ||
      scanCode == scan::kF12) {
    return Action::Ignore;
  }
  switch (scanCode) {
    case scan::kHome:
      return Action::Home;
    case scan::kLeft:
      return Action::Left;
    case scan::kRight:
      return Action::Right;
    case scan::kEnd:
      return Action::End;
    case scan::kIns:
      return Action::ToggleInsert;
    case scan::kDel:
      return Action::Delete;
    case scan::kCtrlLeft:
      return Action::WordLeft;
    case scan::kCtrlRight:
      return Action::WordRight;
    case scan::kCtrlEnd:
      return Action::CutToEnd;
    default:
      // Up, Down, PgUp, PgDn, Ctrl-Home, Ctrl-PgDn and every other key.
      return Action::Bell;
  }
}

Action actionOf(KeyPress key) {
  if (isBreakKey(key)) return Action::Break;
  switch (key.kind) {
    case KeyKind::Character:
      return characterAction(key.code);
    case KeyKind::Extended:
      return extendedAction(key.code);
    case KeyKind::Break:
      break;
  }
  return Action::Break;
}

bool switchesInsertOff(Action action) {
  switch (action) {
    case Action::Accept:
    case Action::Left:
    case Action::Right:
    case Action::Home:
    case Action::End:
    case Action::WordLeft:
    case Action::WordRight:
    case Action::CutToEnd:
    case Action::Clear:
    case Action::InsertOff:
    case Action::Break:
      return true;
    default:
      return false;
  }
}

// Only ASCII digits and letters make words; codes above 127 separate them.
bool isWordCharacter(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= 'a' && code <= 'z');
}

class LineEditor {
 public:
  explicit LineEditor(Console& console)
      : console_(console),
        screen_(console.screen),
        // With both standard streams redirected nobody can see an echo, and
        // the model must stay as the printed output left it.
        echo_(console.inputIsConsole || console.outputIsConsole) {}

  std::string run();

 private:
  struct Position {
    int row;
    int column;
  };

  void enterPending();
  void enterGroup(std::string_view group);
  void redraw(std::size_t standing, std::size_t first, std::size_t oldLength);
  void writeLine(std::size_t from, std::size_t to);
  void stepBack(std::size_t cells);
  void settle();
  void bell() {
    screen_.writeChar(kBell);
    // In stream mode the bell went to standard output; the terminal that
    // shows the typed line sounds it too.
    if (echo_ && !console_.outputIsConsole) screen_.writeCharOnScreen(kBell);
  }
  Position position() const { return {screen_.row(), screen_.column()}; }
  void restore(Position at) {
    if (echo_) screen_.setCursor(at.row, at.column);
  }

  void backspace();
  void deleteUnderCursor();
  void tab();
  void toggleKeyRow();
  void left();
  void right();
  void home();
  void end();
  void wordLeft();
  void wordRight();
  void cutToEnd();
  void clear();
  std::string accept();
  [[noreturn]] void breakLine();
  [[noreturn]] void endOfInput();

  Console& console_;
  ScreenModel& screen_;
  const bool echo_;
  std::string line_;
  std::size_t cursorIndex_ = 0;
  bool insertMode_ = false;
  std::string pendingGroup_;
};

std::string LineEditor::run() {
  // The cell behind the prompt is written once and stepped back over: a
  // prompt that ended in column 80 wraps now, so the line starts in column 1
  // of the next row.
  if (echo_) {
    screen_.writeCharOnScreen(kBlank);
    stepBack(1);
  }
  for (;;) {
    if (console_.inputIsConsole && !console_.keyboard.keyWaiting()) enterPending();

    // The keyboard shows the model before it waits, so the cursor is set
    // up first.
    screen_.insertCursor = insertMode_;
    screen_.cursorShown = true;
    KeyPress key;
    try {
      key = console_.keyboard.readKey();
    } catch (const EndOfInput&) {
      screen_.cursorShown = false;
      endOfInput();
    }
    screen_.cursorShown = false;

    const Action action = actionOf(key);
    if (action == Action::Type) {
      if (pendingGroup_.size() == kMaxGroupLength) enterPending();
      pendingGroup_.push_back(static_cast<char>(key.code));
      continue;
    }
    enterPending();
    if (switchesInsertOff(action)) insertMode_ = false;
    switch (action) {
      case Action::Accept:
        return accept();
      case Action::Break:
        breakLine();  // ends the line with runtime::BreakRequest
      case Action::Backspace:
        backspace();
        break;
      case Action::Delete:
        deleteUnderCursor();
        break;
      case Action::Tab:
        tab();
        break;
      case Action::ToggleInsert:
        insertMode_ = !insertMode_;
        break;
      case Action::ToggleKeyRow:
        toggleKeyRow();
        break;
      case Action::Left:
        left();
        break;
      case Action::Right:
        right();
        break;
      case Action::Home:
        home();
        break;
      case Action::End:
        end();
        break;
      case Action::WordLeft:
        wordLeft();
        break;
      case Action::WordRight:
        wordRight();
        break;
      case Action::CutToEnd:
        cutToEnd();
        break;
      case Action::Clear:
        clear();
        break;
      case Action::Bell:
        bell();
        break;
      case Action::Type:
      case Action::InsertOff:
      case Action::Ignore:
        break;
    }
  }
}

void LineEditor::enterPending() {
  if (pendingGroup_.empty()) return;
  const std::string group = std::move(pendingGroup_);
  pendingGroup_.clear();
  enterGroup(group);
}

void LineEditor::enterGroup(std::string_view group) {
  const std::size_t oldLength = line_.size();
  const std::size_t newLength =
      insertMode_ ? oldLength + group.size() : std::max(oldLength, cursorIndex_ + group.size());
  if (newLength > kMaxLineLength) {
    // The whole group is dropped, even the part of it that would fit.
    bell();
    return;
  }
  const std::size_t standing = cursorIndex_;
  if (insertMode_) {
    line_.insert(cursorIndex_, group);
  } else {
    line_.replace(cursorIndex_, std::min(group.size(), oldLength - cursorIndex_), group);
  }
  cursorIndex_ += group.size();
  redraw(standing, standing, oldLength);
}

// The cursor stands on the cell of index `standing`: back to `first`,
// rewrite the line from there, blank what it lost, and back to cursorIndex.
void LineEditor::redraw(std::size_t standing, std::size_t first, std::size_t oldLength) {
  if (!echo_) return;
  stepBack(standing - first);
  writeLine(first, line_.size());
  if (oldLength > line_.size()) {
    const std::size_t lost = oldLength - line_.size();
    for (std::size_t i = 0; i < lost; ++i) screen_.writeCharOnScreen(kBlank);
    stepBack(lost);
  }
  stepBack(line_.size() - cursorIndex_);
  settle();
}

// The line holds no code that writeChar acts on, so each one takes a cell.
void LineEditor::writeLine(std::size_t from, std::size_t to) {
  if (!echo_) return;
  for (std::size_t i = from; i < to; ++i) {
    screen_.writeCharOnScreen(static_cast<std::uint8_t>(line_[i]));
  }
}

// One cell left, from column 1 to column 80 of the row above; from past
// the last column back onto column 80.
void LineEditor::stepBack(std::size_t cells) {
  if (!echo_) return;
  int row = screen_.row();
  int column = screen_.column();
  for (std::size_t i = 0; i < cells; ++i) {
    if (column > 1) {
      --column;
    } else if (row > ScreenModel::kWindowTop) {
      --row;
      column = ScreenModel::kColumns;
    }
  }
  screen_.setCursor(row, column);
}

// A cursor that comes to rest past the last column is carried to column 1
// of the next row at once (scrolling on row 24) by writing its cell again.
void LineEditor::settle() {
  if (!echo_ || screen_.column() != kPastLastColumn) return;
  const auto code =
      cursorIndex_ < line_.size() ? static_cast<std::uint8_t>(line_[cursorIndex_]) : kBlank;
  screen_.writeCharOnScreen(code);
  stepBack(1);
}

void LineEditor::backspace() {
  if (line_.empty()) return;
  const std::size_t oldLength = line_.size();
  const std::size_t standing = cursorIndex_;
  // At the start of the line it deletes the character under the cursor.
  if (cursorIndex_ > 0) --cursorIndex_;
  line_.erase(cursorIndex_, 1);
  redraw(standing, cursorIndex_, oldLength);
}

void LineEditor::deleteUnderCursor() {
  if (cursorIndex_ >= line_.size()) return;
  const std::size_t oldLength = line_.size();
  line_.erase(cursorIndex_, 1);
  redraw(cursorIndex_, cursorIndex_, oldLength);
}

// The stops count characters of the line, not screen columns.
void LineEditor::tab() {
  enterGroup(std::string(kTabWidth - cursorIndex_ % kTabWidth, static_cast<char>(kBlank)));
}

void LineEditor::toggleKeyRow() {
  const Position saved = position();
  screen_.setKeyRowShown(!screen_.keyRowShown());
  restore(saved);
}

void LineEditor::left() {
  if (cursorIndex_ == 0) return;
  stepBack(1);
  --cursorIndex_;
}

void LineEditor::right() {
  if (cursorIndex_ == line_.size()) {
    // At the end a blank is typed; insert mode is already off.
    enterGroup(std::string_view(" "));
    return;
  }
  writeLine(cursorIndex_, cursorIndex_ + 1);
  ++cursorIndex_;
  settle();
}

void LineEditor::home() {
  const std::size_t standing = cursorIndex_;
  cursorIndex_ = 0;
  redraw(standing, standing, line_.size());
}

void LineEditor::end() {
  const std::size_t standing = cursorIndex_;
  cursorIndex_ = line_.size();
  redraw(standing, standing, line_.size());
}

void LineEditor::wordLeft() {
  std::size_t target = cursorIndex_;
  while (target > 0 && !isWordCharacter(line_[target - 1])) --target;
  while (target > 0 && isWordCharacter(line_[target - 1])) --target;
  stepBack(cursorIndex_ - target);
  cursorIndex_ = target;
}

void LineEditor::wordRight() {
  std::size_t target = cursorIndex_;
  while (target < line_.size() && isWordCharacter(line_[target])) ++target;
  while (target < line_.size() && !isWordCharacter(line_[target])) ++target;
  writeLine(cursorIndex_, target);
  cursorIndex_ = target;
  settle();
}

void LineEditor::cutToEnd() {
  const std::size_t oldLength = line_.size();
  line_.resize(cursorIndex_);
  redraw(cursorIndex_, cursorIndex_, oldLength);
}

void LineEditor::clear() {
  const std::size_t oldLength = line_.size();
  const std::size_t standing = cursorIndex_;
  line_.clear();
  cursorIndex_ = 0;
  redraw(standing, 0, oldLength);
}

std::string LineEditor::accept() {
  // The next output starts from where the cursor stood, so a line end made
  // on an earlier row of a long line lands over the rest of it.
  const Position pressedAt = position();
  writeLine(cursorIndex_, line_.size());
  if (!console_.outputIsConsole) {
    for (const char byte : line_) screen_.writeChar(static_cast<std::uint8_t>(byte));
  }
  restore(pressedAt);
  return std::move(line_);
}

void LineEditor::breakLine() {
  // "*Break*" belongs where the cursor stands now: right behind the text
  // when it stood at its end.
  const Position breakAt = position();
  writeLine(cursorIndex_, line_.size());
  restore(breakAt);
  throw runtime::BreakRequest{};
}

void LineEditor::endOfInput() {
  enterPending();
  writeLine(cursorIndex_, line_.size());
  cursorIndex_ = line_.size();
  throw runtime::RunTimeError(runtime::kInputPastEndOfFile);
}

}  // namespace

std::string editLine(Console& console) { return LineEditor(console).run(); }

}  // namespace console
