#pragma once
// Drive calls without the critical-error box: a drive without a medium must answer, not ask the
// user. One object holds the quiet mode for its scope.
#include <windows.h>

namespace support::platform::win32 {

class QuietDriveErrors {
 public:
  QuietDriveErrors() : previous_(::SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ~QuietDriveErrors() { ::SetErrorMode(previous_); }
  QuietDriveErrors(const QuietDriveErrors&) = delete;
  QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

 private:
  UINT previous_;
};

}  // namespace support::platform::win32
