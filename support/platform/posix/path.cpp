#include "support/platform/posix/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/posix/codepage.h"
#include "support/platform/posix/drive_table.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/network.h"
#include "support/platform/posix/stored_bits_cache.h"

namespace support::platform::posix {
namespace {

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A network letter whose share is not mounted has no files: its mount point is only the empty
// directory beneath, and anything written there would never reach the share.
bool IsReachable(const DriveEntry& drive) {
  return drive.kind != DriveKind::Network || IsMounted(drive.root);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where a path starts: a POSIX root and the stored names already below it.
struct Start {
  std::string root;
  char drive = 0;
  bool posixForm = false;  // "/a": the drive is known only once the path is resolved
  std::vector<std::string> base;
};

// The parts of a path after its start, with "." and ".." applied by name as Windows does.
struct Parsed {
  Start start;
  std::vector<std::string> components;  // ANSI, as given
  bool endsWithSeparator = false;
};

std::vector<std::string> SplitPosix(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

void StartInDirectory(const DriveEntry& drive, const std::string& directory, Start* start) {
  start->root = drive.root;
  start->drive = drive.letter;
  start->base = SplitPosix(drive.root == "/" ? directory : directory.substr(drive.root.size()));
}

std::optional<DriveEntry> CurrentDriveEntry(std::string* cwd) {
  *cwd = CurrentPosixDirectory();
  if (cwd->empty()) return std::nullopt;
  return DriveForPosixPath(*cwd);
}

// "\\server\share": the network drive whose remote name it is. *at moves past the share.
bool StartAtShare(const std::string& path, std::size_t* at, Start* start) {
  std::size_t position = 2;
  std::string parts[2];
  for (std::string& part : parts) {
    while (position < path.size() && !IsSeparator(path[position])) part += path[position++];
    if (part.empty()) return false;
    if (position < path.size()) ++position;
  }
  const std::optional<DriveEntry> drive = DriveForRemoteName("\\\\" + parts[0] + "\\" + parts[1]);
  if (!drive || !IsReachable(*drive)) return false;
  StartInDirectory(*drive, drive->root, start);
  *at = position;
  return true;
}

// "X:" then either a separator (the drive's root) or a name relative to the drive's directory.
bool StartOnDrive(const std::string& path, Start* start) {
  const std::optional<DriveEntry> drive = LookupDrive(path[0]);
  if (!drive || !IsReachable(*drive)) return false;
  if (path.size() > 2 && IsSeparator(path[2])) {
    StartInDirectory(*drive, drive->root, start);
    return true;
  }
  std::string cwd;
  const std::optional<DriveEntry> current = CurrentDriveEntry(&cwd);
  const bool isCurrent = current && current->letter == drive->letter;
  StartInDirectory(*drive, isCurrent ? cwd : DriveCurrentDirectory(drive->letter), start);
  return true;
}

bool ParseStartOrFail(const std::string& path, Start* start, std::size_t* at) {
  *at = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    return StartAtShare(path, at, start);
  }
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) {
    *at = 2;
    return StartOnDrive(path, start);
  }
  if (path[0] == '/') {
    start->root = "/";
    start->posixForm = true;
    return true;
  }
  std::string cwd;
  const std::optional<DriveEntry> current = CurrentDriveEntry(&cwd);
  if (path[0] == '\\') {
    if (!current) return false;
    StartInDirectory(*current, current->root, start);
    return true;
  }
  if (cwd.empty()) return false;
  if (current) {
    StartInDirectory(*current, cwd, start);
  } else {
    start->root = "/";
    start->base = SplitPosix(cwd);
  }
  return true;
}

bool ParseStart(const std::string& path, Start* start, std::size_t* at) {
  if (ParseStartOrFail(path, start, at)) return true;
  const bool isShare = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
  SetLastError(isShare ? ErrorBadNetName : ErrorPathNotFound);
  return false;
}

void ApplyComponent(const std::string& component, Parsed* parsed) {
  if (component == ".") return;
  if (component == "..") {
    if (!parsed->components.empty()) {
      parsed->components.pop_back();
    } else if (!parsed->start.base.empty()) {
      parsed->start.base.pop_back();
    }
    return;
  }
  parsed->components.push_back(component);
}

// Splits the path. With last given, the last component is left out of the "." and ".." handling
// and handed back there (the search pattern), "" when the path ends in a separator.
bool Parse(const char* path, Parsed* parsed, std::string* last) {
  if (!path || !*path) {
    SetLastError(ErrorPathNotFound);
    return false;
  }
  if (std::strlen(path) >= MaxPath) {
    SetLastError(ErrorFilenameTooLong);
    return false;
  }
  const std::string text(path);
  std::size_t at = 0;
  if (!ParseStart(text, &parsed->start, &at)) return false;
  std::vector<std::string> raw;
  raw.reserve(16);
  std::size_t begin = at;
  for (; at <= text.size(); ++at) {
    if (at == text.size() || IsSeparator(text[at])) {
      if (at > begin) raw.emplace_back(text, begin, at - begin);
      begin = at + 1;
    }
  }
  parsed->endsWithSeparator = IsSeparator(text.back());
  if (last) {
    if (!parsed->endsWithSeparator && !raw.empty()) {
      *last = raw.back();
      raw.pop_back();
    } else {
      last->clear();
    }
  }
  parsed->components.reserve(raw.size());
  for (const std::string& part : raw) ApplyComponent(part, parsed);
  return true;
}

std::string StartDirectory(const Start& start) {
  std::string directory = start.root;
  for (const std::string& name : start.base) directory = JoinPosix(directory, name);
  return directory;
}

// Follows the components through the file system, each found without regard to case.
bool Walk(std::string* directory, const std::vector<std::string>& components, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string stored;
    if (!IsValidName(components[i])) {
      SetLastError(ErrorInvalidName);
      return false;
    }
    if (!FindStoredName(*directory, components[i], &stored)) {
      SetLastError(ErrorPathNotFound);
      return false;
    }
    *directory = JoinPosix(*directory, stored);
  }
  return true;
}

bool IsDirectory(const std::string& posixPath) {
  struct stat status;
  return ::stat(posixPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void SetDrive(const Parsed& parsed, ResolvedPath* out, const std::string& directory) {
  const bool atStart = parsed.start.base.empty() && parsed.components.empty();
  if (parsed.start.posixForm) {
    const std::optional<DriveEntry> drive = DriveForPosixPath(directory);
    out->drive = drive ? drive->letter : 0;
    out->isDriveRoot = drive && drive->root == directory;
  } else {
    out->drive = parsed.start.drive;
    out->isDriveRoot = out->drive != 0 && atStart;
  }
}

// A name that may be created now is noted for a folder being filled (see name_index.h).
void NoteMissing(const std::string& directory, const std::string& ansiName,
                 const std::string& stored) {
  NameMayBeAdded(directory, FoldAnsi(ansiName), stored);
}

// The last name once it is not found under the name given in its folder, `out->directory`, which
// exists: another spelling of it, or missing where `use` allows that (`utf8Name` the name to
// make, null where the name has no form the file system could keep). With folderFound given,
// the folder is not known to exist: false and *folderFound false when it does not.
bool ResolveNotAsGiven(const std::string& ansiName, const std::string* utf8Name, PathUse use,
                       ResolvedPath* out, bool* folderFound = nullptr) {
  std::string stored;
  const bool otherCase =
      folderFound ? FindStoredWithKey(out->directory, FoldAnsi(ansiName), &stored, folderFound)
                  : FindStoredNameOtherCase(out->directory, ansiName, &stored);
  if (folderFound && !*folderFound) return false;
  if (otherCase) {
    out->exists = true;
  } else if (use == PathUse::MayCreate && utf8Name != nullptr) {
    out->exists = false;
    stored = *utf8Name;
    NoteMissing(out->directory, ansiName, stored);
  } else {
    SetLastError(ErrorFileNotFound);
    return false;
  }
  out->name = stored;
  out->posixPath = JoinPosix(out->directory, stored);
  return true;
}

// Resolves the last component, which may be missing when use allows it.
bool ResolveLast(const std::string& ansiName, PathUse use, ResolvedPath* out) {
  if (!IsValidName(ansiName)) {
    SetLastError(ErrorInvalidName);
    return false;
  }
  const bool converted = AnsiToUtf8(ansiName, &out->givenName);
  struct stat status;
  if (converted && ::lstat(JoinPosix(out->directory, out->givenName).c_str(), &status) == 0) {
    out->exists = true;
    out->mode = status.st_mode;
    out->name = out->givenName;
    out->posixPath = JoinPosix(out->directory, out->name);
    return true;
  }
  if (!IsDirectory(out->directory)) {
    SetLastError(ErrorPathNotFound);
    return false;
  }
  return ResolveNotAsGiven(ansiName, converted ? &out->givenName : nullptr, use, out);
}

enum class Shortcut { Resolved, Failed, NotTaken };

// The common case at the cost of one or two status calls instead of one per component: every
// folder of the path is found under its name as given, and so is the last component, or it is
// missing in that case too. A folder found this way is the one the walk below would find, as
// the exact name always comes first; anything else is left to that walk.
Shortcut ResolveAsGiven(const std::vector<std::string>& components, PathUse use,
                        std::string directory, ResolvedPath* out) {
  const std::size_t count = components.size();
  std::string name;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsValidName(components[i]) || !AnsiToUtf8(components[i], &name)) {
      return Shortcut::NotTaken;
    }
    if (i + 1 < count) directory = JoinPosix(directory, name);
  }
  const std::string posixPath = JoinPosix(directory, name);
  struct stat status;
  const bool found = ::lstat(posixPath.c_str(), &status) == 0;
  if (!found && errno != ENOENT) return Shortcut::NotTaken;
  out->givenName = name;
  out->directory = directory;
  if (!found) {
    // The folder of a missing name must exist: the lookup of its other spellings tells.
    bool folderFound = true;
    if (ResolveNotAsGiven(components.back(), &name, use, out, &folderFound)) {
      return Shortcut::Resolved;
    }
    return folderFound ? Shortcut::Failed : Shortcut::NotTaken;
  }
  out->exists = true;
  out->name = name;
  out->posixPath = posixPath;
  out->mode = status.st_mode;
  return Shortcut::Resolved;
}

// The path of the folder named by every component as given, without asking the file system.
// False when a component has no such form.
bool JoinAsGiven(const std::vector<std::string>& components, std::string* path) {
  std::string name;
  for (const std::string& component : components) {
    if (!IsValidName(component) || !AnsiToUtf8(component, &name)) return false;
    if (!path->empty() && path->back() != '/') *path += '/';  // as JoinPosix, in place
    *path += name;
  }
  return true;
}

// The folder named by every component as given, at the cost of one status call instead of one
// per component: where it exists it is the one the walk would find, as the exact name always
// comes first. False (directory untouched) when it does not, or a component has no such form.
bool FolderAsGiven(const std::vector<std::string>& components, std::string* directory) {
  std::string path = *directory;
  if (!JoinAsGiven(components, &path) || !IsDirectory(path)) return false;
  *directory = path;
  return true;
}

// The form nearly every call names: "X:\folder\...\name" on a drive that is no network drive,
// without "." or ".." and with valid names only, read without the general parsing: one pass over
// the text and one conversion, no list of components.
struct PlainPath {
  char drive = 0;
  std::string posixPath;  // the whole path in POSIX form, as given
  std::string directory;  // the POSIX folder named by the components before the last, as given
  std::string lastAnsi;   // the last component as given
  std::string lastUtf8;
  bool inRoot = false;  // the last component lies in the drive's root
};

// No character from <>:"|?* and no control character (as IsValidName, one character at a time).
constexpr bool MayBeInName(char c) {
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*': return false;
    default: return static_cast<unsigned char>(c) >= 0x20;
  }
}

bool IsDotComponent(const char* begin, std::size_t length) {
  return (length == 1 && begin[0] == '.') || (length == 2 && begin[0] == '.' && begin[1] == '.');
}

// What a byte of a plain path is: part of a name, a separator, or anything else (which the
// general parsing reads in its own way or refuses; the terminating NUL among them).
enum class ByteKind : unsigned char { Name, Separator, Other };

constexpr std::array<ByteKind, 256> ByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    kinds[byte] = IsSeparator(c)   ? ByteKind::Separator
                  : MayBeInName(c) ? ByteKind::Name
                                   : ByteKind::Other;
  }
  return kinds;
}();

ByteKind KindOf(char c) { return ByteKinds[static_cast<unsigned char>(c)]; }

// X:\folder\...\name, read in one pass: each component is checked and written in its POSIX form
// behind the drive's root (converted from the code page byte by byte, behind one '/'); the
// folder and the name are then cut from that form. False at anything the general parsing reads
// in its own way or refuses (its own errors are then set there).
bool ParsePlainPath(const char* path, PlainPath* plain) {
  if (path == nullptr || !IsLetter(path[0]) || path[1] != ':' || !IsSeparator(path[2])) {
    return false;
  }
  const std::size_t length = std::strlen(path);
  if (length >= MaxPath) return false;
  const std::optional<DriveEntry> drive = LookupDrive(path[0]);
  if (!drive || drive->kind == DriveKind::Network) return false;
  const char* text = path + 3;
  std::string& posixPath = plain->posixPath;
  posixPath.reserve(drive->root.size() + length);
  posixPath = drive->root;
  std::size_t at = 0, lastAt = 0, directoryEnd = 0, nameStart = 0, count = 0;
  while (text[at] != '\0') {
    if (KindOf(text[at]) == ByteKind::Separator) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (KindOf(text[at]) == ByteKind::Name) ++at;
    if (text[at] != '\0' && KindOf(text[at]) == ByteKind::Other) return false;
    if (IsDotComponent(text + start, at - start)) return false;
    directoryEnd = posixPath.size();
    if (posixPath.empty() || posixPath.back() != '/') posixPath += '/';
    nameStart = posixPath.size();
    if (!AppendAnsiAsUtf8(std::string_view(text + start, at - start), &posixPath)) return false;
    lastAt = start;
    ++count;
  }
  if (count == 0 || IsSeparator(text[at - 1])) return false;
  plain->drive = drive->letter;
  plain->directory.assign(posixPath, 0, directoryEnd);
  plain->lastUtf8.assign(posixPath, nameStart);
  plain->lastAnsi.assign(text + lastAt, at - lastAt);
  plain->inRoot = count == 1;
  return true;
}

// statx's unique mount id (Linux 6.8), which older headers do not name; older kernels leave it
// out of the answer's mask.
constexpr unsigned MountIdUnique = 0x4000;

// The folder of this thread's last plain path whose name was missing: the next name asked for
// there is first looked for in the folder's kept names, as a "does it exist yet" loop asks for
// one missing name after another. Elsewhere the name as given is asked first, as most names
// asked for exist.
thread_local std::string lastMissIn;

// Missing as the kept names of the folder tell it, where this thread's last name there was
// missing too: the folder's status alone, without the status call for the name as given.
bool KnownMissing(const std::string& directory, const std::string& ansiName, PathUse use) {
  if (use != PathUse::Existing || directory != lastMissIn) return false;
  return AskKeptNames(directory, FoldAnsi(ansiName)) == KeptAnswer::Missing;
}

// ResolvePath of a plain path: the last component as given or another spelling of it in the
// folder as given, or missing in it where use allows; NotTaken where the folder is not found as
// given (the general walk then looks for it).
Shortcut ResolvePlainPath(const char* path, PathUse use, ResolvedPath* out) {
  PlainPath plain;
  if (!ParsePlainPath(path, &plain)) return Shortcut::NotTaken;
  *out = ResolvedPath();
  out->drive = plain.drive;
  out->directory = std::move(plain.directory);
  out->givenName = plain.lastUtf8;
  if (KnownMissing(out->directory, plain.lastAnsi, use)) {
    SetLastError(ErrorFileNotFound);
    return Shortcut::Failed;
  }
  std::string posixPath = std::move(plain.posixPath);
  // The place of its attribute bits is fetched while its status is asked.
  const std::uint64_t place = StoredBitsPlace(FolderPlace(out->directory), plain.lastUtf8);
  PrefetchStoredBits(place);
  struct statx status;
  if (::statx(AT_FDCWD, posixPath.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_INO | STATX_CTIME | MountIdUnique, &status) == 0) {
    if (out->directory == lastMissIn) lastMissIn.clear();
    out->exists = true;
    out->mode = status.stx_mode;
    out->mountId = (status.stx_mask & MountIdUnique) != 0 ? status.stx_mnt_id : 0;
    if (out->mountId != 0) out->status = status;
    out->storedBitsPlace = place;
    out->name = std::move(plain.lastUtf8);
    out->posixPath = std::move(posixPath);
    return Shortcut::Resolved;
  }
  if (errno != ENOENT) return Shortcut::NotTaken;
  bool folderFound = true;
  if (ResolveNotAsGiven(plain.lastAnsi, &plain.lastUtf8, use, out, &folderFound)) {
    return Shortcut::Resolved;
  }
  if (folderFound && LastError() == ErrorFileNotFound) lastMissIn = out->directory;
  return folderFound ? Shortcut::Failed : Shortcut::NotTaken;
}

}  // namespace

bool IsValidName(const std::string& ansiName) {
  for (const char c : ansiName) {
    if (!MayBeInName(c)) return false;
  }
  return !ansiName.empty();
}

std::string JoinPosix(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string CurrentPosixDirectory() {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof(buffer))) return "";
  return buffer;
}

bool FindStoredName(const std::string& directory, const std::string& ansiName,
                    std::string* storedName) {
  std::string utf8;
  struct stat status;
  if (AnsiToUtf8(ansiName, &utf8) && ::lstat(JoinPosix(directory, utf8).c_str(), &status) == 0) {
    *storedName = utf8;
    return true;
  }
  return FindStoredNameOtherCase(directory, ansiName, storedName);
}

bool FindStoredNameOtherCase(const std::string& directory, const std::string& ansiName,
                             std::string* storedName) {
  return FindStoredWithKey(directory, FoldAnsi(ansiName), storedName);
}

bool ResolvePath(const char* path, ResolvedPath* out, PathUse use) {
  const Shortcut plain = ResolvePlainPath(path, use, out);
  if (plain != Shortcut::NotTaken) return plain == Shortcut::Resolved;
  Parsed parsed;
  if (!Parse(path, &parsed, nullptr)) return false;
  *out = ResolvedPath();
  out->endsWithSeparator = parsed.endsWithSeparator;
  std::string directory = StartDirectory(parsed.start);
  const std::size_t count = parsed.components.size();
  if (count == 0) {
    if (!IsDirectory(directory)) {
      SetLastError(ErrorPathNotFound);
      return false;
    }
    out->posixPath = out->directory = directory;
    out->exists = true;
    out->isRoot = parsed.start.base.empty();
  } else {
    const Shortcut shortcut = ResolveAsGiven(parsed.components, use, directory, out);
    if (shortcut == Shortcut::Failed) return false;
    if (shortcut == Shortcut::NotTaken) {
      if (!Walk(&directory, parsed.components, count - 1)) return false;
      out->directory = directory;
      if (!ResolveLast(parsed.components.back(), use, out)) return false;
    }
  }
  if (out->exists && out->endsWithSeparator && !IsDirectory(out->posixPath)) {
    SetLastError(ErrorPathNotFound);
    return false;
  }
  SetDrive(parsed, out, out->posixPath);
  return true;
}

bool DirectoryPartAsGiven(const char* path, ResolvedPath* out) {
  PlainPath plain;
  if (ParsePlainPath(path, &plain)) {
    *out = ResolvedPath();
    out->directory = std::move(plain.directory);
    out->name = std::move(plain.lastAnsi);
    out->drive = plain.drive;
    out->isRoot = out->isDriveRoot = plain.inRoot;
    return true;
  }
  Parsed parsed;
  std::string last;
  if (!Parse(path, &parsed, &last)) return false;
  *out = ResolvedPath();
  out->endsWithSeparator = parsed.endsWithSeparator;
  std::string directory = StartDirectory(parsed.start);
  if (!JoinAsGiven(parsed.components, &directory)) return false;
  out->directory = directory;
  out->name = last;
  out->isRoot = parsed.start.base.empty() && parsed.components.empty();
  SetDrive(parsed, out, directory);
  return true;
}

bool ResolveDirectoryPart(const char* path, ResolvedPath* out) {
  Parsed parsed;
  std::string last;
  if (!Parse(path, &parsed, &last)) return false;
  *out = ResolvedPath();
  out->endsWithSeparator = parsed.endsWithSeparator;
  std::string directory = StartDirectory(parsed.start);
  const bool asGiven = FolderAsGiven(parsed.components, &directory);
  if (!asGiven && !Walk(&directory, parsed.components, parsed.components.size())) return false;
  if (!asGiven && !IsDirectory(directory)) {
    SetLastError(ErrorPathNotFound);
    return false;
  }
  out->directory = directory;
  out->name = last;
  out->isRoot = parsed.start.base.empty() && parsed.components.empty();
  SetDrive(parsed, out, directory);
  return true;
}

}  // namespace support::platform::posix
