#pragma once
// Another process that holds a file open until it is stopped: this test program itself, started
// again with --hold-open=<file> (test_main.cpp opens the file, says "ready" and waits). The same
// on both systems, so the tests of sharing violations need no shell or tool of the system.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/testing/child_process.h"

namespace testing_support {

// The option that makes a test program hold a file open (handled in test_main.cpp).
inline constexpr char kHoldOpenOption[] = "--hold-open=";

// Opens `path` for reading, writes "ready" and waits to be ended; 2 when the file cannot be
// opened.
int HoldOpenUntilEnded(const char* path);

inline std::string OwnProgram() {
#ifdef _WIN32
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
#else
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
#endif
}

class FileHolder {
 public:
  // `logFile` takes the holder's output.
  FileHolder(const std::string& file, const std::string& logFile) {
    if (!child_.Start({OwnProgram(), kHoldOpenOption + file}, {}, logFile, false)) return;
    for (int i = 0; i < 3000 && !ready_ && child_.Running(); ++i) {
      ready_ = child_.Output().rfind("ready", 0) == 0;
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FileHolder() { Stop(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  bool ready() const { return ready_; }
  // Ends the holder at once; its file is free afterwards.
  void Stop() {
    if (stopped_) return;
    child_.WaitForExit(0);
    stopped_ = true;
  }

 private:
  ChildProcess child_;
  bool ready_ = false;
  bool stopped_ = false;
};

}  // namespace testing_support
