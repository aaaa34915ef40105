#pragma once
// Where Wine answers differently from Windows, a test skips under Wine and names the deviation
// (the list and the reasons are in docs/platform.md); on Windows and on Linux it runs in full.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_support {

// True inside a Windows program run by Wine: only Wine's ntdll exports wine_get_version.
inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace testing_support

// Skips the rest of the test under Wine, with the deviation named.
#define SKIP_UNDER_WINE(deviation)                                          \
  do {                                                                      \
    if (::testing_support::RunningUnderWine()) GTEST_SKIP() << "Wine: " << (deviation); \
  } while (false)

// Skips the rest of the test where the library runs on Windows: for what only the Linux
// emulation has (its drive table, stored attribute bits, mount(8)).
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Windows: " << (reason)
#else
#define SKIP_ON_WINDOWS(reason) \
  do {                          \
  } while (false)
#endif
