#pragma once
// Real mounts for the network-drive tests: a mount-point directory in a temporary folder, an
// fstab file naming it (handed to mount(8) through BRELVANT_FSTAB), and a tmpfs the test can
// mount itself. Whatever is mounted there is unmounted when the object goes, so a failing test
// leaves no mount behind.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/testing/mount_table.h"
#include "tests/testing/temp_dir.h"

namespace testing_support {

// fstab writes a blank inside a field as \040.
inline std::string FstabField(const std::string& text) {
  std::string escaped;
  for (char c : text) escaped += (c == ' ') ? std::string("\\040") : std::string(1, c);
  return escaped;
}

class ScratchMount {
 public:
  ScratchMount(const TempDir& temp, const std::string& name)
      : mountPoint_(temp.MakeDir(name).string()), fstab_((temp.path() / "fstab").string()) {
    ::setenv("BRELVANT_FSTAB", fstab_.c_str(), 1);
  }
  ~ScratchMount() {
    while (MountCount(mountPoint_) > 0 && ::umount2(mountPoint_.c_str(), MNT_DETACH) == 0) {}
    ::unsetenv("BRELVANT_FSTAB");
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  // Why mounting cannot be tested here, or "" when it can.
  std::string SkipReason() {
    if (::geteuid() != 0) return "mounting needs root";
    if (::access("/usr/bin/mount", X_OK) != 0 && ::access("/bin/mount", X_OK) != 0) {
      return "mount(8) is not installed";
    }
    if (!MountTmpfs()) return std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
    Unmount();
    return "";
  }

  bool MountTmpfs() {
    return ::mount("brelvant-test", mountPoint_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  void Unmount() { ::umount2(mountPoint_.c_str(), MNT_DETACH); }
  bool Mounted() const { return MountCount(mountPoint_) > 0; }

  // One fstab line for the mount point: device, type, options.
  void WriteFstab(const std::string& device, const std::string& type, const std::string& options) {
    std::ofstream(fstab_) << FstabField(device) << ' ' << FstabField(mountPoint_) << ' ' << type
                          << ' ' << options << " 0 0\n";
  }

  const std::string& mountPoint() const { return mountPoint_; }
  const std::string& fstab() const { return fstab_; }

 private:
  std::string mountPoint_;
  std::string fstab_;
};

}  // namespace testing_support
