/*
 * Keeps one process-wide table of 26 drive slots beside 26 recorded current directories, and
 * answers lookups by letter, by POSIX path and by remote name. The first lookup installs Z: as "/"
 * and then lays the lines of the table file over it; later ones read memory only. Code that
 * changes a mapping loads the table first, since a load that came afterwards would wipe the
 * change. ForgetDriveTable only marks the table as unloaded, so the next lookup starts again from
 * the built-in state.
 */
#include "support/platform/posix/drive_table.h"

#include <strings.h>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/platform/drive_table.h"

namespace support::platform::posix {
namespace {

// Both arrays use the same index, 0 for A to 25 for Z. Whoever replaces or removes a drive also
// clears the directory at its index, because that directory belonged to the former root.
struct Table {
  bool loaded = false;
  int ignoredLines = 0;  // malformed lines of the last text read
  std::array<std::optional<DriveEntry>, 26> drives;
  std::array<std::string, 26> currentDirectories;  // "" = the drive's root
};

Table& TheTable() {
  static Table table;
  return table;
}

// A drive letter is ASCII whatever the locale: no locale's case mapping is asked for it.
int IndexOf(char letter) {
  // For example 'g' becomes 'G' and gives index 6; anything but a letter gives -1, which callers
  // must test before indexing.
  const int upper = (letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter;
  return (upper >= 'A' && upper <= 'Z') ? upper - 'A' : -1;
}

std::optional<DriveKind> ParseKind(const std::string& word) {
  DriveKind kind = DriveKind::Fixed;
  if (!DriveKindFromName(word, &kind)) return std::nullopt;
  return kind;
}

// "/mnt/g//" becomes "/mnt/g", while "/" stays. LiesUnder depends on this form, as it expects the
// separator right after the root's last character.
std::string WithoutTrailingSlash(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

void InstallBuiltIn(Table& table) {
  table.drives.fill(std::nullopt);
  table.currentDirectories.fill(std::string());
  table.drives['Z' - 'A'] = DriveEntry{'Z', DriveKind::Fixed, "/", ""};
}

void EnsureLoaded() {
  Table& table = TheTable();
  if (table.loaded) return;
  // Set before the file is looked for, so a missing or unreadable file leaves just the built-in Z:
  // and is not tried again until the table is forgotten.
  table.loaded = true;
  InstallBuiltIn(table);
  const std::string file = DriveTableFileName();
  if (file.empty()) return;
  std::ifstream in(file);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  LoadDriveTableText(text.str(), file);
}

void ReportMalformed(const std::string& fileName, int lineNumber, const std::string& why) {
  ++TheTable().ignoredLines;
  std::fprintf(stderr, "%s:%d: Zeile der Laufwerkstabelle ignoriert: %s\n", fileName.c_str(),
               lineNumber, why.c_str());
}

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// Why a line cannot be used, in German and quoting the word at fault; "" for a good line. The
// fields are what the line holds after the comment is cut off.
std::string LineProblem(const std::vector<std::string>& fields) {
  // The caller skips lines without fields, so the first one exists; the others may be missing and
  // are read as empty.
  const std::string& device = fields[0];
  const std::string kindWord = fields.size() > 1 ? fields[1] : "";
  const std::string root = fields.size() > 2 ? fields[2] : "";
  const std::optional<DriveKind> kind = ParseKind(kindWord);
  if (device.size() != 2 || device[1] != ':' || IndexOf(device[0]) < 0) {
    return Quoted(device) + " ist kein Laufwerksbuchstabe mit Doppelpunkt (wie 'G:')";
  }
  if (kindWord.empty()) return "die Art fehlt (fixed, removable, cdrom, ramdisk oder network)";
  if (!kind) {
    return "unbekannte Art " + Quoted(kindWord) +
           " (fixed, removable, cdrom, ramdisk oder network)";
  }
  if (root.empty()) return "das Verzeichnis fehlt";
  if (root[0] != '/') return "das Verzeichnis " + Quoted(root) + " ist kein absoluter Pfad";
  // A network line has a fourth field, the remote name. "G: fixed /mnt/my disk" has four fields
  // where three are wanted, so the message quotes "disk" as the surplus and "/mnt/my" as the
  // directory cut short.
  const std::size_t wanted = *kind == DriveKind::Network ? 4 : 3;
  if (fields.size() < wanted) return "dem Netzlaufwerk fehlt der Remote-Name";
  if (fields.size() > wanted) {
    // A directory holding a blank is the likely cause: the blank splits it into two fields.
    return "zu viele Felder ab " + Quoted(fields[wanted]) +
           "; Leerzeichen trennen die Felder, so endet das Verzeichnis " + Quoted(root) + " vor " +
           Quoted(fields[3]) + " (ein Verzeichnis mit Leerzeichen ist nicht moeglich)";
  }
  return "";
}

// Remote names are compared with either separator, so "//srv/share" finds "\\srv\share".
std::string WithBackslashes(std::string name) {
  // "//srv/share/" ends up as "\\srv\share"; the size limit below keeps the two leading separators
  // even when nothing follows them.
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  while (name.size() > 2 && name.back() == '\\') name.pop_back();
  return name;
}

}  // namespace

std::string DriveTableCandidate() {
  if (const char* named = std::getenv("BRELVANT_DRIVES"); named && *named) return named;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    return std::string(config) + "/brelvant/drives";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.config/brelvant/drives";
  }
  return "";
}

// A file named by BRELVANT_DRIVES is returned without checking that it exists; one found through
// the configuration directories must open, or the answer is "". A variable set to nothing counts
// as unset.
std::string DriveTableFileName() {
  if (const char* named = std::getenv("BRELVANT_DRIVES"); named && *named) return named;
  std::string file = DriveTableCandidate();
  if (!file.empty() && !std::ifstream(file)) return "";
  return file;
}

int IgnoredDriveTableLines() {
  EnsureLoaded();
  return TheTable().ignoredLines;
}

void LoadDriveTableText(const std::string& text, const std::string& fileName) {
  Table& table = TheTable();
  table.loaded = true;
  table.ignoredLines = 0;
  // Tracks this text alone, so a line may replace the built-in Z: or an entry from before, but not
  // one set by an earlier line of the same text.
  std::array<int, 26> definedOnLine{};  // 0 = not defined by this text
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.empty()) continue;  // blank or comment line
    // Past this check the directory field and a known kind are certain, as is the remote name of a
    // network drive, so the code below reads them without testing.
    if (const std::string problem = LineProblem(fields); !problem.empty()) {
      ReportMalformed(fileName, lineNumber, problem);
      continue;
    }
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[0][0])));
    const int index = IndexOf(letter);
    // The first line for a letter counts; a second one would silently change the drive.
    if (definedOnLine[index] != 0) {
      ReportMalformed(fileName, lineNumber,
                      "Laufwerk " + Quoted(std::string(1, letter) + ":") + " ist schon in Zeile " +
                          std::to_string(definedOnLine[index]) + " festgelegt");
      continue;
    }
    definedOnLine[index] = lineNumber;
    const DriveKind kind = *ParseKind(fields[1]);
    table.drives[index] = DriveEntry{letter, kind, WithoutTrailingSlash(fields[2]),
                                     kind == DriveKind::Network ? fields[3] : ""};
    table.currentDirectories[index].clear();
  }
}

// The entries stay in their slots until the next EnsureLoaded empties them through InstallBuiltIn.
void ForgetDriveTable() {
  Table& table = TheTable();
  table.loaded = false;
  table.ignoredLines = 0;
  table.currentDirectories.fill(std::string());
}

bool LiesUnder(const std::string& absolutePath, const std::string& root) {
  // "/" needs its own case: the general test would look for a separator at position 1 and refuse
  // "/home".
  if (root == "/") return !absolutePath.empty() && absolutePath[0] == '/';
  // With the root "/mnt/g", both "/mnt/g" and "/mnt/g/a" pass, but "/mnt/games" fails because
  // position 6 holds 'a'.
  return absolutePath.compare(0, root.size(), root) == 0 &&
         (absolutePath.size() == root.size() || absolutePath[root.size()] == '/');
}

std::string DriveCurrentDirectory(char letter) {
  const std::optional<DriveEntry> drive = LookupDrive(letter);
  if (!drive) return "";
  // The index is valid because the lookup above found the letter.
  const std::string& recorded = TheTable().currentDirectories[IndexOf(letter)];
  return (!recorded.empty() && LiesUnder(recorded, drive->root)) ? recorded : drive->root;
}

void RememberDriveDirectory(char letter, const std::string& posixDirectory) {
  const std::optional<DriveEntry> drive = LookupDrive(letter);
  if (!drive || !LiesUnder(posixDirectory, drive->root)) return;
  TheTable().currentDirectories[IndexOf(letter)] = posixDirectory;
}

DriveDirectories RecordedDriveDirectories() {
  EnsureLoaded();
  return TheTable().currentDirectories;
}

// Loading comes first, since a later load would clear what is restored here. The directories are
// not checked against the roots; DriveCurrentDirectory does that when it reads one.
void RestoreDriveDirectories(const DriveDirectories& directories) {
  EnsureLoaded();
  TheTable().currentDirectories = directories;
}

std::optional<DriveEntry> LookupDrive(char letter) {
  EnsureLoaded();
  const int index = IndexOf(letter);
  if (index < 0) return std::nullopt;
  return TheTable().drives[index];
}

std::optional<DriveEntry> DriveForPosixPath(const std::string& absolutePath) {
  EnsureLoaded();
  std::optional<DriveEntry> best;
  for (const auto& entry : TheTable().drives) {
    if (!entry) continue;
    const std::string& root = entry->root;
    // "/mnt/g/a" lies under both Z: at "/" and G: at "/mnt/g"; G: wins with 6 characters against
    // 1. If two letters share a root, the earlier letter is kept.
    if (LiesUnder(absolutePath, root) && (!best || root.size() > best->root.size())) best = entry;
  }
  return best;
}

bool SameRemoteName(const std::string& one, const std::string& other) {
  return ::strcasecmp(WithBackslashes(one).c_str(), WithBackslashes(other).c_str()) == 0;
}

std::optional<DriveEntry> DriveForRemoteName(const std::string& remoteName) {
  EnsureLoaded();
  for (const auto& entry : TheTable().drives) {
    // The kind is tested first because local drives hold an empty remote name, which an empty
    // request would otherwise match.
    if (entry && entry->kind == DriveKind::Network &&
        SameRemoteName(entry->remoteName, remoteName)) {
      return entry;
    }
  }
  return std::nullopt;
}

std::string Letters() {
  EnsureLoaded();
  std::string letters;
  for (const auto& entry : TheTable().drives) {
    if (entry) letters += entry->letter;
  }
  return letters;
}

}  // namespace support::platform::posix

namespace support::platform {

bool SetDriveMapping(char letter, DriveKind kind, const char* posixRoot, const char* remoteName) {
  posix::LookupDrive('Z');  // loads the table first, so a later first use cannot overwrite this
  const int index = posix::IndexOf(letter);
  // Refused arguments leave the mapping as it was.
  if (index < 0 || !posixRoot || posixRoot[0] != '/') return false;
  if (kind == DriveKind::Network && (!remoteName || !*remoteName)) return false;
  const char upper = static_cast<char>('A' + index);
  posix::TheTable().drives[index] =
      posix::DriveEntry{upper, kind, posix::WithoutTrailingSlash(posixRoot),
                        kind == DriveKind::Network ? remoteName : ""};
  posix::TheTable().currentDirectories[index].clear();
  return true;
}

// Loads first as well, or the first later lookup would bring the letter back from the file. Z: can
// be removed like any other letter.
void ClearDriveMapping(char letter) {
  posix::LookupDrive('Z');
  if (const int index = posix::IndexOf(letter); index >= 0) {
    posix::TheTable().drives[index].reset();
    posix::TheTable().currentDirectories[index].clear();
  }
}

// Nothing is read here. The next lookup reads the file, and mappings set or cleared by call are
// lost.
void ReloadDriveTable() { posix::ForgetDriveTable(); }

}  // namespace support::platform
