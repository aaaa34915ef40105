#pragma once
// The one walker behind every operation that reads, copies or removes a whole tree.
//
// Each folder is read once, through the handle the walk holds on it (the records the platform's
// search over "folder\*" gives), its entries are handed to the visitor in the platform's fixed
// order, and the walk descends depth first into its subfolders. The walk holds the chain of
// folder handles from the root to the folder it is in; each subfolder is opened relative to its
// parent's handle, never through a link, and only as the folder the parent's read saw (same
// identity). So it never descends through an entry that carries the reparse-point bit, nor into
// a folder that another process swapped for a link or another folder after the read: a walk
// cannot loop and cannot leave the tree it was given, whatever happens meanwhile. A folder that
// the walk does not enter (its path would not fit, it lies too deep, its name cannot be used in
// a path, it cannot be read or opened as the folder that was read, the process has no handle
// left for it, or its entries cannot be held) is reported to the visitor, never silently left
// out.
//
// Internal to the library: the collecting, listing, copying and removing operations are built
// on it; host programs use those.
#include <cstddef>
#include <cstdint>

#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"

namespace support::walk {

// What the visitor wants next.
enum class WalkStep {
  Continue,        // go on as usual
  SkipSubfolders,  // from EnterFolder: do not descend below this folder; from BeforeSubfolder:
                   // do not descend into this one subfolder
  Stop,            // end the whole walk now; no further call reaches the visitor
};

// Why a folder was not entered.
enum class FolderProblem {
  PathTooLong,    // the folder's path, or its search pattern, would not fit the limit
  TooDeep,        // the folder lies below the deepest level allowed
  NameNotUsable,  // the name holds a separator or a wildcard: joined into a path it would
                  // name another folder
  Unreadable,     // it could not be opened or read (missing, no access, vanished, a link or
                  // another folder in its place since its parent was read)
  OutOfMemory,    // its entries could not be held
  NoHandleLeft,   // the process has no handle (descriptor) left to hold it open
  ProtectedRoot,  // the root is a drive root or "/" and the walk was told to refuse one
};

// One folder during the walk. Valid only during the call it is handed to.
struct WalkFolder {
  const char* path;  // as the walk formed it: the root as given, then "parent\name"
  std::size_t pathLength;
  std::int32_t depth;                   // 0 for the root
  const platform::FindRecord* entries;  // without "." and "..", in the platform's order
  std::int32_t count;
  // The folder held open: every entry is reached relative to it.
  platform::FolderHandle handle;
  // Parallel to entries: what each name stood for when the folder was read.
  const platform::FileIdentity* identities;
  // The held folder that holds this one and its name there (for the root, the HeldRoot's parent
  // and name; the parent is invalid for a drive root or "/"): the folder itself is removed
  // through them.
  platform::FolderHandle parentHandle;
  const char* name;
};

// A folder that was not entered. parentPath is null for the root itself, whose path is `name`.
struct SkippedFolder {
  const char* parentPath;
  const char* name;
  std::int32_t depth;  // the depth the folder would have had
  FolderProblem problem;
};

// Override what is needed; every default continues the walk.
class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;
  // Pre-order: once per folder entered, with all of its entries, before any subfolder.
  virtual WalkStep EnterFolder(const WalkFolder& folder);
  // Chooses the order in which the subfolders are descended into: `order` holds the indices
  // (into folder.entries) of the walkable subfolders in the folder's order; the visitor may
  // permute them, never add or drop one. Called after EnterFolder; by default the order stays.
  virtual void ArrangeSubfolders(const WalkFolder& folder, std::int32_t* order, std::int32_t count);
  // For each subfolder entry that is no link (IsWalkableFolder), in the folder's order,
  // right before the walk descends into it; a folder that turns out not to be enterable is then
  // reported through FolderSkipped. SkipSubfolders here leaves this one folder out silently.
  virtual WalkStep BeforeSubfolder(const WalkFolder& parent, const platform::FindRecord& entry);
  // Right after that subfolder's own walk has ended (also when it was skipped).
  virtual WalkStep AfterSubfolder(const WalkFolder& parent, const platform::FindRecord& entry);
  // Post-order: once per folder entered, after all of its subfolders, its entries still at hand.
  virtual WalkStep LeaveFolder(const WalkFolder& folder);
  // A folder the walk did not enter; the walk goes on with the next one.
  virtual void FolderSkipped(const SkippedFolder& skipped);
};

// The platform refuses a path argument of MaxPath characters or more; the search pattern
// "folder\*" adds two characters.
inline constexpr std::size_t kWalkPathLimit = platform::MaxPath - 3;
// Capacity of the walk's own path text, terminator included.
inline constexpr std::size_t kWalkPathCapacity = 600;

struct WalkLimits {
  // The longest folder path (characters) that is entered; never more than kWalkPathLimit.
  std::size_t maxPathLength = kWalkPathLimit;
  // The deepest level entered (the root is 0).
  std::int32_t maxDepth = 255;
  // When a search finds nothing on a drive-letter path, reconnect the drive and search once
  // more (the library's reconnection rule); other paths are simply searched twice.
  bool reconnect = true;
  // How much of each entry the visitor looks at (platform::FolderDetail): all of it; all but the
  // hidden, system and archive bits; or no more than its name and whether it is a directory or
  // a link (platform::FindFirstNamesAndKinds), without the other bits, times and sizes.
  platform::FolderDetail detail = platform::FolderDetail::Full;
  // A root given as a link: followed (the caller's own path) by walks that read, refused by
  // removals, which remove only the link (platform::OpenTreeRoot).
  platform::RootLink rootLink = platform::RootLink::Follow;
  // A root that is, by the identity of the folder opened, a drive root or "/" is not entered
  // (FolderProblem::ProtectedRoot): asked of the held root, so a swap after the caller's own
  // checks changes nothing.
  bool refuseProtectedRoot = false;
};

struct WalkResult {
  std::int32_t foldersEntered = 0;
  std::int32_t foldersSkipped = 0;
  bool stopped = false;  // the visitor ended the walk
};

// Walks the tree below `root` (the root included). A root that is not entered is reported
// through FolderSkipped like any other folder.
WalkResult WalkTree(const char* root, TreeVisitor& visitor, const WalkLimits& limits = {});

// Whether the walk would descend into this entry: a folder, no link, not "." or "..".
bool IsWalkableFolder(const platform::FindRecord& entry);
// "." or "..".
bool IsDotName(const char* name);
// A name that can be joined into a path and still names itself: not empty, not "." or "..", and
// free of the characters no Windows name holds (separators, wildcards, ':', '"', '<', '>', '|',
// control characters). A POSIX name may hold them; such an entry is reported but never entered.
bool IsUsableName(const char* name);

}  // namespace support::walk
