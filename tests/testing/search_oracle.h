#pragma once
// A folder of names that selections by extension treat differently, for the fuzz targets that
// check a selection made in memory against the platform's own search of the same folder: both
// must give exactly the same files for every extension, or the in-memory one would remove, copy
// or count files that a listing never shows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/temp_dir.h"

namespace fuzz_oracle {

using NameSet = std::vector<std::string>;

class SearchedFolder {
 public:
  SearchedFolder() {
    for (const char* name : {"u.a<b", "v.x|y", "w.txt", "W2.TXT", "x.txt.bak", "y.tat", "noext",
                             "a.b.", "c:d.e", "t.a b", "q.\x01q", "s.*", "r.?x", "ab.c.d.e"}) {
      folder_.Write(name, "x");
    }
    folder_.MakeDir("sub.txt");
    path_ = folder_.str();
  }

  const std::string& path() const { return path_; }

  // A file of this name for one input, when a file can have it; removed with RemoveExtra.
  void AddExtra(const std::string& name) {
    if (name.empty() || name.size() > 200 || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
      return;
    }
    folder_.Write(name, "x");
    extras_.push_back(name);
  }
  void RemoveExtras() {
    for (const std::string& name : extras_) std::remove((path_ + "/" + name).c_str());
    extras_.clear();
  }

  // A name no listing takes: one holding a character no Windows name holds (joined to its
  // folder's path it would change the path's meaning), or a control character.
  static bool CannotBeJoined(const char* name) {
    for (const char* at = name; *at != '\0'; ++at) {
      const unsigned char c = static_cast<unsigned char>(*at);
      if (c < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr) return true;
    }
    return false;
  }

  // The files (no folders) the platform's search for "folder\<component>" gives, sorted; with
  // `listable`, only those a listing may take (names that cannot be joined into a path are left
  // out of every listing).
  NameSet Search(const std::string& component, bool listable = false) const {
    NameSet names;
    const std::string pattern = path_ + "\\" + component;
    support::platform::FindRecord record;
    const support::platform::FindHandle handle =
        support::platform::FindFirst(pattern.c_str(), &record);
    if (handle == support::platform::InvalidFindHandle) return names;
    for (int guard = 0; guard < 1000; ++guard) {
      const bool file = (record.attrib & support::platform::AttrDirectory) == 0;
      if (file && !(listable && CannotBeJoined(record.name))) names.emplace_back(record.name);
      if (support::platform::FindNext(handle, &record) != 0) break;
    }
    support::platform::FindClose(handle);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every entry of the folder, as a search for "folder\*" reads it.
  std::vector<support::platform::FindRecord> Entries() const {
    std::vector<support::platform::FindRecord> entries;
    const std::string pattern = path_ + "\\*";
    support::platform::FindRecord record;
    const support::platform::FindHandle handle =
        support::platform::FindFirst(pattern.c_str(), &record);
    if (handle == support::platform::InvalidFindHandle) return entries;
    for (int guard = 0; guard < 1000; ++guard) {
      entries.push_back(record);
      if (support::platform::FindNext(handle, &record) != 0) break;
    }
    support::platform::FindClose(handle);
    return entries;
  }

 private:
  testing_support::TempDir folder_;
  std::string path_;
  NameSet extras_;
};

}  // namespace fuzz_oracle
