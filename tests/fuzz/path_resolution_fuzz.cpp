// The platform's path resolution on arbitrary texts, lookups only, inside a temporary drive T:
// (with a neighbour U: beside it and the built-in Z: for "/"). A path may leave the drive it
// starts on only through a mapped letter or as an absolute POSIX path: "..", odd separators,
// case and code-page tricks must all stay inside. Anything else is a finding, so it aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/posix/drive_table.h"
#include "support/platform/posix/path.h"
#include "tests/testing/temp_dir.h"

namespace {

namespace posix = support::platform::posix;

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Drives {
  testing_support::TempDir folder;
  std::string tRoot;
  std::string uRoot;
  std::string workingDirectories[3];

  Drives() {
    tRoot = folder.MakeDir("t").string();
    uRoot = folder.MakeDir("u").string();
    folder.Write("t/Ordner/Datei.txt", "1");
    folder.Write("t/Ordner/Unter/tief.txt", "2");
    folder.Write(
        "t/Gr\xC3\xB6\xC3\x9F"
        "e.txt",
        "3");
    folder.Write("t/a b/c", "4");
    folder.Write("t/README", "5");
    folder.Write("u/geheim.txt", "6");
    const std::string table = folder.str() + "/drives";
    std::ofstream(table) << "T: fixed " << tRoot << "\nU: fixed " << uRoot << "\n";
    ::setenv("BRELVANT_DRIVES", table.c_str(), 1);
    support::platform::ReloadDriveTable();
    workingDirectories[0] = tRoot;
    workingDirectories[1] = tRoot + "/Ordner";
    workingDirectories[2] = tRoot + "/Ordner/Unter";
  }
};

Drives& TheDrives() {
  static Drives drives;
  return drives;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The root the resolved path must lie under; nullopt when any place is allowed.
std::optional<std::string> RequiredRoot(const std::string& path, bool* mustFail) {
  *mustFail = false;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    *mustFail = true;  // no network drive is mapped, so no share can be reached
    return std::nullopt;
  }
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) {
    const auto drive = posix::LookupDrive(path[0]);
    if (!drive) {
      *mustFail = true;
      return std::nullopt;
    }
    return drive->root;
  }
  if (path[0] == '/') return std::nullopt;
  return TheDrives().tRoot;
}

void CheckInside(const std::string& path, bool resolved, const std::string& posixPath) {
  if (!resolved) return;
  bool mustFail = false;
  const std::optional<std::string> root = RequiredRoot(path, &mustFail);
  Check(!mustFail);
  if (root) Check(posix::LiesUnder(posixPath, *root));
}

void Search(const std::string& pattern) {
  support::platform::FindRecord record;
  const auto handle = support::platform::FindFirst(pattern.c_str(), &record);
  if (handle == support::platform::InvalidFindHandle) return;
  for (int more = 0; more < 8 && support::platform::FindNext(handle, &record) == 0; ++more) {}
  support::platform::FindClose(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Drives& drives = TheDrives();
  FuzzedDataProvider input(data, size);
  const auto where = input.ConsumeIntegralInRange<int>(0, 2);
  const bool mayCreate = input.ConsumeBool();
  const std::string path = input.ConsumeRemainingBytesAsString().c_str();
  if (path.empty()) return 0;
  Check(::chdir(drives.workingDirectories[where].c_str()) == 0);

  posix::ResolvedPath resolved;
  const auto use = mayCreate ? posix::PathUse::MayCreate : posix::PathUse::Existing;
  CheckInside(path, posix::ResolvePath(path.c_str(), &resolved, use), resolved.posixPath);
  posix::ResolvedPath directoryPart;
  CheckInside(path, posix::ResolveDirectoryPart(path.c_str(), &directoryPart),
              directoryPart.directory);
  support::platform::GetFileAttributesA(path.c_str());
  Search(path);
  return 0;
}
