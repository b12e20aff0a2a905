#pragma once
// The area-code finder itself: the title, the one-key menu, the two searches
// and the closing question. Straight-line code over a handful of program-wide
// variables; it catches nothing.

#include <cstdint>

#include "console/console.h"
#include "datainput/input_file.h"
#include "values/single.h"
#include "values/text.h"

namespace values {
class UpperTextSearch;
}

namespace finder {

/// The program-wide variables; all start as 0 or the empty Text.
struct Variables {
  values::Single ruleColumn = 0;
  values::Single pauseCount = 0;
  values::Text keyText;
  values::Text choice;
  values::Text typedCode;
  values::Single areaCode = 0;
  values::Single foundFlag = 0;
  values::Single recordCode = 0;
  values::Text recordLocation;
  values::Text answer;
};

/// Foreground colours the finder uses.
namespace colour {
inline constexpr int kCyan = 3;
inline constexpr int kMagenta = 5;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightMagenta = 13;
inline constexpr int kBrightWhite = 15;
}  // namespace colour

class Finder {
 public:
  Finder(console::Console& console, datainput::FileTable& files);

  /// How a run that the closing question ends goes on.
  enum class Answer {
    Restart,  // "Y": the program runs again from its first statement
    Exit,     // "N": the program ends normally, with status 0
  };

  /// Runs the program from its first statement up to the answer to the
  /// closing question. Any other end is thrown: console::EndOfInput
  /// (redirected input exhausted at a key poll), runtime::BreakRequest or a
  /// runtime::RunTimeError.
  Answer run();

  /// Every variable back to 0 or the empty Text.
  void reset() { variables_ = Variables{}; }
  const Variables& variables() const noexcept { return variables_; }

  /// Where in the finder the service now running was called: the second
  /// group of the fatal report's code location, fixed for each call site.
  std::uint16_t callSite() const noexcept { return callSite_; }

 private:
  void drawTitle();
  /// The menu prompt and its key; true for the location search.
  bool chooseSearch();
  /// false when the typed code is refused (back to the menu).
  bool areaCodeSearch();
  void locationSearch();
  /// The location search's reading of the data file, from its opening to
  /// its closing. A function of its own, never inlined, whose frame holds
  /// nothing to destroy: the browser build's exceptions then cost the calls
  /// made for each record nothing (from a frame with something to destroy,
  /// each call that may throw goes through JavaScript there).
  [[gnu::noinline]] void showLocationsHolding(const values::UpperTextSearch& search);
  /// The records read and the found ones shown, for both searches: up to
  /// the end of the file (true), or until the keyboard holds keys back
  /// (false; Keyboard::keysHeldBack), to be let in before the reading goes
  /// on. Never inlined: the browser build's reading runs without the
  /// instrumentation that a wait for keys needs, and waits only between.
  [[gnu::noinline]] bool readLocationsHolding(const values::UpperTextSearch& search);
  [[gnu::noinline]] bool readCodes();
  /// The closing question and its answer.
  Answer closing();
  void drawRule(int count);
  values::Text waitForKey();
  void at(std::uint16_t site) noexcept { callSite_ = site; }

  console::Console& console_;
  console::ScreenModel& screen_;
  datainput::FileTable& files_;
  Variables variables_;
  std::uint16_t callSite_ = 0;
};

}  // namespace finder
