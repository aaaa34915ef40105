#pragma once
// Where Wine answers differently from Windows, a test skips under Wine and names the deviation
// (the list and the reasons are in docs/platform.md); on Windows and on Linux it runs in full.
#include <gtest/gtest.h>

namespace testing_support {

// True inside a Windows program run by Wine (defined in test_main.cpp, so that no test file
// gets <windows.h> with this header).
bool RunningUnderWine();

}  // namespace testing_support

// Skips the rest of the test under Wine, with the deviation named.
#define SKIP_UNDER_WINE(deviation)                                                      \
  do {                                                                                  \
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
