// Linux only: fstab entries for mount(8).
// What an fstab text holds for a network drive's mount point, as the drive check reads it.
#include <gtest/gtest.h>

#include "support/platform/drive_table.h"
#include "support/platform/posix/fstab.h"

namespace {

using support::platform::MountEntry;
using support::platform::posix::FindMountEntry;

struct FstabCase {
  const char* name;
  const char* text;
  bool judgeForUser;
  MountEntry expected;
};

const FstabCase FstabCases[] = {
    {"user and noauto", "srv:/x /mnt/p nfs noauto,user 0 0\n", true, MountEntry::Usable},
    {"users counts as user", "srv:/x /mnt/p nfs users,noauto\n", true, MountEntry::Usable},
    {"noauto alone", "srv:/x /mnt/p nfs noauto 0 0\n", true, MountEntry::Incomplete},
    {"user without noauto", "srv:/x /mnt/p nfs rw,user 0 0\n", true, MountEntry::Usable},
    // mount(8) mounts a FUSE entry for the user without user or noauto (it drops its set-user-ID
    // rights and fusermount3 mounts); other types without user it mounts for root only.
    {"fuse.sshfs without user", "a@srv:/x /mnt/p fuse.sshfs noauto,IdentityFile=/k 0 0\n", true,
     MountEntry::Usable},
    {"fuse with a helper", "sshfs#a@srv:/x /mnt/p fuse noauto 0 0\n", true, MountEntry::Usable},
    {"fuse3 subtype", "a@srv:/x /mnt/p fuse3.sshfs defaults 0 0\n", true, MountEntry::Usable},
    {"fuse is a whole prefix", "a@srv:/x /mnt/p fusefs.x noauto 0 0\n", true,
     MountEntry::Incomplete},
    {"cifs without user", "//srv/x /mnt/p cifs noauto,credentials=/c 0 0\n", true,
     MountEntry::Incomplete},
    {"option names are whole words", "srv:/x /mnt/p nfs nouser,noautomatic\n", true,
     MountEntry::Incomplete},
    {"any entry without the rule", "srv:/x /mnt/p nfs defaults 0 0\n", false, MountEntry::Usable},
    {"no options field", "srv:/x /mnt/p\n", true, MountEntry::Incomplete},
    {"another mount point", "srv:/x /mnt/projekte nfs noauto,user\n", true, MountEntry::Missing},
    {"commented out", "# srv:/x /mnt/p nfs noauto,user\n  #srv:/x /mnt/p nfs noauto,user\n", true,
     MountEntry::Missing},
    {"trailing slash in the entry", "srv:/x /mnt/p/ nfs noauto,user\n", true, MountEntry::Usable},
    {"the last entry decides", "a /mnt/p nfs noauto,user\nb /mnt/p nfs defaults\n", true,
     MountEntry::Incomplete},
    {"blanks and tabs", "\tsrv:/x\t/mnt/p   cifs\tuser,noauto,uid=1\n", true, MountEntry::Usable},
    {"empty text", "", true, MountEntry::Missing},
};

TEST(FstabEntryTest, FindsTheEntryForAMountPoint) {
  for (const FstabCase& each : FstabCases) {
    EXPECT_EQ(FindMountEntry(each.text, "/mnt/p", each.judgeForUser), each.expected) << each.name;
  }
}

// The kernel's octal escapes in fstab fields, as in the mount table.
TEST(FstabEntryTest, UndoesEscapesInTheMountPoint) {
  EXPECT_EQ(FindMountEntry("srv:/x /mnt/mit\\040Blank nfs noauto,user\n", "/mnt/mit Blank", true),
            MountEntry::Usable);
  EXPECT_EQ(
      FindMountEntry("srv:/x /mnt/mit\\040Blank nfs noauto,user\n", "/mnt/mit\\040Blank", true),
      MountEntry::Missing);
}

}  // namespace
