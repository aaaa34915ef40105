#pragma once
// The fstab that mount(8) reads for a network letter: which file it is and what it holds for a
// mount point. Read only, for listings and checks; connecting leaves the file to mount(8).
// Internal to the posix backend.
#include <string>
#include <string_view>

#include "support/platform/platform.h"

namespace support::platform::posix {

// BRELVANT_FSTAB when it names a file (mount is then given -T <file>), else /etc/fstab.
std::string FstabFileName();
bool UsesSystemFstab();

// What an fstab text holds for a mount point. Fields are undone from the kernel's octal escapes
// ("\040" for a blank) and trailing slashes are ignored on both sides. With needUserNoauto an
// entry counts only when its options include both user and noauto; the last entry for a mount
// point decides, as for mount(8).
MountEntry FindMountEntry(std::string_view fstabText, const std::string& mountPoint,
                          bool needUserNoauto);

// The same for the fstab mount(8) reads now.
MountEntry MountEntryFor(const std::string& mountPoint);

}  // namespace support::platform::posix
