// Text in the ANSI code page, converted by the system.
#include <windows.h>

#include "support/platform/platform.h"

namespace support::platform {

static_assert(sizeof(char16_t) == sizeof(wchar_t));

int WideToAnsi(const char16_t* wide, char* out, int outSize) {
  // With no room WideCharToMultiByte would report the size it needs, which a caller would take
  // for bytes written.
  if (!wide || !out || outSize <= 0) return 0;
  return ::WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(wide), -1, out, outSize,
                               nullptr, nullptr);
}

// CharUpperBuffA folds with the ANSI code page's own rules, which are the rules by which the
// file system matches names here.
const unsigned char* NameCaseFoldTable() {
  static unsigned char table[256];
  for (int byte = 0; byte < 256; ++byte) {
    char one = static_cast<char>(byte);
    ::CharUpperBuffA(&one, 1);
    table[byte] = static_cast<unsigned char>(one);
  }
  return table;
}

}  // namespace support::platform
