#pragma once
// "Is this a drive root", answered by the file's identity (device and inode) rather than by how a
// path spells it, so that no other drive's folder, letter case or POSIX form reaches a root as an
// ordinary directory. Every operation that removes or renames a directory asks here.
#include <sys/stat.h>
#include <string>

namespace support::platform::posix {

// True when the entry at the absolute POSIX path (not followed when it is a symbolic link) is
// the root directory of a mapped drive or "/" itself.
bool IsDriveRootEntry(const std::string& posixPath);
// The same for an entry whose status was read already (an open folder's, by fstat).
bool IsDriveRootStatus(const struct stat& entry);

}  // namespace support::platform::posix
