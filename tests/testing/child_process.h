#pragma once
// Real child processes for tests: started with an argument vector (never a shell), standard input
// from a pipe the test writes to (or /dev/null), standard output and error into files, so that a
// grandchild that keeps them open (a FUSE daemon, say) can never make a test wait for end of file.
//
// Every wait has a watchdog that kills the child when it has not finished long after it should
// have; a test asserts only whether the child finished and what it wrote, never how fast.
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using EnvironmentOverrides = std::vector<std::pair<std::string, std::string>>;

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testing_support

#ifdef _WIN32
#include "tests/testing/child_process_win32.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    CloseInput();
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Starts `args[0]` (a path, or a name looked up in PATH) with the environment of this process
  // plus `overrides`. With `pipeInput` standard input is a pipe that stays open until
  // CloseInput, else /dev/null. Output and error go to `outputFile` and `outputFile + ".err"`.
  bool Start(const std::vector<std::string>& args, const EnvironmentOverrides& overrides,
             const std::string& outputFile, bool pipeInput) {
    outputFile_ = outputFile;
    int inputPipe[2] = {-1, -1};
    if (pipeInput && ::pipe2(inputPipe, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeInput) {
      posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string errorFile = outputFile_ + ".err";
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    std::vector<std::string> environment = MergedEnvironment(overrides);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    int failed = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeInput) {
      ::close(inputPipe[0]);
      inputFd_ = inputPipe[1];
    }
    if (failed != 0) {
      pid_ = -1;
      CloseInput();
      return false;
    }
    return true;
  }

  pid_t pid() const { return pid_; }

  bool WriteInput(const std::string& bytes) {
    return inputFd_ >= 0 &&
           ::write(inputFd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  void CloseInput() {
    if (inputFd_ >= 0) ::close(inputFd_);
    inputFd_ = -1;
  }

  // True once the child has ended on its own; false when the watchdog had to kill it.
  bool WaitForExit(int watchdogSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
    while (!PollExit()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        finished_ = true;
        killed_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !killed_;
  }

  // True when the child sits in a read of its standard input (its key wait); false when it
  // ended first or the watchdog ran out. The kernel's record of the blocking system call makes
  // this a fact rather than a guess about how long the child takes to get there.
  bool WaitUntilReadingInput(int watchdogSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
    while (std::chrono::steady_clock::now() <= deadline) {
      if (PollExit()) return false;
      if (BlockedInStdinRead()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool Running() { return !PollExit(); }
  bool Exited() const { return finished_ && !killed_ && WIFEXITED(status_); }
  int ExitCode() const { return Exited() ? WEXITSTATUS(status_) : -1; }
  std::string Output() const { return ReadWholeFile(outputFile_); }
  std::string ErrorOutput() const { return ReadWholeFile(outputFile_ + ".err"); }

 private:
  bool PollExit() {
    if (finished_) return true;
    if (pid_ <= 0) return true;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) finished_ = true;
    return finished_;
  }

  // /proc/<pid>/syscall starts with the number of the system call the process is blocked in and
  // its first argument: read (SYS_read) of descriptor 0.
  bool BlockedInStdinRead() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
    long number = -1;
    std::string firstArgument;
    if (!(in >> number >> firstArgument)) return false;
    return number == SYS_read && firstArgument == "0x0";
  }

  static std::vector<std::string> MergedEnvironment(const EnvironmentOverrides& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
      std::string text(*entry);
      bool replaced = false;
      for (const auto& [name, value] : overrides) {
        if (text.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
      }
      if (!replaced) merged.push_back(text);
    }
    for (const auto& [name, value] : overrides) merged.push_back(name + "=" + value);
    return merged;
  }

  static std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
  }

  pid_t pid_ = -1;
  int inputFd_ = -1;
  int status_ = 0;
  bool finished_ = false;
  bool killed_ = false;
  std::string outputFile_;
};

}  // namespace testing_support
#endif  // _WIN32

namespace testing_support {

// Runs a command to its end with standard input from the null device and its output in
// `logFile`; its exit code, or -1 when it could not start or the watchdog ended it.
inline int RunToEnd(const std::vector<std::string>& args, const std::string& logFile,
                    int watchdogSeconds = 60, const EnvironmentOverrides& overrides = {}) {
  ChildProcess child;
  if (!child.Start(args, overrides, logFile, false)) return -1;
  if (!child.WaitForExit(watchdogSeconds)) return -1;
  return child.ExitCode();
}

}  // namespace testing_support
