// Linux only: a full scratch tmpfs.
// MoveFileLong when any single step of the platform fails: for every mode (short or long source
// and target, with or without an existing target, within one file system or across two), each
// open, read, write, rename, removal, attribute or time write is made to fail in turn. Whatever
// fails, the source's data is never lost, the target is either as it was or the complete source,
// no stray file is left, and the working directory is the one the caller had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/fileops/long_path.h"
#include "support/foundation/file_access.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/io_failure_steps.h"
#include "tests/testing/scratch_mount.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_drive.h"

namespace {

namespace fs = std::filesystem;
using support::platform::IoCall;

struct Mode {
  bool sourceLong;
  bool targetLong;
  bool targetExists;
  bool acrossFileSystems;
};

void PrintTo(const Mode& m, std::ostream* os) {
  *os << (m.sourceLong ? "long" : "short") << " to " << (m.targetLong ? "long" : "short")
      << (m.targetExists ? ", replacing" : "")
      << (m.acrossFileSystems ? ", across file systems" : "");
}

using Step = testing_support::IoFailureStep;
constexpr const auto& kSteps = testing_support::kIoFailureSteps;

// Drive T: is a temporary folder; T:\ram is a small tmpfs of its own for the moves across file
// systems. The working directory is T:\start throughout.
class MoveFailureTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MapOnlyTestDrive('T', root_, config_));
    for (const char* name : {"start", "short", "other"}) root_.MakeDir(name);
    if (GetParam().acrossFileSystems) {
      scratch_ = std::make_unique<testing_support::ScratchMount>(root_, "ram");
      const std::string reason = scratch_->SkipReason();
      if (!reason.empty()) GTEST_SKIP() << reason;
      ASSERT_TRUE(scratch_->MountTmpfs());
    }
    ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\start"));
  }
  void TearDown() override { support::platform::ClearIoFailures(); }

  // A directory whose drive form has exactly `length` characters, in levels the platform accepts.
  std::string MakeDirectory(std::size_t length, char letter, std::string drivePath) {
    while (drivePath.size() < length) {
      std::size_t room = length - drivePath.size() - 1;
      std::size_t level = std::min<std::size_t>(room, 50);
      if (room - level == 1) --level;
      drivePath += "\\" + std::string(level, letter++);
    }
    fs::create_directories(Posix(drivePath));
    return drivePath;
  }
  std::string Posix(const std::string& drivePath) const {
    std::string rest = drivePath.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return root_.str() + rest;
  }
  void Write(const std::string& drivePath, const std::string& content) const {
    fs::permissions(Posix(drivePath).c_str(), fs::perms::owner_write, fs::perm_options::add,
                    ignored_);
    std::ofstream(Posix(drivePath), std::ios::binary | std::ios::trunc) << content;
    fs::permissions(Posix(drivePath),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  std::string Read(const std::string& drivePath) const {
    std::ifstream in(Posix(drivePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& drivePath) const { return fs::exists(Posix(drivePath)); }
  bool IsReadOnly(const std::string& drivePath) const {
    struct stat status {};
    return ::stat(Posix(drivePath).c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
  }
  std::vector<std::string> Names(const std::string& drivePath) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Posix(drivePath))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string WorkingDirectory() {
    char buffer[300] = {};
    support::GetWorkingDirectory(buffer);
    return buffer;
  }

  testing_support::TempDir config_;
  testing_support::TempDir root_;
  std::unique_ptr<testing_support::ScratchMount> scratch_;
  mutable std::error_code ignored_;
};

// The file's name in a drive path.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

TEST_P(MoveFailureTest, EveryStepMayFail) {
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
  // More than one read and write of a copy.
  std::string data(150 * 1024, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
  const std::vector<std::string> watched = {sourceDirectory, targetDirectory, "T:\\", targetBase};

  for (const Step& step : kSteps) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(step.name) + " " + std::to_string(n));
      Write(source, data);  // read-only, as are the target and the result of a move
      if (mode.targetExists) Write(target, "old");
      std::vector<std::vector<std::string>> before;
      for (const std::string& directory : watched) before.push_back(Names(directory));

      support::platform::FailNthIoCall(step.kind, n, step.error);
      const int result = support::MoveFileLong(source.c_str(), target.c_str());
      const bool fired = !support::platform::IoFailurePending(step.kind);
      support::platform::ClearIoFailures();

      EXPECT_EQ("T:\\start", WorkingDirectory());
      // An attribute write that fails can leave a file writable; its data is what counts then.
      const bool attributesKept = !fired || step.kind != IoCall::SetAttributes;
      if (result == support::MoveDone) {
        EXPECT_FALSE(Exists(source));
        EXPECT_TRUE(Read(target) == data) << "the target is not the complete source";
        if (attributesKept) {
          EXPECT_TRUE(IsReadOnly(target));
        }
      } else {
        EXPECT_EQ(support::MoveFailed, result);
        EXPECT_TRUE(fired) << "the move failed without a failing step";
        EXPECT_TRUE(Read(source) == data) << "the source is not whole";
        if (attributesKept) {
          EXPECT_TRUE(IsReadOnly(source));
        }
        EXPECT_EQ(mode.targetExists, Exists(target));
        if (mode.targetExists) {
          EXPECT_EQ("old", Read(target));
        }
        if (mode.targetExists && attributesKept) {
          EXPECT_TRUE(IsReadOnly(target));
        }
      }
      // Nothing else appears or goes anywhere: no half copy, no parked file, no intermediate.
      for (std::size_t i = 0; i < watched.size(); ++i) {
        std::vector<std::string> expected = before[i];
        if (result == support::MoveDone) {
          if (watched[i] == sourceDirectory) std::erase(expected, NameOf(source));
          if (watched[i] == targetDirectory && !mode.targetExists) {
            expected.push_back(NameOf(target));
            std::sort(expected.begin(), expected.end());
          }
        }
        EXPECT_EQ(expected, Names(watched[i])) << watched[i];
      }
      // Back to the start for the next step: the source in place, no target unless wanted.
      if (Exists(target) && !mode.targetExists) fs::remove(Posix(target));
      if (!fired) break;
    }
  }
}

std::vector<Mode> AllModes() {
  std::vector<Mode> modes;
  for (int bits = 0; bits < 16; ++bits) {
    modes.push_back(Mode{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0});
  }
  return modes;
}

INSTANTIATE_TEST_SUITE_P(Modes, MoveFailureTest, ::testing::ValuesIn(AllModes()));

}  // namespace
