#pragma once
// What is mounted now, read from the kernel's mount table independently of the code under test.
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

// How many file systems are mounted on `directory` now (stacked mounts count each). Only the
// mount table is read; the directory itself is never touched, which could block on a dead
// server. Of the table's octal escapes only the blank (\040) is decoded, as the tests' directories
// need.
inline int MountCount(const std::string& directory) {
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    std::string decoded;
    for (std::size_t i = 0; i < mountPoint.size(); ++i) {
      if (mountPoint.compare(i, 4, "\\040") == 0) {
        decoded += ' ';
        i += 3;
      } else {
        decoded += mountPoint[i];
      }
    }
    if (decoded == directory) ++count;
  }
  return count;
}

inline bool IsMountPoint(const std::string& directory) { return MountCount(directory) > 0; }

}  // namespace testing_support
