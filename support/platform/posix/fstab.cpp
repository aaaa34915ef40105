#include "support/platform/posix/fstab.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/platform/drive_table.h"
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

bool IsFuseType(std::string_view type) {
  for (std::string_view family : {"fuse", "fuse3"}) {
    if (type == family) return true;
    if (type.size() > family.size() && type.substr(0, family.size()) == family &&
        type[family.size()] == '.') {
      return true;
    }
  }
  return false;
}

MountEntry FindMountEntry(std::string_view fstabText, const std::string& mountPoint,
                          bool judgeForUser) {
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
    // "users" lets any user mount as well, and so serves as well as "user". A FUSE entry needs
    // neither: mount(8) then goes on without its set-user-ID rights and the FUSE helper mounts
    // for the user through fusermount3.
    const bool userMounts =
        HasOption(options, "user") || HasOption(options, "users") || IsFuseType(type);
    verdict = (userMounts || !judgeForUser) ? MountEntry::Usable : MountEntry::Incomplete;
  }
  return verdict;
}

MountEntry MountEntryFor(const std::string& mountPoint) {
  std::ifstream in(FstabFileName());
  if (!in) return MountEntry::Missing;
  std::stringstream text;
  text << in.rdbuf();
  // root may mount every entry; so may anyone through a BRELVANT_FSTAB file meant for root.
  return FindMountEntry(text.str(), mountPoint, UsesSystemFstab() && ::geteuid() != 0);
}

}  // namespace support::platform::posix
