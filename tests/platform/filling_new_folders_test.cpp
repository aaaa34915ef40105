// Folders a thread fills after making them: names are still found without regard to case, and
// names gone again are missing, while the thread fills them and after.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"

namespace {

using namespace support::platform;

class FillingNewFolders : public testing_support::MappedDriveTest {
 protected:
  void TearDown() override { EndFillingNewFolders(); }

  // The names the folder holds, as stored, in one text.
  std::string Names(const std::string& relative) const {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(Posix(relative))) {
      names += (names.empty() ? "" : " ") + entry.path().filename().string();
    }
    return names;
  }

  static bool Make(const char* path, const char* content) {
    std::FILE* file = OpenStream(path, "wb");
    if (!file) return false;
    std::fputs(content, file);
    return std::fclose(file) == 0;
  }
};

TEST_F(FillingNewFolders, NamesPutInAreFoundInAnyCase) {
  BeginFillingNewFolders();
  ASSERT_EQ(MakeDirectory("T:\\new"), 0);
  EXPECT_EQ(support::platform::GetFileAttributesA("T:\\new\\abc.txt"), InvalidAttributes);
  ASSERT_TRUE(Make("T:\\new\\Abc.txt", "one"));
  EXPECT_NE(support::platform::GetFileAttributesA("T:\\NEW\\ABC.TXT"), InvalidAttributes);
  // Written through another spelling, the one file takes it.
  ASSERT_TRUE(Make("T:\\new\\aBC.TXT", "two"));
  EXPECT_EQ(temp.Read("new/Abc.txt"), "two");
  EXPECT_EQ(Names("new"), "Abc.txt");
  ASSERT_EQ(MakeDirectory("T:\\new\\Sub"), 0);
  ASSERT_TRUE(Make("T:\\NEW\\SUB\\x.txt", "three"));
  EXPECT_EQ(temp.Read("new/Sub/x.txt"), "three");
  ASSERT_EQ(RenameFile("T:\\new\\abc.TXT", "T:\\new\\Moved.txt"), 0);
  EXPECT_EQ(support::platform::GetFileAttributesA("T:\\new\\ABC.txt"), InvalidAttributes)
      << "gone again";
  EXPECT_NE(support::platform::GetFileAttributesA("T:\\new\\moved.TXT"), InvalidAttributes);
  ASSERT_EQ(RemoveFile("T:\\new\\MOVED.TXT"), 0);
  EXPECT_EQ(support::platform::GetFileAttributesA("T:\\new\\moved.txt"), InvalidAttributes);
}

// A folder that was there before is read as ever; once filling ends, every name is read afresh.
TEST_F(FillingNewFolders, OtherFoldersAndTheTimeAfterAreUnchanged) {
  temp.Write("old/Kept.txt", "x");
  BeginFillingNewFolders();
  ASSERT_EQ(MakeDirectory("T:\\new"), 0);
  temp.Write("old/Added.txt", "x");
  EXPECT_NE(support::platform::GetFileAttributesA("T:\\old\\added.TXT"), InvalidAttributes);
  EXPECT_NE(support::platform::GetFileAttributesA("T:\\old\\KEPT.TXT"), InvalidAttributes);
  EndFillingNewFolders();
  temp.Write("new/Outside.txt", "x");
  EXPECT_NE(support::platform::GetFileAttributesA("T:\\new\\OUTSIDE.TXT"), InvalidAttributes);
}

// A folder being filled that is taken away from outside is missing, not a missing file in it:
// a copy into it finds no path (so that a caller may reconnect its drive) and makes nothing.
TEST_F(FillingNewFolders, FolderTakenAwayIsAPathNotFound) {
  temp.Write("source.txt", "data");
  BeginFillingNewFolders();
  ASSERT_EQ(MakeDirectory("T:\\new"), 0);
  EXPECT_EQ(support::platform::GetFileAttributesA("T:\\new\\copy.txt"), InvalidAttributes);
  std::filesystem::remove(Posix("new"));
  FileHandle source = InvalidFileHandle;
  FileFacts facts{};
  ASSERT_EQ(OpenFileToCopy("T:\\source.txt", &source, &facts), ErrorSuccess);
  EXPECT_EQ(CopyOpenedFile(source, facts.size, "T:\\new\\copy.txt", InvalidAttributes, 0),
            ErrorPathNotFound);
  CloseFileHandle(source);
  EXPECT_EQ(Names(""), "source.txt");
}

// Filling belongs to the thread that began it: another thread reads the folder as ever.
TEST_F(FillingNewFolders, OtherThreadsReadTheFolder) {
  BeginFillingNewFolders();
  ASSERT_EQ(MakeDirectory("T:\\new"), 0);
  temp.Write("new/Outside.txt", "x");
  std::uint32_t seen = InvalidAttributes;
  std::thread reader([&] { seen = support::platform::GetFileAttributesA("T:\\new\\OUTSIDE.TXT"); });
  reader.join();
  EXPECT_NE(seen, InvalidAttributes);
}

}  // namespace
