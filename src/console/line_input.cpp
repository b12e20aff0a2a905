// Prompted line input: the prompt, the edited line, its line end, and the
// field scanner's verdict on it.

#include "console/line_input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datainput/field_scanner.h"
#include "runtime/errors.h"

namespace console {

namespace {

void writeText(ScreenModel& screen, std::string_view text) {
  for (const char byte : text) screen.writeChar(static_cast<std::uint8_t>(byte));
}

}  // namespace

void inputLine(Console& console, const LineRequest& request,
               std::initializer_list<datainput::Field> fields) {
  ScreenModel& screen = console.screen;
  std::vector<datainput::ItemKind> kinds;
  kinds.reserve(fields.size());
  for (const auto& field : fields) kinds.push_back(datainput::kindOf(field));

  for (;;) {
    // Character by character, not as a printed text: a prompt that reaches
    // column 80 simply wraps, with no line end first.
    writeText(screen, request.prompt.view());
    if (request.addQuestionMark) writeText(screen, "? ");

    const std::string line = editLine(console);
    if (!request.stayOnLine) {
      screen.endLine();
      // In stream mode the line end went to standard output only; the model,
      // which the editor echoes on and whose cursor row the caller reads,
      // moves to the next row as the console would.
      if (!console.outputIsConsole) screen.advanceLine();
    }

    std::optional<std::vector<datainput::ItemValue>> values;
    try {
      values = datainput::scanLineItems(line, kinds);
    } catch (const runtime::RunTimeError& error) {
      // An error of a typed item is shown and the line asked for again.
      screen.endLine();
      writeText(screen, runtime::messageText(error.number()));
    }

    if (values) {
      std::size_t item = 0;
      for (const auto& field : fields) datainput::store(field, (*values)[item++]);
      return;
    }

    screen.endLine();
    writeText(screen, runtime::kRedoText);
    screen.endLine();
  }
}

}  // namespace console
