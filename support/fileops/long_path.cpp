#include "support/fileops/long_path.h"

#include <cstdio>
#include <cstring>

#include "support/drives/reconnect.h"
#include "support/fileops/long_path_placement.h"
#include "support/foundation/file_access.h"
#include "support/foundation/paths.h"
#include "support/platform/platform.h"

namespace support {
namespace {

using detail::BareName;
using detail::DirectoryToEnter;
using detail::Enter;
using detail::EnterDirectoryOf;
using detail::Format;
using detail::IsAcceptable;
using detail::IsLong;
using detail::IsSeparator;
using detail::kPathText;
using detail::Leave;
using detail::Placement;

// How many free names are looked for when a file must be parked somewhere.
constexpr unsigned kParkingNames = 999;

enum class Lookup { Missing, File, Directory, Unreachable };

// `storedName` (260 characters, optional) receives the entry's name as the file system keeps it.
Lookup LookUp(const char* path, char* storedName = nullptr) {
  Placement placement;
  if (!Enter(path, &placement)) return Lookup::Unreachable;
  const char* name = placement.name;
  platform::FindRecord record;
  // The kind and the stored name are all that is needed of the entry.
  platform::FindHandle handle = platform::FindFirstNamesAndKinds(name, &record);
  // Searched again only when the drive was connected in between (see the reconnection rule).
  if (handle == platform::InvalidFindHandle && name[0] != '\0' && name[1] == ':' &&
      ReconnectNetworkDrive(UpperCaseLetter(name[0])) == ReconnectOpened) {
    handle = platform::FindFirstNamesAndKinds(name, &record);
  }
  Lookup found = Lookup::Missing;
  if (handle != platform::InvalidFindHandle) {
    found = (record.attrib & platform::AttrDirectory) ? Lookup::Directory : Lookup::File;
    if (storedName != nullptr) Format(storedName, sizeof(record.name), "%s", record.name);
    platform::FindClose(handle);
  }
  Leave(&placement);
  return found;
}

// The path of `name` in the same directory as `path`.
bool SiblingPath(const char* path, const char* name, char* sibling) {
  char directory[kPathText + 1];
  DirectoryToEnter(path, directory);
  if (directory[0] == '\0') {
    if (path[0] != '\0' && path[1] == ':') {
      char drive[3] = {path[0], ':', '\0'};
      return Format(sibling, kPathText, "%s%s", drive, name);
    }
    return Format(sibling, kPathText, "%s", name);
  }
  bool endsWithSeparator = IsSeparator(directory[std::strlen(directory) - 1]);
  return Format(sibling, kPathText, endsWithSeparator ? "%s%s" : "%s\\%s", directory, name);
}

// Renames the file `path` to `siblingName` in its own directory (`siblingPath` is that name's
// full path).
bool RenameSibling(const char* path, const char* siblingPath, const char* siblingName) {
  if (!IsAcceptable(path) || !IsAcceptable(siblingPath)) return false;
  if (!IsLong(path) && !IsLong(siblingPath)) return platform::RenameFile(path, siblingPath) == 0;
  Placement placement;
  if (!EnterDirectoryOf(path, &placement)) return false;
  bool renamed = platform::RenameFile(placement.name, siblingName) == 0;
  Leave(&placement);
  return renamed;
}

void ParkingName(unsigned number, char* name, std::size_t size) {
  std::snprintf(name, size, "~move%03u.tmp", number);
}

// Renames `path` to a name in its own directory that nothing has; `parkedPath` receives it.
bool SetAside(const char* path, char* parkedPath) {
  for (unsigned number = 1; number <= kParkingNames; ++number) {
    char name[32];
    ParkingName(number, name, sizeof(name));
    if (!SiblingPath(path, name, parkedPath)) return false;
    if (GetAttributesLong(parkedPath) != platform::InvalidAttributes) continue;
    return RenameSibling(path, parkedPath, name);
  }
  return false;
}

// Gives a parked file back its name, spelled as it was stored.
bool TakeBack(const char* parkedPath, const char* storedName) {
  char path[kPathText];
  return SiblingPath(parkedPath, storedName, path) && RenameSibling(parkedPath, path, storedName);
}

// A name in the root of `drive` that nothing has: the file's own name if it is free.
bool FreeRootName(char drive, const char* fileName, char* path) {
  char root[4] = {drive, ':', '\\', '\0'};
  if (!Format(path, kPathText, "%s%s", root, fileName)) return false;
  for (unsigned number = 1; platform::GetFileAttributesA(path) != platform::InvalidAttributes;
       ++number) {
    if (number > kParkingNames) return false;
    char name[32];
    ParkingName(number, name, sizeof(name));
    Format(path, kPathText, "%s%s", root, name);
  }
  return true;
}

// Moves between two long paths through the root of the source's drive, since no single call can
// name both. The file comes back to the source when the second step fails.
bool RenameLongToLong(const char* source, const char* target) {
  const int currentDrive = platform::CurrentDrive();
  char drive = source[1] == ':'   ? source[0]
               : currentDrive > 0 ? static_cast<char>('A' + currentDrive - 1)
                                  : '\0';
  if (drive == '\0') return false;
  char intermediate[kPathText];
  Placement from;
  if (!Enter(source, &from)) return false;
  bool parked = FreeRootName(drive, from.name, intermediate) &&
                platform::RenameFile(from.name, intermediate) == 0;
  Leave(&from);
  if (!parked) return false;
  Placement to;
  if (Enter(target, &to)) {
    bool moved = platform::RenameFile(intermediate, to.name) == 0;
    Leave(&to);
    if (moved) return true;
  }
  Placement back;
  if (Enter(source, &back)) {
    platform::RenameFile(intermediate, back.name);
    Leave(&back);
  }
  return false;
}

// The platform's rename for paths of any length: a long path is named from inside its directory.
bool RenameAnyLength(const char* source, const char* target) {
  bool sourceLong = IsLong(source);
  bool targetLong = IsLong(target);
  if (!sourceLong && !targetLong) return platform::RenameFile(source, target) == 0;
  if (sourceLong && targetLong) return RenameLongToLong(source, target);
  Placement inside;
  if (!Enter(sourceLong ? source : target, &inside)) return false;
  bool renamed = sourceLong ? platform::RenameFile(inside.name, target) == 0
                            : platform::RenameFile(source, inside.name) == 0;
  Leave(&inside);
  return renamed;
}

// A replaced target that cannot be removed would stay behind under its parking name, a copy of
// data the caller meant to be rid of: the move is taken back instead, so that either all of it
// happened or none. False when even that fails (the move then stands, complete).
bool UndoMove(const char* source, const char* target, const char* parked, const char* targetName) {
  return RenameAnyLength(target, source) && TakeBack(parked, targetName);
}

// The move of a file that is not read-only to a name that is free, which is all the general way
// below would do then, taken by one rename that finds each path once. Only for paths of the
// ordinary length that name one entry each, so the search would find the same entries.
platform::FreeNameRename RenameToFreeName(const char* source, const char* target) {
  if (IsLong(source) || IsLong(target) || !NamesOneEntry(source) || !NamesOneEntry(target) ||
      std::strcmp(source, target) == 0) {
    return platform::FreeNameRename::NotTaken;
  }
  return platform::RenameWritableFileToFreeName(source, target);
}

}  // namespace

bool FileExistsLong(const char* path) { return LookUp(path) == Lookup::File; }

std::uint32_t GetAttributesLong(const char* path) {
  Placement placement;
  if (!Enter(path, &placement)) return platform::InvalidAttributes;
  std::uint32_t attributes = platform::GetFileAttributesA(placement.name);
  Leave(&placement);
  return attributes;
}

bool SetAttributesLong(const char* path, std::uint32_t attributes) {
  Placement placement;
  if (!Enter(path, &placement)) return false;
  bool accepted = platform::SetFileAttributesA(placement.name, attributes);
  Leave(&placement);
  return accepted;
}

bool RemoveFileLong(const char* path) {
  Placement placement;
  if (!Enter(path, &placement)) return false;
  platform::SetFileAttributesA(placement.name, 0);
  platform::RemoveFile(placement.name);
  bool stillThere = FileExistsLong(placement.name);
  Leave(&placement);
  return !stillThere;
}

int MoveFileLong(const char* source, const char* target) {
  if (source == nullptr || target == nullptr || target[0] == '\0') return MoveNothingToMove;
  switch (RenameToFreeName(source, target)) {
    case platform::FreeNameRename::Renamed: return MoveDone;
    case platform::FreeNameRename::Failed: return MoveFailed;
    case platform::FreeNameRename::NotTaken: break;
  }
  Lookup sourceFound = LookUp(source);
  if (sourceFound == Lookup::Unreachable) return MoveFailed;
  if (sourceFound != Lookup::File) return MoveNothingToMove;
  // The search also finds what the calls that act by path cannot name (a wildcard, a final dot
  // read as "no extension"): such a text names no file that could be moved, and a word that
  // could not be read must never be given to a file.
  std::uint32_t sourceWord = GetAttributesLong(source);
  if (sourceWord == platform::InvalidAttributes) return MoveNothingToMove;
  // Only the very same text is sure to be the source itself: on a file system that tells letter
  // case apart, "SRC.TXT" next to "src.txt" is another file. Other spellings are recognised below,
  // when setting the target aside takes the source away.
  if (std::strcmp(source, target) == 0) return MoveDone;
  char targetName[sizeof(platform::FindRecord::name)] = {};
  Lookup targetFound = LookUp(target, targetName);
  if (targetFound == Lookup::Unreachable) return MoveFailed;
  std::uint32_t targetWord = 0;
  if (targetFound == Lookup::File) {
    targetWord = GetAttributesLong(target);
    if (targetWord == platform::InvalidAttributes) return MoveFailed;
  }

  // Only the read-only bit keeps a file from being renamed; the other bits go with the file.
  const bool sourceCleared = (sourceWord & platform::AttrReadOnly) != 0;
  if (sourceCleared) SetAttributesLong(source, 0);
  char parked[kPathText] = {};
  bool targetParked = false;
  if (targetFound == Lookup::File) {
    SetAttributesLong(target, 0);
    if (!SetAside(target, parked)) {
      SetAttributesLong(target, targetWord);
      SetAttributesLong(source, sourceWord);
      return MoveFailed;
    }
    targetParked = true;
    if (!FileExistsLong(source)) {
      // The target was another spelling of the source itself: parking it took the source away.
      TakeBack(parked, targetName);
      SetAttributesLong(target, sourceWord);
      return MoveDone;
    }
  }
  if (!RenameAnyLength(source, target)) {
    if (targetParked) {
      TakeBack(parked, targetName);
      SetAttributesLong(target, targetWord);
    }
    SetAttributesLong(source, sourceWord);
    return MoveFailed;
  }
  if (sourceCleared) SetAttributesLong(target, sourceWord);
  if (targetParked && !RemoveFileLong(parked) && UndoMove(source, target, parked, targetName)) {
    SetAttributesLong(target, targetWord);
    SetAttributesLong(source, sourceWord);
    return MoveFailed;
  }
  return MoveDone;
}

int RemoveFilesByExtension(char* directory, const char* extension) {
  if (directory == nullptr) return 1;
  AppendRootBackslash(directory);
  if (!DirectoryExists(directory)) return 1;
  // No extension given is no reason to remove anything.
  if (extension == nullptr) return 0;
  char pattern[300];
  // A cut pattern could match other files than asked for; one that does not fit matches nothing.
  if (!Format(pattern, sizeof(pattern), "%s\\*.%s", directory, extension)) return 0;
  platform::FindRecord record;
  platform::FindHandle handle = platform::FindFirst(pattern, &record);
  if (handle == platform::InvalidFindHandle) return 0;
  do {
    if (record.attrib & platform::AttrDirectory) continue;
    char path[600];
    if (Format(path, sizeof(path), "%s\\%s", directory, record.name)) RemoveFileLong(path);
  } while (platform::FindNext(handle, &record) == 0);
  platform::FindClose(handle);
  return 0;
}

int RemoveAllFiles(char* directory) { return RemoveFilesByExtension(directory, "*"); }

}  // namespace support
