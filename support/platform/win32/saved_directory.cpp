// The working directory held in its wide form, with every drive's current directory, so that
// going back never depends on what the ANSI code page can name.
#include <windows.h>

#include <new>
#include <string>

#include "support/platform/platform.h"

namespace support::platform {

struct SavedDirectory {
  std::wstring current;
  // The per-drive current directories the C runtime keeps in the "=X:" variables; empty for a
  // drive that has none.
  std::wstring perDrive[26];
};

namespace {

std::wstring DriveVariable(int index) {
  return std::wstring{L'=', static_cast<wchar_t>(L'A' + index), L':'};
}

// The value of a variable, or empty when it is not set.
std::wstring ReadVariable(const std::wstring& name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

bool ReadCurrentDirectory(std::wstring* out) {
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return false;
  out->assign(needed, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(needed, out->data());
  if (length == 0 || length >= needed) return false;
  out->resize(length);
  return true;
}

}  // namespace

SavedDirectory* SaveWorkingDirectory() {
  auto* saved = new (std::nothrow) SavedDirectory;
  if (!saved) return nullptr;
  if (!ReadCurrentDirectory(&saved->current)) {
    delete saved;
    return nullptr;
  }
  for (int index = 0; index < 26; ++index)
    saved->perDrive[index] = ReadVariable(DriveVariable(index));
  return saved;
}

bool RestoreWorkingDirectory(const SavedDirectory* saved) {
  if (!saved) return false;
  if (!::SetCurrentDirectoryW(saved->current.c_str())) return false;
  for (int index = 0; index < 26; ++index) {
    const std::wstring& directory = saved->perDrive[index];
    ::SetEnvironmentVariableW(DriveVariable(index).c_str(),
                              directory.empty() ? nullptr : directory.c_str());
  }
  return true;
}

void ReleaseSavedDirectory(SavedDirectory* saved) { delete saved; }

}  // namespace support::platform
