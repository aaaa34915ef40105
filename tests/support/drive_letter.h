#pragma once
// A drive letter on a test folder, on either system. On Linux it is a mapping of the drive
// table. Under Wine it is a link in the prefix's dosdevices folder, the place Wine looks letters
// up (DefineDosDevice is accepted there but not used for lookups); on Windows DefineDosDevice.
#include <string>

#include "support/platform/platform.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "tests/support/wine.h"
#endif

namespace testing_support {

#ifdef _WIN32
namespace wine_drives {

// Runs a Unix program from inside Wine (Wine starts ELF programs given by their Z: path) and
// waits for it; true when it ended with status 0.
inline bool RunUnix(std::string commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  const bool ended = ::WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0;
  DWORD status = 1;
  if (ended) ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return ended && status == 0;
}

// The Unix path of a Windows path, through Wine's own export.
inline std::string UnixPathOf(const std::string& windowsPath) {
  using Converter = char* (*)(const wchar_t*);
  const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  std::vector<wchar_t> wide(windowsPath.size() + 1);
  ::MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(),
                        static_cast<int>(wide.size()));
  char* unixPath = convert(wide.data());
  if (!unixPath) return {};
  std::string result = unixPath;
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return result;
}

inline std::string DeviceLink(char letter) {
  const char* prefix = std::getenv("WINEPREFIX");
  const char* home = std::getenv("HOME");
  std::string folder = prefix && *prefix ? prefix : std::string(home ? home : "") + "/.wine";
  return folder + "/dosdevices/" + static_cast<char>(letter | 0x20) + ":";
}

}  // namespace wine_drives
#endif

// False when the letter could not be put on the folder.
inline bool MapTestDriveLetter(char letter, const std::string& folder) {
#ifdef _WIN32
  if (RunningUnderWine()) {
    const std::string target = wine_drives::UnixPathOf(folder);
    if (target.empty()) return false;
    return wine_drives::RunUnix("Z:\\bin\\ln -sfn '" + target + "' '" +
                                wine_drives::DeviceLink(letter) + "'");
  }
  const char device[] = {letter, ':', '\0'};
  return ::DefineDosDeviceA(0, device, folder.c_str()) != 0;
#else
  return support::platform::SetDriveMapping(letter, support::platform::DriveKind::Fixed,
                                            folder.c_str());
#endif
}

inline void UnmapTestDriveLetter(char letter) {
#ifdef _WIN32
  if (RunningUnderWine()) {
    wine_drives::RunUnix("Z:\\bin\\rm -f '" + wine_drives::DeviceLink(letter) + "'");
    return;
  }
  const char device[] = {letter, ':', '\0'};
  ::DefineDosDeviceA(DDD_REMOVE_DEFINITION, device, nullptr);
#else
  support::platform::ClearDriveMapping(letter);
#endif
}

}  // namespace testing_support
