// The tree removals hosts call from support/fileops/directories.h: RemoveDirectoryTree and
// EnsureTreeRemoved, built on the walker's held folders.
#include <algorithm>
#include <cstring>

#include "support/fileops/directories.h"
#include "support/foundation/paths.h"
#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"
#include "support/trees/tree_guard.h"
#include "support/walk/tree_walk.h"

namespace support {
namespace {

using walk::WalkFolder;
using walk::WalkStep;

// Removes the directory links among a folder's entries, through the folder's handle: the link
// goes, its target stays. A name that joined into a path would name another entry ("..\\x") is
// left, and so its folder stays.
void RemoveLinksIn(const WalkFolder& folder) {
  for (std::int32_t i = 0; i < folder.count; ++i) {
    const platform::FindRecord& entry = folder.entries[i];
    if ((entry.attrib & platform::AttrReparsePoint) == 0 ||
        (entry.attrib & platform::AttrDirectory) == 0 || !walk::IsUsableName(entry.name)) {
      continue;
    }
    platform::RemoveSubfolderIn(folder.handle, entry.name, false);
  }
}

// Empties the tree below the root from the bottom up; the walk reads each folder once, and every
// folder goes through the folder that holds it, never by its path.
class TreeRemover : public walk::TreeVisitor {
 public:
  TreeRemover(bool clearAttributes, bool stopAtFailure)
      : clearAttributes_(clearAttributes), stopAtFailure_(stopAtFailure) {}

  void ArrangeSubfolders(const WalkFolder& folder, std::int32_t* order,
                         std::int32_t count) override {
    if (!stopAtFailure_) return;
    const unsigned char* fold = platform::NameCaseFoldTable();
    std::sort(order, order + count, [&](std::int32_t a, std::int32_t b) {
      const unsigned char* x = reinterpret_cast<const unsigned char*>(folder.entries[a].name);
      const unsigned char* y = reinterpret_cast<const unsigned char*>(folder.entries[b].name);
      for (; *x != 0 && fold[*x] == fold[*y]; ++x, ++y) {}
      if (fold[*x] != fold[*y]) return fold[*x] < fold[*y];
      return std::strcmp(folder.entries[a].name, folder.entries[b].name) < 0;
    });
  }

  WalkStep LeaveFolder(const WalkFolder& folder) override {
    RemoveLinksIn(folder);
    if (clearAttributes_) platform::SetFolderAttributes(folder.handle, 0);
    const bool removed = platform::RemoveSubfolderIn(folder.parentHandle, folder.name, false) == 0;
    if (!removed && stopAtFailure_) return WalkStep::Stop;
    return WalkStep::Continue;
  }

  void FolderSkipped(const walk::SkippedFolder&) override {}

 private:
  bool clearAttributes_;
  bool stopAtFailure_;
};

// Shared by both removals once the directory is known to be a tree to remove. The walk holds the
// root it opens, refusing a link or a drive root put in its place since the checks. True when
// the directory is gone.
enum class Before { Missing, Remove, RemoveLink, CannotTell };

bool RemoveExistingTree(const char* directory, Before before, bool clearAttributes,
                        bool stopAtFailure) {
  if (before == Before::RemoveLink) {
    platform::RemoveEmptyDirectory(directory);  // the link itself, never its target
    return !trees::IsRemovableFolder(directory);
  }
  TreeRemover remover(clearAttributes, stopAtFailure);
  walk::WalkLimits limits;
  limits.rootLink = platform::RootLink::Refuse;
  limits.refuseProtectedRoot = true;
  walk::WalkTree(directory, remover, limits);
  return !trees::IsRemovableFolder(directory);
}

// What a removal does with its text before anything is touched (trees::LookBeforeRemoval). "",
// "." and ".." name no tree (as missing); a text the platform cannot look at (260 characters or
// more) cannot be told missing, so it is never reported gone. A drive root spelt as the root
// ("X:\\") never counts as existing, so it reads as missing with nothing removed; one that counts
// as existing otherwise ("X:\\.") is refused. A link given as the directory goes as the link,
// never its target.
Before LookBeforeRemoving(const char* directory) {
  switch (trees::LookBeforeRemoval(directory)) {
    case trees::RemovalStart::ProtectedRoot:
      return trees::NamesNoTree(directory) || !trees::IsRemovableFolder(directory)
                 ? Before::Missing
                 : Before::CannotTell;
    case trees::RemovalStart::NoTree:
    case trees::RemovalStart::Missing: return Before::Missing;
    case trees::RemovalStart::CannotTell: return Before::CannotTell;
    case trees::RemovalStart::Link: return Before::RemoveLink;
    case trees::RemovalStart::Tree: break;
  }
  return trees::IsRemovableFolder(directory) ? Before::Remove : Before::Missing;
}

}  // namespace

bool RemoveDirectoryTree(char* directory) {
  if (directory == nullptr || std::strlen(directory) > kLongestDirectoryPath) return false;
  AppendRootBackslash(directory);
  const Before before = LookBeforeRemoving(directory);
  if (before == Before::Missing || before == Before::CannotTell) {
    return before == Before::Missing;
  }
  return RemoveExistingTree(directory, before, true, false);
}

int EnsureTreeRemoved(const char* directory) {
  if (directory == nullptr || std::strlen(directory) > kLongestDirectoryPath) return 1;
  const Before before = LookBeforeRemoving(directory);
  if (before == Before::Missing || before == Before::CannotTell) {
    return before == Before::Missing ? 0 : 1;
  }
  return RemoveExistingTree(directory, before, false, true) ? 0 : 1;
}

}  // namespace support
