// Linux only: sshfs shares.
// The brelvant-drives program, run as a child process: its listing of a real loopback share in
// each of its three states, and its check of drive tables and fstab files written to a
// temporary folder. Output, standard error and exit code are compared as a script would see them.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/child_process.h"
#include "tests/testing/sshfs_share.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/unprivileged_fuse.h"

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
  std::vector<std::string> fields;
  std::string state;
};

ListedDrive FindListed(const std::string& listing, char letter) {
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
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
  void SetUp() override {
    std::string whyNot;
    if (!share_.Start(&whyNot)) GTEST_SKIP() << whyNot;
  }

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
  EXPECT_EQ(std::vector<std::string>(drive.fields.begin(), drive.fields.begin() + 4), fixedColumns);
  EXPECT_EQ(drive.state, "Nicht verbunden");
  EXPECT_FALSE(share_.Mounted()) << "a listing must never mount";

  ASSERT_TRUE(share_.Mount());
  EXPECT_EQ(ListShare().state, "OK");

  ASSERT_TRUE(share_.Unmount());
  std::filesystem::remove(share_.MountPoint());
  drive = ListShare();
  EXPECT_EQ(drive.state, "Nicht verfuegbar");
  EXPECT_EQ(drive.fields[2], share_.MountPoint());
  std::filesystem::create_directory(share_.MountPoint());  // for the fixture's clean-up
}

// A mounted share whose server stopped answering is no connected drive: the question whether it
// answers is given up after a short bound, so the listing ends by itself and says so.
TEST_F(ShareListingTest, MountedShareOfASilentServerIsListedAsNotAnswering) {
  ASSERT_TRUE(share_.Mount());
  EXPECT_EQ(ListShare().state, "OK");
  share_.FreezeServer();
  EXPECT_EQ(ListShare().state, "Keine Antwort");
  share_.StopServer();
}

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
  int exitCode;
  const char* output;
  const char* errorPart;  // must occur in standard error; "" = standard error stays empty
};

const CheckCase CheckCases[] = {
    {"every drive in order",
     "Z: fixed /\nT: fixed @/t\nE: removable @/nomedium\nG: network @/g \\\\srv\\g\n",
     "srv:/g @/g nfs noauto,user 0 0\n", 0, "@/drives: in Ordnung\n", ""},
    {"a line that cannot be read", "Z: fixed /\nG: netwerk @/g \\\\srv\\g\n", "", 1,
     "@/drives: 1 Zeile(n) nicht gelesen\n",
     "@/drives:2: Zeile der Laufwerkstabelle ignoriert: unbekannte Art 'netwerk'"},
    {"a letter defined twice", "G: network @/g \\\\srv\\g\nG: network @/h \\\\srv\\h\n",
     "srv:/g @/g nfs noauto,user 0 0\nsrv:/h @/h nfs noauto,user 0 0\n", 1,
     "@/drives: 1 Zeile(n) nicht gelesen\n",
     "@/drives:2: Zeile der Laufwerkstabelle ignoriert: Laufwerk 'G:' ist schon in Zeile 1 "
     "festgelegt\n"},
    {"a network mount point missing", "G: network @/missing \\\\srv\\g\n",
     "srv:/g @/missing nfs noauto,user 0 0\n", 1, "G: @/missing: Einhaengepunkt fehlt\n", ""},
    {"no fstab entry for a mount point", "G: network @/g \\\\srv\\g\nH: network @/h \\\\srv\\h\n",
     "srv:/h @/h/ nfs noauto,user 0 0\n", 1, "G: @/g: kein Eintrag in @/fstab\n", ""},
    {"a fixed and a ramdisk root missing", "Q: fixed @/gone\nR: ramdisk @/gone2\nT: fixed @/t\n",
     "", 1, "Q: @/gone: Verzeichnis fehlt\nR: @/gone2: Verzeichnis fehlt\n", ""},
};

std::string Expand(std::string text, const std::string& folder) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, folder);
    at += folder.size();
  }
  return text;
}

class TableCheckTest : public ::testing::Test {
 protected:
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
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"check"}}) {
    const ProgramRun run = RunIn(args);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.errors.find(folder_.str() + "/drives fehlt"), std::string::npos) << run.errors;
  }
  const ProgramRun listing = RunIn({});
  EXPECT_EQ(FindListed(listing.output, 'Z').state, "OK");
  EXPECT_EQ(listing.output.find("G:"), std::string::npos);
}

TEST_F(TableCheckTest, TableThatCannotBeReadIsAProblemWithTheSystemsReason) {
  folder_.MakeDir("drives");
  const ProgramRun run = RunIn({"check"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, folder_.str() + "/drives: kann nicht gelesen werden: Is a directory\n");
}

// The user who runs the check may not read the table: the reason is the system's.
TEST_F(TableCheckTest, TableTheUserMayNotReadNamesThePermission) {
  folder_.Write("drives", "Z: fixed /\n");
  ::chmod(folder_.str().c_str(), 0755);
  ::chmod((folder_.str() + "/drives").c_str(), 0600);
  std::vector<std::string> command = {"runuser", "-u", "nobody", "--", "env"};
  for (const auto& [name, value] : Environment()) command.push_back(name + "=" + value);
  command.insert(command.end(), {BRELVANT_DRIVES_BINARY, "check"});
  ChildProcess child;
  ASSERT_TRUE(child.Start(command, {}, folder_.str() + "/nobody.out", false));
  ASSERT_TRUE(child.WaitForExit(Watchdog));
  EXPECT_EQ(child.ExitCode(), 1) << child.ErrorOutput();
  EXPECT_EQ(testing_support::ReadWholeFile(folder_.str() + "/nobody.out"),
            folder_.str() + "/drives: kann nicht gelesen werden: Permission denied\n");
}

// What mount(8) really does for an ordinary user with entries of /etc/fstab, and what the check
// says of them: it complains of exactly the entries mount refuses. /etc/fstab is a file of the
// test's, bound over the real one in a mount namespace of this process alone.
TEST_F(TableCheckTest, CheckFollowsWhatMountDoesForAnOrdinaryUser) {
  std::string whyNot;
  if (!testing_support::HaveRunuser(&whyNot)) GTEST_SKIP() << whyNot;
  if (::access("/sbin/mount.fuse", X_OK) != 0 && ::access("/usr/sbin/mount.fuse", X_OK) != 0) {
    GTEST_SKIP() << "mount.fuse is not installed";
  }
  if (!testing_support::EnterOwnMountNamespace(&whyNot)) GTEST_SKIP() << whyNot;
  ::chmod(folder_.str().c_str(), 0755);
  const std::string program = folder_.Write("fs-program", "#!/bin/sh\nexit 0\n").string();
  ::chmod(program.c_str(), 0755);
  struct Case {
    char letter;
    std::string entry;  // "@" is the mount point
    bool mountAccepts;  // what util-linux does, pinned so that a change is noticed
  } cases[] = {
      {'F', program + "#x @ fuse noauto 0 0", true},         // FUSE, no user option
      {'E', program + "#x @ fuse defaults 0 0", true},       // FUSE, not even noauto
      {'T', "tmpfs @ tmpfs noauto,size=1m 0 0", false},      // no user option
      {'U', "tmpfs @ tmpfs noauto,user,size=1m 0 0", true},  // user
      {'V', "tmpfs @ tmpfs users,size=1m 0 0", true},        // users, without noauto
  };
  std::string fstab, table = "Z: fixed /\n";
  for (const Case& each : cases) {
    const std::string mountPoint = folder_.MakeDir(std::string("m") + each.letter).string();
    ::chown(mountPoint.c_str(), 65534, static_cast<gid_t>(-1));
    fstab += Expand(each.entry, mountPoint) + "\n";
    table += std::string(1, each.letter) + ": network " + mountPoint + " \\\\srv\\x\n";
  }
  folder_.Write("etc-fstab", fstab);
  folder_.Write("drives", table);
  ASSERT_EQ(
      ::mount((folder_.str() + "/etc-fstab").c_str(), "/etc/fstab", nullptr, MS_BIND, nullptr), 0);

  const std::vector<std::string> asNobody = {"runuser",
                                             "-u",
                                             "nobody",
                                             "--",
                                             "env",
                                             "-u",
                                             "BRELVANT_FSTAB",
                                             "BRELVANT_DRIVES=" + folder_.str() + "/drives",
                                             "HOME=" + folder_.str()};
  std::vector<std::string> check = asNobody;
  check.insert(check.end(), {BRELVANT_DRIVES_BINARY, "check"});
  testing_support::RunToEnd(check, folder_.str() + "/check.out");
  const std::string report = testing_support::ReadWholeFile(folder_.str() + "/check.out");
  for (const Case& each : cases) {
    const std::string mountPoint = folder_.str() + "/m" + each.letter;
    std::vector<std::string> mount = asNobody;
    mount.insert(mount.end(), {"mount", mountPoint});
    const bool accepted = testing_support::RunToEnd(mount, folder_.str() + "/mount.log") == 0;
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    EXPECT_EQ(accepted, each.mountAccepts)
        << each.letter << ": " << testing_support::ReadWholeFile(folder_.str() + "/mount.log.err");
    const bool complained = report.find(std::string(1, each.letter) + ": " + mountPoint +
                                        ": Eintrag in /etc/fstab ohne user") != std::string::npos;
    EXPECT_EQ(complained, !accepted) << each.letter << ":\n" << report;
  }
  ::umount2("/etc/fstab", MNT_DETACH);
}

// Columns are padded by what a terminal shows: a directory with "ö" or "日本" keeps the remote
// name and the state in their columns.
TEST_F(TableCheckTest, ColumnsAreAlignedByDisplayWidth) {
  for (const char* name : {"plain", "gr\u00f6\u00dfe", "\u65e5\u672c"}) folder_.MakeDir(name);
  folder_.Write("drives", Expand("A: fixed @/plain\nB: fixed @/gr\u00f6\u00dfe\n"
                                 "C: fixed @/\u65e5\u672c\n",
                                 folder_.str()));
  const ProgramRun run = RunIn({});
  ASSERT_EQ(run.exitCode, 0);
  // The display column where "-" (the remote name) starts, in every drive line alike.
  std::istringstream lines(run.output);
  std::string line;
  std::vector<int> columns;
  while (std::getline(lines, line)) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    int column = 0;
    for (std::size_t i = 0; i <= dash; ++i) {
      const unsigned char byte = static_cast<unsigned char>(line[i]);
      if ((byte & 0xC0) == 0x80) continue;             // a continuation byte adds no column
      column += byte >= 0xE3 && byte <= 0xE9 ? 2 : 1;  // the CJK ideographs here are wide
    }
    columns.push_back(column);
  }
  ASSERT_EQ(columns.size(), 4u) << run.output;  // with the built-in Z:
  for (int column : columns) EXPECT_EQ(column, columns[0]) << run.output;
}

TEST_F(TableCheckTest, ListsLocalDrivesWithADashForTheRemoteName) {
  folder_.MakeDir("t");
  folder_.Write("drives", Expand("T: fixed @/t\nQ: cdrom @/nomedium\n", folder_.str()));
  const ProgramRun run = RunIn({});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.rfind("Lw ", 0), 0u) << "the first line is the header";
  const ListedDrive fixed = FindListed(run.output, 'T');
  EXPECT_EQ(fixed.fields,
            (std::vector<std::string>{"T:", "fixed", folder_.str() + "/t", "-", "OK"}));
  EXPECT_EQ(FindListed(run.output, 'Q').state, "Nicht verfuegbar");
}

TEST_F(TableCheckTest, UnknownArgumentsGiveTheUsageOnStandardError) {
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
