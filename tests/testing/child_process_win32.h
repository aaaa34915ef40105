#pragma once
// The Windows form of ChildProcess (included by child_process.h): CreateProcessA with a command
// line quoted so that the child's C runtime splits it back into exactly the arguments given;
// standard input from a pipe the test writes to, or from NUL; standard output and error into
// files, as on Linux, so that nothing the child writes can fill a pipe nobody reads.
// There is no Windows form of WaitUntilReadingInput: nothing outside a process shows that it sits
// in a read of its standard input, so tests of the key wait write the key at once instead.
#include <windows.h>

#include <string.h>  // _strnicmp

#include <cstring>
#include <string>
#include <vector>

#include "tests/testing/child_process.h"

namespace testing_support {

// One argument as the C runtime reads it back: quoted when empty or holding blanks or quotes,
// with backslashes doubled where a quote follows them.
inline std::string QuotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    CloseInput();
    if (process_ && !finished_) {
      ::TerminateProcess(process_, 1);
      ::WaitForSingleObject(process_, INFINITE);
    }
    if (process_) ::CloseHandle(process_);
  }

  // As on Linux: `args[0]` is a path (or a name the system finds), the environment is this
  // process's plus `overrides`, output and error go to `outputFile` and `outputFile + ".err"`.
  bool Start(const std::vector<std::string>& args, const EnvironmentOverrides& overrides,
             const std::string& outputFile, bool pipeInput) {
    outputFile_ = outputFile;
    HANDLE input = INVALID_HANDLE_VALUE;
    if (pipeInput) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      if (!::CreatePipe(&input, &inputWriter_, &inherit, 0)) return false;
      ::SetHandleInformation(inputWriter_, HANDLE_FLAG_INHERIT, 0);  // the child gets one end
    } else {
      input = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    }
    const HANDLE output = OpenInheritable(outputFile_, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = OpenInheritable(outputFile_ + ".err", GENERIC_WRITE, CREATE_ALWAYS);
    const bool started = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
                         error != INVALID_HANDLE_VALUE &&
                         Spawn(args, MergedEnvironment(overrides), input, output, error);
    for (HANDLE handle : {input, output, error}) {
      if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
    if (!started) CloseInput();
    return started;
  }

  DWORD pid() const { return processId_; }

  bool WriteInput(const std::string& bytes) {
    DWORD written = 0;
    return inputWriter_ != nullptr &&
           ::WriteFile(inputWriter_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) &&
           written == bytes.size();
  }

  void CloseInput() {
    if (inputWriter_) ::CloseHandle(inputWriter_);
    inputWriter_ = nullptr;
  }

  // True once the child has ended on its own; false when the watchdog had to end it.
  bool WaitForExit(int watchdogSeconds) {
    if (!process_) return false;
    if (!finished_) {
      if (::WaitForSingleObject(process_, static_cast<DWORD>(watchdogSeconds) * 1000) !=
          WAIT_OBJECT_0) {
        ::TerminateProcess(process_, 1);
        ::WaitForSingleObject(process_, INFINITE);
        killed_ = true;
      }
      finished_ = true;
      ::GetExitCodeProcess(process_, &exitCode_);
    }
    return !killed_;
  }

  bool Running() {
    return process_ && !finished_ && ::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0;
  }
  bool Exited() const { return finished_ && !killed_; }
  int ExitCode() const { return Exited() ? static_cast<int>(exitCode_) : -1; }
  std::string Output() const { return ReadWholeFile(outputFile_); }
  std::string ErrorOutput() const { return ReadWholeFile(outputFile_ + ".err"); }

 private:
  static HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // "NAME=value\0...\0\0": this process's variables, those named in `overrides` replaced.
  static std::string MergedEnvironment(const EnvironmentOverrides& overrides) {
    std::string block;
    char* strings = ::GetEnvironmentStringsA();
    for (const char* entry = strings; entry && *entry; entry += std::strlen(entry) + 1) {
      const std::string text(entry);
      bool replaced = false;
      for (const auto& [name, value] : overrides) {
        if (_strnicmp(text.c_str(), (name + "=").c_str(), name.size() + 1) == 0) replaced = true;
      }
      if (!replaced) block.append(text).push_back('\0');
    }
    if (strings) ::FreeEnvironmentStringsA(strings);
    for (const auto& [name, value] : overrides) block.append(name + "=" + value).push_back('\0');
    block.push_back('\0');
    return block;
  }

  bool Spawn(const std::vector<std::string>& args, std::string environment, HANDLE input,
             HANDLE output, HANDLE error) {
    std::string commandLine;
    for (const std::string& argument : args) {
      if (!commandLine.empty()) commandLine += ' ';
      commandLine += QuotedArgument(argument);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                          environment.data(), nullptr, &startup, &process)) {
      return false;
    }
    ::CloseHandle(process.hThread);
    process_ = process.hProcess;
    processId_ = process.dwProcessId;
    return true;
  }

  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  HANDLE inputWriter_ = nullptr;
  DWORD exitCode_ = 0;
  bool finished_ = false;
  bool killed_ = false;
  std::string outputFile_;
};

}  // namespace testing_support
