#pragma once
// What a FolderHandle of the posix backend holds: the folder's descriptor and the POSIX path it
// was reached by, which names it to the name index (its kept names and the process's own
// changes) and nothing else: every call on the folder goes through the descriptor.
#include <string>

#include "support/platform/folder_handle.h"

namespace support::platform::posix {

struct HeldFolder {
  int fd = -1;
  std::string path;
  // The open folder's identity once asked (IdentityOfHeld): it never changes while it is open.
  FileIdentity identity{};
  bool identityKnown = false;
};

// The held folder behind a handle; null for InvalidFolderHandle.
inline HeldFolder* Held(FolderHandle folder) {
  return folder == InvalidFolderHandle ? nullptr : reinterpret_cast<HeldFolder*>(folder);
}

// RemoveFile for one name of an open folder (files.cpp); the name in the code page, its stored
// form handed back.
int RemoveFileAt(int folder, const char* ansiName, ReadOnlyFiles readOnly, std::string* stored);

// Sets the attribute word of an open folder through its descriptor (attributes.cpp).
bool SetAttributesOfOpenFolder(int fd, std::uint32_t attributes);

// The held folder's entries, as FindFirst gives them for "folder\*" (find.cpp).
FolderRead ReadHeldFolder(int fd, const std::string& posixPath, FolderDetail detail,
                          FolderEntrySink& sink);

}  // namespace support::platform::posix
