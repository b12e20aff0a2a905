#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace platform {

bool localeIsUtf8() {
  const char* found = std::setlocale(LC_CTYPE, "");
  bool utf8 = false;
  if (found != nullptr) {
    const char* codeset = ::nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

}  // namespace platform
