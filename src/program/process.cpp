#include "program/process.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "runtime/errors.h"

namespace program {

// The errors and the fixed texts of the reports.
using namespace runtime;

namespace {

// pendingMessage stands for the break report with a number no error uses.
constexpr int kBreakMessage = 256;

constexpr std::string_view kLineEnd = "\r\n";

// How often a long search brings the screen up to date, and looks for the
// break keys (well within the tenth of a second in which a break is seen).
constexpr std::chrono::milliseconds kShowWhileReading{50};
constexpr std::chrono::milliseconds kLookForBreakEvery{10};

std::string hex4(std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

}  // namespace

Process::Process(const ProcessDevices& devices)
    : devices_(devices),
      console_(devices.inputIsConsole, devices.outputIsConsole, devices.keys, devices.display,
               devices.output),
      files_(devices.files),
      finder_(console_, files_) {
  devices.files.setReadCheck([this](bool waiting) { duringRead(waiting); });
  devices.output.setWaitCheck([this] { whileOutputWaits(); });
}

// A search reads the data file from its first record to its last, which a
// large file, a slow pipe or an endless device makes long: what it has
// found so far is shown (and, while the file keeps it waiting, written out
// when standard output is redirected), and on the console the break keys
// end it between two reads of the file.
void Process::duringRead(bool waiting) {
  const auto now = std::chrono::steady_clock::now();
  if (waiting || now - lastShown_ >= kShowWhileReading) {
    console_.display.show(console_.screen);
    lastShown_ = now;
  }
  if (waiting) {
    console_.screen.passOnStream();
    devices_.output.flush();
  }
  // The keyboard is asked (a system call) only every few milliseconds, so
  // that a search of a large file does not slow down for it.
  if (waiting || now - lastLookedForBreak_ >= kLookForBreakEvery) {
    lastLookedForBreak_ = now;
    console_.keyboard.checkForBreak();
  }
}

// A write-out that waits for a reader of standard output does not make the
// program deaf: the keys that come are looked at as during a search, and a
// break key ends the search (or whatever else was printing). Once the
// program is ending, a break key ends the wait instead: the reader gets at
// most another second to take something.
void Process::whileOutputWaits() {
  if (!ending_) {
    console_.keyboard.checkForBreak();
    return;
  }
  if (console_.keyboard.breakWaiting()) devices_.output.stopWaitingForAStuckReader();
}

int Process::run() {
  for (;;) {
    try {
      if (finder_.run() == finder::Finder::Answer::Restart) {
        restartProgram();
        continue;
      }
      pendingMessage_ = 0;
    } catch (const console::EndOfInput&) {
      // Redirected input ran out while the finder waited for a key: the
      // program ends normally, as after "N".
      pendingMessage_ = 0;
    } catch (const BreakRequest&) {
      reportBreak();
    } catch (const RunTimeError& error) {
      reportFatalError(error.number());
    } catch (const std::bad_alloc&) {
      reportFatalError(kOutOfMemory);
    }
    return terminateProgram();
  }
}

void Process::restartProgram() {
  files_.closeAll();
  finder_.reset();
  pendingMessage_ = 0;
}

// The reports are plain characters: CR LF line ends, no colour of their own,
// each character keeping the colour its cell already has.
void Process::writePlain(std::string_view text) { console_.screen.writePlain(text); }

// Writes out what standard output still holds; false when it has failed.
bool Process::outputWrittenOut() {
  try {
    console_.screen.passOnStream();
    devices_.output.flush();
  } catch (const RunTimeError&) {
    // The sink now says it has failed.
  }
  return !devices_.output.failed();
}

void Process::writeErrorOutput(std::string_view text) {
  if (devices_.errorOutput != nullptr) devices_.errorOutput->write(text);
  reportedOnErrorOutput_ = true;
}

void Process::reportFatalError(int number) {
  ending_ = true;
  pendingMessage_ = number;
  exitStatus_ = 255;
  report_ = kLineEnd;
  report_ += messageText(number);
  report_ += kInText;
  report_ += kModuleText;
  report_ += kModuleName;
  report_ += kAtAddressText;
  report_ += hex4(devices_.codeSegment);
  report_ += ':';
  report_ += hex4(finder_.callSite());
  report_ += kLineEnd;
  // Standard output that has failed cannot take its own report.
  if (!outputWrittenOut()) {
    writeErrorOutput(report_);
    return;
  }
  writePlain(report_);
}

void Process::reportBreak() {
  ending_ = true;
  console_.keyboard.discardWaiting();
  // The user has asked the program to end: a reader that takes nothing
  // does not hold it up for longer than a second.
  devices_.output.stopWaitingForAStuckReader();
  if (!outputWrittenOut()) {
    reportFatalError(kDeviceIoError);
    return;
  }
  pendingMessage_ = kBreakMessage;
  writePlain(kBreakText);
}

void Process::returnPrompt() {
  writePlain(kLineEnd);
  writePlain(kReturnPromptText);
  console_.display.returnPromptPause(console_.screen);
  console_.keyboard.discardWaiting();
  console_.keyboard.readKey();
  // The rest of the key (a key that sends two codes) has come with it; the
  // keys typed behind it are the next program's.
  console_.keyboard.discardTaken();
  writePlain(kLineEnd);
}

int Process::terminateProgram() {
  ending_ = true;
  files_.closeAll();
  // Nothing raised from here on is reported: the report has been made.
  try {
    if (pendingMessage_ != 0 && devices_.inputIsConsole && devices_.outputIsConsole) {
      returnPrompt();
    }
    if (console_.screen.keyRowShown()) console_.screen.setKeyRowShown(false);
    console_.screen.cursorShown = false;
    console_.display.show(console_.screen);
  } catch (...) {
  }
  // A run whose output could not all be written has not succeeded: the
  // last write-out that fails makes it a device I/O error, reported on the
  // error output (or the fatal report already made is repeated there).
  if (!outputWrittenOut() && !reportedOnErrorOutput_) {
    if (exitStatus_ != 255) reportFatalError(kDeviceIoError);
    if (!reportedOnErrorOutput_) writeErrorOutput(report_);
  }
  return exitStatus_;
}

int runProcess(const ProcessDevices& devices) {
  Process process(devices);
  return process.run();
}

}  // namespace program
