/*
 * Runs the GoogleTest tests, or, when the sole argument starts with kHoldOpenOption, acts as a
 * helper process that keeps the file named by the rest of that argument open until it is ended.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tests/support/file_holder.h"
#include "tests/support/wine.h"

namespace testing_support {

// Only Wine's ntdll exports wine_get_version.
bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Returns only when the open fails, with 2 as exit status; otherwise the process's end releases
// the file.
int HoldOpenUntilEnded(const char* path) {
#ifdef _WIN32
  // Without FILE_SHARE_DELETE, Windows refuses to delete or rename the file while this handle is
  // open.
  const HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
#else
  if (::open(path, O_RDONLY | O_CLOEXEC) < 0) return 2;
#endif
  std::fputs("ready\n", stdout);
  // Output to a pipe or file is buffered, and the endless wait below would never flush it.
  std::fflush(stdout);
  for (;;) {
#ifdef _WIN32
    ::Sleep(INFINITE);
#else
    ::pause();
#endif
  }
}

}  // namespace testing_support

int main(int argc, char** argv) {
  const std::size_t optionLength = std::strlen(testing_support::kHoldOpenOption);
  if (argc == 2 && std::strncmp(argv[1], testing_support::kHoldOpenOption, optionLength) == 0) {
    return testing_support::HoldOpenUntilEnded(argv[1] + optionLength);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
