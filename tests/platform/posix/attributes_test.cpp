// Linux only: attributes stored in mode bits and user.DOSATTRIB.
// The attribute word: read-only from the owner's write bit, hidden, system and archive from
// user.DOSATTRIB in Wine's text form.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <string>

#include "support/platform/platform.h"
#include "support/platform/posix/mount_facts.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/stored_word.h"

namespace {

using namespace support::platform;

// Gives each test a fresh file.txt and dir. The helpers take paths relative to the temporary
// folder and go straight to the host's calls, while the functions under test get the same entries
// as T: paths, so each side can check the other.
class Attributes : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.Write("file.txt", "x");
    temp.MakeDir("dir");
  }

  // Passes data and length rather than a C string, so values holding NUL bytes are stored whole.
  // Flags of 0 create the attribute or replace an existing one.
  void SetXattr(const std::string& relative, const std::string& value) {
    ASSERT_EQ(::lsetxattr(Posix(relative).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0),
              0);
  }
  // The stored text, "(none)" when there is none.
  std::string Xattr(const std::string& relative) {
    return testing_support::StoredWord(Posix(relative));
  }
  mode_t Mode(const std::string& relative) {
    struct stat status;
    EXPECT_EQ(::stat(Posix(relative).c_str(), &status), 0);
    return status.st_mode & 07777;
  }
};

struct ReadCase {
  const char* what;
  const char* path;
  mode_t mode;        // 0: left as created
  const char* xattr;  // nullptr: none
  // Given separately because some values contain NUL bytes, at which strlen would stop: Samba's
  // form is 9 bytes long, though its text is only 4.
  std::size_t xattrLength;
  std::uint32_t expected;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ReadAttributes : public Attributes, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadAttributes, FromModeAndExtendedAttribute) {
  const ReadCase& c = GetParam();
  // Drops the three characters of `T:\`. The result is used only when a case sets an attribute or
  // a mode, which the case with a second backslash does not.
  const std::string relative = std::string(c.path).substr(3);
  if (c.xattr) SetXattr(relative, std::string(c.xattr, c.xattrLength));
  // The mode is set last because writing a user attribute needs write permission, which a mode
  // such as 0444 takes away from an ordinary owner.
  if (c.mode) {
    ASSERT_EQ(::chmod(Posix(relative).c_str(), c.mode), 0);
  }
  EXPECT_EQ(GetFileAttributesA(c.path), c.expected) << c.what;
}

// Without a stored value a file counts as archive; with one, the archive bit comes from the value,
// so 0x4 gives system alone and 0x22 gives archive (0x20) plus hidden (0x2). A value that cannot
// be used falls back to the default: 0x100000002 must not be cut to 32 bits, which would leave 0x2
// and show the file as hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAttributes,
    ::testing::Values(
        ReadCase{"plain file", "T:\\file.txt", 0, nullptr, 0, AttrArchive},
        ReadCase{"plain directory", "T:\\dir", 0, nullptr, 0, AttrDirectory},
        ReadCase{"owner may not write", "T:\\file.txt", 0444, nullptr, 0,
                 AttrArchive | AttrReadOnly},
        ReadCase{"others may not write", "T:\\file.txt", 0600, nullptr, 0, AttrArchive},
        ReadCase{"read-only directory", "T:\\dir", 0555, nullptr, 0, AttrDirectory | AttrReadOnly},
        ReadCase{"hidden archive", "T:\\file.txt", 0, "0x22", 4, AttrHidden | AttrArchive},
        ReadCase{"system without archive", "T:\\file.txt", 0, "0x4", 3, AttrSystem},
        ReadCase{"upper-case digits", "T:\\file.txt", 0, "0X2A", 4, AttrHidden | AttrArchive},
        ReadCase{"nothing set", "T:\\file.txt", 0, "0x0", 3, AttrNormal},
        ReadCase{"Samba's form", "T:\\file.txt", 0, "0x22\0\3\0\0\0", 9, AttrHidden | AttrArchive},
        ReadCase{"trailing NUL", "T:\\file.txt", 0, "0x22\0", 5, AttrHidden | AttrArchive},
        ReadCase{"leading zeros", "T:\\file.txt", 0, "0x0000000022", 12, AttrHidden | AttrArchive},
        ReadCase{"more than 32 bits", "T:\\file.txt", 0, "0x100000002", 11, AttrArchive},
        ReadCase{"unreadable value", "T:\\file.txt", 0, "hidden", 6, AttrArchive},
        ReadCase{"hidden directory", "T:\\dir", 0, "0x12", 4, AttrDirectory | AttrHidden},
        ReadCase{"missing", "T:\\none.txt", 0, nullptr, 0, InvalidAttributes},
        ReadCase{"below a file", "T:\\file.txt\\x", 0, nullptr, 0, InvalidAttributes}));

// Samba keeps a binary record behind the text; however long it grows, the text still counts.
TEST_F(Attributes, LongValueIsReadWhole) {
  // Builds 4005 bytes: four of text, a NUL and 4000 of filler. Reading an extended attribute into
  // too small a buffer fails on Linux instead of giving the beginning, so the reader has to cope
  // with the full size, both when querying and when replacing the value.
  std::string value("0x22");
  value += '\0';
  value += std::string(4000, '\x7F');
  SetXattr("file.txt", value);
  EXPECT_EQ(GetFileAttributesA("T:\\file.txt"), AttrHidden | AttrArchive);
  ASSERT_TRUE(SetFileAttributesA("T:\\file.txt", AttrSystem));
  EXPECT_EQ(GetFileAttributesA("T:\\file.txt"), AttrSystem);
}

TEST_F(Attributes, SymbolicLinkReportsTheLinkItself) {
  // The target is relative to the link's own folder. The directory bit comes from that target, the
  // reparse bit from the link, and the upper-case query also has to find the lower-case name.
  ASSERT_EQ(::symlink("dir", Posix("link").c_str()), 0);
  EXPECT_EQ(GetFileAttributesA("T:\\LINK"), AttrReparsePoint | AttrDirectory);
  EXPECT_EQ(GetFileAttributesA("T:\\"), AttrDirectory);
}

struct WriteCase {
  const char* path;
  std::uint32_t written;
  std::uint32_t readBack;
  const char* stored;  // text of user.DOSATTRIB afterwards
};
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << testing_support::Printable(c.path) << " 0x" << std::hex << c.written;
}

class WriteAttributes : public Attributes, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteAttributes, RoundTrip) {
  const WriteCase& c = GetParam();
  // The old value has the read-only, hidden and system bits set, so a write that merely added bits
  // would show in the result.
  SetXattr(std::string(c.path).substr(3), "0x7");  // something to replace
  ASSERT_TRUE(SetFileAttributesA(c.path, c.written));
  EXPECT_EQ(GetFileAttributesA(c.path), c.readBack);
  EXPECT_EQ(Xattr(std::string(c.path).substr(3)), c.stored);
}

// The stored text leaves out what the file system already holds: read-only goes to the mode, so
// read-only plus hidden is stored as 0x2, and the directory bit is dropped likewise. Writing 0
// reads back as normal for a file but as directory for a folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAttributes,
    ::testing::Values(
        WriteCase{"T:\\file.txt", AttrHidden | AttrArchive, AttrHidden | AttrArchive, "0x22"},
        WriteCase{"T:\\file.txt", AttrSystem, AttrSystem, "0x4"},
        WriteCase{"T:\\file.txt", AttrArchive, AttrArchive, "0x20"},
        WriteCase{"T:\\file.txt", 0, AttrNormal, "0x0"},
        WriteCase{"T:\\file.txt", AttrNormal, AttrNormal, "0x0"},
        WriteCase{"T:\\file.txt", AttrReadOnly | AttrHidden, AttrReadOnly | AttrHidden, "0x2"},
        WriteCase{"T:\\dir", AttrDirectory | AttrHidden, AttrDirectory | AttrHidden, "0x2"},
        WriteCase{"T:\\dir", 0, AttrDirectory, "0x0"}));

// Both entries read back this way without a stored value, so nothing has to be written.
TEST_F(Attributes, DefaultsNeedNoExtendedAttribute) {
  ASSERT_TRUE(SetFileAttributesA("T:\\file.txt", AttrArchive));
  ASSERT_TRUE(SetFileAttributesA("T:\\dir", AttrDirectory));
  EXPECT_EQ(Xattr("file.txt"), "(none)");
  EXPECT_EQ(Xattr("dir"), "(none)");
}

TEST_F(Attributes, ForeignBitsOfAnExistingValueStay) {
  // Of 0x1022, hidden (0x2) is cleared, archive (0x20) is written again, and 0x1000, which is no
  // part of the request, is carried over: 0x1020.
  SetXattr("file.txt", "0x1022");
  ASSERT_TRUE(SetFileAttributesA("T:\\file.txt", AttrArchive));
  EXPECT_EQ(Xattr("file.txt"), "0x1020");
}

TEST_F(Attributes, ReadOnlyTakesAndGivesBackTheWriteBits) {
  ASSERT_EQ(::chmod(Posix("file.txt").c_str(), 0664), 0);
  ASSERT_TRUE(SetFileAttributesA("T:\\file.txt", AttrReadOnly | AttrArchive));
  EXPECT_EQ(Mode("file.txt"), 0444u);
  // Write permission returns as 0222 without the umask bits: 0444 plus 0200 gives 0644, so the
  // group bit of the earlier 0664 is not remembered. The umask belongs to the whole process and is
  // put back right after the call.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(SetFileAttributesA("T:\\file.txt", AttrArchive));
  ::umask(mask);
  EXPECT_EQ(Mode("file.txt"), 0644u);  // owner, and group and others as far as the umask lets
  ASSERT_EQ(::chmod(Posix("file.txt").c_str(), 0640), 0);
  ASSERT_TRUE(SetFileAttributesA("T:\\file.txt", AttrArchive | AttrHidden));
  EXPECT_EQ(Mode("file.txt"), 0640u);  // a file that stays writable keeps its mode
}

TEST_F(Attributes, FailsForWhatCannotBeFound) {
  EXPECT_FALSE(SetFileAttributesA("T:\\none.txt", AttrArchive));
  EXPECT_FALSE(SetFileAttributesA("Q:\\file.txt", AttrArchive));
}

// Linux allows no user attributes on a symbolic link, so the hidden bit has nowhere to go and the
// call must fail rather than mark the target.
TEST_F(Attributes, SymbolicLinkTakesOnlyTheDefaults) {
  ASSERT_EQ(::symlink("file.txt", Posix("link").c_str()), 0);
  EXPECT_TRUE(SetFileAttributesA("T:\\link", 0));
  EXPECT_FALSE(SetFileAttributesA("T:\\link", AttrHidden));
  EXPECT_EQ(Mode("file.txt") & S_IWUSR, mode_t(S_IWUSR));  // the target is untouched
}

// chmod is its own confirmation, and a change time vouches for what was read, only where the
// mount's file system is known for it: the temporary folder's (ext4 or tmpfs) is, /proc and a
// mount not known by id are never believed, and the answer for a mount is the same when asked
// again.
TEST(MountFacts, AreKnownByTheMountsUniqueIdAndType) {
  constexpr unsigned MountIdUnique = 0x4000;
  const auto mountOf = [](const char* path) -> std::uint64_t {
    struct statx status;
    if (::statx(AT_FDCWD, path, 0, MountIdUnique, &status) != 0) return 0;
    // A kernel that does not know the requested bit still lets statx succeed but leaves it out of
    // stx_mask, so the mask decides whether the id is usable. 0 stands for no id, and the test is
    // skipped then.
    return (status.stx_mask & MountIdUnique) != 0 ? status.stx_mnt_id : 0;
  };
  const testing_support::TempDir temp;
  const std::uint64_t local = mountOf(temp.str().c_str());
  if (local == 0) GTEST_SKIP() << "this kernel gives no unique mount ids (Linux 6.8 and later do)";
  EXPECT_TRUE(posix::FactsOfMount(local, temp.str().c_str()).appliesModes);
  EXPECT_TRUE(posix::FactsOfMount(local, temp.str().c_str()).appliesModes);
  const std::uint64_t proc = mountOf("/proc/self");
  EXPECT_FALSE(posix::FactsOfMount(proc, "/proc/self").appliesModes);
  // The path is the one accepted above, which shows that a path alone is not enough when the id is
  // unknown.
  EXPECT_FALSE(posix::FactsOfMount(0, temp.str().c_str()).appliesModes);
  EXPECT_TRUE(posix::FactsOfMount(local, temp.str().c_str()).local);
  EXPECT_FALSE(posix::FactsOfMount(proc, "/proc/self").local);
  EXPECT_FALSE(posix::FactsOfMount(0, temp.str().c_str()).local);
}

}  // namespace
