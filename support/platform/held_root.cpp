// What the two backends share of a held tree root: it is two held folders.
#include "support/platform/folder_handle.h"

namespace support::platform {

void CloseTreeRoot(HeldRoot* root) {
  CloseFolder(root->folder);
  CloseFolder(root->parent);
  root->folder = InvalidFolderHandle;
  root->parent = InvalidFolderHandle;
}

}  // namespace support::platform
