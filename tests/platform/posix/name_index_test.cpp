// Linux only: the case-blind name index over POSIX folders.
// What the directory search keeps between calls (a folder's names, a file's stored attribute
// bits) never hides a change: made in the same clock tick, by another process, or by putting
// another folder in the place of one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/posix/attributes.h"
#include "support/platform/posix/codepage.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/stored_bits_cache.h"
#include "tests/testing/child_process.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/stored_word.h"

namespace {

using namespace support::platform;
using V = std::vector<std::string>;

class KeptNames : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    posix::ForgetFolderNames();
    posix::ForgetStoredBits();
  }
  void TearDown() override {
    posix::ReadStoredBitsThroughProc(false);
    MappedDriveTest::TearDown();
  }

  // Whether the name is there; given in other letter case than stored, so that the lookup has
  // to go through the folder's names rather than find the exact name directly.
  bool Present(const std::string& path) const {
    return GetFileAttributesA(("T:\\" + path).c_str()) != InvalidAttributes;
  }

  static V Names(const std::string& pattern) {
    V names;
    FindRecord record;
    const FindHandle handle = FindFirst(("T:\\" + pattern).c_str(), &record);
    if (handle == InvalidFindHandle) return names;
    do {
      names.push_back(record.name);
    } while (FindNext(handle, &record) == 0);
    FindClose(handle);
    return names;
  }

  std::uint32_t Attributes(const std::string& path) const {
    FindRecord record{};
    const FindHandle handle = FindFirst(("T:\\" + path).c_str(), &record);
    if (handle == InvalidFindHandle) return InvalidAttributes;
    FindClose(handle);
    return record.attrib;
  }

  void Create(const std::string& relative) const {
    const int fd = ::open(Posix(relative).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << relative;
    ::close(fd);
  }

  // Waits until the folder's last change is old enough for its names to be kept, and has them
  // kept: every later change must then be noticed although nothing is read again before.
  void SettleFolder(const std::string& relative) const {
    for (int attempt = 0; attempt < 60; ++attempt) {
      posix::ForgetFolderNames();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      posix::NamesOfFolder(Posix(relative));
      if (posix::KeptFolderCount() == 1) return;
    }
    FAIL() << "the names of " << relative << " were never kept";
  }

  // Runs a program as another process; true when it ran and succeeded.
  bool Run(const std::vector<std::string>& args) const {
    testing_support::ChildProcess child;
    const std::string output = Posix("run.out");
    const bool done =
        child.Start(args, {}, output, false) && child.WaitForExit(60) && child.ExitCode() == 0;
    std::remove(output.c_str());
    std::remove((output + ".err").c_str());
    return done;
  }
};

// On a file system without fine-grained change times (ramfs), a change made in the same clock
// tick as the lookup before it leaves the folder's times exactly as they were; ext4 and tmpfs
// give a later time to a file or folder whose times were asked for.
class SameTick : public KeptNames, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    KeptNames::SetUp();
    folder_ = GetParam();
    temp.MakeDir(folder_);
    if (folder_ == "ext2") return MountExt2Image();
    const char* type = folder_ == "ram" ? "ramfs" : folder_ == "tmp" ? "tmpfs" : nullptr;
    if (type != nullptr) {
      if (::mount("brelvant-test", Posix(folder_).c_str(), type, 0, nullptr) != 0) {
        GTEST_SKIP() << type << " cannot be mounted here: " << std::strerror(errno);
      }
      mounted_ = true;
    }
  }
  void TearDown() override {
    if (mounted_) ::umount2(Posix(folder_).c_str(), MNT_DETACH);
    KeptNames::TearDown();
  }

  // ext2 shares ext4's magic number but not its later times after a query.
  void MountExt2Image() {
    const std::string image = Posix("ext2.img");
    const std::string log = Posix("mkfs.log");
    if (::geteuid() != 0 ||
        testing_support::RunToEnd({"mkfs.ext2", "-q", "-F", image, "8M"}, log) != 0 ||
        testing_support::RunToEnd({"mount", "-o", "loop", "-t", "ext2", image, Posix(folder_)},
                                  log) != 0) {
      GTEST_SKIP() << "no ext2 image can be mounted here";
    }
    mounted_ = true;
    ASSERT_EQ(::rmdir(Posix(folder_ + "/lost+found").c_str()), 0);
  }

  std::string folder_;
  bool mounted_ = false;
};

TEST_P(SameTick, ChangesRightAfterALookupAreSeenAtOnce) {
  const std::string windows = folder_ + "\\";
  for (int round = 0; round < 40; ++round) {
    const std::string number = std::to_string(round);
    const std::string created = folder_ + "/new" + number + ".txt";
    const std::string moved = folder_ + "/moved" + number + ".txt";
    // Each miss reads the folder; the change right after it falls into the same clock tick.
    EXPECT_FALSE(Present(windows + "NEW" + number + ".TXT"));
    Create(created);
    EXPECT_TRUE(Present(windows + "NEW" + number + ".TXT")) << round;

    ASSERT_EQ(::rename(Posix(created).c_str(), Posix(moved).c_str()), 0);
    EXPECT_FALSE(Present(windows + "NEW" + number + ".TXT")) << round;
    EXPECT_TRUE(Present(windows + "MOVED" + number + ".TXT")) << round;
    EXPECT_EQ(Names(windows + "moved" + number + ".*"), V{"moved" + number + ".txt"});

    ASSERT_EQ(::unlink(Posix(moved).c_str()), 0);
    EXPECT_FALSE(Present(windows + "MOVED" + number + ".TXT")) << round;
    EXPECT_EQ(Names(windows + "*"), (V{".", ".."})) << round;
  }
}

// The attribute word written right after an attribute read of the file, in the same clock tick,
// is seen by the next call: where the file system gives the file a later change time once it was
// asked for (ext4, tmpfs), the word read is kept at once; elsewhere (ext2, whose magic number is
// ext4's) only once its change time settled. Ramfs keeps no such words.
TEST_P(SameTick, AWordWrittenRightAfterAnAttributeCallIsSeen) {
  const std::string file = folder_ + "/word.txt";
  Create(file);
  const std::string path = "T:\\" + folder_ + "\\word.txt";
  struct Word {
    const char* text;
    std::uint32_t attributes;
  };
  const Word words[] = {{"0x2", AttrHidden}, {"0x4", AttrSystem}, {"0x6", AttrHidden | AttrSystem}};
  if (::setxattr(Posix(file).c_str(), posix::DosAttributeName, "0x20", 4, 0) != 0) {
    GTEST_SKIP() << "the file system keeps no extended attributes of users";
  }
  for (int round = 0; round < 40; ++round) {
    const Word& word = words[round % 3];
    ASSERT_EQ(::setxattr(Posix(file).c_str(), posix::DosAttributeName, word.text,
                         std::strlen(word.text), 0),
              0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), word.attributes) << round;
    // Samba's word with a read-only bit of its own, written right after that read: setting
    // read-only takes that bit out of the word, as it does for a word it reads afresh.
    ASSERT_EQ(::setxattr(Posix(file).c_str(), posix::DosAttributeName, "0x121", 5, 0), 0);
    EXPECT_EQ(ChangeReadOnly(path.c_str(), true), ReadOnlyChange::Changed) << round;
    EXPECT_EQ(testing_support::StoredWord(Posix(file)), "0x120") << round;
    EXPECT_EQ(ChangeReadOnly(path.c_str(), false), ReadOnlyChange::Changed) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SameTick, ::testing::Values("busy", "ram", "tmp", "ext2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string folder = info.param;
                           return folder == "ram"    ? std::string("Ramfs")
                                  : folder == "tmp"  ? std::string("Tmpfs")
                                  : folder == "ext2" ? std::string("Ext2")
                                                     : std::string("TempFolder");
                         });

struct ForeignChange {
  const char* name;
  std::vector<std::string> command;  // run in the drive's folder; "@" stands for it
  const char* appears;               // nullptr: nothing
  const char* vanishes;              // nullptr: nothing
};
void PrintTo(const ForeignChange& c, std::ostream* os) { *os << c.name; }

class ChangesByAnotherProcess : public KeptNames,
                                public ::testing::WithParamInterface<ForeignChange> {};

TEST_P(ChangesByAnotherProcess, AreSeenThroughKeptNames) {
  temp.Write("calm/old.txt", "old");
  SettleFolder("calm");
  std::vector<std::string> command = GetParam().command;
  for (std::string& argument : command) {
    if (argument.front() == '@') argument = temp.str() + argument.substr(1);
  }
  ASSERT_TRUE(Run(command));
  if (GetParam().appears) {
    EXPECT_TRUE(Present(GetParam().appears));
  }
  if (GetParam().vanishes) {
    EXPECT_FALSE(Present(GetParam().vanishes));
  }
  V expected{".", ".."};
  for (const char* name : {"new.txt", "old.txt"}) {
    if (std::filesystem::exists(Posix(std::string("calm/") + name))) expected.push_back(name);
  }
  EXPECT_EQ(Names("calm\\*"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangesByAnotherProcess,
    ::testing::Values(
        ForeignChange{"Create", {"touch", "@/calm/new.txt"}, "CALM\\NEW.TXT", nullptr},
        ForeignChange{
            "Rename", {"mv", "@/calm/old.txt", "@/calm/new.txt"}, "CALM\\NEW.TXT", "CALM\\OLD.TXT"},
        ForeignChange{"Remove", {"rm", "@/calm/old.txt"}, nullptr, "CALM\\OLD.TXT"},
        ForeignChange{"MoveOut",
                      {"mv", "@/calm/old.txt", "@/elsewhere.txt"},
                      "ELSEWHERE.TXT",
                      "CALM\\OLD.TXT"}),
    [](const ::testing::TestParamInfo<ForeignChange>& info) { return info.param.name; });

// A folder that changed a moment ago is searched in one pass instead of being read whole; the
// answer is the one its kept names give once it has settled: the first exact name in listing
// order, never one the code page cannot show, ASCII and other names alike.
TEST_F(KeptNames, OnePassFindsWhatTheKeptNamesFind) {
  for (const char* name : {"mix.txt", "MIX.txt", "Mix.TXT", "mix.txtx", "\xC3\xA4rger.txt",
                           "\xC3\x84RGER.txt", "\xD0\xB4om.txt", "Dom.txt"}) {
    temp.Write(std::string("folder/") + name);
  }
  const std::string folder = Posix("folder");
  struct Lookup {
    const char* key;
    const char* stored;  // nullptr: none
  };
  const Lookup lookups[] = {
      {"MIX.TXT", "MIX.txt"},
      {"\xC4RGER.TXT", "\xC3\x84RGER.txt"},  // "ÄRGER.TXT" in Windows-1252
      {"DOM.TXT", "Dom.txt"},
      {"?OM.TXT", nullptr},  // the Cyrillic name is shown with "?" and cannot be named so
      {"MISSING.TXT", nullptr},
  };
  for (bool settled : {false, true}) {
    if (settled) SettleFolder("folder");
    for (const Lookup& lookup : lookups) {
      SCOPED_TRACE(std::string(settled ? "kept " : "one pass ") + lookup.key);
      std::string stored;
      const bool found = posix::FindStoredWithKey(folder, lookup.key, &stored);
      EXPECT_EQ(lookup.stored != nullptr, found);
      if (lookup.stored != nullptr) {
        EXPECT_EQ(lookup.stored, stored);
      }
    }
    EXPECT_EQ(settled ? 1u : 0u, posix::KeptFolderCount());
  }
}

TEST_F(KeptNames, AFolderPutInThePlaceOfAnotherIsReadAfresh) {
  temp.Write("place/first.txt");
  SettleFolder("place");
  ASSERT_EQ(::rename(Posix("place").c_str(), Posix("before").c_str()), 0);
  temp.Write("place/second.txt");
  EXPECT_FALSE(Present("PLACE\\FIRST.TXT"));
  EXPECT_TRUE(Present("PLACE\\SECOND.TXT"));
  EXPECT_EQ(Names("place\\*"), (V{".", "..", "second.txt"}));

  // Removed and made again: the new folder may even get the old one's inode number.
  SettleFolder("place");
  std::filesystem::remove_all(Posix("place"));
  temp.Write("place/third.txt");
  EXPECT_FALSE(Present("PLACE\\SECOND.TXT"));
  EXPECT_TRUE(Present("PLACE\\THIRD.TXT"));
}

TEST_F(KeptNames, OnlyAFewFoldersAreKept) {
  for (int folder = 0; folder < 20; ++folder) temp.Write("many/f" + std::to_string(folder) + "/x");
  SettleFolder("many/f0");
  for (int folder = 0; folder < 20; ++folder) {
    EXPECT_TRUE(Present("MANY\\F" + std::to_string(folder) + "\\X"));
    EXPECT_FALSE(Present("MANY\\F" + std::to_string(folder) + "\\Y"));
  }
  EXPECT_GE(posix::KeptFolderCount(), 1u);
  EXPECT_LE(posix::KeptFolderCount(), posix::MaxKeptFolders);
}

TEST_F(KeptNames, ACodePageChangeReadsTheNamesAgain) {
  temp.Write("cyr/\xD0\xB4\xD0\xBE\xD0\xBC.txt");  // "дом.txt": "???.txt" in Windows-1252
  SettleFolder("cyr");
  EXPECT_EQ(Names("cyr\\*.txt"), V{"???.txt"});
  ::setenv("BRELVANT_CODEPAGE", "CP1251", 1);
  posix::ForgetCodePage();
  if (posix::CodePageName() != "CP1251") GTEST_SKIP() << "iconv has no CP1251 here";
  EXPECT_TRUE(Present("CYR\\\xC4\xCE\xCC.TXT"));  // "ДОМ.TXT" in Windows-1251
  EXPECT_EQ(Names("cyr\\*.txt"), V{"\xE4\xEE\xEC.txt"});
  ::unsetenv("BRELVANT_CODEPAGE");
  posix::ForgetCodePage();
}

// A file whose last change is old enough for its stored bits to be kept.
void WaitUntilSettled() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

TEST_F(KeptNames, StoredBitsFollowEveryChangeOfTheAttribute) {
  temp.Write("attr/f.txt", "x");
  const std::string file = Posix("attr/f.txt");
  WaitUntilSettled();
  EXPECT_EQ(Names("attr\\*.txt"), V{"f.txt"});  // reads the bits and keeps them
  EXPECT_EQ(Attributes("attr\\*.txt"), AttrArchive);

  // Written as Samba or Wine would, twice within one tick: each is seen.
  ASSERT_EQ(::setxattr(file.c_str(), posix::DosAttributeName, "0x2", 3, 0), 0);
  EXPECT_EQ(Attributes("attr\\*.txt"), AttrHidden);
  ASSERT_EQ(::setxattr(file.c_str(), posix::DosAttributeName, "0x6", 3, 0), 0);
  EXPECT_EQ(Attributes("attr\\*.txt"), AttrHidden | AttrSystem);

  WaitUntilSettled();
  EXPECT_EQ(Attributes("attr\\*.txt"), AttrHidden | AttrSystem);  // kept now
  ASSERT_TRUE(SetFileAttributesA("T:\\attr\\f.txt", AttrArchive | AttrReadOnly));
  EXPECT_EQ(Attributes("attr\\*.txt"), AttrArchive | AttrReadOnly);
  ASSERT_EQ(::removexattr(file.c_str(), posix::DosAttributeName), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(Attributes("attr\\*.txt"), AttrArchive);  // the default again
}

// Writes the attribute word from another process, as Samba or Wine would.
void WriteWordFromAnotherProcess(const std::string& file, const char* value) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int written =
        ::setxattr(file.c_str(), posix::DosAttributeName, value, std::strlen(value), 0);
    ::_exit(written == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The single-file calls keep the word they read as searches do; a word written since by another
// process is seen by the next call, within the same tick too.
TEST_F(KeptNames, SingleFileCallsSeeAWordWrittenSinceTheyReadIt) {
  temp.Write("one/f.txt", "x");
  const std::string file = Posix("one/f.txt");
  const char* path = "T:\\one\\f.txt";
  WaitUntilSettled();
  EXPECT_EQ(GetFileAttributesA(path), AttrArchive);  // read and kept
  WriteWordFromAnotherProcess(file, "0x2");
  EXPECT_EQ(GetFileAttributesA(path), AttrHidden);
  WriteWordFromAnotherProcess(file, "0x6");
  EXPECT_EQ(GetFileAttributesA(path), AttrHidden | AttrSystem);

  WaitUntilSettled();
  EXPECT_EQ(GetFileAttributesA(path), AttrHidden | AttrSystem);  // kept now
  // Samba's: unmanaged 0x100, archive, hidden, read-only.
  WriteWordFromAnotherProcess(file, "0x123");
  EXPECT_EQ(ChangeReadOnly(path, true), ReadOnlyChange::Changed);
  EXPECT_EQ(testing_support::StoredWord(file),
            "0x122");  // as for a word read afresh: its read-only bit goes
  EXPECT_EQ(GetFileAttributesA(path), AttrReadOnly | AttrHidden | AttrArchive);
  EXPECT_EQ(ChangeReadOnly(path, false), ReadOnlyChange::Changed);
  EXPECT_EQ(GetFileAttributesA(path), AttrHidden | AttrArchive);
}

// The table of kept bits grows while a search of many files keeps their answers: every answer
// stays the file's own, before and after words are written again.
TEST_F(KeptNames, StoredBitsOfManyFilesStayRightWhileTheTableGrows) {
  constexpr int files = 3000;
  const auto word = [](int i, int round) { return (i + round) % 3 == 0 ? "0x2" : "0x4"; };
  const auto expected = [&](int i, int round) {
    return std::string(word(i, round)) == "0x2" ? AttrHidden : AttrSystem;
  };
  for (int i = 0; i < files; ++i) temp.Write("many/f" + std::to_string(i), "");
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < files; ++i) {
      if (round > 0 && i % 7 != 0) continue;  // the first round writes all, later ones some
      const std::string file = Posix("many/f" + std::to_string(i));
      ASSERT_EQ(::setxattr(file.c_str(), posix::DosAttributeName, word(i, round), 3, 0), 0);
    }
    WaitUntilSettled();
    for (int pass = 0; pass < 2; ++pass) {  // reads and keeps, then takes what was kept
      FindRecord record{};
      const FindHandle handle = FindFirst("T:\\many\\f*", &record);
      ASSERT_NE(handle, InvalidFindHandle);
      int seen = 0;
      do {
        const int i = std::stoi(std::string(record.name).substr(1));
        const int written = (round == 0 || i % 7 != 0) ? 0 : round;
        ASSERT_EQ(record.attrib, expected(i, written)) << record.name << " round " << round;
        ++seen;
      } while (FindNext(handle, &record) == 0);
      FindClose(handle);
      EXPECT_EQ(seen, files);
    }
  }
}

// Names from the disk that differ only in case, or hold a backslash or a colon, each keep their
// own bits, searched afresh and again from what was kept.
TEST_F(KeptNames, StoredBitsOfOddNamesFromTheDiskStayTheirOwn) {
  struct Named {
    const char* name;
    const char* word;
    std::uint32_t attributes;
  };
  const Named files[] = {{"Mixed.txt", "0x2", AttrHidden},
                         {"mixed.txt", "0x4", AttrSystem},
                         {"a\\b.txt", "0x6", AttrHidden | AttrSystem},
                         {"c:d.txt", "0x20", AttrArchive}};
  for (const Named& file : files) {
    const std::string path = Posix(std::string("odd/") + file.name);
    temp.Write(std::string("odd/") + file.name, "");
    ASSERT_EQ(
        ::setxattr(path.c_str(), posix::DosAttributeName, file.word, std::strlen(file.word), 0), 0);
  }
  WaitUntilSettled();
  for (int pass = 0; pass < 2; ++pass) {
    std::map<std::string, std::uint32_t> seen;
    FindRecord record{};
    const FindHandle handle = FindFirst("T:\\odd\\*", &record);
    ASSERT_NE(handle, InvalidFindHandle);
    do {
      seen[record.name] = record.attrib;
    } while (FindNext(handle, &record) == 0);
    FindClose(handle);
    for (const Named& file : files) {
      ASSERT_EQ(seen.count(file.name), 1u) << file.name;
      EXPECT_EQ(seen[file.name], file.attributes) << file.name << " pass " << pass;
    }
  }
}

TEST_F(KeptNames, AFileReplacedByRenameShowsItsOwnBits) {
  temp.Write("swap/a.txt");
  temp.Write("swap/b.txt");
  ASSERT_EQ(::setxattr(Posix("swap/b.txt").c_str(), posix::DosAttributeName, "0x2", 3, 0), 0);
  WaitUntilSettled();
  EXPECT_EQ(Attributes("swap\\a.*"), AttrArchive);
  ASSERT_EQ(::rename(Posix("swap/b.txt").c_str(), Posix("swap/a.txt").c_str()), 0);
  EXPECT_EQ(Attributes("swap\\a.*"), AttrHidden);
}

struct StoredValueCase {
  const char* name;
  std::string value;  // "" : no user.DOSATTRIB
  std::uint32_t fileAttributes;
  std::uint32_t directoryAttributes;
};
void PrintTo(const StoredValueCase& c, std::ostream* os) { *os << c.name; }

class StoredValues : public KeptNames, public ::testing::WithParamInterface<StoredValueCase> {};

// The bits read relative to the folder (getxattrat) and through /proc/self/fd (kernels before
// it) are the same, for listed entries and for single names.
TEST_P(StoredValues, ReadAlikeEveryWay) {
  const StoredValueCase& c = GetParam();
  temp.Write("values/file");
  temp.MakeDir("values/folder");
  for (const char* name : {"values/file", "values/folder"}) {
    if (!c.value.empty()) {
      ASSERT_EQ(::setxattr(Posix(name).c_str(), posix::DosAttributeName, c.value.data(),
                           c.value.size(), 0),
                0);
    }
  }
  for (const bool throughProc : {false, true}) {
    posix::ReadStoredBitsThroughProc(throughProc);
    posix::ForgetStoredBits();
    SCOPED_TRACE(throughProc ? "through /proc" : "getxattrat");
    EXPECT_EQ(Attributes("values\\fil*"), c.fileAttributes);
    EXPECT_EQ(Attributes("values\\fold*"), c.directoryAttributes);
    EXPECT_EQ(Attributes("values\\FILE"), c.fileAttributes);
    EXPECT_EQ(Attributes("values\\FOLDER"), c.directoryAttributes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredValues,
    ::testing::Values(
        StoredValueCase{"None", "", AttrArchive, AttrDirectory},
        StoredValueCase{"Hidden", "0x2", AttrHidden, AttrHidden | AttrDirectory},
        StoredValueCase{"Samba", "0X24", AttrSystem | AttrArchive,
                        AttrSystem | AttrArchive | AttrDirectory},
        StoredValueCase{"ReadOnlyBitIgnored", "0x21", AttrArchive, AttrArchive | AttrDirectory},
        StoredValueCase{"NotANumber", "junk", AttrArchive, AttrDirectory},
        // Longer than the first read: read again at its size.
        StoredValueCase{"LongRecord", "0x6" + std::string(1, '\0') + std::string(400, 'b'),
                        AttrHidden | AttrSystem, AttrHidden | AttrSystem | AttrDirectory}),
    [](const ::testing::TestParamInfo<StoredValueCase>& info) { return info.param.name; });

TEST_F(KeptNames, LinksKeepTheirAttributesAlsoThroughProc) {
  temp.MakeDir("links/dir");
  ASSERT_EQ(::symlink("dir", Posix("links/toDir").c_str()), 0);
  ASSERT_EQ(::symlink("gone", Posix("links/dangling").c_str()), 0);
  for (const bool throughProc : {false, true}) {
    posix::ReadStoredBitsThroughProc(throughProc);
    EXPECT_EQ(Attributes("links\\todir*"), AttrReparsePoint | AttrDirectory);
    EXPECT_EQ(Attributes("links\\dang*"), AttrReparsePoint | AttrArchive);
  }
}

}  // namespace
