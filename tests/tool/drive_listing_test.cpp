// The brelvant-drives program, run as a child process: its listing of a real loopback share in
// each of its three states, and its check of drive tables and fstab files written to a
// temporary folder. Output, standard error and exit code are compared as a script would see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sshfs_share.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ChildProcess;
using testing_support::EnvironmentOverrides;
using testing_support::SshfsShare;
using testing_support::TempDir;

constexpr int Watchdog = 60;

struct ProgramRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Runs the program once and gathers all it left behind. If the start fails, the untouched run
// comes back with exit code -1 and empty texts, so the callers' exit code checks fail. The
// watchdog check does not stop the test, so the output of a run that hung is still collected for
// the messages.
ProgramRun RunDrives(const std::vector<std::string>& args, const EnvironmentOverrides& environment,
              const std::string& outputFile) {
  std::vector<std::string> command = {BRELVANT_DRIVES_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  ChildProcess child;
  ProgramRun run;
  if (!child.Start(command, environment, outputFile, false)) return run;
  EXPECT_TRUE(child.WaitForExit(Watchdog)) << "brelvant-drives did not end by itself";
  run.exitCode = child.ExitCode();
  run.output = child.Output();
  run.errors = child.ErrorOutput();
  return run;
}

// The listing's line for a letter, with its columns split at blanks; the state is what follows
// the fourth field.
struct ListedDrive {
  // Holds every word of the line, those of the state included: "G: network /m \\srv\g Nicht
  // verbunden" gives six fields and the state "Nicht verbunden". A path with a blank in it would
  // shift the columns.
  std::vector<std::string> fields;
  std::string state;
};

// Takes the first line for the letter. A letter that is not listed gives an empty drive, whose
// state "" matches none of the expected states.
ListedDrive FindListed(const std::string& listing, char letter) {
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    // With position 0, rfind can only match at the start of the line, so a "G:" further along in
    // another drive's line is not taken for drive G.
    if (line.rfind(std::string(1, letter) + ":", 0) != 0) continue;
    ListedDrive drive;
    std::istringstream words(line);
    std::string word;
    while (words >> word) drive.fields.push_back(word);
    for (std::size_t i = 4; i < drive.fields.size(); ++i) {
      drive.state += (i > 4 ? " " : "") + drive.fields[i];
    }
    return drive;
  }
  return {};
}

// ---- The loopback share ----------------------------------------------------------------------

class ShareListingTest : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running. The share is started but not mounted; each test
  // mounts it when it needs to.
  void SetUp() override {
    std::string whyNot;
    if (!share_.Start(&whyNot)) GTEST_SKIP() << whyNot;
  }

  // Runs the program anew on each call, so the result shows the share as it is at that moment.
  // Exit code 0 and a silent standard error are demanded in every state: a share that is not
  // connected is no error for a listing.
  ListedDrive ListShare() {
    const ProgramRun run = RunDrives({}, share_.Environment(), share_.Path("list.out"));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    return FindListed(run.output, testing_support::ShareLetter);
  }

  SshfsShare share_;
};

TEST_F(ShareListingTest, ListsTheShareInEachOfItsStatesAndNeverMountsIt) {
  const std::vector<std::string> fixedColumns = {"G:", "network", share_.MountPoint(),
                                                 testing_support::ShareRemoteName};
  ListedDrive drive = ListShare();
  // Only the first four fields are compared, because the number of fields after them depends on
  // the words of the state.
  EXPECT_EQ(std::vector<std::string>(drive.fields.begin(), drive.fields.begin() + 4),
            fixedColumns);
  EXPECT_EQ(drive.state, "Nicht verbunden");
  EXPECT_FALSE(share_.Mounted()) << "a listing must never mount";

  ASSERT_TRUE(share_.Mount());
  EXPECT_EQ(ListShare().state, "OK");

  // The order matters: a folder cannot be removed while a file system is mounted on it.
  ASSERT_TRUE(share_.Unmount());
  std::filesystem::remove(share_.MountPoint());
  drive = ListShare();
  EXPECT_EQ(drive.state, "Nicht verfuegbar");
  EXPECT_EQ(drive.fields[2], share_.MountPoint());
  std::filesystem::create_directory(share_.MountPoint());  // for the fixture's clean-up
}

// A mounted share whose server stopped answering: the state comes from the mount table alone,
// so the listing ends at once instead of hanging on the mount point.
TEST_F(ShareListingTest, MountedShareOfASilentServerIsListedWithoutBlocking) {
  ASSERT_TRUE(share_.Mount());
  share_.FreezeServer();
  // A listing that touched the mount point would hang here until the watchdog check in RunDrives
  // fails.
  EXPECT_EQ(ListShare().state, "OK");
  share_.StopServer();
}

// The share is not mounted during the check and still counts as in order: for a network drive the
// check wants the fstab entry, not a connection.
TEST_F(ShareListingTest, CheckAcceptsTheShareItsFstabEntryAndTheBuiltInDrive) {
  const ProgramRun run = RunDrives({"check"}, share_.Environment(), share_.Path("check.out"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, share_.DriveTable() + ": in Ordnung\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(share_.Mounted());
}

// ---- Tables and fstab files ------------------------------------------------------------------

// In table, fstab and expected texts, "@" stands for the test's temporary folder.
struct CheckCase {
  const char* name;
  const char* table;
  const char* fstab;
  // 0 when everything is in order, 1 when the check found a problem. The tests below cover 2 for
  // unknown arguments and 3 for a missing table.
  int exitCode;
  const char* output;
  const char* errorPart;  // must occur in standard error; "" = standard error stays empty
};

// The folders "nomedium", "gone" and "gone2" are never created. A removable drive without its
// folder is in order, while a fixed drive or a ramdisk without one is a problem. In the third case
// the fstab names "@/h/" and the table "@/h": the closing slash makes no difference, so only G is
// reported.
const CheckCase CheckCases[] = {
    {"every drive in order",
     "Z: fixed /\nT: fixed @/t\nE: removable @/nomedium\nG: network @/g \\\\srv\\g\n",
     "srv:/g @/g nfs noauto,user 0 0\n", 0, "@/drives: in Ordnung\n", ""},
    {"a line that cannot be read", "Z: fixed /\nG: netwerk @/g \\\\srv\\g\n", "", 1,
     "@/drives: 1 Zeile(n) nicht gelesen\n", "@/drives:2: drive table line ignored"},
    {"no fstab entry for a mount point", "G: network @/g \\\\srv\\g\nH: network @/h \\\\srv\\h\n",
     "srv:/h @/h/ nfs noauto,user 0 0\n", 1, "G: @/g: kein Eintrag in @/fstab\n", ""},
    {"a fixed and a ramdisk root missing", "Q: fixed @/gone\nR: ramdisk @/gone2\nT: fixed @/t\n",
     "", 1, "Q: @/gone: Verzeichnis fehlt\nR: @/gone2: Verzeichnis fehlt\n", ""},
};

std::string Expand(std::string text, const std::string& folder) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, folder);
    // The search goes on behind the inserted text, so an "@" in the folder's own name is not
    // replaced again, which would never end. With the folder "/tmp/a", "@/t" becomes "/tmp/a/t"
    // and the search resumes at index 6.
    at += folder.size();
  }
  return text;
}

class TableCheckTest : public ::testing::Test {
 protected:
  // The home and configuration folders also point into the temporary folder, so that the settings
  // of the user who runs the tests play no part.
  EnvironmentOverrides Environment() const {
    return {{"BRELVANT_DRIVES", folder_.str() + "/drives"},
            {"BRELVANT_FSTAB", folder_.str() + "/fstab"},
            {"XDG_CONFIG_HOME", folder_.str() + "/config"},
            {"HOME", folder_.str() + "/home"}};
  }
  ProgramRun RunIn(const std::vector<std::string>& args) {
    return RunDrives(args, Environment(), folder_.str() + "/out.txt");
  }

  TempDir folder_;
};

TEST_F(TableCheckTest, ReportsEachProblemOnItsOwnLineWithAnExitCodeForScripts) {
  // The cases share one temporary folder; both files are written anew for each case, so none sees
  // the table or fstab of the one before.
  for (const CheckCase& check : CheckCases) {
    folder_.MakeDir("t");
    folder_.MakeDir("g");
    folder_.MakeDir("h");
    folder_.Write("drives", Expand(check.table, folder_.str()));
    folder_.Write("fstab", Expand(check.fstab, folder_.str()));
    const ProgramRun run = RunIn({"check"});
    EXPECT_EQ(run.exitCode, check.exitCode) << check.name;
    EXPECT_EQ(run.output, Expand(check.output, folder_.str())) << check.name;
    if (*check.errorPart) {
      EXPECT_NE(run.errors.find(Expand(check.errorPart, folder_.str())), std::string::npos)
          << check.name << ": " << run.errors;
    } else {
      EXPECT_EQ(run.errors, "") << check.name;
    }
  }
}

TEST_F(TableCheckTest, MissingTableIsItsOwnExitCodeAndNamesTheFile) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                              std::vector<std::string>{"check"}}) {
    const ProgramRun run = RunIn(args);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.errors.find(folder_.str() + "/drives fehlt"), std::string::npos) << run.errors;
  }
  // The missing table does not suppress the listing: drive Z, which no file declares here, is
  // still shown as OK.
  const ProgramRun listing = RunIn({});
  EXPECT_EQ(FindListed(listing.output, 'Z').state, "OK");
  EXPECT_EQ(listing.output.find("G:"), std::string::npos);
}

TEST_F(TableCheckTest, TableThatCannotBeReadIsAProblem) {
  // A folder in the table's place exists but cannot be read as a file, even by root. That gives
  // exit code 1, not the 3 of a missing table.
  folder_.MakeDir("drives");
  const ProgramRun run = RunIn({"check"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, folder_.str() + "/drives: kann nicht gelesen werden\n");
}

TEST_F(TableCheckTest, ListsLocalDrivesWithADashForTheRemoteName) {
  folder_.MakeDir("t");
  folder_.Write("drives", Expand("T: fixed @/t\nQ: cdrom @/nomedium\n", folder_.str()));
  const ProgramRun run = RunIn({});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.rfind("Lw ", 0), 0u) << "the first line is the header";
  const ListedDrive fixed = FindListed(run.output, 'T');
  // The dash keeps the state at index 4. Without it "OK" would be the fourth field and FindListed
  // would return an empty state.
  EXPECT_EQ(fixed.fields, (std::vector<std::string>{"T:", "fixed", folder_.str() + "/t", "-", "OK"}));
  EXPECT_EQ(FindListed(run.output, 'Q').state, "Nicht verfuegbar");
}

TEST_F(TableCheckTest, UnknownArgumentsGiveTheUsageOnStandardError) {
  // The command is case-sensitive, takes nothing after it, and an empty argument is not the same
  // as none, which would give the listing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"CHECK"}, std::vector<std::string>{"check", "now"},
        std::vector<std::string>{""}}) {
    const ProgramRun run = RunIn(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("brelvant-drives [check]"), std::string::npos);
  }
}

}  // namespace
