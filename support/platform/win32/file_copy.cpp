// Copying a file through an open handle: the data goes to a new file beside the target, which
// takes the target's name in one MoveFileExA only when it is complete, so an existing target is
// never lost to a failed copy. Removing many files of one folder.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "support/platform/win32/failure_switch.h"
#include "support/platform/win32/file_copy.h"

namespace support::platform {
namespace {

constexpr DWORD kChunkBytes = 1 << 20;
constexpr unsigned kTemporaryNameAttempts = 100;

std::uint32_t Fail(DWORD error) {
  ::SetLastError(error);
  return error;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The folder part of a path, "." for a bare name, with its separator for "X:\name".
std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return ".";
  if (path[cut] == ':' || cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

// A temporary name for the copy: ".~copy<pid>.<n>.tmp", or where that would make the path too
// long for the system's calls, "~" and digits, no longer than the target's own name (whose path
// fits).
std::string TemporaryName(std::size_t pathRoom, std::size_t targetNameLength, unsigned counter) {
  char name[64];
  std::snprintf(name, sizeof(name), ".~copy%lu.%u.tmp", ::GetCurrentProcessId(), counter);
  if (std::strlen(name) <= pathRoom) return name;
  std::string compact = "~";
  for (unsigned rest = counter * 7919u + ::GetCurrentProcessId(); compact.size() < targetNameLength;
       rest /= 36) {
    compact += "0123456789abcdefghijklmnopqrstuvwxyz"[rest % 36];
  }
  return compact;
}

HANDLE CreateTemporary(const std::string& target, std::string* temporary) {
  static unsigned counter = 0;
  const std::string folder = FolderOf(target);
  std::string separator =
      folder.empty() || folder.back() == '\\' || folder.back() == '/' || folder.back() == ':'
          ? ""
          : "\\";
  const std::size_t used = folder.size() + separator.size();
  const std::size_t pathRoom = used < MAX_PATH - 1 ? MAX_PATH - 1 - used : 0;
  const std::size_t targetNameLength = target.size() - std::min(target.size(), used);
  for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    *temporary = folder + separator + TemporaryName(pathRoom, targetNameLength, ++counter);
    if (win32::SwitchedToFail(IoCall::Open)) return INVALID_HANDLE_VALUE;
    const HANDLE file = ::CreateFileA(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The target may be replaced: it is no directory, not the source, and not read-only unless the
// caller allows that. `inheritedWord` takes a replaced target's own word when none is given.
DWORD CheckTarget(HANDLE source, const char* target, std::uint32_t flags,
                  std::uint32_t* inheritedWord) {
  const DWORD attributes = ::GetFileAttributesA(target);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  const HANDLE existing =
      ::CreateFileA(target, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION ofTarget, ofSource;
    const bool same = ::GetFileInformationByHandle(existing, &ofTarget) &&
                      ::GetFileInformationByHandle(source, &ofSource) &&
                      SameFile(ofTarget, ofSource);
    ::CloseHandle(existing);
    if (same) return ERROR_SHARING_VIOLATION;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) && (flags & CopyReplaceReadOnly) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (*inheritedWord == InvalidAttributes) *inheritedWord = attributes & ~FILE_ATTRIBUTE_READONLY;
  return ERROR_SUCCESS;
}

// Reading for a copy is no access: the handle asks the file system not to move the access time
// (a time of all ones). Where the attributes may not be written, the source is only read.
HANDLE OpenSourceKeepingItsAccessTime(const char* path) {
  const HANDLE file = ::CreateFileA(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (::GetLastError() != ERROR_ACCESS_DENIED) return file;
    return ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  const ::FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
  ::SetFileTime(file, nullptr, &keep, nullptr);
  return file;
}

std::uint32_t CopyIntoPlace(HANDLE in, std::uint64_t size, const char* target,
                            std::uint32_t attributes, std::uint32_t flags) {
  std::string temporary;
  const HANDLE out = CreateTemporary(target, &temporary);
  if (out == INVALID_HANDLE_VALUE) return Fail(::GetLastError());
  BY_HANDLE_FILE_INFORMATION source;
  bool done = ::GetFileInformationByHandle(in, &source) && win32::CopyData(in, out, size) &&
              win32::GiveTimes(source, out, flags);
  DWORD error = ::GetLastError();
  if (!::CloseHandle(out) && done) {
    done = false;
    error = ::GetLastError();
  }
  if (done && attributes != InvalidAttributes && attributes != FILE_ATTRIBUTE_NORMAL) {
    done = !win32::SwitchedToFail(IoCall::SetAttributes) &&
           ::SetFileAttributesA(temporary.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!done) error = ::GetLastError();
  }
  // A read-only target is replaced only now that the copy is whole; the copy itself becomes
  // read-only after it has the name, since MoveFileExA will not replace over a read-only file.
  const DWORD targetWord = ::GetFileAttributesA(target);
  if (done && targetWord != INVALID_FILE_ATTRIBUTES && (targetWord & FILE_ATTRIBUTE_READONLY)) {
    ::SetFileAttributesA(target, targetWord & ~FILE_ATTRIBUTE_READONLY);
  }
  if (done) {
    done = !win32::SwitchedToFail(IoCall::Rename) &&
           ::MoveFileExA(temporary.c_str(), target, MOVEFILE_REPLACE_EXISTING);
    if (!done) {
      error = ::GetLastError();
      if (targetWord != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesA(target, targetWord);
    }
  }
  if (!done) {
    ::DeleteFileA(temporary.c_str());
    return Fail(error);
  }
  if (attributes != InvalidAttributes && (attributes & FILE_ATTRIBUTE_READONLY)) {
    ::SetFileAttributesA(target, attributes);
  }
  return ERROR_SUCCESS;
}

}  // namespace

namespace win32 {

void FillFacts(const BY_HANDLE_FILE_INFORMATION& information, FileFacts* facts) {
  facts->attributes = information.dwFileAttributes;
  facts->creationTime = information.ftCreationTime;
  facts->lastAccessTime = information.ftLastAccessTime;
  facts->lastWriteTime = information.ftLastWriteTime;
  facts->size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  facts->volume = information.dwVolumeSerialNumber;
  facts->fileIndex = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

bool CopyData(HANDLE in, HANDLE out, std::uint64_t size) {
  LocalHandle block = LocalAllocZeroed(kChunkBytes);
  char* data = static_cast<char*>(LocalLockBlock(block));
  if (data == nullptr) {
    LocalFreeBlock(block);
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  LARGE_INTEGER start{};
  bool done = ::SetFilePointerEx(in, start, nullptr, FILE_BEGIN) != 0;
  while (done && size > 0) {
    const DWORD wanted = size < kChunkBytes ? static_cast<DWORD>(size) : kChunkBytes;
    DWORD got = 0;
    done = !win32::SwitchedToFail(IoCall::Read) && ::ReadFile(in, data, wanted, &got, nullptr);
    if (done && got == 0) {
      ::SetLastError(ERROR_HANDLE_EOF);
      done = false;
    }
    DWORD written = 0;
    done = done && !win32::SwitchedToFail(IoCall::Write) &&
           ::WriteFile(out, data, got, &written, nullptr) && written == got;
    size -= got;
  }
  const DWORD error = ::GetLastError();
  LocalFreeBlock(block);
  ::SetLastError(error);
  return done;
}

// The source's times as they were before its data was read for the copy.
bool GiveTimes(const BY_HANDLE_FILE_INFORMATION& source, HANDLE out, std::uint32_t flags) {
  if ((flags & CopyKeepTimes) == 0) return true;
  if (win32::SwitchedToFail(IoCall::SetTimes)) return false;
  return ::SetFileTime(out, nullptr, &source.ftLastAccessTime, &source.ftLastWriteTime) != 0;
}

}  // namespace win32

std::uint32_t OpenFileToCopy(const char* path, FileHandle* handle, FileFacts* facts) {
  *handle = InvalidFileHandle;
  if (path == nullptr) return Fail(ERROR_FILE_NOT_FOUND);
  if (win32::SwitchedToFail(IoCall::Open)) return ::GetLastError();
  const HANDLE file = OpenSourceKeepingItsAccessTime(path);
  if (file == INVALID_HANDLE_VALUE) return Fail(::GetLastError());
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(file);
    return Fail(ERROR_ACCESS_DENIED);
  }
  win32::FillFacts(information, facts);
  *handle = reinterpret_cast<FileHandle>(file);
  return ERROR_SUCCESS;
}

void CloseFileHandle(FileHandle handle) {
  if (handle != InvalidFileHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::uint32_t CopyOpenedFile(FileHandle source, std::uint64_t size, const char* target,
                             std::uint32_t attributes, std::uint32_t flags) {
  if (source == InvalidFileHandle) return Fail(ERROR_INVALID_HANDLE);
  if (target == nullptr) return Fail(ERROR_FILE_NOT_FOUND);
  const HANDLE in = reinterpret_cast<HANDLE>(source);
  std::uint32_t word = attributes;
  const DWORD refused = CheckTarget(in, target, flags, &word);
  if (refused != ERROR_SUCCESS) return Fail(refused);
  return CopyIntoPlace(in, size, target, word, flags);
}

}  // namespace support::platform
