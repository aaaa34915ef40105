// Folder handles on either backend: what a held folder's read gives (the records of FindFirst, the
// identities of the opens), opens relative to a held folder that refuse links, names that leave
// the folder and other folders than the read saw, removals and copies through the held folder,
// and the root held with the folder that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/drive_letter.h"
#include "tests/testing/links.h"
#include "tests/testing/wine.h"

namespace {

namespace platform = support::platform;
using platform::FileIdentity;
using platform::FolderHandle;
using platform::InvalidFolderHandle;

namespace fs = std::filesystem;

// A link at `link` to `target`. Under Wine, where CreateSymbolicLinkA makes none, a Unix symbolic
// link made by ln(1), which Wine shows as what it leads to (a link to a folder with the
// reparse-point bit) and which its opens follow.
void MakeTestLink(const fs::path& target, const fs::path& link, bool toFolder) {
#ifdef _WIN32
  // Wine needs its own way to make the link; the early return keeps the two link helpers at the
  // end from running as well.
  if (testing_support::RunningUnderWine()) {
    namespace wine = testing_support::wine_drives;
    // The link does not exist yet, so only its parent folder is converted to a Unix path and the
    // link's own name is appended.
    const std::string unixTarget = wine::UnixPathOf(target.string());
    const std::string unixLink =
        wine::UnixPathOf(link.parent_path().string()) + "/" + link.filename().string();
    // ASSERT in a helper returns from the helper only. The calling test records the failure but
    // goes on without its link.
    ASSERT_FALSE(unixTarget.empty());
    ASSERT_TRUE(wine::StartUnix("Z:\\bin\\ln -s \"" + unixTarget + "\" \"" + unixLink + "\""));
    // A started ln is not yet a made link, so this waits until the Windows side can see the new
    // name; without it a test could open the folder before the link is there.
    ASSERT_TRUE(wine::WaitFor(
        [&] { return ::GetFileAttributesA(link.string().c_str()) != INVALID_FILE_ATTRIBUTES; }));
    return;
  }
#endif
  // Windows keeps links to folders and links to files apart, so the caller has to say which kind
  // the target is.
  if (toFolder) {
    testing_support::MakeDirectoryLink(target, link);
  } else {
    testing_support::MakeFileLink(target, link);
  }
}

// Keeps a record together with the identity given for it, so that a test can later open the entry
// by name and check it against that same identity.
struct ReadEntry {
  platform::FindRecord record;
  FileIdentity identity;
};

class Collect : public platform::FolderEntrySink {
 public:
  // Takes the entries in the order of the read and filters nothing. Tests that count entries
  // therefore also fail if the read gives "." or "..".
  bool Add(const platform::FindRecord& record, const FileIdentity& identity) override {
    entries.push_back({record, identity});
    return true;
  }
  std::vector<ReadEntry> entries;
};

// Puts the compared fields into one string, so that whole folders compare with a single EXPECT_EQ
// and a failure prints the field that differs.
std::string Describe(const platform::FindRecord& record) {
  return std::string(record.name) + " attrib=" + std::to_string(record.attrib) +
         " size=" + std::to_string(record.size) + " write=" + std::to_string(record.timeWrite) +
         " create=" + std::to_string(record.timeCreate) +
         " access=" + std::to_string(record.timeAccess);
}

// The records FindFirst gives for "folder\*", "." and ".." left out, in its order.
std::vector<std::string> SearchedRecords(const std::string& folder) {
  std::vector<std::string> records;
  platform::FindRecord record;
  const platform::FindHandle search = platform::FindFirst((folder + "\\*").c_str(), &record);
  // A failed search gives the same empty list as an empty folder, so a caller comparing against it
  // should also check the expected count.
  if (search == platform::InvalidFindHandle) return records;
  // FindFirst has already filled the first record, so the body runs before FindNext is asked for
  // another; FindNext returns 0 while there is one.
  do {
    if (std::strcmp(record.name, ".") != 0 && std::strcmp(record.name, "..") != 0) {
      records.push_back(Describe(record));
    }
  } while (platform::FindNext(search, &record) == 0);
  platform::FindClose(search);
  return records;
}

// A held folder closed when the test ends.
class Held {
 public:
  explicit Held(FolderHandle folder = InvalidFolderHandle) : folder_(folder) {}
  // Refused opens are wrapped too, so CloseFolder is also called with InvalidFolderHandle and has
  // to accept it.
  ~Held() { platform::CloseFolder(folder_); }
  // A copy would own the same handle, and both destructors would close it.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  FolderHandle get() const { return folder_; }
  // Lets go of the held folder before the test ends. Called without an argument it leaves
  // InvalidFolderHandle behind, so the destructor does not close the old handle a second time.
  void Reset(FolderHandle folder = InvalidFolderHandle) {
    platform::CloseFolder(folder_);
    folder_ = folder;
  }

 private:
  FolderHandle folder_;
};

// Fixture that holds one tree root at a time. Files made through temp show up on drive T:, so a
// test writes "d/a.txt" with temp and then reaches it through HoldRoot("d"). Subfolders opened
// from the root belong to Held objects in the test body, which are gone before TearDown closes the
// root.
class HeldFolderTest : public testing_support::MappedDriveTest {
 protected:
  // Failures still armed are cleared first, so that none strikes during cleanup, and the root is
  // let go before the base fixture takes down what it lies on.
  void TearDown() override {
    platform::ClearIoFailures();
    platform::CloseTreeRoot(&root_);
    MappedDriveTest::TearDown();
  }
  // Holds the folder T:\<relative> as a tree's root.
  FolderHandle HoldRoot(const std::string& relative) {
    // A second call closes the root of the first, so a handle returned earlier must not be used
    // after it.
    platform::CloseTreeRoot(&root_);
    const std::string path = "T:\\" + relative;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A test goes on after a failure here.
    EXPECT_EQ(platform::OpenTreeRoot(path.c_str(), &root_), platform::ErrorSuccess) << path;
    // The handle stays owned by root_. Wrapping it in a Held would close it twice.
    return root_.folder;
  }
  // Starts each read with an empty sink. If the read fails, the failure is recorded and the
  // entries collected up to then are returned.
  std::vector<ReadEntry> Read(FolderHandle folder) {
    Collect sink;
    EXPECT_EQ(platform::ReadFolder(folder, platform::FolderDetail::Full, sink),
              platform::FolderRead::Read);
    return sink.entries;
  }
  platform::HeldRoot root_;
};

// ---- Reading a held folder ----

// Each entry opens with the identity its read gave, and with another entry's it is refused; a
// second read of the same handle begins again and gives the same.
TEST_F(HeldFolderTest, ReadGivesTheIdentitiesThatTheOpensCheck) {
  temp.Write("d/a.txt", "a");
  temp.Write("d/b.txt", "b");
  temp.MakeDir("d/sub");
  temp.MakeDir("d/sub2");
  const FolderHandle folder = HoldRoot("d");
  const std::vector<ReadEntry> entries = Read(folder);
  // The loop needs more than one entry: with a single one, the "other" identity below would be the
  // entry's own.
  ASSERT_EQ(entries.size(), 4u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ReadEntry& entry = entries[i];
    // The next entry in the read, wrapping at the end: entry 0 is tried with 1, 1 with 2, 2 with
    // 3, and 3 with 0.
    const ReadEntry& other = entries[(i + 1) % entries.size()];
    const char* name = entry.record.name;
    if (entry.record.attrib & platform::AttrDirectory) {
      Held right(platform::OpenSubfolder(folder, name, &entry.identity));
      EXPECT_NE(right.get(), InvalidFolderHandle) << name;
      Held wrong(platform::OpenSubfolder(folder, name, &other.identity));
      EXPECT_EQ(wrong.get(), InvalidFolderHandle) << name;
    } else {
      platform::FileHandle handle = platform::InvalidFileHandle;
      platform::FileFacts facts{};
      EXPECT_EQ(platform::OpenFileToCopyIn(folder, name, &entry.identity, &handle, &facts),
                platform::ErrorSuccess)
          << name;
      // Closed before the same variable is passed to the second open, which would otherwise lose
      // the only copy of the handle.
      platform::CloseFileHandle(handle);
      EXPECT_EQ(platform::OpenFileToCopyIn(folder, name, &other.identity, &handle, &facts),
                platform::ErrorAccessDenied)
          << name;
      // A refused open must leave the caller with no handle, not with the value from the
      // successful open before it.
      EXPECT_EQ(handle, platform::InvalidFileHandle);
    }
  }
  const std::vector<ReadEntry> again = Read(folder);
  ASSERT_EQ(again.size(), entries.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    // Names are compared index by index, so the second read must also keep the order of the first.
    EXPECT_STREQ(again[i].record.name, entries[i].record.name);
    EXPECT_EQ(again[i].identity.file, entries[i].identity.file);
  }
}

TEST_F(HeldFolderTest, ReadShowsLinksAsLinks) {
  testing_support::TempDir outside;
  outside.Write("secret.txt", "secret");
  temp.MakeDir("d");
  MakeTestLink(outside.path(), temp.path() / "d" / "folder-link", true);
  MakeTestLink(outside.path() / "secret.txt", temp.path() / "d" / "file-link", false);
  const FolderHandle folder = HoldRoot("d");
  std::vector<std::string> read;
  for (const ReadEntry& entry : Read(folder)) read.push_back(Describe(entry.record));
  // Compares order and every described field, so ReadFolder and FindFirst must agree on the
  // attributes, size and times shown for a link.
  EXPECT_EQ(read, SearchedRecords("T:\\d"));
  // Two empty lists would also be equal; the count proves that both links were really seen.
  EXPECT_EQ(read.size(), 2u);
}

// ---- Opening a subfolder ----

TEST_F(HeldFolderTest, SubfolderOpensRefuseWhatIsNoFolderOfTheHeldOne) {
  temp.Write("d/file.txt", "f");
  temp.MakeDir("d/sub/deeper");
  temp.MakeDir("d/other");
  temp.MakeDir("elsewhere");
  const FolderHandle folder = HoldRoot("d");
  // With nullptr no identity is compared, and the open rests on the name and on what it finds
  // there.
  Held sub(platform::OpenSubfolder(folder, "sub", nullptr));
  ASSERT_NE(sub.get(), InvalidFolderHandle);
  // A folder opened this way can itself be the base of the next open. The same folder is refused
  // below when asked for in one step as "sub\deeper", so a walk has to go down one name at a time.
  Held deeper(platform::OpenSubfolder(sub.get(), "deeper", nullptr));
  EXPECT_NE(deeper.get(), InvalidFolderHandle);

  struct Refusal {
    const char* name;
    const char* why;
  };
  // Apart from "absent" and the empty name, these lead to something that exists, so their refusal
  // cannot be put down to a missing target.
  const Refusal refusals[] = {
      {"file.txt", "a file"},
      {"absent", "nothing"},
      {"..", "the parent"},
      {".", "the folder itself"},
      {"sub\\deeper", "a path"},
      {"sub/deeper", "a path"},
      {"", "no name"},
      {"..\\elsewhere", "a way out"},
      {"T:\\elsewhere", "a drive"},
  };
  for (const Refusal& refusal : refusals) {
    Held opened(platform::OpenSubfolder(folder, refusal.name, nullptr));
    EXPECT_EQ(opened.get(), InvalidFolderHandle) << refusal.why << ": " << refusal.name;
  }
}

TEST_F(HeldFolderTest, SubfolderOpenRefusesALink) {
  testing_support::TempDir outside;
  outside.Write("secret.txt", "secret");
  temp.MakeDir("d");
  MakeTestLink(outside.path(), temp.path() / "d" / "link", true);
  const FolderHandle folder = HoldRoot("d");
  // The target exists and is a folder, and no identity is given, so only the link itself is left
  // as the ground for refusal.
  Held opened(platform::OpenSubfolder(folder, "link", nullptr));
  EXPECT_EQ(opened.get(), InvalidFolderHandle);
}

// A held folder is the folder object, not its path: renamed while held, and another folder put
// under its old name, every call through the handle still reaches the folder it was.
TEST_F(HeldFolderTest, AHeldFolderStaysTheFolderItWasWhereverItMoves) {
  temp.Write("d/sub/mine.txt", "mine");
  const FolderHandle folder = HoldRoot("d");
  Held sub(platform::OpenSubfolder(folder, "sub", nullptr));
  ASSERT_NE(sub.get(), InvalidFolderHandle);
  // This form of rename throws on failure, so the test fails here if holding the folder keeps it
  // from being moved.
  fs::rename(temp.path() / "d" / "sub", temp.path() / "d" / "moved");
  temp.Write("d/sub/other.txt", "other");
  const std::vector<ReadEntry> entries = Read(sub.get());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_STREQ(entries[0].record.name, "mine.txt");
  // The file other.txt does exist under the old path, so a removal that went by path would
  // succeed. The -1 shows that the name was looked up in the moved folder.
  EXPECT_EQ(platform::RemoveFileIn(sub.get(), "other.txt", platform::ReadOnlyFiles::Remove), -1);
  EXPECT_EQ(temp.Read("d/sub/other.txt"), "other");
  // Placed after the checks that hold on Wine too, so those still run there.
  SKIP_UNDER_WINE(
      "a folder renamed while held has no path Wine can tell, so a removal in it "
      "cannot be checked for a link and is refused");
  EXPECT_EQ(platform::RemoveFileIn(sub.get(), "mine.txt", platform::ReadOnlyFiles::Remove), 0);
  EXPECT_FALSE(Exists("d/moved/mine.txt"));
}

// A removal walk removes a folder through the folder that holds it while it still holds the
// folder itself, as it leaves it; the folder is gone once the walk lets it go.
TEST_F(HeldFolderTest, AFolderStillHeldIsRemovedThroughItsParent) {
  temp.MakeDir("d/sub");
  const FolderHandle folder = HoldRoot("d");
  Held sub(platform::OpenSubfolder(folder, "sub", nullptr));
  ASSERT_NE(sub.get(), InvalidFolderHandle);
  EXPECT_EQ(platform::RemoveSubfolderIn(folder, "sub", false), 0);
  sub.Reset();
  EXPECT_FALSE(Exists("d/sub"));
}

// ---- The root ----

TEST_F(HeldFolderTest, RootOpenRefusesALinkAsItsLastComponent) {
  testing_support::TempDir outside;
  MakeTestLink(outside.path(), temp.path() / "link", true);
  // A local root instead of root_, since this open is expected to fail and leave nothing to close.
  platform::HeldRoot root;
  EXPECT_EQ(platform::OpenTreeRoot("T:\\link", &root), platform::ErrorAccessDenied);
  EXPECT_EQ(root.folder, InvalidFolderHandle);
}

// ---- Removing through a held folder ----

TEST_F(HeldFolderTest, NoRemovalReachesAnotherFolder) {
  temp.Write("d/sub/file.txt", "x");
  temp.Write("kept.txt", "x");
  temp.MakeDir("empty");
  const FolderHandle folder = HoldRoot("d");
  // The first two names lie inside the held folder and are refused all the same: a name must be a
  // single component, wherever it leads.
  for (const char* name : {"sub\\file.txt", "sub/file.txt", "..\\kept.txt", "T:\\kept.txt"}) {
    EXPECT_EQ(platform::RemoveFileIn(folder, name, platform::ReadOnlyFiles::Remove), -1) << name;
  }
  // The folder "empty" has nothing in it, so its removal would succeed if either path to it were
  // followed.
  for (const char* name : {"..\\empty", "T:\\empty", "..", "."}) {
    EXPECT_EQ(platform::RemoveSubfolderIn(folder, name, true), -1) << name;
  }
  // The return values alone would not show a removal that was done and then reported as failed.
  EXPECT_TRUE(Exists("d/sub/file.txt"));
  EXPECT_TRUE(Exists("kept.txt"));
  EXPECT_TRUE(Exists("empty"));
}

// Whatever a removal does with a link, what the link leads to stays as it was.
TEST_F(HeldFolderTest, LinksAreRemovedAsLinks) {
  testing_support::TempDir outside;
  outside.Write("secret.txt", "secret");
  temp.MakeDir("d");
  MakeTestLink(outside.path(), temp.path() / "d" / "folder-link", true);
  MakeTestLink(outside.path() / "secret.txt", temp.path() / "d" / "file-link", false);
  const FolderHandle folder = HoldRoot("d");
  // Both results are kept for later, because under Wine they are refusals. What must hold on
  // either backend, an untouched target, is checked first.
  const int fileLink = platform::RemoveFileIn(folder, "file-link", platform::ReadOnlyFiles::Remove);
  const int folderLink = platform::RemoveSubfolderIn(folder, "folder-link", true);
  EXPECT_EQ(outside.Read("secret.txt"), "secret");
  EXPECT_TRUE(fs::is_directory(outside.path()));
  SKIP_UNDER_WINE(
      "a Unix link cannot be removed as itself (Wine would remove its target): "
      "the removal is refused and the link stays");
  EXPECT_EQ(fileLink, 0);
  EXPECT_EQ(folderLink, 0);
  EXPECT_FALSE(Exists("d/file-link"));
  EXPECT_FALSE(Exists("d/folder-link"));
}

TEST_F(HeldFolderTest, TheFailureSwitchReachesTheRemovals) {
  temp.Write("d/file.txt", "x");
  temp.MakeDir("d/empty");
  const FolderHandle folder = HoldRoot("d");
  // Armed for the very next removal and used up by it, so it is armed again for the folder. File
  // and folder removals both count as IoCall::Remove.
  platform::FailNthIoCall(platform::IoCall::Remove, 1, platform::ErrorAccessDenied);
  EXPECT_EQ(platform::RemoveFileIn(folder, "file.txt", platform::ReadOnlyFiles::Remove), -1);
  platform::FailNthIoCall(platform::IoCall::Remove, 1, platform::ErrorAccessDenied);
  EXPECT_EQ(platform::RemoveSubfolderIn(folder, "empty", true), -1);
  EXPECT_TRUE(Exists("d/file.txt"));
  EXPECT_TRUE(Exists("d/empty"));
}

// ---- Copying through held folders ----

class HeldCopyTest : public HeldFolderTest {
 protected:
  // Closes the source before the base class lets go of the folder it was opened in.
  void TearDown() override {
    platform::CloseFileHandle(source_);
    HeldFolderTest::TearDown();
  }
  // Replaces the one source the fixture holds, and facts_ with it. The handle is closed and reset
  // first, so that after a refused open source_ cannot show the earlier, closed one.
  std::uint32_t OpenSource(FolderHandle folder, const char* name, const FileIdentity* expected) {
    platform::CloseFileHandle(source_);
    source_ = platform::InvalidFileHandle;
    return platform::OpenFileToCopyIn(folder, name, expected, &source_, &facts_);
  }
  // Needs a successful OpenSource before it, since both the handle and the size come from there.
  // One open serves several copies, so each copy has to deliver the file from its beginning.
  std::uint32_t CopyTo(FolderHandle folder, const char* name, std::uint32_t flags = 0) {
    return platform::CopyOpenedFileIn(source_, facts_.size, folder, name,
                                      platform::InvalidAttributes, flags);
  }

  platform::FileHandle source_ = platform::InvalidFileHandle;
  platform::FileFacts facts_{};
};

TEST_F(HeldCopyTest, SourceOpenChecksWhatTheReadSaw) {
  temp.Write("d/a.txt", "aaa");
  temp.Write("d/b.txt", "bb");
  temp.MakeDir("d/sub");
  const FolderHandle folder = HoldRoot("d");
  FileIdentity ofA{}, ofB{};
  // The order of the read is not relied on, so the two identities are picked out by name.
  for (const ReadEntry& entry : Read(folder)) {
    if (std::strcmp(entry.record.name, "a.txt") == 0) ofA = entry.identity;
    if (std::strcmp(entry.record.name, "b.txt") == 0) ofB = entry.identity;
  }
  ASSERT_EQ(OpenSource(folder, "a.txt", &ofA), platform::ErrorSuccess);
  // The files differ in length, "aaa" against "bb", so the size also tells which one was opened.
  EXPECT_EQ(facts_.size, 3u);
  EXPECT_EQ(OpenSource(folder, "a.txt", &ofB), platform::ErrorAccessDenied) << "another file";
  EXPECT_EQ(source_, platform::InvalidFileHandle);
  // No identity is passed, so the refusal comes from the entry being a folder.
  EXPECT_EQ(OpenSource(folder, "sub", nullptr), platform::ErrorAccessDenied) << "a folder";
  EXPECT_EQ(OpenSource(folder, "absent", nullptr), platform::ErrorFileNotFound);
  // The path leads back to a file that exists, yet it gets the same error as an absent name,
  // because it is not a single component.
  EXPECT_EQ(OpenSource(folder, "..\\d\\a.txt", nullptr), platform::ErrorFileNotFound);
}

TEST_F(HeldCopyTest, SourceOpenRefusesALink) {
  testing_support::TempDir outside;
  outside.Write("secret.txt", "secret");
  temp.MakeDir("d");
  MakeTestLink(outside.path() / "secret.txt", temp.path() / "d" / "link", false);
  const FolderHandle folder = HoldRoot("d");
  EXPECT_EQ(OpenSource(folder, "link", nullptr), platform::ErrorAccessDenied);
}

TEST_F(HeldCopyTest, TargetFoldersAreMadeOrOpenedNeverThroughAFile) {
  temp.Write("t/file.txt", "x");
  temp.MakeDir("t/there");
  const FolderHandle folder = HoldRoot("t");
  // Starts as the opposite of what the first call should report. The value then changes from call
  // to call, false, true, false, so each call checked must write it itself.
  bool made = true;
  Held there(platform::MakeOrOpenSubfolder(folder, "there", &made));
  EXPECT_NE(there.get(), InvalidFolderHandle);
  EXPECT_FALSE(made);
  Held fresh(platform::MakeOrOpenSubfolder(folder, "fresh", &made));
  EXPECT_NE(fresh.get(), InvalidFolderHandle);
  EXPECT_TRUE(made);
  EXPECT_TRUE(Exists("t/fresh"));
  Held file(platform::MakeOrOpenSubfolder(folder, "file.txt", &made));
  EXPECT_EQ(file.get(), InvalidFolderHandle);
  EXPECT_FALSE(made);
  Held away(platform::MakeOrOpenSubfolder(folder, "..\\away", &made));
  EXPECT_EQ(away.get(), InvalidFolderHandle);
  // This is where "..\away" would have landed, beside t.
  EXPECT_FALSE(Exists("away"));
}

TEST_F(HeldCopyTest, TargetFolderLinkIsRefusedAndLeft) {
  testing_support::TempDir outside;
  temp.MakeDir("t");
  MakeTestLink(outside.path(), temp.path() / "t" / "link", true);
  const FolderHandle folder = HoldRoot("t");
  // Set to true so that the refusal has to write false.
  bool made = true;
  Held link(platform::MakeOrOpenSubfolder(folder, "link", &made));
  EXPECT_EQ(link.get(), InvalidFolderHandle);
  EXPECT_FALSE(made);
  EXPECT_TRUE(Exists("t/link"));
}

TEST_F(HeldCopyTest, CopiesLandInTheHeldFolderWithTheRulesOfCopyOpenedFile) {
  temp.Write("s/a.txt", "fresh data");
  temp.Write("t/old.txt", "old");
  temp.Write("t/locked.txt", "locked");
  temp.MakeDir("t/folder");
  ASSERT_TRUE(platform::SetFileAttributesA("T:\\t\\locked.txt", platform::AttrReadOnly));
  // Source and target must be held at once, and HoldRoot keeps only one root, so the target has
  // its own.
  platform::HeldRoot target;
  ASSERT_EQ(platform::OpenTreeRoot("T:\\t", &target), platform::ErrorSuccess);
  const FolderHandle source = HoldRoot("s");
  ASSERT_EQ(OpenSource(source, "a.txt", nullptr), platform::ErrorSuccess);

  EXPECT_EQ(CopyTo(target.folder, "new.txt", platform::CopyKeepTimes), platform::ErrorSuccess);
  EXPECT_EQ(temp.Read("t/new.txt"), "fresh data");
  // The name differs from the stored one in case only and must match it. The listing at the end,
  // which has old.txt and no OLD.TXT, confirms that the stored name survives.
  EXPECT_EQ(CopyTo(target.folder, "OLD.TXT"), platform::ErrorSuccess);
  EXPECT_EQ(temp.Read("t/old.txt"), "fresh data") << "replaced under its stored name";
  // Without CopyReplaceReadOnly a read-only target is refused and keeps its content; the same copy
  // with the flag then replaces it.
  EXPECT_EQ(CopyTo(target.folder, "locked.txt"), platform::ErrorAccessDenied);
  EXPECT_EQ(temp.Read("t/locked.txt"), "locked");
  EXPECT_EQ(CopyTo(target.folder, "locked.txt", platform::CopyReplaceReadOnly),
            platform::ErrorSuccess);
  EXPECT_EQ(temp.Read("t/locked.txt"), "fresh data");
  EXPECT_EQ(CopyTo(target.folder, "folder"), platform::ErrorAccessDenied);
  // The held source folder is now the target as well, so the copy would replace the very file it
  // reads. It is refused and the content stays whole.
  EXPECT_EQ(CopyTo(source, "a.txt"), platform::ErrorSharingViolation) << "the source itself";
  EXPECT_EQ(temp.Read("s/a.txt"), "fresh data");
  // Only failure is required here, not a particular error; what matters is that nothing appears in
  // s.
  EXPECT_NE(CopyTo(target.folder, "..\\s\\b.txt"), platform::ErrorSuccess);
  EXPECT_FALSE(Exists("s/b.txt"));
  // TearDown closes root_ only, so this root is closed by the test itself.
  platform::CloseTreeRoot(&target);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path() / "t")) {
    left.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  // Three of the names were there before and new.txt is the one added, so a temporary file left by
  // a successful or a refused copy would show as a fifth.
  EXPECT_EQ(left, (std::vector<std::string>{"folder", "locked.txt", "new.txt", "old.txt"}))
      << "no copy in the making is left behind";
}

TEST_F(HeldCopyTest, ALinkInTheTargetsPlaceIsReplacedNotWrittenThrough) {
  testing_support::TempDir outside;
  outside.Write("secret.txt", "secret");
  temp.Write("s/a.txt", "copy");
  temp.MakeDir("t");
  MakeTestLink(outside.path() / "secret.txt", temp.path() / "t" / "a.txt", false);
  platform::HeldRoot target;
  ASSERT_EQ(platform::OpenTreeRoot("T:\\t", &target), platform::ErrorSuccess);
  const FolderHandle source = HoldRoot("s");
  ASSERT_EQ(OpenSource(source, "a.txt", nullptr), platform::ErrorSuccess);
  EXPECT_EQ(CopyTo(target.folder, "a.txt"), platform::ErrorSuccess);
  platform::CloseTreeRoot(&target);
  EXPECT_EQ(temp.Read("t/a.txt"), "copy");
  // Reading t/a.txt would give "copy" even if the data had gone through the link. Only the
  // unchanged target proves that the link itself was replaced.
  EXPECT_EQ(outside.Read("secret.txt"), "secret");
}

}  // namespace
