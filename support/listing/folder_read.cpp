/*
 * Reads a folder's records once and then picks files out of them by matching upper-cased names in
 * memory, so several extensions need only one pass over the disk. ReadFolder fills the records,
 * and SelectFiles filters them and matches each name against "*." plus the extension. An extension
 * with non-ASCII characters is left to a platform search of its own. Selections are pointers into
 * the caller's records, which must stay unchanged while the selection is used.
 */
#include "support/listing/folder_read.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "support/drives/reconnect.h"
#include "support/foundation/paths.h"
#include "support/listing/directory_listing.h"

namespace support::listing {
namespace {

using platform::FindRecord;

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool IsAscii(const char* text) {
  for (; *text; ++text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  }
  return true;
}

std::string FoldAscii(const char* text) {
  std::string folded(text);
  for (char& c : folded) c = UpperCaseLetter(c);
  return folded;
}

// A record's name folded into a buffer of the name field's size, without a heap copy per entry.
void FoldName(const char* name, char (&folded)[sizeof(platform::FindRecord::name)]) {
  std::size_t i = 0;
  // Stops one short of the buffer's end, which leaves room for the terminator.
  for (; i + 1 < sizeof(folded) && name[i]; ++i) folded[i] = UpperCaseLetter(name[i]);
  folded[i] = '\0';
}

// '*' any run, '?' exactly one character, on folded texts.
bool Glob(const char* pattern, const char* name) {
  // Remember the latest '*' and where its run ends in the name. On a mismatch the run grows by one
  // character and matching restarts behind the star. For "*.TXT" against "A.B.TXT", the first dot
  // matches, 'T' fails on 'B', and the run grows until it covers "A.B".
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // Pattern text left over means the name ended too soon, as with "A?" against "A".
  return *pattern == 0;
}

// The search's readings of a last component: a final "." asks for names without an extension,
// a final ".*" also takes names without any dot, so "*.*" is every name.
bool MatchesComponent(const std::string& pattern, const char* name) {
  const bool isDotName = IsDotName(name);
  // "*." gives the stem "*" and takes "README" but not "A.TXT". The entries "." and ".." match no
  // pattern of this kind but "*." itself.
  if (pattern.size() > 1 && pattern.back() == '.' && pattern != "..") {
    if (isDotName) return pattern == "*.";
    const std::string stem = pattern.substr(0, pattern.find_last_not_of('.') + 1);
    return std::strchr(name, '.') == nullptr && Glob(stem.c_str(), name);
  }
  if (Glob(pattern.c_str(), name)) return true;
  // Reached when the plain match failed. For "*.*" and "README", only stars follow the last dot,
  // so the part before it, "*", is tried and matches. With "*.TXT" other characters follow, and
  // the name is refused.
  const std::size_t lastDot = pattern.find_last_of('.');
  if (isDotName || lastDot == std::string::npos ||
      pattern.find_first_not_of('*', lastDot + 1) != std::string::npos) {
    return false;
  }
  return std::strchr(name, '.') == nullptr && Glob(pattern.substr(0, lastDot).c_str(), name);
}

// Characters the platform's search refuses in a pattern; such a search finds nothing.
bool ValidComponent(const std::string& component) {
  for (const char c : component) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|", c)) return false;
  }
  return true;
}

// Appends without clearing, so callers empty the records first. FindFirst already delivers a
// record, hence the loop that stores before it steps.
void SearchPlatform(const char* pattern, FolderRecords* records) {
  FindRecord record;
  const platform::FindHandle handle = platform::FindFirst(pattern, &record);
  if (handle == platform::InvalidFindHandle) return;
  do {
    records->push_back(record);
  } while (platform::FindNext(handle, &record) == 0);
  platform::FindClose(handle);
}

}  // namespace

bool FormPattern(const char* directory, const char* extension, char* out, std::size_t capacity) {
  const int written = directory[0] ? std::snprintf(out, capacity, "%s\\*.%s", directory, extension)
                                   : std::snprintf(out, capacity, "*.%s", extension);
  // snprintf returns the length the full text needs, so a value of capacity or more means the
  // pattern was cut.
  return written >= 0 && static_cast<std::size_t>(written) < capacity;
}

bool PatternWithinLimit(const char* directory, const char* extension) {
  const std::size_t separator = directory[0] ? 1 : 0;
  // The 2 is for "*.". "C:\DATA" with "TXT" gives 7 + 1 + 2 + 3 = 13; the total must stay below
  // MaxPath to leave room for the terminator.
  return std::strlen(directory) + separator + 2 + std::strlen(extension) < platform::MaxPath;
}

// True means at least one record was read. An empty first result is retried once, after a
// reconnect, and only when the pattern has a drive letter.
bool ReadFolder(const char* directory, FolderRecords* records) {
  records->clear();
  if (!PatternWithinLimit(directory, "*")) return false;
  char pattern[PatternCapacity];
  if (!FormPattern(directory, "*", pattern, sizeof(pattern))) return false;
  SearchPlatform(pattern, records);
  if (!records->empty()) return true;
  const char letter = PathDriveLetter(pattern);
  if (letter == '\0') return false;
  ReconnectNetworkDrive(letter);
  SearchPlatform(pattern, records);
  return !records->empty();
}

bool PassesFileTest(const FindRecord& record, std::uint32_t filterFlags) {
  if (record.attrib & platform::AttrDirectory) return false;
  if ((filterFlags & SkipHidden) && (record.attrib & platform::AttrHidden)) return false;
  if ((filterFlags & SkipSystem) && (record.attrib & platform::AttrSystem)) return false;
  if ((filterFlags & SkipEmpty) && record.size == 0) return false;
  if ((filterFlags & SkipDotNames) && record.name[0] == '.') return false;
  return true;
}

// SkipEmpty and SkipDotNames are not consulted for directories, so ".git" passes even with
// SkipDotNames set.
bool PassesDirectoryTest(const FindRecord& record, std::uint32_t filterFlags) {
  if (!(record.attrib & platform::AttrDirectory) || IsDotName(record.name)) return false;
  if ((filterFlags & SkipHidden) && (record.attrib & platform::AttrHidden)) return false;
  if ((filterFlags & SkipSystem) && (record.attrib & platform::AttrSystem)) return false;
  return true;
}

void SelectFiles(const FindRecord* folder, std::size_t folderCount, const char* directory,
                 const char* extension, std::uint32_t filterFlags, SelectedRecords* selected,
                 FolderRecords* searched) {
  selected->clear();
  if (!PatternWithinLimit(directory, extension)) return;
  if (!IsAscii(extension)) {
    char pattern[PatternCapacity];
    if (!FormPattern(directory, extension, pattern, sizeof(pattern))) return;
    searched->clear();
    // The search finishes before pointers are taken, since growing the records could move them.
    // They point into searched here, not folder, and last until it is next cleared or changed.
    SearchPlatform(pattern, searched);
    for (const FindRecord& record : *searched) {
      if (PassesFileTest(record, filterFlags)) selected->push_back(&record);
    }
    return;
  }
  // Folded like the names it is compared with: "txt" becomes "*.TXT". An empty extension gives
  // "*.", which asks for names without a dot.
  const std::string component = FoldAscii((std::string("*.") + extension).c_str());
  if (!ValidComponent(component)) return;
  char folded[sizeof(FindRecord::name)];
  for (std::size_t i = 0; i < folderCount; ++i) {
    const FindRecord& record = folder[i];
    if (!PassesFileTest(record, filterFlags)) continue;
    FoldName(record.name, folded);
    if (MatchesComponent(component, folded)) selected->push_back(&record);
  }
}

}  // namespace support::listing
