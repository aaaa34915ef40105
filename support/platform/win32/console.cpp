// The key wait and the program's own path.
#include <windows.h>

#include "support/platform/platform.h"

namespace support::platform {
namespace {

// One byte from a standard input that is no console (a pipe or a file); -1 at its end.
int ReadOneByte(HANDLE input) {
  unsigned char byte = 0;
  DWORD read = 0;
  if (!::ReadFile(input, &byte, 1, &read, nullptr) || read != 1) return -1;
  return byte;
}

}  // namespace

int ReadKeyNoEcho() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return -1;
  DWORD savedMode = 0;
  if (!::GetConsoleMode(input, &savedMode)) return ReadOneByte(input);
  // Raw for one key: no echo and no waiting for the end of a line.
  ::SetConsoleMode(input, savedMode & ~DWORD{ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT});
  char key = 0;
  DWORD read = 0;
  const bool gotKey = ::ReadConsoleA(input, &key, 1, &read, nullptr) && read == 1;
  ::SetConsoleMode(input, savedMode);
  return gotKey ? static_cast<unsigned char>(key) : -1;
}

bool GetProgramPath(char* buffer, std::size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = '\0';
  const DWORD capacity = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  const DWORD length = ::GetModuleFileNameA(nullptr, buffer, capacity);
  // A path that did not fit comes back cut to the buffer's length.
  if (length == 0 || length >= capacity) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace support::platform
