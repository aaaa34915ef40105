#pragma once
// Runs commands as the unprivileged user nobody (runuser) with FUSE usable, as on a desktop,
// where /dev/fuse is open to every user. A container may give /dev/fuse to root alone; then this
// process moves into a mount namespace of its own in which a node of the same device, open to
// everybody, is bound over /dev/fuse. Mounts made afterwards by this process and its children
// are seen by them alone and end with them; the machine's own /dev/fuse is never changed.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/testing/child_process.h"
#include "tests/testing/temp_dir.h"

namespace testing_support {

inline bool NobodyMayUseFuse(const TempDir& temp) {
  return RunToEnd({"runuser", "-u", "nobody", "--", "test", "-w", "/dev/fuse"},
                  temp.str() + "/fuse-check.log", 30) == 0;
}

inline bool HaveRunuser(std::string* whyNot) {
  if (::access("/usr/sbin/runuser", X_OK) == 0 || ::access("/sbin/runuser", X_OK) == 0) return true;
  *whyNot = "runuser is not installed";
  return false;
}

// Moves this process into a mount namespace of its own, whose mounts nobody else sees.
inline bool EnterOwnMountNamespace(std::string* whyNot) {
  if (::unshare(CLONE_NEWNS) == 0 &&
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
    return true;
  }
  *whyNot = "no mount namespace of its own can be made here";
  return false;
}

// True when nobody can use FUSE here now; else false with the reason.
inline bool LetNobodyUseFuse(const TempDir& temp, std::string* whyNot) {
  if (!HaveRunuser(whyNot)) return false;
  if (NobodyMayUseFuse(temp)) return true;
  const std::string node = temp.str() + "/fuse-for-everybody";
  struct stat device {};
  if (::stat("/dev/fuse", &device) != 0 || !EnterOwnMountNamespace(whyNot) ||
      ::mknod(node.c_str(), S_IFCHR | 0666, device.st_rdev) != 0 ||
      ::chmod(node.c_str(), 0666) != 0 ||
      ::mount(node.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) != 0) {
    *whyNot = "FUSE cannot be opened to the unprivileged user here";
    return false;
  }
  if (!NobodyMayUseFuse(temp)) {
    *whyNot = "nobody cannot use /dev/fuse even through a node of its own";
    return false;
  }
  return true;
}

// The command run as nobody, with the variables given set for it.
inline std::vector<std::string> AsNobody(const std::vector<std::string>& command,
                                         const EnvironmentOverrides& environment) {
  std::vector<std::string> result = {"runuser", "-u", "nobody", "--", "env"};
  for (const auto& [name, value] : environment) result.push_back(name + "=" + value);
  result.insert(result.end(), command.begin(), command.end());
  return result;
}

}  // namespace testing_support
