#pragma once
// The program's own texts, as the tests expect them on the screen.

#include <string>

namespace testing_support {

inline const std::string kTitle = " Zonedex v2.0 by Qelvor!";
inline const std::string kMenuPrompt = "Enter the [A]rea Code or the [L]ocation? ";
inline const std::string kAreaCodePrompt = "Please Enter a 3 digit AC: ";
inline const std::string kLocationPrompt = "Enter a full or partial location name: ";
inline const std::string kClosingQuestion = "Find another? (y/n): ";
inline const std::string kReturnPrompt = "Press any key to return to system";

}  // namespace testing_support
