#pragma once
// A file moved onto another file system, where no rename reaches: copied whole with everything
// mv keeps, then the original removed. Internal to the posix backend's rename.
#include <string>

namespace support::platform::posix {

// Copies the regular file `from` to the new name `to` (which must not exist) with its content,
// extended attributes, owner and group (where permitted), mode and times to the nanosecond, and
// removes `from` only once the copy is complete, flushed to its disk and of the same size. On
// failure the source is whole, no part of the target is left, errno tells why and false comes
// back. A directory or any other kind of entry fails with EXDEV.
bool MoveAcrossFileSystems(const std::string& from, const std::string& to);

}  // namespace support::platform::posix
