#include "command/arguments.h"

#include <string>
#include <vector>

namespace command {

namespace {

constexpr std::string_view kDataOption = "--data";

Arguments usageError(std::string message) {
  Arguments arguments;
  arguments.action = Action::UsageError;
  arguments.usageError = std::move(message);
  return arguments;
}

}  // namespace

Arguments parseArguments(std::span<const std::string_view> arguments) {
  Arguments parsed;
  std::vector<std::string_view> texts;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" is a text like any other.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      texts.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == kDataOption || argument.starts_with("--data=")) {
      std::string_view file;
      if (argument == kDataOption) {
        if (i + 1 == arguments.size()) return usageError("option '--data' needs a file name");
        file = arguments[++i];
      } else {
        file = argument.substr(kDataOption.size() + 1);
      }
      if (file.empty()) return usageError("option '--data' needs a file name");
      parsed.dataFile = std::string(file);
    } else {
      return usageError("unknown option '" + std::string(argument) + "'");
    }
  }
  if (help || version) {
    parsed.action = help ? Action::Help : Action::Version;
    return parsed;
  }
  if (texts.size() > 1) {
    return usageError(
        "one look-up at a time (a place of several words goes in quotes: \"new york\")");
  }
  if (texts.size() == 1) {
    parsed.action = Action::LookUp;
    parsed.lookUpText = std::string(texts.front());
  }
  return parsed;
}

bool asksForAreaCode(std::string_view text) noexcept {
  if (text.size() != 3) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace command
