// A Windows host program that sees both <windows.h> and the library's public headers, in the
// order WINDOWS_FIRST chooses. That it compiles and links is most of the proof; running it shows
// the library's records and calls are the system's own.
#ifdef WINDOWS_FIRST
#include <windows.h>

#include "support/support.h"
#else
#include "support/support.h"

#include <windows.h>
#endif

#include <cstdio>
#include <type_traits>

using namespace support;  // the way many hosts write it: FILETIME must not become ambiguous

static_assert(std::is_same_v<FILETIME, ::FILETIME>);
static_assert(std::is_same_v<SYSTEMTIME, ::SYSTEMTIME>);

int main(int argc, char** argv) {
  if (argc < 1) return 1;
  char program[MAX_PATH];
  if (!platform::GetProgramPath(program, sizeof(program))) return 2;
  // The library's name, and the spelling a host wrote before: both reach the library.
  const DWORD system = ::GetFileAttributesA(program);
  if (platform::GetFileAttributesA(program) != system) return 3;
  if (platform::GetFileAttributes(program) != system) return 4;

  // A FILETIME of the system goes into the library and back without conversion.
  ::FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  SYSTEMTIME fromLibrary;
  ::SYSTEMTIME fromSystem;
  if (!platform::FileTimeToSystemTime(&now, &fromLibrary) ||
      !::FileTimeToSystemTime(&now, &fromSystem)) {
    return 5;
  }
  if (fromLibrary.wYear != fromSystem.wYear || fromLibrary.wSecond != fromSystem.wSecond) return 6;
  std::puts("host program ok");
  return 0;
}
