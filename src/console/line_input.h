#pragma once
// The edited input line (editLine) and prompted line input (inputLine).

#include <initializer_list>
#include <string>

#include "console/console.h"
#include "datainput/item.h"
#include "values/text.h"

namespace console {

/// Edits one line of up to 255 characters from the cell where the cursor
/// stands and returns it once Enter is pressed, with the screen cursor set
/// back to where it stood when Enter was pressed. Throws
/// runtime::BreakRequest for Ctrl-C or the break key (the cursor then
/// stands where "*Break*" belongs); raises RunTimeError 62 when redirected
/// standard input runs out.
std::string editLine(Console& console);

/// What inputLine asks for.
struct LineRequest {
  values::Text prompt;
  bool addQuestionMark = false;
  bool stayOnLine = false;
};

/// Writes the prompt, edits a line, ends it and stores its items into the
/// fields; a line that does not fit, or whose items raise a RunTimeError, is
/// answered with "Redo from start" and asked for again. The editor's
/// runtime::BreakRequest and RunTimeError 62 pass through.
void inputLine(Console& console, const LineRequest& request,
               std::initializer_list<datainput::Field> fields);

}  // namespace console
