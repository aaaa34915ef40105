// Folder handles: a held folder reads as the search reads its path, subfolders are opened only
// as the folders the read saw and never through a link, and removals act on the held folder's own
// entries (a link as the link).
#include "support/platform/folder_handle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/links.h"
#include "tests/testing/wine.h"

namespace {

using namespace support::platform;
namespace fs = std::filesystem;

struct ReadEntry {
  FindRecord record;
  FileIdentity identity;
};

// Keeps a copy of each entry in the order it is delivered. Entries are appended, so each read
// needs its own Collected; a second read into the same one would mix the two lists.
class Collected : public FolderEntrySink {
 public:
  bool Add(const FindRecord& record, const FileIdentity& identity) override {
    entries.push_back({record, identity});
    return true;
  }
  std::vector<ReadEntry> entries;
};

// The entries FindFirst (or FindFirstNamesAndKinds) gives for the pattern, "." and ".." left out.
std::vector<FindRecord> Search(const std::string& pattern, FolderDetail detail) {
  std::vector<FindRecord> records;
  FindRecord record;
  // Only NamesAndKinds has a search of its own. WithoutStoredBits is compared with the full
  // search, which is why ExpectReadAsSearched masks the attributes for it.
  const FindHandle search = detail == FolderDetail::NamesAndKinds
                                ? FindFirstNamesAndKinds(pattern.c_str(), &record)
                                : FindFirst(pattern.c_str(), &record);
  if (search == InvalidFindHandle) return records;
  do {
    // ReadFolder's entries are compared with these by index and count, and they hold no dot
    // entries, so keeping them here would shift every position.
    if (std::string(record.name) != "." && std::string(record.name) != "..") {
      records.push_back(record);
    }
  } while (FindNext(search, &record) == 0);
  FindClose(search);
  return records;
}

// A tree's root held for the length of a test.
class Root {
 public:
  explicit Root(const char* path, RootLink link = RootLink::Refuse)
      : error(OpenTreeRoot(path, &held, link)) {}
  // This runs after a failed open too, as in the tests of missing and refused roots, where the
  // held folder is InvalidFolderHandle.
  ~Root() { CloseTreeRoot(&held); }
  // A copy would close the same handles a second time.
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;
  // Must stay declared before error: members are initialised in declaration order, and error's
  // initialiser calls OpenTreeRoot, which fills held.
  HeldRoot held;
  std::uint32_t error;
};

class FolderHandles : public testing_support::MappedDriveTest {
 protected:
  // Reads one folder through its handle and through a search of its path, then compares the two
  // entry by entry, which checks the order as well as the fields.
  void ExpectReadAsSearched(const char* path, FolderDetail detail) {
    const Root root(path);
    ASSERT_EQ(root.error, ErrorSuccess) << path;
    Collected read;
    ASSERT_EQ(ReadFolder(root.held.folder, detail, read), FolderRead::Read);
    const std::vector<FindRecord> searched = Search(std::string(path) + "\\*", detail);
    // Without the stored bits the read tells only what the entry's own status does.
    const std::uint32_t compared = detail == FolderDetail::WithoutStoredBits
                                       ? AttrDirectory | AttrReadOnly | AttrReparsePoint
                                       : ~std::uint32_t{0};
    // This ends the helper on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(read.entries.size(), searched.size()) << path;
    for (std::size_t i = 0; i < searched.size(); ++i) {
      const FindRecord& a = read.entries[i].record;
      const FindRecord& b = searched[i];
      const std::string name = testing_support::Printable(b.name);
      EXPECT_STREQ(a.name, b.name) << i;
      EXPECT_EQ(a.attrib & compared, b.attrib & compared) << name;
      EXPECT_EQ(a.size, b.size) << name;
      EXPECT_EQ(a.timeWrite, b.timeWrite) << name;
      EXPECT_EQ(a.timeCreate, b.timeCreate) << name;
      // With NamesAndKinds an identity is demanded only of folders, for which OpenSubfolder can
      // later use it; the other details must give one for every entry.
      const bool isFolder = (b.attrib & AttrDirectory) != 0;
      if (detail != FolderDetail::NamesAndKinds || isFolder) {
        EXPECT_NE(read.entries[i].identity, FileIdentity()) << name;
      }
    }
  }

  // Holds T:\Tree, sets and clears its attributes through the handle and removes it through
  // its parent while it is held.
  void RemoveHeldTree();

  // Takes the identity from a fresh full read and compares the name exactly, case included. ASSERT
  // macros cannot be used in a function that returns a value, so a missing name is reported with
  // ADD_FAILURE and an empty identity is returned.
  FileIdentity IdentityOf(FolderHandle folder, const char* name) {
    Collected read;
    EXPECT_EQ(ReadFolder(folder, FolderDetail::Full, read), FolderRead::Read);
    for (const ReadEntry& entry : read.entries) {
      if (std::string(entry.record.name) == name) return entry.identity;
    }
    ADD_FAILURE() << name << " was not read";
    return FileIdentity();
  }
};

TEST_F(FolderHandles, ReadGivesTheSearchsRecordsInItsOrder) {
  temp.Write("d/b.txt", "bb");
  temp.Write("d/A.txt", "a");
  temp.Write("d/empty.dat");
  temp.MakeDir("d/sub");
  temp.MakeDir("d/Sub2");
  // Hidden is one of the bits that the WithoutStoredBits comparison masks out, while read-only is
  // still compared there.
  ASSERT_TRUE(SetFileAttributes("T:\\d\\b.txt", AttrReadOnly | AttrHidden));
  ASSERT_TRUE(SetFileAttributes("T:\\d\\sub", AttrHidden));
  if (!testing_support::RunningUnderWine()) {
    testing_support::MakeFileLink(temp.path() / "d" / "A.txt", temp.path() / "d" / "fileLink");
    testing_support::MakeDirectoryLink(temp.path() / "d" / "sub", temp.path() / "d" / "dirLink");
  }
  for (const FolderDetail detail :
       {FolderDetail::Full, FolderDetail::WithoutStoredBits, FolderDetail::NamesAndKinds}) {
    // The helper's messages do not name the detail, so the trace adds it as a number.
    SCOPED_TRACE(static_cast<int>(detail));
    ExpectReadAsSearched("T:\\d", detail);
  }
  const Root root("T:\\d");
  Collected read;
  ASSERT_EQ(ReadFolder(root.held.folder, FolderDetail::Full, read), FolderRead::Read);
  // Three files and two folders make 5, and the two links make 7 where they can be made. The fixed
  // count also rules out that the read and the search agree only because both missed an entry.
  EXPECT_EQ(read.entries.size(), testing_support::RunningUnderWine() ? 5u : 7u);
}

TEST_F(FolderHandles, SubfolderOpensOnlyAsTheFolderTheReadSaw) {
  temp.MakeDir("d/sub");
  temp.MakeDir("d/other");
  const Root root("T:\\d");
  ASSERT_EQ(root.error, ErrorSuccess);
  // Taken before the swap below, so it stands for the original folder even after the name sub
  // belongs to another.
  const FileIdentity seen = IdentityOf(root.held.folder, "sub");
  FolderHandle sub = OpenSubfolder(root.held.folder, "sub", &seen);
  EXPECT_NE(sub, InvalidFolderHandle);
  CloseFolder(sub);
  // Another folder put in its place since the read.
  fs::rename(temp.path() / "d" / "sub", temp.path() / "d" / "gone");
  fs::rename(temp.path() / "d" / "other", temp.path() / "d" / "sub");
  // The name sub exists and is a real folder, so only the identity can tell that it is not the one
  // read earlier.
  sub = OpenSubfolder(root.held.folder, "sub", &seen);
  EXPECT_EQ(sub, InvalidFolderHandle);
  EXPECT_NE(FolderError(), ErrorSuccess);
  CloseFolder(sub);
  // With nullptr there is no identity to compare, so this fails for the missing name alone.
  EXPECT_EQ(OpenSubfolder(root.held.folder, "missing", nullptr), InvalidFolderHandle);
}

TEST_F(FolderHandles, LinksAreNeverOpenedAndGoAsLinks) {
  if (testing_support::RunningUnderWine()) GTEST_SKIP() << "Wine makes no symbolic links";
  temp.Write("victim/secret.txt", "secret");
  temp.MakeDir("d");
  testing_support::MakeDirectoryLink(temp.path() / "victim", temp.path() / "d" / "dirLink");
  testing_support::MakeFileLink(temp.path() / "victim" / "secret.txt",
                                temp.path() / "d" / "fileLink");
  const Root root("T:\\d");
  ASSERT_EQ(root.error, ErrorSuccess);
  // No identity is passed, so the refusal comes from the entry being a link and not from a
  // mismatch.
  EXPECT_EQ(OpenSubfolder(root.held.folder, "dirLink", nullptr), InvalidFolderHandle);
  EXPECT_EQ(FolderError(), ErrorAccessDenied);
  EXPECT_EQ(RemoveFileIn(root.held.folder, "fileLink", ReadOnlyFiles::Refuse), 0);
  // A link to a folder is removed as a subfolder, and it goes although victim is not empty,
  // because the link itself is the entry.
  EXPECT_EQ(RemoveSubfolderIn(root.held.folder, "dirLink", true), 0);
  EXPECT_FALSE(Exists("d/fileLink"));
  EXPECT_FALSE(Exists("d/dirLink"));
  EXPECT_EQ(temp.Read("victim/secret.txt"), "secret");
}

TEST_F(FolderHandles, RemovalsKeepTheirRules) {
  temp.Write("d/file.txt", "x");
  temp.Write("d/readonly.txt", "x");
  temp.Write("d/full/inner.txt", "x");
  temp.MakeDir("d/empty");
  temp.MakeDir("d/lockedEmpty");
  ASSERT_TRUE(SetFileAttributes("T:\\d\\readonly.txt", AttrReadOnly));
  ASSERT_TRUE(SetFileAttributes("T:\\d\\lockedEmpty", AttrReadOnly));
  const Root root("T:\\d");
  ASSERT_EQ(root.error, ErrorSuccess);
  // Only a shorter name for the handle: root still owns it and closes it, so it must not be closed
  // here.
  const FolderHandle d = root.held.folder;
  // The refusing call comes first, because the file must still be there for the next call to
  // remove it.
  EXPECT_EQ(RemoveFileIn(d, "readonly.txt", ReadOnlyFiles::Refuse), -1);
  EXPECT_EQ(FolderError(), ErrorAccessDenied);
  EXPECT_EQ(RemoveFileIn(d, "readonly.txt", ReadOnlyFiles::Remove), 0);
  EXPECT_EQ(RemoveFileIn(d, "empty", ReadOnlyFiles::Remove), -1) << "a folder is no file";
  EXPECT_EQ(RemoveFileIn(d, "file.txt", ReadOnlyFiles::Refuse), 0);
  // The last argument allows a read-only folder to go, as lockedEmpty shows below; it does not
  // allow one with content to go.
  EXPECT_EQ(RemoveSubfolderIn(d, "full", true), -1) << "not empty";
  // Wine keeps no read-only bit on a folder (docs/platform.md): there it goes without clearing.
  if (!testing_support::RunningUnderWine()) {
    EXPECT_EQ(RemoveSubfolderIn(d, "lockedEmpty", false), -1);
  }
  EXPECT_EQ(RemoveSubfolderIn(d, "lockedEmpty", true), 0);
  EXPECT_EQ(RemoveSubfolderIn(d, "empty", false), 0);
  // As with files, a name that leads out of the held folder is refused.
  EXPECT_EQ(RemoveSubfolderIn(d, "..", true), -1);
  EXPECT_FALSE(Exists("d/file.txt"));
  EXPECT_FALSE(Exists("d/readonly.txt"));
  EXPECT_FALSE(Exists("d/empty"));
  EXPECT_FALSE(Exists("d/lockedEmpty"));
  EXPECT_TRUE(Exists("d/full/inner.txt"));
  // The root goes through the folder that holds it, under its own name.
  EXPECT_EQ(RemoveSubfolderIn(root.held.parent, root.held.name, true), -1) << "not empty";
}

TEST_F(FolderHandles, TheRootIsRemovedThroughItsParentAndFoldersAreSetThroughTheHandle) {
  temp.MakeDir("Tree");
  // The work is in a method of its own so that its Root is destroyed, and its handles closed,
  // before the folder is looked for. An ASSERT that fails in there ends only that method.
  RemoveHeldTree();
  // Where the system cannot remove a name at once, the folder goes when the last handle is let go.
  EXPECT_FALSE(Exists("Tree"));
}

void FolderHandles::RemoveHeldTree() {
  const Root root("T:\\tree");  // found without regard to case, held under its stored name
  ASSERT_EQ(root.error, ErrorSuccess);
  EXPECT_STREQ(root.held.name, "Tree");
  ASSERT_TRUE(SetFolderAttributes(root.held.folder, AttrReadOnly | AttrHidden));
  // Wine keeps no read-only bit on a folder (docs/platform.md).
  const std::uint32_t kept =
      testing_support::RunningUnderWine() ? AttrHidden : AttrReadOnly | AttrHidden;
  // The mask leaves out bits such as the directory bit, so only the two being set are compared.
  EXPECT_EQ(support::platform::GetFileAttributesA("T:\\Tree") & (AttrReadOnly | AttrHidden), kept);
  if (!testing_support::RunningUnderWine()) {
    EXPECT_EQ(RemoveSubfolderIn(root.held.parent, root.held.name, false), -1) << "read-only";
  }
  // The read-only bit has to go first, since the removal below passes false and would be refused,
  // as it was above.
  ASSERT_TRUE(SetFolderAttributes(root.held.folder, 0));
  EXPECT_EQ(support::platform::GetFileAttributesA("T:\\Tree") & (AttrReadOnly | AttrHidden), 0u);
  // The folder is removed while root still holds a handle to it, so the name may last until this
  // method returns.
  EXPECT_EQ(RemoveSubfolderIn(root.held.parent, root.held.name, false), 0);
}

TEST_F(FolderHandles, RootsAreOpenedAsTheyAreAndCheckedByIdentity) {
  temp.MakeDir("d");
  temp.Write("f.txt", "x");
  {
    const Root drive("T:\\");
    ASSERT_EQ(drive.error, ErrorSuccess);
    // Nothing lies above a drive's root, so there is no parent through which it could be removed.
    EXPECT_EQ(drive.held.parent, InvalidFolderHandle);
    EXPECT_TRUE(IsProtectedFolder(drive.held.folder));
    const Root d("T:\\d");
    ASSERT_EQ(d.error, ErrorSuccess);
    EXPECT_FALSE(IsProtectedFolder(d.held.folder));
  }
  const Root missing("T:\\missing");
  // A missing root is a path not found, and it leaves no handle behind. For a file given as root
  // only the failure is checked, not its code.
  EXPECT_EQ(missing.error, ErrorPathNotFound);
  EXPECT_EQ(missing.held.folder, InvalidFolderHandle);
  const Root file("T:\\f.txt");
  EXPECT_NE(file.error, ErrorSuccess);
  EXPECT_EQ(file.held.folder, InvalidFolderHandle);
}

TEST_F(FolderHandles, ARootGivenAsALinkIsRefusedUnlessFollowed) {
  if (testing_support::RunningUnderWine()) GTEST_SKIP() << "Wine makes no symbolic links";
  temp.Write("victim/secret.txt", "secret");
  testing_support::MakeDirectoryLink(temp.path() / "victim", temp.path() / "link");
  // Root passes RootLink::Refuse unless told otherwise, so this is the default treatment of a
  // link.
  const Root refused("T:\\link");
  EXPECT_EQ(refused.error, ErrorAccessDenied);
  EXPECT_EQ(refused.held.folder, InvalidFolderHandle);
  const Root followed("T:\\link", RootLink::Follow);
  ASSERT_EQ(followed.error, ErrorSuccess);
  Collected read;
  ASSERT_EQ(ReadFolder(followed.held.folder, FolderDetail::NamesAndKinds, read), FolderRead::Read);
  // secret.txt exists only in victim, so finding it shows that the held folder is the link's
  // target.
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_STREQ(read.entries[0].record.name, "secret.txt");
}

}  // namespace
