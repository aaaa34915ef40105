// The tests of a program share a process (CTest runs each program as a few parts). Whatever a
// test changes in its process the next test must not see, so after every test this puts back what
// the process had when the program started: the working directory, the environment (which names
// the drive table file, the time zone and the code page), the drive table and per-drive folders
// read afresh (on Windows the per-drive folders of the environment block), the library's
// process-wide state, the time zone, the failure switches and the signal handlers. A test still
// cleans up what it makes on disk; this only keeps one test's leftovers out of the next.
#include "tests/testing/process_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "support/datetime/stamp.h"
#include "support/foundation/library_state.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/environment.h"

#ifdef _WIN32
#include <windows.h>
#define TEST_ENVIRONMENT _environ
#else
#include <signal.h>
extern char** environ;
#define TEST_ENVIRONMENT environ
#endif

namespace testing_support {
namespace {

using Environment = std::map<std::string, std::string>;

Environment CurrentEnvironment() {
  Environment variables;
  for (char** entry = TEST_ENVIRONMENT; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // Windows keeps its per-drive folders as "=C:=C:\..." entries: not variables a test sets.
    if (!equals || equals == *entry) continue;
    variables.emplace(std::string(*entry, static_cast<std::size_t>(equals - *entry)), equals + 1);
  }
  return variables;
}

void RestoreEnvironment(const Environment& saved) {
  const Environment now = CurrentEnvironment();
  for (const auto& [name, value] : now) {
    if (saved.find(name) == saved.end()) UnsetEnvironment(name);
  }
  for (const auto& [name, value] : saved) {
    const auto found = now.find(name);
    if (found == now.end() || found->second != value) SetEnvironment(name, value);
  }
}

#ifndef _WIN32
// The handlers, ignored signals and blocked signals of the process.
class SignalState {
 public:
  void Save() {
    for (int number = 1; number < NSIG; ++number) {
      saved_[number] = ::sigaction(number, nullptr, &actions_[number]) == 0;
    }
    ::sigprocmask(SIG_SETMASK, nullptr, &mask_);
  }
  void Restore() const {
    for (int number = 1; number < NSIG; ++number) {
      if (saved_[number] && number != SIGKILL && number != SIGSTOP) {
        ::sigaction(number, &actions_[number], nullptr);
      }
    }
    ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }

 private:
  struct sigaction actions_[NSIG] {};
  bool saved_[NSIG] = {};
  sigset_t mask_{};
};
#else
class SignalState {  // Windows has no signal state a test changes
 public:
  void Save() {}
  void Restore() const {}
};
#endif

#ifdef _WIN32
// Windows keeps each drive's current folder in the process's environment block as "=X:", out of
// sight of the C runtime's copy: a letter a test visited would keep its folder for the next test.
class DriveFolders {
 public:
  void Save() { saved_ = Current(); }
  void Restore() const {
    for (const auto& [name, folder] : Current()) {
      if (saved_.find(name) == saved_.end()) ::SetEnvironmentVariableA(name.c_str(), nullptr);
    }
    for (const auto& [name, folder] : saved_)
      ::SetEnvironmentVariableA(name.c_str(), folder.c_str());
  }

 private:
  static Environment Current() {
    Environment folders;
    char* block = ::GetEnvironmentStringsA();
    for (const char* entry = block; entry && *entry; entry += std::strlen(entry) + 1) {
      // "=C:=C:\folder": the name is "=C:", the value follows the second '='.
      if (entry[0] == '=' && entry[1] != '\0' && entry[2] == ':' && entry[3] == '=') {
        folders.emplace(std::string(entry, 3), entry + 4);
      }
    }
    if (block) ::FreeEnvironmentStringsA(block);
    return folders;
  }

  Environment saved_;
};
#else
class DriveFolders {  // the drive table holds them on Linux, and it is read afresh
 public:
  void Save() {}
  void Restore() const {}
};
#endif

class ProcessStateKeeper : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    std::error_code error;
    workingDirectory_ = std::filesystem::current_path(error);
    environment_ = CurrentEnvironment();
    libraryState_ = support::libraryState;
    fixedDateMode_ = support::fixedDateMode;
    signals_.Save();
    driveFolders_.Save();
  }

  // Called after the test's fixture is gone, so its temporary folders are removed already.
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code error;
    if (!workingDirectory_.empty()) std::filesystem::current_path(workingDirectory_, error);
    RestoreEnvironment(environment_);
    support::platform::SelectTestTimeZone(nullptr, nullptr);
    support::platform::ReloadDriveTable();
    support::platform::ClearIoFailures();
    support::platform::FailNthAllocation(0);
    support::libraryState = libraryState_;
    support::fixedDateMode = fixedDateMode_;
    signals_.Restore();
    driveFolders_.Restore();
  }

 private:
  std::filesystem::path workingDirectory_;
  Environment environment_;
  support::LibraryState libraryState_{};
  bool fixedDateMode_ = false;
  SignalState signals_;
  DriveFolders driveFolders_;
};

}  // namespace

void KeepProcessStateBetweenTests() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateKeeper);
}

}  // namespace testing_support
