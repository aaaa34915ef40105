// Linux only: the name index kept by the process's own changes.
// The name index is kept current by the library's own changes (made, renamed, removed through
// it) without reading the folder again, while every change another process makes between the
// library's calls is still seen: at once, in the same clock tick, on ext4, tmpfs and ramfs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/child_process.h"
#include "tests/testing/drive_fixture.h"

namespace {

using namespace support::platform;
using V = std::vector<std::string>;

constexpr long Ext4Magic = 0xEF53;

// The file systems the index is tested on; each is mounted as scratch below the test drive
// (ext4 from an image on a loop device where the temporary folder is no ext4).
class OwnChanges : public testing_support::MappedDriveTest,
                   public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    posix::ForgetFolderNames();
    const std::string kind = GetParam();
    temp.MakeDir("fs");
    if (kind == "ext4") {
      struct statfs facts;
      ASSERT_EQ(::statfs(temp.str().c_str(), &facts), 0);
      if (facts.f_type != Ext4Magic) MountExt4Image();
    } else if (::mount("brelvant-test", Posix("fs").c_str(), kind.c_str(), 0, nullptr) == 0) {
      mounted_ = true;
    } else {
      GTEST_SKIP() << kind << " cannot be mounted here: " << std::strerror(errno);
    }
    temp.MakeDir("fs/d");
  }
  void TearDown() override {
    posix::ForgetFolderNames();
    if (mounted_) ::umount2(Posix("fs").c_str(), MNT_DETACH);
    MappedDriveTest::TearDown();
  }

  void MountExt4Image() {
    const std::string image = Posix("ext4.img");
    const std::string log = Posix("mkfs.log");
    if (::geteuid() != 0 ||
        testing_support::RunToEnd({"mkfs.ext4", "-q", "-F", image, "8M"}, log) != 0 ||
        testing_support::RunToEnd({"mount", "-o", "loop", image, Posix("fs")}, log) != 0) {
      GTEST_SKIP() << "no ext4 here: the temporary folder is none and no image can be mounted";
    }
    mounted_ = true;
  }

  // The library's own calls, on T:\fs\d.
  static std::string Drive(const std::string& name) { return "T:\\fs\\d\\" + name; }
  bool Make(const std::string& name) const {
    std::FILE* stream = OpenStream(Drive(name).c_str(), "w");
    if (stream == nullptr) return false;
    std::fclose(stream);
    return true;
  }
  // Whether the name is there: given in capitals, so the index is asked (stored in lower case).
  static bool Found(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return GetFileAttributesA(Drive(upper).c_str()) != InvalidAttributes;
  }
  static V Listed() {
    V names;
    FindRecord record;
    const FindHandle handle = FindFirst(Drive("*").c_str(), &record);
    if (handle == InvalidFindHandle) return names;
    do {
      if (std::strcmp(record.name, ".") != 0 && std::strcmp(record.name, "..") != 0) {
        names.push_back(record.name);
      }
    } while (FindNext(handle, &record) == 0);
    FindClose(handle);
    std::sort(names.begin(), names.end());
    return names;
  }
  // What the folder holds, read by the kernel's own listing.
  V OnDisk() const {
    V names;
    DIR* folder = ::opendir(Posix("fs/d").c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = ::readdir(folder)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.push_back(entry->d_name);
      }
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string In(const std::string& name) const { return Posix("fs/d/" + name); }

  // Another process makes the change and is waited for; the library's next call comes at once.
  static void InAnotherProcess(const std::function<bool()>& change) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(change() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
  }

  bool mounted_ = false;
};

TEST_P(OwnChanges, KeepTheIndexWithoutReadingTheFolderAgain) {
  // The folder was just made: the library keeps its names once it works in it itself.
  ASSERT_TRUE(Make("seed.txt"));
  ASSERT_TRUE(Found("seed.txt"));
  ASSERT_EQ(posix::KeptNamesNow().watchedFolders, 1u);
  const std::size_t readsBefore = posix::KeptNamesNow().folderReads;
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    ASSERT_TRUE(Make(name)) << name;
    if (i % 3 == 1) {
      ASSERT_EQ(RenameFile(Drive(name).c_str(), Drive("r" + name).c_str()), 0) << name;
    } else if (i % 3 == 2) {
      ASSERT_EQ(RemoveFile(Drive(name).c_str()), 0) << name;
    }
  }
  ASSERT_EQ(MakeDirectory(Drive("sub").c_str()), 0);
  ASSERT_EQ(RemoveEmptyDirectory(Drive("sub").c_str()), 0);
  EXPECT_EQ(posix::KeptNamesNow().folderReads, readsBefore) << "the folder was read again";
  EXPECT_EQ(posix::KeptNamesNow().watchedFolders, 1u);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    EXPECT_EQ(Found(name), i % 3 == 0) << name;
    EXPECT_EQ(Found("r" + name), i % 3 == 1) << name;
  }
  V expected{"seed.txt"};
  for (int i = 0; i < kFiles; i += 3) expected.push_back("f" + std::to_string(i) + ".txt");
  for (int i = 1; i < kFiles; i += 3) expected.push_back("rf" + std::to_string(i) + ".txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OnDisk(), expected);
  EXPECT_EQ(Listed(), expected);
  EXPECT_EQ(posix::KeptNamesNow().folderReads, readsBefore);
}

// A copy is made under a name of its own and renamed into place; both changes are the library's,
// and a copy that fails leaves nothing behind: the index follows all of it without a read.
TEST_P(OwnChanges, CopiesKeepTheIndexWithoutReadingTheFolderAgain) {
  ASSERT_TRUE(Make("source.txt"));
  ASSERT_TRUE(Found("source.txt"));
  const std::size_t readsBefore = posix::KeptNamesNow().folderReads;
  const auto copy = [](const std::string& target) {
    FileHandle source = InvalidFileHandle;
    FileFacts facts{};
    if (OpenFileToCopy(Drive("source.txt").c_str(), &source, &facts) != ErrorSuccess) {
      return ErrorFileNotFound;
    }
    const std::uint32_t result =
        CopyOpenedFile(source, facts.size, Drive(target).c_str(), InvalidAttributes, 0);
    CloseFileHandle(source);
    return result;
  };
  EXPECT_EQ(copy("a.txt"), ErrorSuccess);
  EXPECT_EQ(copy("B.TXT"), ErrorSuccess);
  EXPECT_EQ(copy("A.TXT"), ErrorSuccess);  // replaces a.txt, which keeps its spelling
  ASSERT_EQ(MakeDirectory(Drive("sub").c_str()), 0);
  EXPECT_EQ(copy("sub"), ErrorAccessDenied);  // refused before anything is made
  FailNthIoCall(IoCall::Rename, 1, ErrorAccessDenied);
  EXPECT_NE(copy("c.txt"), ErrorSuccess);  // made, then not put in place: removed again
  ClearIoFailures();
  const V expected{"B.TXT", "a.txt", "source.txt", "sub"};
  EXPECT_EQ(OnDisk(), expected);
  EXPECT_EQ(Listed(), expected);
  EXPECT_TRUE(Found("a.txt"));
  EXPECT_TRUE(Found("b.txt"));
  EXPECT_FALSE(Found("c.txt"));
  EXPECT_EQ(posix::KeptNamesNow().folderReads, readsBefore) << "the folder was read again";
}

struct ForeignChange {
  const char* name;
  std::function<bool(const std::string& d, const std::string& fs)> change;  // d and fs end in "/"
  V appear, vanish;  // names the library must then find, or not
};

// Another process makes the empty file `name` in the folder, or removes it.
ForeignChange Creates(const std::string& name) {
  return {"Create",
          [name](const std::string& d, const std::string& /*fs*/) {
            return ::close(::creat((d + name).c_str(), 0644)) == 0;
          },
          {name},
          {}};
}
ForeignChange Removes(const std::string& name) {
  return {"Remove",
          [name](const std::string& d, const std::string& /*fs*/) {
            return ::unlink((d + name).c_str()) == 0;
          },
          {},
          {name}};
}

class OwnAndForeign : public OwnChanges {
 protected:
  void Check(const ForeignChange& foreign, int round) {
    SCOPED_TRACE(std::string(foreign.name) + " round " + std::to_string(round));
    for (const std::string& name : foreign.appear) EXPECT_TRUE(Found(name)) << name;
    for (const std::string& name : foreign.vanish) EXPECT_FALSE(Found(name)) << name;
    EXPECT_EQ(Listed(), OnDisk());
  }
};

// Each round the library makes, renames or removes a name of its own and another process
// changes the folder right after, within the same clock tick where the file system's times are
// coarse; the library's next lookup must see the other process's change.
TEST_P(OwnAndForeign, AnotherProcessBetweenTheLibrarysCalls) {
  const std::vector<ForeignChange> changes = {
      Creates("x.txt"),
      Removes("x.txt"),
      {"Rename",
       [](const std::string& d, const std::string& /*fs*/) {
         return ::close(::creat((d + "y.txt").c_str(), 0644)) == 0 &&
                ::rename((d + "y.txt").c_str(), (d + "z.txt").c_str()) == 0;
       },
       {"z.txt"},
       {"y.txt"}},
      {"RenameOverOwn",
       [](const std::string& d, const std::string& /*fs*/) {
         return ::rename((d + "z.txt").c_str(), (d + "own.txt").c_str()) == 0;
       },
       {"own.txt"},
       {"z.txt"}},
      {"Exchange",
       [](const std::string& d, const std::string& /*fs*/) {
         return ::close(::creat((d + "w.txt").c_str(), 0644)) == 0 &&
                ::renameat2(AT_FDCWD, (d + "w.txt").c_str(), AT_FDCWD, (d + "own.txt").c_str(),
                            RENAME_EXCHANGE) == 0;
       },
       {"w.txt", "own.txt"},
       {}},
      {"MakeFolder",
       [](const std::string& d, const std::string& /*fs*/) {
         return ::mkdir((d + "sub").c_str(), 0755) == 0;
       },
       {"sub"},
       {}},
      {"MoveOut",
       [](const std::string& d, const std::string& fs) {
         return ::rename((d + "w.txt").c_str(), (fs + "away.txt").c_str()) == 0;
       },
       {},
       {"w.txt"}},
      {"MoveIn",
       [](const std::string& d, const std::string& fs) {
         return ::rename((fs + "away.txt").c_str(), (d + "back.txt").c_str()) == 0;
       },
       {"back.txt"},
       {}},
      {"RemoveAll",
       [](const std::string& d, const std::string& /*fs*/) {
         return std::system(("rm -rf '" + (d + "") + "'*").c_str()) == 0;
       },
       {},
       {"back.txt", "own.txt", "sub"}},
  };
  ASSERT_FALSE(Found("nothing.txt"));
  for (int round = 0; round < 5; ++round) {
    for (const ForeignChange& foreign : changes) {
      // The library's own change, then at once the other process's.
      ASSERT_TRUE(Make("own.txt"));
      InAnotherProcess([&] { return foreign.change(In(""), Posix("fs/")); });
      Check(foreign, round);
      ASSERT_TRUE(Make("mine.txt"));
      ASSERT_EQ(RenameFile(Drive("mine.txt").c_str(), Drive("mine2.txt").c_str()), 0);
      ASSERT_EQ(RemoveFile(Drive("mine2.txt").c_str()), 0);
      EXPECT_FALSE(Found("mine.txt"));
      EXPECT_FALSE(Found("mine2.txt"));
    }
  }
}

// Another process changes the folder all the time while the library makes, renames and
// removes its own names in it: whatever fell between the library's system call and its next
// lookup, the names it keeps end as the folder's own.
TEST_P(OwnAndForeign, AProcessChangingTheFolderMeanwhile) {
  ASSERT_FALSE(Found("nothing.txt"));
  testing_support::ChildProcess writer;
  const std::string script = "cd '" + In("") +
                             "' && for i in $(seq 1 400); do : > o$i.txt; mv o$i.txt p$i.txt; "
                             "[ $((i % 3)) = 0 ] && rm -f p$i.txt; done; : > done.mark";
  ASSERT_TRUE(writer.Start({"sh", "-c", script}, {}, Posix("writer.log"), false));
  for (int i = 0; i < 400 && !Exists("fs/d/done.mark"); ++i) {
    const std::string name = "own" + std::to_string(i) + ".txt";
    ASSERT_TRUE(Make(name));
    ASSERT_EQ(RenameFile(Drive(name).c_str(), Drive("m" + name).c_str()), 0);
    if (i % 2 == 0) {
      ASSERT_EQ(RemoveFile(Drive("m" + name).c_str()), 0);
    }
    Found("p" + std::to_string(i) + ".txt");  // lookups in between take the notices
  }
  ASSERT_TRUE(writer.WaitForExit(60));
  ASSERT_EQ(writer.ExitCode(), 0);
  const V onDisk = OnDisk();
  EXPECT_EQ(Listed(), onDisk);
  for (const std::string& name : onDisk) EXPECT_TRUE(Found(name)) << name;
  for (int i = 1; i <= 400; ++i) {
    const std::string name = "o" + std::to_string(i) + ".txt";
    EXPECT_FALSE(Found(name)) << name;
  }
}

// A folder at rest (its times older than a clock tick and the file system's granularity) is
// answered for without taking notices; a change by another process then still shows at the next
// lookup, as the folder's times are no longer those it rested with.
TEST_P(OwnAndForeign, AnotherProcessChangesAFolderAtRest) {
  const std::vector<ForeignChange> changes = {
      Creates("x.txt"),
      Removes("x.txt"),
      {"Exchange",
       [](const std::string& d, const std::string& /*fs*/) {
         return ::mkdir((d + "w").c_str(), 0755) == 0 &&
                ::renameat2(AT_FDCWD, (d + "w").c_str(), AT_FDCWD, (d + "own.txt").c_str(),
                            RENAME_EXCHANGE) == 0;
       },
       {"w", "own.txt"},
       {}},
      {"RemoveAll",
       [](const std::string& d, const std::string& /*fs*/) {
         return std::system(("rm -rf '" + d + "'*").c_str()) == 0;
       },
       {},
       {"w", "own.txt"}},
  };
  for (int round = 0; round < 3; ++round) {
    for (const ForeignChange& foreign : changes) {
      SCOPED_TRACE(std::string(foreign.name) + " round " + std::to_string(round));
      if (!Exists("fs/d/own.txt")) {
        ASSERT_TRUE(Make("own.txt"));
      }
      // Rest for more than the granularity (20 ms) and two clock ticks (at most 4 ms each).
      ::usleep(60 * 1000);
      // The first lookup may read the folder; the next takes the notices, and finds it at rest.
      EXPECT_FALSE(Found("nothing.txt"));
      EXPECT_FALSE(Found("nothing.txt"));
      const std::size_t atRest = posix::KeptNamesNow().answersAtRest;
      EXPECT_FALSE(Found("nothing.txt"));
      EXPECT_EQ(posix::KeptNamesNow().answersAtRest, atRest + 1) << "notices taken at rest";
      InAnotherProcess([&] { return foreign.change(In(""), Posix("fs/")); });
      for (const std::string& name : foreign.appear) EXPECT_TRUE(Found(name)) << name;
      for (const std::string& name : foreign.vanish) EXPECT_FALSE(Found(name)) << name;
      EXPECT_EQ(Listed(), OnDisk());
    }
  }
}

// After a name was missing from a folder, the next name asked for there is looked for in the
// kept names before the name as given: a name another process made meanwhile, under the very
// spelling asked for, in a folder busy or at rest or put in the place of the kept one, is found.
TEST_P(OwnAndForeign, ANameMissedAndThenMadeByAnotherProcessIsFound) {
  const auto exact = [](const std::string& name) {
    return GetFileAttributesA(Drive(name).c_str()) != InvalidAttributes;
  };
  const std::vector<ForeignChange> changes = {
      Creates("late.txt"),
      {"ReplaceFolder",
       [](const std::string& d, const std::string& fs) {
         return ::rename(d.c_str(), (fs + "old" + std::to_string(::getpid())).c_str()) == 0 &&
                ::mkdir(d.c_str(), 0755) == 0 &&
                ::close(::creat((d + "late.txt").c_str(), 0644)) == 0;
       },
       {"late.txt"},
       {}},
  };
  for (const bool atRest : {false, true}) {
    for (const ForeignChange& foreign : changes) {
      SCOPED_TRACE(std::string(foreign.name) + (atRest ? " at rest" : " busy"));
      ASSERT_TRUE(Make("own.txt"));
      if (Exists("fs/d/late.txt")) {
        ASSERT_EQ(RemoveFile(Drive("late.txt").c_str()), 0);
      }
      if (atRest) ::usleep(60 * 1000);
      EXPECT_FALSE(exact("late.txt"));
      EXPECT_FALSE(exact("late.txt"));
      InAnotherProcess([&] { return foreign.change(In(""), Posix("fs/")); });
      EXPECT_TRUE(exact("late.txt"));
      EXPECT_FALSE(exact("never.txt"));
      EXPECT_EQ(Listed(), OnDisk());
    }
  }
}

// A child process of the library's user (fork) starts afresh: it never takes the parent's
// notices, so a change the child's lookup comes after is still seen by the parent.
TEST_P(OwnAndForeign, AChildProcessTakesNoNoticesOfItsParent) {
  ASSERT_FALSE(Found("late.txt"));
  ASSERT_EQ(::close(::creat(In("late.txt").c_str(), 0644)), 0);
  InAnotherProcess([] { return Found("late.txt") && Listed() == V{"late.txt"}; });
  EXPECT_TRUE(Found("late.txt"));
  EXPECT_EQ(Listed(), V{"late.txt"});
}

std::string FileSystemName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(FileSystems, OwnChanges, ::testing::Values("ext4", "tmpfs", "ramfs"),
                         FileSystemName);
INSTANTIATE_TEST_SUITE_P(FileSystems, OwnAndForeign, ::testing::Values("ext4", "tmpfs", "ramfs"),
                         FileSystemName);

}  // namespace
