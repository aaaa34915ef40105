#include "support/platform/posix/fstab.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/platform/posix/network.h"

namespace support::platform::posix {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool HasOption(const std::string& options, std::string_view wanted) {
  std::istringstream list(options);
  std::string option;
  while (std::getline(list, option, ',')) {
    if (option == wanted) return true;
  }
  return false;
}

}  // namespace

std::string FstabFileName() {
  if (const char* named = std::getenv("BRELVANT_FSTAB"); named && *named) return named;
  return "/etc/fstab";
}

bool UsesSystemFstab() {
  const char* named = std::getenv("BRELVANT_FSTAB");
  return !named || !*named;
}

MountEntry FindMountEntry(std::string_view fstabText, const std::string& mountPoint,
                          bool needUserNoauto) {
  const std::string wanted = WithoutTrailingSlashes(mountPoint);
  MountEntry verdict = MountEntry::Missing;
  std::istringstream lines{std::string(fstabText)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, directory, type, options;
    if (!(fields >> device) || device[0] == '#') continue;
    if (!(fields >> directory)) continue;
    fields >> type >> options;
    if (WithoutTrailingSlashes(DecodeMountField(directory)) != wanted) continue;
    // "users" lets any user mount as well, and so serves as well as "user".
    const bool userMounts = HasOption(options, "user") || HasOption(options, "users");
    const bool userNoauto = userMounts && HasOption(options, "noauto");
    verdict = (userNoauto || !needUserNoauto) ? MountEntry::Usable : MountEntry::Incomplete;
  }
  return verdict;
}

MountEntry MountEntryFor(const std::string& mountPoint) {
  std::ifstream in(FstabFileName());
  if (!in) return MountEntry::Missing;
  std::stringstream text;
  text << in.rdbuf();
  return FindMountEntry(text.str(), mountPoint, UsesSystemFstab());
}

}  // namespace support::platform::posix
