#pragma once
// A drive letter on a test folder, on either system. On Linux it is a mapping of the drive
// table. Under Wine it is a link in the prefix's dosdevices folder, the place Wine looks letters
// up (DefineDosDevice is accepted there but not used for lookups); on Windows DefineDosDevice.
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "tests/testing/wine.h"
#endif

namespace testing_support {

#ifdef _WIN32
namespace wine_drives {

// Starts a Unix program from inside Wine (Wine starts ELF programs given by their Z: path). The
// command line is split by the Windows rules: arguments are quoted with double quotes. Wine gives
// back no handle to wait on for such a program, so callers wait for its effect instead.
inline bool StartUnix(std::string commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

// Waits until `done` holds, for at most a minute (a watchdog, not a timing).
template <typename Condition>
bool WaitFor(Condition done) {
  for (int attempt = 0; attempt < 6000; ++attempt) {
    if (done()) return true;
    ::Sleep(10);
  }
  return false;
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
    if (!wine_drives::StartUnix("Z:\\bin\\ln -sfn \"" + target + "\" \"" +
                                wine_drives::DeviceLink(letter) + "\"")) {
      return false;
    }
    // The letter is there once a file made in the folder shows through it; Wine may give the
    // letter another volume number than the folder's own drive, so identities cannot tell.
    const std::string marker = "drive-letter-marker-" + std::to_string(::GetCurrentProcessId());
    const std::string markerPath = folder + "\\" + marker;
    const HANDLE made = ::CreateFileA(markerPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(made);
    const std::string throughLetter = std::string{letter, ':', '\\'} + marker;
    const bool shown = wine_drives::WaitFor(
        [&] { return ::GetFileAttributesA(throughLetter.c_str()) != INVALID_FILE_ATTRIBUTES; });
    ::DeleteFileA(markerPath.c_str());
    return shown;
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
    const std::string root = std::string{letter, ':', '\\'};
    if (wine_drives::StartUnix("Z:\\bin\\rm -f \"" + wine_drives::DeviceLink(letter) + "\"")) {
      wine_drives::WaitFor([&] { return ::GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR; });
    }
    return;
  }
  const char device[] = {letter, ':', '\0'};
  ::DefineDosDeviceA(DDD_REMOVE_DEFINITION, device, nullptr);
#else
  support::platform::ClearDriveMapping(letter);
#endif
}

}  // namespace testing_support
