#include "finder/finder.h"

#include "console/line_input.h"
#include "runtime/errors.h"
#include "values/number_syntax.h"
#include "values/upper_text_search.h"

namespace finder {

namespace {

using values::Text;

constexpr int kDataFile = 1;
constexpr int kTitleRuleLength = 50;
constexpr int kClosingRuleLength = 79;
constexpr int kPauseSteps = 100;
constexpr unsigned char kRuleCharacter = 196;  // the horizontal box-drawing line

const Text& dataFileName() {
  static const Text name("AC.DAT");
  return name;
}

// Fixed places of the service calls, reported as the second group of the
// code location when the call fails. They only have to stay the same for the
// same call from run to run.
enum CallSite : std::uint16_t {
  kSiteTitle = 0x0010,
  kSiteMenu = 0x0062,
  kSiteAreaPrompt = 0x00C4,
  kSiteAreaInput = 0x00E1,
  kSiteAreaNumber = 0x00F8,
  kSiteAreaOpen = 0x0131,
  kSiteAreaAtEnd = 0x0149,
  kSiteAreaRead = 0x0163,
  kSiteAreaFound = 0x0199,
  kSiteAreaNotFound = 0x01DA,
  kSiteAreaClose = 0x021B,
  kSiteLocationInput = 0x0254,
  kSiteLocationEcho = 0x028A,
  kSiteLocationOpen = 0x02AE,
  kSiteLocationAtEnd = 0x02C6,
  kSiteLocationRead = 0x02E0,
  kSiteLocationMatch = 0x0312,
  kSiteLocationFound = 0x0336,
  kSiteLocationClose = 0x03B5,
  kSiteClosing = 0x03C9,
  kSiteRule = 0x0442,
  kSiteKey = 0x0481,
};

}  // namespace

Finder::Finder(console::Console& console, datainput::FileTable& files)
    : console_(console), screen_(console.screen), files_(files) {}

Finder::Answer Finder::run() {
  drawTitle();
  for (;;) {
    if (chooseSearch()) {
      locationSearch();
      break;
    }
    if (areaCodeSearch()) break;
  }
  return closing();
}

void Finder::drawTitle() {
  at(kSiteTitle);
  screen_.clearScreen();
  screen_.setForeground(colour::kDarkGrey);
  drawRule(kTitleRuleLength);
  at(kSiteTitle);
  screen_.printText(Text(">"), false);
  screen_.setForeground(colour::kBrightWhite);
  screen_.printText(Text(" Zonedex v2.0 by Qelvor!"), true);
}

bool Finder::chooseSearch() {
  for (;;) {
    at(kSiteMenu);
    screen_.setForeground(colour::kLightMagenta);
    screen_.printText(Text("Enter the [A]rea Code or the [L]ocation? "), false);
    screen_.setForeground(colour::kMagenta);
    variables_.choice = waitForKey();
    at(kSiteMenu);
    if (variables_.choice == Text("L")) {
      screen_.printText(Text("Location"), true);
      return true;
    }
    if (variables_.choice == Text("A")) {
      screen_.printText(Text("Area Code"), true);
      return false;
    }
    // Any other key prints the prompt again; it no longer fits behind the
    // first one, so printText starts it on the next row.
  }
}

bool Finder::areaCodeSearch() {
  Variables& v = variables_;
  at(kSiteAreaPrompt);
  screen_.printText(Text("Please Enter a 3 digit AC: "), false);
  screen_.setForeground(colour::kLightMagenta);  // the typed code is echoed in this colour
  at(kSiteAreaInput);
  console::inputLine(console_, console::LineRequest{}, {&v.typedCode});
  if (values::textLength(v.typedCode) > 3) return false;
  at(kSiteAreaNumber);
  v.areaCode = values::toSingle(values::textToNumber(v.typedCode));
  if (v.areaCode < 100) return false;
  if (v.areaCode > 999) return false;

  at(kSiteAreaOpen);
  files_.openForInput(dataFileName(), kDataFile);
  v.foundFlag = 0;
  while (!readCodes()) console_.keyboard.letKeysIn();
  if (v.foundFlag != 1) {
    at(kSiteAreaNotFound);
    screen_.setForeground(colour::kBrightWhite);
    screen_.printText(Text("Sorry,"), false);
    console::printNumber(screen_, v.areaCode);
    screen_.printText(Text("was not located in our extensive AC database!"), true);
  }
  at(kSiteAreaClose);
  files_.closeFile(kDataFile);
  screen_.setForeground(colour::kDarkGrey);
  return true;
}

bool Finder::readCodes() {
  Variables& v = variables_;
  for (;;) {
    at(kSiteAreaAtEnd);
    if (files_.atEndOfFile(kDataFile)) return true;
    at(kSiteAreaRead);
    // Records whose codes differ are read without stopping here: the
    // variables end as reading them one by one leaves them.
    if (files_.readToCode(kDataFile, v.recordCode, v.recordLocation, v.areaCode)) {
      at(kSiteAreaFound);
      screen_.setForeground(colour::kCyan);
      screen_.printText("AC Found:", true);
      screen_.setForeground(colour::kLightCyan);
      screen_.printText(v.recordLocation, true);
      v.foundFlag = 1;
    }
    if (console_.keyboard.keysHeldBack()) return false;
  }
}

void Finder::locationSearch() {
  Variables& v = variables_;
  screen_.setForeground(colour::kCyan);
  at(kSiteLocationInput);
  console::LineRequest request;
  request.prompt = Text("Enter a full or partial location name: ");
  console::inputLine(console_, request, {&v.keyText});

  // Back to the row the line input has just ended, at the first typed
  // column, to write the text again in capitals.
  at(kSiteLocationEcho);
  screen_.setForeground(colour::kLightCyan);
  screen_.locateCursor(screen_.cursorRow() - 1, 40);
  // The typed text in capitals: the same for every record, so made once,
  // and looked for in each location upper-cased without copying it.
  const Text upperKey = values::toUpper(v.keyText);
  screen_.printText(upperKey, true);
  const values::UpperTextSearch search(upperKey);
  showLocationsHolding(search);
}

void Finder::showLocationsHolding(const values::UpperTextSearch& search) {
  at(kSiteLocationOpen);
  files_.openForInput(dataFileName(), kDataFile);
  while (!readLocationsHolding(search)) console_.keyboard.letKeysIn();
  at(kSiteLocationClose);
  files_.closeFile(kDataFile);
}

bool Finder::readLocationsHolding(const values::UpperTextSearch& search) {
  Variables& v = variables_;
  for (;;) {
    at(kSiteLocationAtEnd);
    if (files_.atEndOfFile(kDataFile)) return true;
    at(kSiteLocationRead);
    // Records whose locations do not hold the typed text are read without
    // stopping here: the variables end as reading them one by one leaves
    // them.
    const bool found =
        files_.readToLocationHolding(kDataFile, v.areaCode, v.recordLocation, search);
    at(kSiteLocationMatch);
    if (found) {
      at(kSiteLocationFound);
      screen_.setForeground(colour::kLightCyan);
      screen_.printText("Location Found:", true);
      screen_.setForeground(colour::kCyan);
      screen_.printText(v.recordLocation, false);
      screen_.printText(" (", false);
      screen_.setForeground(colour::kLightCyan);
      console::printTrimmedNumber(screen_, v.areaCode);
      screen_.setForeground(colour::kCyan);
      screen_.printText(")", true);
    }
    if (console_.keyboard.keysHeldBack()) return false;
  }
}

Finder::Answer Finder::closing() {
  at(kSiteClosing);
  screen_.setForeground(colour::kDarkGrey);
  drawRule(kClosingRuleLength);
  at(kSiteClosing);
  screen_.setForeground(colour::kLightGrey);
  screen_.printText(Text("Find another? (y/n): "), false);
  screen_.setForeground(colour::kBrightWhite);
  for (;;) {
    variables_.answer = waitForKey();
    at(kSiteClosing);
    if (variables_.answer == Text("Y")) {
      screen_.printText(Text("Yes"), true);
      return Answer::Restart;
    }
    if (variables_.answer == Text("N")) {
      screen_.printText(Text("No"), true);
      return Answer::Exit;
    }
    // Any other key leaves no trace; keep waiting.
  }
}

void Finder::drawRule(int count) {
  Variables& v = variables_;
  at(kSiteRule);
  const Text rule = values::charText(kRuleCharacter);
  for (v.ruleColumn = 1; v.ruleColumn <= static_cast<values::Single>(count); v.ruleColumn += 1) {
    // The pause is an empty count; the display adds the real, small delay
    // that lets the rule be seen to grow on a terminal.
    for (v.pauseCount = 1; v.pauseCount <= static_cast<values::Single>(kPauseSteps);
         v.pauseCount += 1) {
    }
    screen_.printText(rule, false);
    console_.display.ruleStep(screen_);
  }
}

Text Finder::waitForKey() {
  Variables& v = variables_;
  at(kSiteKey);
  v.keyText = Text();
  while (values::textLength(v.keyText) == 0) v.keyText = console_.keyboard.pollKey();
  return values::toUpper(v.keyText);
}

}  // namespace finder
