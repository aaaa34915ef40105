// Opens relative to a held folder through ntdll's NtCreateFile, and the few changes made through
// an open handle (attributes, deletion).
#include "support/platform/win32/held_open.h"

#include <winternl.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>

#include "support/platform/win32/failure_switch.h"

// Not declared by MinGW's headers; exported by ntdll.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK status,
                                               PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS kind, BOOLEAN singleEntry,
                                               PUNICODE_STRING name, BOOLEAN restart);

namespace support::platform::win32 {
namespace {

constexpr ULONG kAlwaysOptions =
    FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT;

// NtCreateFile answers FILE_CREATED (2) in the status block's Information when it made the entry.
constexpr ULONG_PTR kFileCreated = 2;

bool IsDotOrDotDot(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

// Only Wine's ntdll exports wine_get_version.
bool RunningUnderWine() {
  static const bool wine = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

}  // namespace

std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
  return {};
}

bool SameFile(std::uint64_t volumeA, std::uint64_t fileA, std::uint64_t volumeB,
              std::uint64_t fileB) {
  return fileA == fileB && (volumeA == volumeB || RunningUnderWine());
}

bool ReachedThroughLink(HANDLE folder, const wchar_t* name, HANDLE entry) {
  if (!RunningUnderWine()) return false;
  std::wstring expected = FinalPathOf(folder);
  const std::wstring actual = FinalPathOf(entry);
  if (expected.empty() || actual.empty()) return true;
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  return ::CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()), actual.c_str(),
                                static_cast<int>(actual.size()), TRUE) != CSTR_EQUAL;
}

int FailWith(DWORD error) {
  ::SetLastError(error);
  errno = CRuntimeErrnoFromError(error);
  return -1;
}

// The conversion is checked by converting back: a name the code page holds only as a best-fit
// stand-in ('?' for a character it has not) would name another entry, or none.
bool HeldName(const char* name, wchar_t (&wide)[MAX_PATH]) {
  if (name == nullptr || name[0] == '\0' || std::strpbrk(name, "\\/:") != nullptr) return false;
  const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, MAX_PATH);
  if (length <= 1 || IsDotOrDotDot(wide)) return false;
  char back[MAX_PATH * 2];
  BOOL lossy = FALSE;
  const int backLength = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, back,
                                               sizeof(back), nullptr, &lossy);
  return backLength > 0 && !lossy && std::strcmp(back, name) == 0;
}

HANDLE OpenRelative(HANDLE folder, const wchar_t* name, const RelativeOpen& how, bool* created) {
  UNICODE_STRING objectName;
  const std::size_t length = std::wcslen(name);
  objectName.Buffer = const_cast<PWSTR>(name);
  objectName.Length = static_cast<USHORT>(length * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE opened = INVALID_HANDLE_VALUE;
  const NTSTATUS result = ::NtCreateFile(&opened, how.access | SYNCHRONIZE, &attributes, &status,
                                         nullptr, how.attributes, how.share, how.disposition,
                                         how.options | kAlwaysOptions, nullptr, 0);
  if (result < 0) {
    FailWith(::RtlNtStatusToDosError(result));
    return INVALID_HANDLE_VALUE;
  }
  if (created) *created = status.Information == kFileCreated;
  return opened;
}

// The folder's own read position is left alone: the entry is asked through a second handle of
// the same folder, the name given as the search's mask.
bool ReadListing(HANDLE folder, const wchar_t* name, Listing* listing) {
  RelativeOpen how;
  how.access = FILE_LIST_DIRECTORY;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.disposition = FILE_OPEN;
  how.options = FILE_DIRECTORY_FILE;
  const HANDLE search = OpenRelative(folder, L"", how);
  if (search == INVALID_HANDLE_VALUE) return false;
  UNICODE_STRING mask;
  mask.Buffer = const_cast<PWSTR>(name);
  mask.Length = static_cast<USHORT>(std::wcslen(name) * sizeof(wchar_t));
  mask.MaximumLength = mask.Length;
  alignas(FILE_ID_BOTH_DIR_INFO) unsigned char
      buffer[sizeof(FILE_ID_BOTH_DIR_INFO) + MAX_PATH * sizeof(wchar_t)];
  IO_STATUS_BLOCK status{};
  const NTSTATUS result = ::NtQueryDirectoryFile(
      search, nullptr, nullptr, nullptr, &status, buffer, sizeof(buffer),
      static_cast<FILE_INFORMATION_CLASS>(FileIdBothDirectoryInformation), TRUE, &mask, TRUE);
  ::CloseHandle(search);
  if (result < 0) return false;
  const auto& entry = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer);
  listing->attributes = entry.FileAttributes;
  listing->file = static_cast<std::uint64_t>(entry.FileId.QuadPart);
  listing->name.assign(entry.FileName, entry.FileNameLength / sizeof(wchar_t));
  return true;
}

bool ListedAs(HANDLE folder, const wchar_t* name, const BY_HANDLE_FILE_INFORMATION& opened) {
  Listing listing;
  return ReadListing(folder, name, &listing) &&
         (listing.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
         listing.file == FileIndexOf(opened);
}

bool InformationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information) {
  if (::GetFileInformationByHandle(handle, information)) return true;
  FailWith(::GetLastError());
  return false;
}

// A FileBasicInfo of zero times changes none of them; the attribute word 0 would mean "leave the
// attributes" too, so "no bit" is written as FILE_ATTRIBUTE_NORMAL, as SetFileAttributes does.
bool SetAttributesThrough(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic))) return true;
  FailWith(::GetLastError());
  return false;
}

bool RenameThrough(HANDLE handle, HANDLE folder, const wchar_t* name) {
  const std::size_t nameBytes = std::wcslen(name) * sizeof(wchar_t);
  if (nameBytes == 0 || nameBytes > (MAX_PATH - 1) * sizeof(wchar_t)) {
    FailWith(ERROR_INVALID_NAME);
    return false;
  }
  alignas(FILE_RENAME_INFORMATION) unsigned char
      buffer[sizeof(FILE_RENAME_INFORMATION) + MAX_PATH * sizeof(wchar_t)] = {};
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer);
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<ULONG>(nameBytes);
  std::memcpy(rename->FileName, name, nameBytes);
  IO_STATUS_BLOCK status{};
  const NTSTATUS result =
      ::NtSetInformationFile(handle, &status, rename, sizeof(buffer), FileRenameInformation);
  if (result >= 0) return true;
  FailWith(::RtlNtStatusToDosError(result));
  return false;
}

// With POSIX semantics (Windows 10 1709 on) the name goes at once, even while another handle
// (the walk's own, of a folder it is leaving) still holds the entry; elsewhere it goes when the
// last handle closes.
bool DeleteThrough(HANDLE handle) {
  FILE_DISPOSITION_INFO_EX atOnce{};
  atOnce.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
  // FileDispositionInfoEx, which the headers name only for builds aimed at that Windows.
  constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  if (::SetFileInformationByHandle(handle, kDispositionInfoEx, &atOnce, sizeof(atOnce))) {
    return true;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                   sizeof(disposition))) {
    return true;
  }
  FailWith(::GetLastError());
  return false;
}

}  // namespace support::platform::win32
