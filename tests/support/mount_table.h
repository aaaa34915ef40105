#pragma once
// What is mounted now, read from the kernel's mount table.
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

// Whether a file system is mounted on `directory` now. Only the mount table is read; the
// directory itself is never touched, which could block on a dead server. The test folders'
// paths hold no blanks, so the table's octal escapes never matter here.
inline bool IsMountPoint(const std::string& directory) {
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (fields >> id >> parent >> device >> root >> mountPoint && mountPoint == directory) {
      return true;
    }
  }
  return false;
}

}  // namespace testing_support
