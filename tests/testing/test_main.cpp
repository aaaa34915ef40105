#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tests/testing/file_holder.h"
#include "tests/testing/process_state.h"
#include "tests/testing/wine.h"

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

int HoldOpenUntilEnded(const char* path) {
#ifdef _WIN32
  const HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
#else
  if (::open(path, O_RDONLY | O_CLOEXEC) < 0) return 2;
#endif
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (;;) {
#ifdef _WIN32
    ::Sleep(INFINITE);
#else
    ::pause();
#endif
  }
}

// `--part=<i>/<n>`: this process runs the i-th of n parts of the program's tests. CTest starts
// every test program as a few parts side by side (tests/CMakeLists.txt). A part is a gtest filter
// set in this process only, never through the environment as gtest's own sharding is: the
// test programs that start themselves again with a filter of their own must not inherit it.
constexpr char kPartOption[] = "--part=";

bool ReadPart(const char* text, int* index, int* count) {
  char trailing = 0;
  return std::sscanf(text, "%d/%d%c", index, count, &trailing) == 2 && *count >= 1 && *index >= 1 &&
         *index <= *count;
}

// Every n-th test of the program, as gtest's own sharding picks them: a long suite of cases
// (a failure at every step of every mode) is spread over all parts instead of making one long.
std::string PartFilter(int index, int count) {
  const ::testing::UnitTest& program = *::testing::UnitTest::GetInstance();
  std::string filter;
  int position = 0;
  for (int i = 0; i < program.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *program.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j, ++position) {
      if (position % count + 1 != index) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
    }
  }
  return filter.empty() ? "-*" : filter;  // a part without tests runs nothing
}

// Applies a --part option left over after gtest took its own; false on a malformed one.
bool SelectPart(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kPartOption, std::strlen(kPartOption)) != 0) continue;
    int index = 0;
    int count = 0;
    if (!ReadPart(argv[i] + std::strlen(kPartOption), &index, &count)) {
      std::fprintf(stderr, "%s wants <i>/<n> with 1 <= i <= n: %s\n", kPartOption, argv[i]);
      return false;
    }
    if (GTEST_FLAG_GET(filter) != "*") {
      std::fprintf(stderr, "%s and a test filter cannot be combined\n", kPartOption);
      return false;
    }
    GTEST_FLAG_SET(filter, PartFilter(index, count));
  }
  return true;
}

}  // namespace testing_support

int main(int argc, char** argv) {
  const std::size_t optionLength = std::strlen(testing_support::kHoldOpenOption);
  if (argc == 2 && std::strncmp(argv[1], testing_support::kHoldOpenOption, optionLength) == 0) {
    return testing_support::HoldOpenUntilEnded(argv[1] + optionLength);
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (!testing_support::SelectPart(argc, argv)) return 2;
  testing_support::KeepProcessStateBetweenTests();
  return RUN_ALL_TESTS();
}
