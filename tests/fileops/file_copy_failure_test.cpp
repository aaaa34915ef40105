// The file copy when any single step of the platform fails: for every mode (short or long source
// and target, with or without an existing target, within one file system or onto another, where
// the data goes through a buffer), each open, read, write, rename, removal, attribute or time write
// is made to fail in turn. Whatever fails, the source is whole, the target is either as it was or
// the complete copy, no half file or temporary name is left, and the working directory is the
// caller's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fileops/file_copy.h"
#include "support/fileops/long_path.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/copy_fixture.h"
#include "tests/testing/io_failure_steps.h"

namespace {

using copy_testing::CopyTest;
using copy_testing::Pattern;
using support::platform::IoCall;
namespace fs = std::filesystem;

struct Mode {
  bool sourceLong;
  bool targetLong;
  bool targetExists;
  bool acrossFileSystems;
  bool withOptions;  // CopyFileWithOptions with every option on (short paths only)
};

void PrintTo(const Mode& m, std::ostream* os) {
  *os << (m.withOptions ? "CopyFileWithOptions " : "CopyFileLong ")
      << (m.sourceLong ? "long" : "short") << " to " << (m.targetLong ? "long" : "short")
      << (m.targetExists ? ", replacing" : "")
      << (m.acrossFileSystems ? ", across file systems" : "");
}

using Step = testing_support::IoFailureStep;
constexpr const auto& kSteps = testing_support::kIoFailureSteps;

class CopyFailureTest : public CopyTest, public ::testing::WithParamInterface<Mode> {
 protected:
  void SetUp() override {
    CopyTest::SetUp();
    if (GetParam().acrossFileSystems) {
#ifdef _WIN32
      SKIP_ON_WINDOWS("the second file system is a scratch tmpfs");
#else
      const std::string reason = MountScratch();
      if (!reason.empty()) GTEST_SKIP() << reason;
#endif
    }
  }
};

TEST_P(CopyFailureTest, EveryStepMayFail) {
  const Mode& mode = GetParam();
  const std::string targetBase = mode.acrossFileSystems ? "T:\\ram" : "T:\\other";
  const std::string sourceDirectory = mode.sourceLong ? MakeDirectory(240, 'a', "T:") : "T:\\short";
  const std::string targetDirectory =
      mode.targetLong ? MakeDirectory(240, 'k', targetBase) : targetBase;
  const std::string source =
      sourceDirectory + "\\" + std::string(mode.sourceLong ? 20 : 7, 's') + ".txt";
  const std::string target =
      targetDirectory + "\\" + std::string(mode.targetLong ? 22 : 7, 't') + ".txt";
  ASSERT_EQ(mode.sourceLong, source.size() > support::kLongPathThreshold);
  ASSERT_EQ(mode.targetLong, target.size() > support::kLongPathThreshold);
  // More than one buffer's worth, so the copy makes several reads and writes.
  const std::string data = Pattern(300 * 1024);
  const std::vector<std::string> watched = {sourceDirectory, targetDirectory, "T:\\start",
                                            targetBase};

  for (const Step& step : kSteps) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(step.name) + " " + std::to_string(n));
      Write(source, data);
      SetHidden(source);
      MakeReadOnly(source);
      if (mode.targetExists) Write(target, "old");
      std::vector<std::vector<std::string>> before;
      for (const std::string& directory : watched) before.push_back(Names(directory));

      support::platform::FailNthIoCall(step.kind, n, step.error);
      const int result = mode.withOptions ? support::CopyFileWithOptions(
                                                source.c_str(), target.c_str(), true, true, 0)
                                          : support::CopyFileLong(source.c_str(), target.c_str());
      const bool fired = !support::platform::IoFailurePending(step.kind);
      support::platform::ClearIoFailures();

      EXPECT_EQ("T:\\start", WorkingDirectory());
      EXPECT_TRUE(Read(source) == data) << "the source is not whole";
      EXPECT_TRUE(IsReadOnly(source));
      if (result == support::CopyDone) {
        EXPECT_TRUE(Read(target) == data) << "the target is not the complete source";
        EXPECT_TRUE(IsReadOnly(target));
        EXPECT_EQ(HiddenBits, StoredBits(target));
      } else {
        EXPECT_EQ(support::CopyFailed, result);
        EXPECT_TRUE(fired) << "the copy failed without a failing step";
        EXPECT_EQ(mode.targetExists, Exists(target));
        if (mode.targetExists) {
          EXPECT_EQ("old", Read(target));
        }
      }
      // Nothing else appears or goes: no half copy, no temporary name.
      for (std::size_t i = 0; i < watched.size(); ++i) {
        std::vector<std::string> expected = before[i];
        if (result == support::CopyDone && watched[i] == targetDirectory && !mode.targetExists) {
          expected.push_back(target.substr(target.rfind('\\') + 1));
          std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(expected, Names(watched[i])) << watched[i];
      }
      MakeWritable(target);
      if (Exists(target) && !mode.targetExists) fs::remove(Posix(target));
      if (!fired) break;
    }
  }
}

std::vector<Mode> AllModes() {
  std::vector<Mode> modes;
  for (int bits = 0; bits < 16; ++bits) {
    modes.push_back(
        Mode{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, false});
    if ((bits & 3) == 0) {
      modes.push_back(Mode{false, false, (bits & 4) != 0, (bits & 8) != 0, true});
    }
  }
  return modes;
}

INSTANTIATE_TEST_SUITE_P(Modes, CopyFailureTest, ::testing::ValuesIn(AllModes()));

}  // namespace
