// Folders held open for the tree operations: directory handles opened with backup semantics,
// never following a reparse point. Subfolders and entries are reached relative to the held
// folder (held_open.cpp), which names the folder object itself whatever path leads to it now: a
// held folder renamed or moved by another process takes the operation nowhere else, as a
// descriptor on posix. So folders are held shared for deletion too, and a removal walk can remove
// a folder through the folder that holds it while it still holds the folder itself (its visit
// after the folder's entries; the root's through the folder it was opened in).
#include "support/platform/folder_handle.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/win32/failure_switch.h"
#include "support/platform/win32/held_open.h"

namespace support::platform {
namespace {

constexpr ACCESS_MASK kHeldFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr DWORD kHeldFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE AsHandle(FolderHandle folder) { return reinterpret_cast<HANDLE>(folder); }
FolderHandle AsFolder(HANDLE handle) { return reinterpret_cast<FolderHandle>(handle); }

// ---- The root ----

// Where the final path's own name begins, or npos for the root of a volume or of a share
// ("\\?\C:\", "\\?\UNC\server\share\"), which no folder holds.
std::size_t OwnNameStart(const std::wstring& path) {
  std::wstring trimmed = path;
  while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  const std::size_t cut = trimmed.find_last_of(L'\\');
  if (cut == std::wstring::npos) return std::wstring::npos;
  const std::wstring before = trimmed.substr(0, cut);
  const bool volumeRoot = !before.empty() && before.back() == L'?';
  const bool driveRoot = trimmed.size() >= 2 && trimmed.back() == L':';
  const bool shareRoot =
      before.rfind(L"\\\\?\\UNC\\", 0) == 0 && before.find(L'\\', 8) == std::wstring::npos;
  if (volumeRoot || driveRoot || shareRoot) return std::wstring::npos;
  return cut + 1;
}

bool SameIdentity(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ofA, ofB;
  return win32::InformationOf(a, &ofA) && win32::InformationOf(b, &ofB) &&
         win32::SameFile(ofA, ofB);
}

// The caller's path made full (T:\a\b), split into the folder that holds its last component and
// that component; Root for a drive's or a share's root (T:\, \\server\share), which no folder
// holds.
enum class Split { Parent, Root, TooLong };
Split SplitFullPath(const char* path, std::string* parentPath, std::string* name) {
  char full[MAX_PATH];
  const DWORD length = ::GetFullPathNameA(path, sizeof(full), full, nullptr);
  if (length == 0 || length >= sizeof(full)) return Split::TooLong;
  std::string text(full, length);
  while (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  const std::size_t cut = text.find_last_of("\\/");
  if (cut == std::string::npos || cut + 1 >= text.size()) return Split::Root;
  const bool shareRoot =
      text.rfind("\\\\", 0) == 0 && text.find_first_of("\\/", 2) == cut;  // "\\server\\share"
  if (shareRoot) return Split::Root;
  *parentPath = text.substr(0, cut + 1);
  *name = text.substr(cut + 1);
  return Split::Parent;
}

// A name in the code page exactly, or false.
bool ToCodePage(const std::wstring& wide, char* out, int outSize) {
  BOOL lossy = FALSE;
  const int converted = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, out,
                                              outSize, nullptr, &lossy);
  return converted > 0 && !lossy;
}

// The folder that holds the opened root, and the root's name in it as stored, found from the
// caller's path: unless a link is followed, the name must be the root by identity in the
// parent's listing, or the parent is not taken. A followed link keeps the link's own name and
// parent. A drive's root (by identity, also where a letter stands for a folder) has none.
bool HoldParent(const char* path, RootLink link, HeldRoot* root) {
  std::string parentPath, name;
  if (IsProtectedFolder(root->folder)) return true;
  const Split split = SplitFullPath(path, &parentPath, &name);
  if (split == Split::Root) return true;
  wchar_t wide[MAX_PATH];
  if (split == Split::TooLong) {
    ::SetLastError(ErrorFilenameTooLong);
    return false;
  }
  if (!win32::HeldName(name.c_str(), wide)) {
    ::SetLastError(ErrorAccessDenied);  // a root whose name the code page cannot spell
    return false;
  }
  const HANDLE parent =
      ::CreateFileA(parentPath.c_str(), kHeldFolderAccess, kHeldFolderShare, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (parent == INVALID_HANDLE_VALUE) return false;
  win32::Listing listing;
  BY_HANDLE_FILE_INFORMATION ofRoot;
  const bool listed = win32::ReadListing(parent, wide, &listing);
  const bool same = listed && win32::InformationOf(AsHandle(root->folder), &ofRoot) &&
                    (listing.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                    listing.file == win32::FileIndexOf(ofRoot);  // a listing names no volume
  const std::wstring stored = listed ? listing.name : std::wstring(wide);
  if ((link == RootLink::Refuse && !same) || !ToCodePage(stored, root->name, sizeof(root->name))) {
    ::CloseHandle(parent);
    root->name[0] = '\0';
    ::SetLastError(ErrorAccessDenied);
    return false;
  }
  root->parent = AsFolder(parent);
  return true;
}

std::uint32_t RootRefused(DWORD error) {
  win32::FailWith(error);
  return error;
}

}  // namespace

void CloseFolder(FolderHandle folder) {
  if (folder != InvalidFolderHandle) ::CloseHandle(AsHandle(folder));
}

std::uint32_t FolderError() { return ::GetLastError(); }

// A refused link is opened as itself and turned away as a reparse point; a followed one is
// opened as what it leads to.
std::uint32_t OpenTreeRoot(const char* path, HeldRoot* root, RootLink link) {
  *root = HeldRoot{};
  if (path == nullptr || path[0] == '\0') return RootRefused(ErrorPathNotFound);
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (link == RootLink::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE folder = ::CreateFileA(path, kHeldFolderAccess, kHeldFolderShare, nullptr,
                                      OPEN_EXISTING, flags, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return RootRefused(error == ERROR_FILE_NOT_FOUND ? ErrorPathNotFound : error);
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!win32::InformationOf(folder, &information) || !win32::IsFolder(information) ||
      win32::IsReparsePoint(information)) {
    ::CloseHandle(folder);
    return RootRefused(ErrorAccessDenied);
  }
  root->folder = AsFolder(folder);
  if (!HoldParent(path, link, root)) {
    const DWORD error = ::GetLastError();
    CloseTreeRoot(root);
    return RootRefused(error != ErrorSuccess ? error : ErrorAccessDenied);
  }
  return ErrorSuccess;
}

// By identity against every drive letter's root, as IsDriveRoot asks of a path, and a volume's
// or share's root however it is reached.
bool IsProtectedFolder(FolderHandle folder) {
  if (folder == InvalidFolderHandle) return false;
  const std::wstring path = win32::FinalPathOf(AsHandle(folder));
  if (!path.empty() && OwnNameStart(path) == std::wstring::npos) return true;
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  bool protectedRoot = false;
  for (wchar_t letter = L'A'; letter <= L'Z' && !protectedRoot; ++letter) {
    const wchar_t rootPath[] = {letter, L':', L'\\', L'\0'};
    const HANDLE driveRoot = ::CreateFileW(
        rootPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (driveRoot == INVALID_HANDLE_VALUE) continue;
    protectedRoot = SameIdentity(driveRoot, AsHandle(folder));
    ::CloseHandle(driveRoot);
  }
  ::SetErrorMode(previous);
  return protectedRoot;
}

// ---- Inside a held folder ----

FolderHandle OpenSubfolder(FolderHandle parent, const char* name, const FileIdentity* expected) {
  wchar_t wide[MAX_PATH];
  if (parent == InvalidFolderHandle || !win32::HeldName(name, wide)) {
    win32::FailWith(ErrorPathNotFound);
    return InvalidFolderHandle;
  }
  win32::RelativeOpen how;
  how.access = kHeldFolderAccess;
  how.share = kHeldFolderShare;
  how.disposition = FILE_OPEN;
  how.options = FILE_DIRECTORY_FILE;
  const HANDLE folder = win32::OpenRelative(AsHandle(parent), wide, how);
  if (folder == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) win32::FailWith(ErrorPathNotFound);
    return InvalidFolderHandle;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool read = win32::InformationOf(folder, &information);
  // With the read's identity a link swapped in is told by the identity; without it, by the
  // folder's listing of the name.
  const bool refused =
      !read || win32::IsReparsePoint(information) || !win32::IsFolder(information) ||
      (expected
           ? !win32::SameFile(information.dwVolumeSerialNumber, win32::FileIndexOf(information),
                              expected->device, expected->file)
           : !win32::ListedAs(AsHandle(parent), wide, information));
  if (refused) {
    ::CloseHandle(folder);
    win32::FailWith(ErrorAccessDenied);
    return InvalidFolderHandle;
  }
  return AsFolder(folder);
}

namespace {

// 100-nanosecond ticks from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000LL;
constexpr std::int64_t kTicksPerSecond = 10'000'000LL;

// As FindFirst reports it: before 1970, after the signed 32-bit seconds or not kept, -1.
TimeValue ToTimeValue(const LARGE_INTEGER& time) {
  if (time.QuadPart < kTicksTo1970) return -1;
  const std::int64_t seconds = (time.QuadPart - kTicksTo1970) / kTicksPerSecond;
  return seconds > 0x7FFFFFFF ? -1 : static_cast<TimeValue>(seconds);
}

bool IsDotEntry(const FILE_ID_BOTH_DIR_INFO& entry) {
  const DWORD length = entry.FileNameLength / sizeof(wchar_t);
  return (length == 1 && entry.FileName[0] == L'.') ||
         (length == 2 && entry.FileName[0] == L'.' && entry.FileName[1] == L'.');
}

// The record FindFirstFileA gives for the entry: its name in the code page as that call converts
// it, the attribute word with FILE_ATTRIBUTE_NORMAL as 0, sizes of 4 GiB and more held at the
// largest 32-bit value.
bool FillRecord(const FILE_ID_BOTH_DIR_INFO& entry, FindRecord* record) {
  const int converted = ::WideCharToMultiByte(
      CP_ACP, 0, entry.FileName, static_cast<int>(entry.FileNameLength / sizeof(wchar_t)),
      record->name, sizeof(record->name) - 1, nullptr, nullptr);
  if (converted <= 0) return false;
  record->name[converted] = '\0';
  record->attrib = entry.FileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : entry.FileAttributes;
  record->timeCreate = ToTimeValue(entry.CreationTime);
  record->timeAccess = ToTimeValue(entry.LastAccessTime);
  record->timeWrite = ToTimeValue(entry.LastWriteTime);
  record->size = entry.EndOfFile.QuadPart > 0xFFFFFFFFLL
                     ? 0xFFFFFFFFu
                     : static_cast<std::uint32_t>(entry.EndOfFile.QuadPart);
  return true;
}

constexpr DWORD kReadBufferBytes = 64 * 1024;

}  // namespace

// The entries come from the directory handle itself (FileIdBothDirectoryInfo, the information
// FindFirstFile reads too, with each entry's file number), the first batch restarting the read so
// that a folder can be read again; the attribute word comes with it, so reading without the
// stored bits reads no less. With names and kinds only, a file's identity is left {0, 0} as on
// the other backend, where that mode spares a status call per file.
FolderRead ReadFolder(FolderHandle folder, FolderDetail detail, FolderEntrySink& sink) {
  BY_HANDLE_FILE_INFORMATION information;
  if (folder == InvalidFolderHandle || !win32::InformationOf(AsHandle(folder), &information)) {
    return FolderRead::Unreadable;
  }
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(kReadBufferBytes);
  } catch (const std::bad_alloc&) {
    return FolderRead::OutOfMemory;
  }
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(AsHandle(folder), kind, buffer.data(),
                                        static_cast<DWORD>(buffer.size()))) {
      return ::GetLastError() == ERROR_NO_MORE_FILES ? FolderRead::Read : FolderRead::Unreadable;
    }
    kind = FileIdBothDirectoryInfo;
    for (std::size_t offset = 0;;) {
      const auto& entry = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
      FindRecord record;
      if (!IsDotEntry(entry) && FillRecord(entry, &record)) {
        const bool withIdentity = detail != FolderDetail::NamesAndKinds ||
                                  (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const FileIdentity identity =
            withIdentity ? FileIdentity{information.dwVolumeSerialNumber,
                                        static_cast<std::uint64_t>(entry.FileId.QuadPart)}
                         : FileIdentity{};
        if (!sink.Add(record, identity)) return FolderRead::OutOfMemory;
      }
      if (entry.NextEntryOffset == 0) break;
      offset += entry.NextEntryOffset;
    }
  }
}

namespace {

// The entry `name` of the held folder opened as itself for removal (a link as the link).
HANDLE OpenToRemove(FolderHandle folder, const char* name,
                    BY_HANDLE_FILE_INFORMATION* information) {
  wchar_t wide[MAX_PATH];
  if (folder == InvalidFolderHandle || !win32::HeldName(name, wide)) {
    win32::FailWith(ErrorFileNotFound);
    return INVALID_HANDLE_VALUE;
  }
  win32::RelativeOpen how;
  how.access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.disposition = FILE_OPEN;
  HANDLE entry = win32::OpenRelative(AsHandle(folder), wide, how);
  if (entry == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    how.access = DELETE | FILE_READ_ATTRIBUTES;  // enough where no attribute must be cleared
    entry = win32::OpenRelative(AsHandle(folder), wide, how);
  }
  if (entry == INVALID_HANDLE_VALUE) return entry;
  if (!win32::InformationOf(entry, information)) {
    ::CloseHandle(entry);
    return INVALID_HANDLE_VALUE;
  }
  // Through a link Wine's deletion would take the link's target: such a name stays.
  if (win32::ReachedThroughLink(AsHandle(folder), wide, entry)) {
    ::CloseHandle(entry);
    win32::FailWith(ErrorAccessDenied);
    return INVALID_HANDLE_VALUE;
  }
  return entry;
}

// Deletes the open entry; a read-only one first loses that bit when `clearReadOnly`, and gets it
// back when it still cannot go.
int RemoveOpened(HANDLE entry, const BY_HANDLE_FILE_INFORMATION& information, bool clearReadOnly) {
  const DWORD attributes = information.dwFileAttributes;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !clearReadOnly) {
    ::CloseHandle(entry);
    return win32::FailWith(ErrorAccessDenied);
  }
  if (readOnly && !win32::SetAttributesThrough(entry, attributes & ~FILE_ATTRIBUTE_READONLY)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(entry);
    return win32::FailWith(error);
  }
  if (!win32::DeleteThrough(entry)) {
    const DWORD error = ::GetLastError();
    if (readOnly) win32::SetAttributesThrough(entry, attributes);
    ::CloseHandle(entry);
    return win32::FailWith(error);
  }
  ::CloseHandle(entry);
  return 0;
}

}  // namespace

int RemoveFileIn(FolderHandle folder, const char* name, ReadOnlyFiles readOnly) {
  if (win32::SwitchedToFail(IoCall::Remove)) return -1;
  BY_HANDLE_FILE_INFORMATION information;
  const HANDLE entry = OpenToRemove(folder, name, &information);
  if (entry == INVALID_HANDLE_VALUE) return -1;
  // A link goes as the link; its read-only bit is not cleared, as that could reach its target.
  if (win32::IsReparsePoint(information)) return RemoveOpened(entry, information, false);
  if (win32::IsFolder(information)) {
    ::CloseHandle(entry);
    return win32::FailWith(ErrorAccessDenied);  // as DeleteFile answers for a folder
  }
  return RemoveOpened(entry, information, readOnly == ReadOnlyFiles::Remove);
}

int RemoveSubfolderIn(FolderHandle folder, const char* name, bool clearAttributes) {
  if (win32::SwitchedToFail(IoCall::Remove)) return -1;
  BY_HANDLE_FILE_INFORMATION information;
  const HANDLE entry = OpenToRemove(folder, name, &information);
  if (entry == INVALID_HANDLE_VALUE) return -1;
  if (win32::IsReparsePoint(information)) return RemoveOpened(entry, information, false);
  if (!win32::IsFolder(information)) {
    ::CloseHandle(entry);
    return win32::FailWith(ErrorDirectory);  // as RemoveDirectory answers for a file
  }
  return RemoveOpened(entry, information, clearAttributes);
}

// The held handle was opened for reading only: the folder is opened again through it (an empty
// name relative to the handle names the folder itself) with the right to write attributes.
bool SetFolderAttributes(FolderHandle folder, std::uint32_t attributes) {
  if (folder == InvalidFolderHandle) return win32::FailWith(ERROR_INVALID_HANDLE) == 0;
  if (win32::SwitchedToFail(IoCall::SetAttributes)) return false;
  win32::RelativeOpen how;
  how.access = FILE_WRITE_ATTRIBUTES;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.disposition = FILE_OPEN;
  const HANDLE writable = win32::OpenRelative(AsHandle(folder), L"", how);
  if (writable == INVALID_HANDLE_VALUE) return false;
  const bool set = win32::SetAttributesThrough(writable, attributes | FILE_ATTRIBUTE_DIRECTORY);
  const DWORD error = ::GetLastError();
  ::CloseHandle(writable);
  if (!set) ::SetLastError(error);
  return set;
}

}  // namespace support::platform
