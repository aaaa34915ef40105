// Linux only: names Windows keeps out, descriptor limits.
// Folder handles over POSIX folders: names a Windows search cannot join (a backslash, a colon),
// names in and outside the code page read as the search reads them, and a process out of
// descriptors told apart from a folder that is not there.
#include "support/platform/folder_handle.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"

namespace {

using namespace support::platform;

class Names : public FolderEntrySink {
 public:
  bool Add(const FindRecord& record, const FileIdentity&) override {
    names.push_back(record.name);
    attributes.push_back(record.attrib);
    return true;
  }
  std::vector<std::string> names;
  std::vector<std::uint32_t> attributes;
};

class FolderHandlesPosix : public testing_support::MappedDriveTest {};

TEST_F(FolderHandlesPosix, NamesOutsideWindowsRulesReadAsTheSearchReadsThem) {
  // A backslash and a colon (never joinable), UTF-8 in the code page, one character outside it,
  // and case twins.
  for (const char* name : {"back\\slash.txt", "co:lon", "\xC3\xA4rger.txt", "\xD0\xB4om.txt",
                           "Twin.txt", "twin.txt"}) {
    temp.Write(std::string("d/") + name, "x");
  }
  temp.MakeDir("d/sub\\dir");
  HeldRoot root;
  ASSERT_EQ(OpenTreeRoot("T:\\d", &root), ErrorSuccess);
  for (const FolderDetail detail : {FolderDetail::Full, FolderDetail::NamesAndKinds}) {
    const bool namesAndKindsOnly = detail == FolderDetail::NamesAndKinds;
    Names read;
    ASSERT_EQ(ReadFolder(root.folder, detail, read), FolderRead::Read);
    std::vector<std::string> searched;
    std::vector<std::uint32_t> searchedAttributes;
    FindRecord record;
    const FindHandle search = namesAndKindsOnly ? FindFirstNamesAndKinds("T:\\d\\*", &record)
                                                : FindFirst("T:\\d\\*", &record);
    ASSERT_NE(search, InvalidFindHandle);
    do {
      if (std::string(record.name) == "." || std::string(record.name) == "..") continue;
      searched.push_back(record.name);
      searchedAttributes.push_back(record.attrib);
    } while (FindNext(search, &record) == 0);
    FindClose(search);
    EXPECT_EQ(read.names, searched);
    EXPECT_EQ(read.attributes, searchedAttributes);
    EXPECT_EQ(read.names.size(), 7u);
  }
  CloseTreeRoot(&root);
}

// Runs `body` in a child process whose descriptor limit leaves no room for one more folder.
int InChildWithoutDescriptors(int (*body)(FolderHandle), FolderHandle folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The lowest free descriptor becomes the limit: every one below it is taken.
    const int lowest = ::dup(0);
    const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    ::close(lowest);
    ::_exit(::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? body(folder) : 90);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

int OpenSubWithoutDescriptors(FolderHandle folder) {
  const FolderHandle sub = OpenSubfolder(folder, "sub", nullptr);
  if (sub != InvalidFolderHandle) return 1;
  return FolderError() == ErrorTooManyOpenFiles ? 0 : 2;
}

TEST_F(FolderHandlesPosix, RunningOutOfDescriptorsIsToldApart) {
  temp.MakeDir("d/sub");
  HeldRoot root;
  ASSERT_EQ(OpenTreeRoot("T:\\d", &root), ErrorSuccess);
  EXPECT_EQ(InChildWithoutDescriptors(OpenSubWithoutDescriptors, root.folder), 0);
  CloseTreeRoot(&root);
}

}  // namespace
