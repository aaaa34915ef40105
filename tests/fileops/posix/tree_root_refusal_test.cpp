// Linux only: a throw-away root: mount namespace, tmpfs and chroot.
// Tree removals pointed at a drive root, however it is named, refuse and touch nothing. They run
// inside a throw-away root (tests/testing/throwaway_root.h): should a refusal ever fail, all it
// can empty is a scratch tmpfs, never the machine's "/".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/fileops/tree_copy.h"
#include "support/listing/directory_listing.h"
#include "support/platform/platform.h"
#include "tests/testing/throwaway_root.h"

namespace {

using support::platform::DriveKind;

const char* const kRootFiles[] = {"/top.txt", "/drive/keep.txt", "/drive/a/b.txt",
                                  "/drive/a/c.doc"};

// Every spelling of a root of a fixed drive, and "/" itself; C: is mapped on /drive.
const char* const kRootSpellings[] = {
    "C:",   "C:\\", "C:\\.",  "C:\\*.*", "C:\\a\\..",   "C:/",       "\\",        "/",
    "Z:\\", "Z:",   "/drive", "/drive/", "/drive/a/..", "Z:\\drive", "c:\\*.txt",
};

bool BuildRootTree() {
  if (::mkdir("/drive", 0755) != 0 || ::mkdir("/drive/a", 0755) != 0) return false;
  for (const char* file : kRootFiles) std::ofstream(file) << "data";
  return support::platform::SetDriveMapping('C', DriveKind::Fixed, "/drive");
}

bool AllRootFilesStay() {
  struct stat entry;
  for (const char* file : kRootFiles) {
    if (::stat(file, &entry) != 0) return false;
  }
  return true;
}

// Each failing spelling and operation gives its own exit code: 10 + 2 * index + operation.
template <typename Remove>
int RefusesEverySpelling(Remove remove) {
  if (!BuildRootTree()) return 1;
  int index = 0;
  for (const char* spelling : kRootSpellings) {
    const int result = remove(spelling);
    if (result != 1 || !AllRootFilesStay()) return 10 + index;
    ++index;
  }
  return 0;
}

void ExpectRefused(const testing_support::ThrowawayOutcome& outcome) {
  if (!outcome.ran) GTEST_SKIP() << "no throw-away root: " << outcome.reason;
  EXPECT_EQ(outcome.exitCode, 0) << "first spelling that was not refused: "
                                 << (outcome.exitCode >= 10 ? kRootSpellings[outcome.exitCode - 10]
                                                            : "(set-up failed)");
}

TEST(TreeRootRefusal, RemoveTreeFilesRefusesEveryRoot) {
  ExpectRefused(testing_support::RunInThrowawayRoot([] {
    return RefusesEverySpelling(
        [](const char* spelling) { return support::RemoveTreeFiles(spelling, true, true); });
  }));
}

TEST(TreeRootRefusal, PurgeTreeRefusesEveryRoot) {
  ExpectRefused(testing_support::RunInThrowawayRoot([] {
    return RefusesEverySpelling([](const char* spelling) {
      support::DirectoryListing listing;
      char text[64];
      std::snprintf(text, sizeof text, "%s", spelling);
      return listing.PurgeTree(text, "", true);
    });
  }));
}

// A folder of a drive is not refused for lying on a drive: below the root, removal works.
TEST(TreeRootRefusal, FoldersBelowARootAreRemoved) {
  const auto outcome = testing_support::RunInThrowawayRoot([] {
    if (!BuildRootTree()) return 1;
    if (support::RemoveTreeFiles("C:\\a", true, true) != 0) return 2;
    struct stat entry;
    if (::stat("/drive/a", &entry) == 0) return 3;
    return AllRootFilesStay() ? 4 : 0;
  });
  if (!outcome.ran) GTEST_SKIP() << "no throw-away root: " << outcome.reason;
  EXPECT_EQ(outcome.exitCode, 0);
}

}  // namespace
