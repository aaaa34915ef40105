#pragma once
// Remembered network drives that need no server: a drive table and a test fstab in a temporary
// folder, where a "network" letter's mount point has a tmpfs entry (noauto,user), so that the
// platform's connect really runs mount(8) and really mounts something. Everything it mounted is
// unmounted when the object ends.
//
// Use Environment() for a child process, or Apply() to point this process at the same files.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testing/child_process.h"
#include "tests/testing/mount_table.h"
#include "tests/testing/temp_dir.h"

namespace testing_support {

class FstabDrives {
 public:
  FstabDrives() {
    folder_.MakeDir("config");
    folder_.MakeDir("home");
    tableText_ = "Z: fixed /\n";
    Save();
  }
  FstabDrives(const FstabDrives&) = delete;
  FstabDrives& operator=(const FstabDrives&) = delete;
  ~FstabDrives() {
    for (const std::string& mountPoint : mountPoints_) Unmount(mountPoint);
  }

  // A remembered network drive whose mount point has a tmpfs entry in the fstab.
  std::string AddMountable(char letter, const std::string& remoteName = "") {
    std::string mountPoint = NewMountPoint(letter);
    fstabText_ += "tmpfs " + mountPoint + " tmpfs noauto,user,size=1m 0 0\n";
    AddNetworkLine(letter, mountPoint, remoteName.empty() ? RemoteNameOf(letter) : remoteName);
    return mountPoint;
  }

  // A remembered network drive that the fstab knows nothing of: every connect fails.
  std::string AddUnmountable(char letter) {
    std::string mountPoint = NewMountPoint(letter);
    AddNetworkLine(letter, mountPoint, RemoteNameOf(letter));
    return mountPoint;
  }

  // A local drive on a directory of its own.
  std::string AddFixed(char letter) {
    std::string root = folder_.MakeDir(std::string("fixed_") + letter).string();
    tableText_ += std::string(1, letter) + ": fixed " + root + "\n";
    Save();
    return root;
  }

  static std::string RemoteNameOf(char letter) {
    // Appended, not `string + char`: GCC 12 at -O2 warns falsely (-Warray-bounds) on the latter.
    std::string name = "\\\\server\\share_";
    name += letter;
    return name;
  }

  // Mounts a mount point as a user would by hand (the drive is connected beforehand).
  bool MountByHand(const std::string& mountPoint) const {
    return RunToEnd({"mount", "-T", Fstab(), mountPoint}, Path("mount.log")) == 0;
  }

  // Whether this machine lets the tests mount at all (a container may forbid it).
  // The probe's mount point has an fstab entry but no drive letter.
  bool CanMount(std::string* whyNot) {
    std::string probe = folder_.MakeDir("probe").string();
    mountPoints_.push_back(probe);
    fstabText_ += "tmpfs " + probe + " tmpfs noauto,user,size=1m 0 0\n";
    Save();
    bool mounted = MountByHand(probe) && IsMountPoint(probe);
    Unmount(probe);
    if (!mounted) {
      *whyNot = "this machine does not let the tests mount a tmpfs: " +
                ReadWholeFile(Path("mount.log.err"));
    }
    return mounted;
  }

  EnvironmentOverrides Environment() const {
    return {{"BRELVANT_DRIVES", DriveTable()},
            {"BRELVANT_FSTAB", Fstab()},
            {"XDG_CONFIG_HOME", Path("config")},
            {"HOME", Path("home")}};
  }

  // Sets the same variables in this process; the caller reloads the drive table.
  void Apply() const {
    for (const auto& [name, value] : Environment()) ::setenv(name.c_str(), value.c_str(), 1);
  }

  std::string Path(const std::string& relative) const {
    return (folder_.path() / relative).string();
  }
  std::string DriveTable() const { return Path("drives"); }
  std::string Fstab() const { return Path("fstab"); }

 private:
  std::string NewMountPoint(char letter) {
    std::string mountPoint = folder_.MakeDir(std::string("mnt_") + letter).string();
    mountPoints_.push_back(mountPoint);
    return mountPoint;
  }

  void AddNetworkLine(char letter, const std::string& mountPoint, const std::string& remoteName) {
    tableText_ += std::string(1, letter) + ": network " + mountPoint + " " + remoteName + "\n";
    Save();
  }

  void Save() const {
    std::ofstream(DriveTable(), std::ios::trunc) << tableText_;
    std::ofstream(Fstab(), std::ios::trunc) << fstabText_;
  }

  void Unmount(const std::string& mountPoint) const {
    while (IsMountPoint(mountPoint)) {
      if (RunToEnd({"umount", mountPoint}, Path("umount.log")) != 0 &&
          RunToEnd({"umount", "-l", mountPoint}, Path("umount.log")) != 0) {
        return;
      }
    }
  }

  TempDir folder_;
  std::string tableText_;
  std::string fstabText_;
  std::vector<std::string> mountPoints_;
};

}  // namespace testing_support
