// Copying into and out of held folders: each source file opened relative to the held folder that
// lists it, each target folder made and opened relative to its held parent, and each copy written
// to a new file of the held target folder that takes its name with a rename relative to that
// folder. No step follows a reparse point.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"
#include "support/platform/win32/failure_switch.h"
#include "support/platform/win32/file_copy.h"
#include "support/platform/win32/held_open.h"

namespace support::platform {
namespace {

constexpr unsigned kTemporaryNameAttempts = 100;

HANDLE AsHandle(FolderHandle folder) { return reinterpret_cast<HANDLE>(folder); }

std::uint32_t Fail(DWORD error) {
  win32::FailWith(error);
  return error;
}

bool IdentityMatches(const BY_HANDLE_FILE_INFORMATION& information, const FileIdentity* expected) {
  return !expected ||
         win32::SameFile(information.dwVolumeSerialNumber, win32::FileIndexOf(information),
                         expected->device, expected->file);
}

// The source is opened as OpenFileToCopy opens it (shared for reading only; its access time kept
// where the attributes may be written), but as itself: a link or a folder is refused.
HANDLE OpenSource(FolderHandle folder, const wchar_t* name) {
  win32::RelativeOpen how;
  how.access = GENERIC_READ | FILE_WRITE_ATTRIBUTES;
  how.share = FILE_SHARE_READ;
  how.disposition = FILE_OPEN;
  how.options = FILE_NON_DIRECTORY_FILE;
  HANDLE file = win32::OpenRelative(AsHandle(folder), name, how);
  if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    how.access = GENERIC_READ;
    return win32::OpenRelative(AsHandle(folder), name, how);
  }
  if (file != INVALID_HANDLE_VALUE) {
    const ::FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
    ::SetFileTime(file, nullptr, &keep, nullptr);
  }
  return file;
}

}  // namespace

std::uint32_t OpenFileToCopyIn(FolderHandle folder, const char* name, const FileIdentity* expected,
                               FileHandle* handle, FileFacts* facts) {
  *handle = InvalidFileHandle;
  wchar_t wide[MAX_PATH];
  if (folder == InvalidFolderHandle || !win32::HeldName(name, wide)) {
    return Fail(ErrorFileNotFound);
  }
  if (win32::SwitchedToFail(IoCall::Open)) return ::GetLastError();
  const HANDLE file = OpenSource(folder, wide);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return Fail(error == ERROR_PATH_NOT_FOUND ? ErrorFileNotFound : error);
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!win32::InformationOf(file, &information) || win32::IsFolder(information) ||
      win32::IsReparsePoint(information) || !IdentityMatches(information, expected) ||
      win32::ReachedThroughLink(AsHandle(folder), wide, file)) {
    ::CloseHandle(file);
    return Fail(ErrorAccessDenied);
  }
  win32::FillFacts(information, facts);
  *handle = reinterpret_cast<FileHandle>(file);
  return ErrorSuccess;
}

FolderHandle MakeOrOpenSubfolder(FolderHandle parent, const char* name, bool* made) {
  *made = false;
  wchar_t wide[MAX_PATH];
  if (parent == InvalidFolderHandle || !win32::HeldName(name, wide)) {
    win32::FailWith(ErrorPathNotFound);
    return InvalidFolderHandle;
  }
  // FILE_OPEN_IF with the reparse-point option opens a link standing under the name as the link,
  // which is then refused: the folder is never made or found through it.
  win32::RelativeOpen how;
  how.access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.disposition = FILE_OPEN_IF;
  how.options = FILE_DIRECTORY_FILE;
  bool created = false;
  const HANDLE folder = win32::OpenRelative(AsHandle(parent), wide, how, &created);
  if (folder == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ErrorDirectory) win32::FailWith(ErrorAccessDenied);  // a file
    return InvalidFolderHandle;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!win32::InformationOf(folder, &information) || win32::IsReparsePoint(information) ||
      !win32::IsFolder(information) ||
      (!created && !win32::ListedAs(AsHandle(parent), wide, information))) {
    ::CloseHandle(folder);
    win32::FailWith(ErrorAccessDenied);
    return InvalidFolderHandle;
  }
  *made = created;
  return reinterpret_cast<FolderHandle>(folder);
}

// The caller's own path, every link followed, the last one too; "" is the working directory.
FolderHandle OpenTargetFolder(const char* path) {
  if (path == nullptr) {
    win32::FailWith(ErrorPathNotFound);
    return InvalidFolderHandle;
  }
  const HANDLE folder = ::CreateFileA(path[0] != '\0' ? path : ".",
                                      FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    win32::FailWith(error == ERROR_FILE_NOT_FOUND ? ErrorPathNotFound : error);
    return InvalidFolderHandle;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!win32::InformationOf(folder, &information) || !win32::IsFolder(information)) {
    ::CloseHandle(folder);
    win32::FailWith(ErrorPathNotFound);
    return InvalidFolderHandle;
  }
  return reinterpret_cast<FolderHandle>(folder);
}

namespace {

// What stands under the target's name: ERROR_SUCCESS when it may be replaced (or nothing is
// there), with `inheritedWord` taking a replaced file's own word when none was given. A link is
// replaced as the link; a folder, the source itself and a read-only file (without
// CopyReplaceReadOnly) are refused.
DWORD CheckTarget(HANDLE source, FolderHandle folder, const wchar_t* name, std::uint32_t flags,
                  std::uint32_t* inheritedWord, bool* readOnlyTarget) {
  *readOnlyTarget = false;
  win32::RelativeOpen how;
  how.access = FILE_READ_ATTRIBUTES;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.disposition = FILE_OPEN;
  const HANDLE existing = win32::OpenRelative(AsHandle(folder), name, how);
  if (existing == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
  }
  BY_HANDLE_FILE_INFORMATION ofTarget, ofSource;
  const bool read = win32::InformationOf(existing, &ofTarget);
  const bool link = read && (win32::IsReparsePoint(ofTarget) ||
                             win32::ReachedThroughLink(AsHandle(folder), name, existing));
  ::CloseHandle(existing);
  if (!read) return ::GetLastError();
  if (link) return ERROR_SUCCESS;
  if (win32::IsFolder(ofTarget)) return ERROR_ACCESS_DENIED;
  if (win32::InformationOf(source, &ofSource) && win32::SameFile(ofSource, ofTarget)) {
    return ERROR_SHARING_VIOLATION;
  }
  *readOnlyTarget = (ofTarget.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (*readOnlyTarget && (flags & CopyReplaceReadOnly) == 0) return ERROR_ACCESS_DENIED;
  if (*inheritedWord == InvalidAttributes) {
    *inheritedWord = ofTarget.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
  }
  return ERROR_SUCCESS;
}

// A new file of the held folder, ".~copy<pid>.<n>.tmp", made only where no entry of that name is.
HANDLE CreateTemporaryIn(FolderHandle folder) {
  static unsigned counter = 0;
  win32::RelativeOpen how;
  how.access = GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES;
  how.share = 0;
  how.disposition = FILE_CREATE;
  how.options = FILE_NON_DIRECTORY_FILE;
  for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    wchar_t name[64];
    std::swprintf(name, 64, L".~copy%lu.%u.tmp", ::GetCurrentProcessId(), ++counter);
    if (win32::SwitchedToFail(IoCall::Open)) return INVALID_HANDLE_VALUE;
    const HANDLE file = win32::OpenRelative(AsHandle(folder), name, how);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  win32::FailWith(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The read-only bit of the entry `name` of the held folder set or cleared, the entry opened as
// itself.
bool SetReadOnlyOf(FolderHandle folder, const wchar_t* name, bool readOnly) {
  win32::RelativeOpen how;
  how.access = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.disposition = FILE_OPEN;
  const HANDLE entry = win32::OpenRelative(AsHandle(folder), name, how);
  if (entry == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool set = win32::InformationOf(entry, &information) && !win32::IsReparsePoint(information);
  if (set) {
    const DWORD word = readOnly ? information.dwFileAttributes | FILE_ATTRIBUTE_READONLY
                                : information.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
    set = win32::SetAttributesThrough(entry, word);
  }
  ::CloseHandle(entry);
  return set;
}

// The open copy takes the name `name` of the held folder, replacing what stands there (a link as
// the link): the rename names its target relative to the folder's handle.
bool RenameInto(HANDLE copy, FolderHandle folder, const wchar_t* name) {
  if (win32::SwitchedToFail(IoCall::Rename)) return false;
  return win32::RenameThrough(copy, AsHandle(folder), name);
}

// The copy is written, given its times and word through its own handle, and renamed into place;
// on any failure it is deleted through that handle, and a read-only target cleared for the
// rename gets its bit back.
std::uint32_t CopyIntoHeldFolder(HANDLE in, std::uint64_t size, FolderHandle folder,
                                 const wchar_t* name, std::uint32_t attributes, std::uint32_t flags,
                                 bool readOnlyTarget) {
  const HANDLE out = CreateTemporaryIn(folder);
  if (out == INVALID_HANDLE_VALUE) return Fail(::GetLastError());
  BY_HANDLE_FILE_INFORMATION source;
  bool done = ::GetFileInformationByHandle(in, &source) && win32::CopyData(in, out, size) &&
              win32::GiveTimes(source, out, flags);
  if (done && attributes != InvalidAttributes && attributes != FILE_ATTRIBUTE_NORMAL) {
    done = !win32::SwitchedToFail(IoCall::SetAttributes) &&
           win32::SetAttributesThrough(out, attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  // A read-only target is replaced only now that the copy is whole.
  const bool cleared = done && readOnlyTarget && SetReadOnlyOf(folder, name, false);
  done = done && RenameInto(out, folder, name);
  DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
  if (!done) {
    if (cleared) SetReadOnlyOf(folder, name, true);
    win32::DeleteThrough(out);
  } else if (attributes != InvalidAttributes && (attributes & FILE_ATTRIBUTE_READONLY)) {
    win32::SetAttributesThrough(out, attributes);
  }
  if (!::CloseHandle(out) && done) error = ::GetLastError();
  return error == ERROR_SUCCESS ? ERROR_SUCCESS : Fail(error);
}

}  // namespace

std::uint32_t CopyOpenedFileIn(FileHandle source, std::uint64_t size, FolderHandle folder,
                               const char* name, std::uint32_t attributes, std::uint32_t flags) {
  if (source == InvalidFileHandle) return Fail(ERROR_INVALID_HANDLE);
  wchar_t wide[MAX_PATH];
  if (folder == InvalidFolderHandle || !win32::HeldName(name, wide)) {
    return Fail(ErrorFileNotFound);
  }
  const HANDLE in = reinterpret_cast<HANDLE>(source);
  std::uint32_t word = attributes;
  bool readOnlyTarget = false;
  const DWORD refused = CheckTarget(in, folder, wide, flags, &word, &readOnlyTarget);
  if (refused != ERROR_SUCCESS) return Fail(refused);
  return CopyIntoHeldFolder(in, size, folder, wide, word, flags, readOnlyTarget);
}

}  // namespace support::platform
