#pragma once
// The text console as the finder sees it: the screen model, the keyboard
// queue and the display they are shown on.

#include "console/byte_sink.h"
#include "console/devices.h"
#include "console/keyboard.h"
#include "console/screen_model.h"

namespace console {

struct Console {
  Console(bool inputFromConsole, bool outputToConsole, KeySource& keys, Display& shownOn,
          ByteSink& output)
      : inputIsConsole(inputFromConsole),
        outputIsConsole(outputToConsole),
        display(shownOn),
        screen(outputToConsole, output),
        keyboard(inputFromConsole, keys, shownOn, screen) {}

  const bool inputIsConsole;
  const bool outputIsConsole;
  Display& display;
  ScreenModel screen;
  Keyboard keyboard;
};

}  // namespace console
