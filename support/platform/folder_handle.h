#pragma once
// Folders held open by the tree operations.
//
// A tree operation resolves the caller's path once, to open the tree's root; from then on every
// folder is opened relative to the held folder that contains it, never following a link, and
// every entry is read, opened, removed or made relative to the held folder that holds it. A name
// another process swaps for a link at any moment is then refused, or removed as the link
// itself: nothing outside the tree is read, written or removed.
//
// posix: descriptors opened with O_DIRECTORY | O_NOFOLLOW through openat, entries reached with
// the *at calls. Windows: directory handles opened with backup semantics, not following a
// reparse point, entries reached with ntdll's opens relative to the held handle. Neither pins a
// held folder's name: a folder renamed while held takes no call elsewhere, since every call
// names the folder object, not its path; and a removal may remove a folder it still holds.
//
// Internal to the library: the walker and the tree operations use it; host programs use those.
#include <cstddef>
#include <cstdint>

#include "support/platform/platform.h"

namespace support::platform {

// An open folder; InvalidFolderHandle when none.
using FolderHandle = std::intptr_t;
inline constexpr FolderHandle InvalidFolderHandle = -1;

// What a name stands for, independent of its spelling: the device (volume serial) and the file
// number (inode, file index), as the folder's read saw it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The Windows error of the last call of this header that failed ("the last error" below):
// GetLastError on Windows, the backend's own on posix, which has no public reader otherwise.
std::uint32_t FolderError();

// Closes a held folder; InvalidFolderHandle is harmless.
void CloseFolder(FolderHandle folder);

// ---- The root ------------------------------------------------------------------------------

// A tree's root held open, with the folder that holds it: the root's own name in that folder is
// what a removal of the root removes, so that a root swapped after it was opened is never
// followed (a link in its place is not a folder and stays).
struct HeldRoot {
  FolderHandle folder = InvalidFolderHandle;
  FolderHandle parent = InvalidFolderHandle;  // invalid for a drive root or "/"
  char name[MaxPath] = {};                    // the root's name in parent, in the code page
};

// What OpenTreeRoot does when the last component of the path is itself a link: a removal
// refuses it (only the link may go, and a root swapped for a link after the caller's checks is
// never followed); a walk that only reads or copies follows it, as the caller's own path.
enum class RootLink { Refuse, Follow };

// Opens the folder `path` names, resolved as every path of the library is (drive letters, case,
// the links of the caller's own path), the last component not followed when it is a link
// (unless RootLink::Follow). ErrorSuccess, or the Windows error (ErrorPathNotFound for no folder,
// ErrorAccessDenied for a refused link or no folder at all) with nothing held.
std::uint32_t OpenTreeRoot(const char* path, HeldRoot* root, RootLink link = RootLink::Refuse);
void CloseTreeRoot(HeldRoot* root);  // closes both handles, leaves them invalid

// True when the held folder is, by identity, the root of a mapped drive or "/": a removal never
// empties one. Asked of the opened root, so that swapping the path afterwards changes nothing.
bool IsProtectedFolder(FolderHandle folder);

// ---- Inside a held folder --------------------------------------------------------------------

// Opens the subfolder `name` of `parent` without following a link. With `expected`, only the
// folder the read saw under that name is opened (same identity). InvalidFolderHandle with the
// last error set when the name is a link, no folder, another folder than expected, or missing;
// ErrorTooManyOpenFiles when the process has no descriptor left, so that the walker can report
// the folder as not entered.
FolderHandle OpenSubfolder(FolderHandle parent, const char* name, const FileIdentity* expected);

// Receives a held folder's entries one by one; false from Add ends the read as out of memory.
class FolderEntrySink {
 public:
  virtual ~FolderEntrySink() = default;
  virtual bool Add(const FindRecord& record, const FileIdentity& identity) = 0;
};

enum class FolderRead { Read, Unreadable, OutOfMemory };

// How much of each entry a folder read asks for, from most to least: a walk that serves two
// needs reads the smaller of the two values.
enum class FolderDetail {
  // All that FindFirst gives for "folder\*".
  Full,
  // The same, but of the attribute word only what the entry's own status tells (directory,
  // read-only, link): the hidden, system and archive bits a file system keeps beside the file are
  // not read, which spares a read per file where the visitor never looks at them.
  WithoutStoredBits,
  // What FindFirstNamesAndKinds gives: names, and whether each is a directory or a link.
  NamesAndKinds,
};

// Reads the held folder's entries ("." and ".." left out) with the facts that FindFirst gives for
// "folder\*" (as far as `detail` asks), in the order that search gives, each with the identity
// of what the name stands for (a link's own, never its target's). With NamesAndKinds the
// identity is read for folders alone (a file's reads as {0, 0}): that mode exists to spare a
// status call per file.
FolderRead ReadFolder(FolderHandle folder, FolderDetail detail, FolderEntrySink& sink);

// RemoveFile for the entry `name` of the held folder: a file, or a link of any kind as the link
// itself. A read-only file only with ReadOnlyFiles::Remove. 0, or -1 with the last error set.
int RemoveFileIn(FolderHandle folder, const char* name, ReadOnlyFiles readOnly);

// Removes the empty subfolder `name` of the held folder, or a link standing under that name (as
// the link); with clearAttributes a read-only folder too. 0, or -1 with the last error set.
int RemoveSubfolderIn(FolderHandle folder, const char* name, bool clearAttributes);

// The attribute word of the held folder itself, as SetFileAttributes would set it on its path.
bool SetFolderAttributes(FolderHandle folder, std::uint32_t attributes);

// ---- Copying into held folders ---------------------------------------------------------------
// The copy of a tree reads each source file relative to the held folder that lists it and writes
// each copy relative to the held target folder that receives it, so that a source or target name
// swapped for a link is refused, never followed. The file facts and the copy's contract are those
// of OpenFileToCopy and CopyOpenedFile (platform.h).

// OpenFileToCopy for the entry `name` (in the code page, as the read gave it) of the held folder,
// never following a link: only a regular file is opened, and with `expected` only the file the
// read saw under that name. ErrorSuccess with the handle and the facts; ErrorFileNotFound for a
// missing name; ErrorAccessDenied for a link, a folder, anything that is no regular file, or
// another file than `expected` (one put in its place since the read). Nothing is held then.
std::uint32_t OpenFileToCopyIn(FolderHandle folder, const char* name, const FileIdentity* expected,
                               FileHandle* handle, FileFacts* facts);

// Opens the subfolder `name` of the held folder, making it first when no entry of that name
// exists (in any letter case), never following a link: the folder made or found is opened with
// the link-refusing open of OpenSubfolder. *made tells whether this call made it. A link, a file
// or anything else standing under that name is refused with ErrorAccessDenied and left as it is;
// InvalidFolderHandle with the last error set then (ErrorTooManyOpenFiles when no descriptor is
// left).
FolderHandle MakeOrOpenSubfolder(FolderHandle parent, const char* name, bool* made);

// Opens the folder `path` names as the target of a tree copy: resolved as every path of the
// library is, a link in any component followed, the last one too (the caller chose the target by
// its path, as cp's target is followed); "" is the working directory. From there on the copy
// makes and opens every target folder relative to it. InvalidFolderHandle with the last error
// set when there is no folder (ErrorPathNotFound) or it cannot be opened.
FolderHandle OpenTargetFolder(const char* path);

// CopyOpenedFile into the entry `name` of the held folder: an existing entry is looked up without
// regard to case and replaced under its stored name; the copy in the making is created in the held
// folder (posix: O_CREAT | O_EXCL | O_NOFOLLOW relative to it), gets its times and attributes
// through its own handle, and takes the name with a rename inside the held folder. The refusals
// (the source itself, a folder, a read-only target without CopyReplaceReadOnly), the replacing of
// a link as a link, and the results are those of CopyOpenedFile.
std::uint32_t CopyOpenedFileIn(FileHandle source, std::uint64_t size, FolderHandle folder,
                               const char* name, std::uint32_t attributes, std::uint32_t flags);

}  // namespace support::platform
