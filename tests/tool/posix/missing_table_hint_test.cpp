// Linux only: the hint for a missing drive table file.
// brelvant without a drive table: standard output and exit code stay as they are, and one line
// on standard error says which file was looked for and names brelvant-drives. With a table, or
// when no drive is asked about, standard error stays empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/testing/child_process.h"
#include "tests/testing/temp_dir.h"

namespace {

using testing_support::ChildProcess;
using testing_support::EnvironmentOverrides;
using testing_support::TempDir;

constexpr int Watchdog = 60;

class MissingTableHintTest : public ::testing::Test {
 protected:
  // Standard input is /dev/null, so even a run with the key wait ends by itself.
  ChildProcess& RunTool(const std::vector<std::string>& args,
                        const EnvironmentOverrides& environment) {
    std::vector<std::string> command = {BRELVANT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    child_ = std::make_unique<ChildProcess>();
    EXPECT_TRUE(child_->Start(command, environment, folder_.str() + "/out.txt", false));
    EXPECT_TRUE(child_->WaitForExit(Watchdog)) << "brelvant did not end by itself";
    EXPECT_EQ(child_->ExitCode(), 0);
    return *child_;
  }

  // The default place: HOME's configuration folder, XDG_CONFIG_HOME and BRELVANT_DRIVES unset.
  EnvironmentOverrides HomeOnly() const {
    return {{"HOME", folder_.str() + "/home"}, {"XDG_CONFIG_HOME", ""}, {"BRELVANT_DRIVES", ""}};
  }
  std::string DefaultTable() const { return folder_.str() + "/home/.config/brelvant/drives"; }

  TempDir folder_;
  std::unique_ptr<ChildProcess> child_;
};

std::string Hint(const std::string& file) {
  return "brelvant: keine Laufwerkstabelle: " + file +
         " fehlt; 'brelvant-drives' zeigt die Laufwerke, siehe brelvant-drives(5)\n";
}

TEST_F(MissingTableHintTest, DriveRunsWithoutATableGiveOneHintAndTheUsualOutput) {
  folder_.MakeDir("home");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ALL", "/X"}, std::vector<std::string>{"all"},
        std::vector<std::string>{"g:", "/x"}, std::vector<std::string>{"1"}}) {
    ChildProcess& child = RunTool(args, HomeOnly());
    EXPECT_EQ(child.Output(), "") << args[0];
    EXPECT_EQ(child.ErrorOutput(), Hint(DefaultTable())) << args[0];
  }
}

TEST_F(MissingTableHintTest, HintNamesTheFileThatWasLookedFor) {
  const std::string named = folder_.str() + "/named/drives";
  const std::string xdg = folder_.str() + "/xdg";
  const struct {
    EnvironmentOverrides environment;
    std::string file;
  } cases[] = {
      {{{"BRELVANT_DRIVES", named}, {"XDG_CONFIG_HOME", xdg}}, named},
      {{{"BRELVANT_DRIVES", ""}, {"XDG_CONFIG_HOME", xdg}}, xdg + "/brelvant/drives"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(RunTool({"ALL", "/X"}, each.environment).ErrorOutput(), Hint(each.file));
  }
}

// A table that exists, even an empty one, or a run that asks about no drive: no hint.
TEST_F(MissingTableHintTest, NoHintWhenTheTableExistsOrNoDriveIsAskedAbout) {
  folder_.Write("home/.config/brelvant/drives", "");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ALL", "/X"}, std::vector<std::string>{"G:", "/X"}}) {
    ChildProcess& child = RunTool(args, HomeOnly());
    EXPECT_EQ(child.Output(), "");
    EXPECT_EQ(child.ErrorOutput(), "") << args[0];
  }

  TempDir noTable;
  const EnvironmentOverrides missing = {
      {"HOME", noTable.str()}, {"XDG_CONFIG_HOME", ""}, {"BRELVANT_DRIVES", ""}};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"ALLX"},
        std::vector<std::string>{"G:\\"}}) {
    EXPECT_EQ(RunTool(args, missing).ErrorOutput(), "") << (args.empty() ? "usage" : args[0]);
  }
}

}  // namespace
