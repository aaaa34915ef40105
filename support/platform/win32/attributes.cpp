// The attribute word, read and written by the real calls.
#include <windows.h>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "support/platform/win32/failure_switch.h"

namespace support::platform {

std::uint32_t GetFileAttributesA(const char* path) {
  if (!path) return InvalidAttributes;
  return ::GetFileAttributesA(path);
}

bool SetFileAttributesA(const char* path, std::uint32_t attributes) {
  if (!path) return false;
  // Asked before the system call, so a switched failure leaves the file's attributes alone. A null
  // path returns earlier and does not use up the countdown.
  if (win32::SwitchedToFail(IoCall::SetAttributes)) return false;
  return ::SetFileAttributesA(path, attributes) != 0;
}

ReadOnlyChange ChangeReadOnly(const char* path, bool readOnly) {
  // The write inside goes through SetFileAttributesA above, so the SetAttributes switch covers it
  // too.
  return ChangeReadOnlyByCalls(path, readOnly);
}

}  // namespace support::platform
