#pragma once
// The fstab that mount(8) reads for a network letter: which file it is and what it holds for a
// mount point. Read only, for listings and checks; connecting leaves the file to mount(8).
// Internal to the posix backend.
#include <string>
#include <string_view>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"

namespace support::platform::posix {

// BRELVANT_FSTAB when it names a file (mount is then given -T <file>), else /etc/fstab.
std::string FstabFileName();
bool UsesSystemFstab();

// What an fstab text holds for a mount point. Fields are undone from the kernel's octal escapes
// ("\040" for a blank) and trailing slashes are ignored on both sides; the last entry for a
// mount point decides, as for mount(8). With judgeForUser an entry counts only when mount(8)
// would mount it for an ordinary user: its options include user or users, or its type is a FUSE
// type (fuse, fuse.*, fuse3, fuse3.*), which mount(8) hands on without its set-user-ID rights
// and the FUSE helper mounts through fusermount3. noauto is advice, not a condition.
bool IsFuseType(std::string_view type);
MountEntry FindMountEntry(std::string_view fstabText, const std::string& mountPoint,
                          bool judgeForUser);

// The same for the fstab mount(8) reads now.
MountEntry MountEntryFor(const std::string& mountPoint);

}  // namespace support::platform::posix
