#pragma once
// The text console as the finder sees it: the screen model, the keyboard
// queue and the display they are shown on.

#include "console/byte_sink.h"
#include "console/devices.h"
#include "console/keyboard.h"
#include "console/screen_model.h"

namespace console {

struct Console {
  Console(bool inputIsConsole, bool outputIsConsole, KeySource& keys, Display& display,
          ByteSink& output)
      : inputIsConsole(inputIsConsole),
        outputIsConsole(outputIsConsole),
        display(display),
        screen(outputIsConsole, output),
        keyboard(inputIsConsole, keys, display, screen) {}

  const bool inputIsConsole;
  const bool outputIsConsole;
  Display& display;
  ScreenModel screen;
  Keyboard keyboard;
};

}  // namespace console
