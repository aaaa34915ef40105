#pragma once
// Opens relative to a held folder: ntdll's NtCreateFile with the folder as the RootDirectory of
// the object attributes, so that a name is looked up in that folder whatever has become of the
// path it was reached by. Every open here passes FILE_OPEN_REPARSE_POINT: a reparse point (a
// symbolic link, a junction) is opened as itself, never followed.
#include <windows.h>

#include <cstdint>
#include <string>

namespace support::platform::win32 {

// A name of a held folder, in the code page as the folder's read gives it, converted for the
// system: true for a name that stays inside the folder (no separator, no drive, not "." or "..")
// and converts without loss.
bool HeldName(const char* name, wchar_t (&wide)[MAX_PATH]);

struct RelativeOpen {
  ACCESS_MASK access = 0;
  ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  ULONG disposition = 0;                     // FILE_OPEN, FILE_CREATE, FILE_OPEN_IF
  ULONG options = 0;                         // FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE, ...
  ULONG attributes = FILE_ATTRIBUTE_NORMAL;  // of a file the open makes
};

// Opens `name` (wide; empty for the folder itself) relative to `folder`. The handle, or
// INVALID_HANDLE_VALUE with the Windows error set as the last error (and errno beside it).
// `created` (may be null) tells whether the open made the entry.
HANDLE OpenRelative(HANDLE folder, const wchar_t* name, const RelativeOpen& how,
                    bool* created = nullptr);

// What GetFileInformationByHandle tells; false with the last error set.
bool InformationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information);

inline bool IsReparsePoint(const BY_HANDLE_FILE_INFORMATION& information) {
  return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
inline bool IsFolder(const BY_HANDLE_FILE_INFORMATION& information) {
  return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
inline std::uint64_t FileIndexOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

// The entry `name` of `folder` as the folder lists it: its attribute word, its file number and
// its name as stored (in its own letter case). False when the folder lists no such entry.
struct Listing {
  DWORD attributes = 0;
  std::uint64_t file = 0;
  std::wstring name;
};
bool ReadListing(HANDLE folder, const wchar_t* name, Listing* listing);

// True when the entry `name` of `folder`, as the folder lists it, is no reparse point and is the
// file `opened` (by file number). An open follows a Unix symbolic link under Wine, which lists a
// link to a folder with the reparse-point bit: asked after the open, this tells a link that stood
// or was put under the name, whenever it was swapped.
bool ListedAs(HANDLE folder, const wchar_t* name, const BY_HANDLE_FILE_INFORMATION& opened);

// The handle's own path as the system keeps it ("\\\\?\\C:\\a\\b", every link resolved); empty when
// the system cannot tell it.
std::wstring FinalPathOf(HANDLE handle);

// True when the open `entry` was reached through a symbolic link standing under `name` of
// `folder`. Only Wine's opens follow one (a Unix link, whatever the options say), and Wine keeps
// the path a link led to as the handle's own: the entry then is not the folder's path plus the
// name. Windows opens every reparse point as itself, so there it is never true. Asked before a
// handle deletes, or changes what it stands for: through a link Wine would act on its target.
bool ReachedThroughLink(HANDLE folder, const wchar_t* name, HANDLE entry);

// True when the two are one file: same file number and same volume. Wine answers a volume's
// serial number now with one value, now with another (0) for the same volume, so there the file
// number alone decides.
bool SameFile(std::uint64_t volumeA, std::uint64_t fileA, std::uint64_t volumeB,
              std::uint64_t fileB);
inline bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return SameFile(a.dwVolumeSerialNumber, FileIndexOf(a), b.dwVolumeSerialNumber, FileIndexOf(b));
}

// The attribute word of an open handle set through it (0 stands for "no bit", as
// SetFileAttributes takes it); the times are left as they are.
bool SetAttributesThrough(HANDLE handle, DWORD attributes);

// The open handle's entry takes the name `name` of the held folder `folder`, replacing what stands
// there (a link as the link). ntdll's call takes the name relative to the folder's handle (the
// kernel32 call would make a relative name a path from the working directory under Wine).
bool RenameThrough(HANDLE handle, HANDLE folder, const wchar_t* name);

// Marks the open handle's entry for deletion, done when the last handle to it closes.
bool DeleteThrough(HANDLE handle);

// Sets the last error and the errno that the C runtime leaves beside it; returns -1.
int FailWith(DWORD error);

}  // namespace support::platform::win32
