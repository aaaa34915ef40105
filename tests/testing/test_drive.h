#pragma once
// Puts this process on a drive table of its own, so that the machine's user's drive table never
// takes part: the built-in Z: for "/" and one fixed letter on a test folder.
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/drive_letter.h"
#include "tests/testing/environment.h"
#include "tests/testing/temp_dir.h"

namespace testing_support {

// `config` receives the drive table file; false when the letter could not be mapped.
inline bool MapOnlyTestDrive(char letter, const TempDir& root, const TempDir& config) {
  const std::string table = config.str() + "/drives";
  std::ofstream(table) << "Z: fixed /\n";
  SetEnvironment("BRELVANT_DRIVES", table);
  support::platform::ReloadDriveTable();
  return MapTestDriveLetter(letter, root.str());
}

}  // namespace testing_support
