/*
 * Answers, before a tree copy or removal starts, whether a folder may be touched, and turns a
 * directory text into the one the walk reads. LookBeforeRemoval runs the removal checks in a fixed
 * order and returns the first that applies. LandsInside splits a copy's target into a prefix and
 * components, then rejoins ever fewer of them until a folder exists, and compares that one with
 * the source. Nothing is kept between calls, so an answer read from the disk holds only for the
 * moment of asking.
 */
#include "support/trees/tree_guard.h"

#include <cstring>
#include <string>
#include <vector>

#include "support/foundation/file_access.h"
#include "support/platform/platform.h"
#include "support/trees/tree_specification.h"

namespace support::trees {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A drive root never counts for DirectoryExists, so the attributes decide as well.
bool IsExistingFolder(const std::string& path) {
  // A path too long to look at counts as not existing, so LandsInside moves on to a shorter
  // ancestor.
  if (path.size() >= platform::MaxPath) return false;
  const std::uint32_t attributes = platform::GetFileAttributes(path.c_str());
  return attributes != platform::InvalidAttributes && (attributes & platform::AttrDirectory) != 0;
}

// The part of a path that "..": never climbs above: "\\server\share", "X:\", "X:", "\" or "".
std::size_t PrefixLength(const std::string& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    std::size_t at = 2;
    // Takes the server, one separator, then the share: "\\srv\pub\a" gives 9, just before the
    // separator that NormalComponents passes over as an empty part.
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (part == 0 && at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// The components after the prefix with "." and ".." applied by name.
std::vector<std::string> NormalComponents(const std::string& path, std::size_t from) {
  std::vector<std::string> parts;
  std::size_t at = from;
  // at may equal the size, where substr gives an empty part; end + 1 then passes the size and ends
  // the loop.
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  return parts;
}

std::string Joined(const std::string& prefix, const std::vector<std::string>& parts,
                   std::size_t count) {
  std::string path = prefix;
  for (std::size_t i = 0; i < count; ++i) {
    // No separator goes after a bare "X:", since "X:a" is relative to that drive's current folder
    // and "X:\a" is not.
    if (!path.empty() && !IsSeparator(path.back()) && path.back() != ':') path += '\\';
    path += parts[i];
  }
  if (path.empty()) return ".";
  // With no parts joined, "X:" becomes "X:." so that it means the drive's current folder and not
  // its root.
  if (path.back() == ':') path += '.';
  return path;
}

bool IsDotComponent(const char* begin, const char* end) {
  const std::size_t length = static_cast<std::size_t>(end - begin);
  return (length == 1 && begin[0] == '.') || (length == 2 && begin[0] == '.' && begin[1] == '.');
}

}  // namespace

bool NamesNoTree(const char* directory) {
  if (directory == nullptr) return false;
  const char* at = directory;
  if (at[0] != '\0' && at[1] == ':') at += 2;  // "X:.." is relative to X:'s current folder
  if (IsSeparator(at[0])) return false;        // from a root: an ordinary path
  bool anyName = false;
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    if (end != at && !IsDotComponent(at, end)) return false;
    // Only dot components get this far, so anyName means at least one was seen; doubled or
    // trailing separators do not count.
    anyName = anyName || end != at;
    at = *end != '\0' ? end + 1 : end;
  }
  // "X:" alone is the drive's root, which the root test answers.
  return anyName || directory[0] == '\0' || directory[1] != ':';
}

bool CanLookAt(const char* path) {
  return path != nullptr && std::strlen(path) < platform::MaxPath;
}

bool IsRemovableFolder(const char* path) {
  if (DirectoryExists(path)) return true;
  if (!CanLookAt(path) || platform::IsDriveRoot(path)) return false;
  const std::uint32_t attributes = platform::GetFileAttributesA(path);
  return attributes != platform::InvalidAttributes && (attributes & platform::AttrDirectory) != 0;
}

bool FolderToWalk(const char* directory, char* out) {
  if (directory == nullptr) return false;
  const std::size_t length = std::strlen(directory);
  // 499 characters and the terminator fit the 501 that out holds; on false, out is left unwritten.
  if (length > kTreeDirectoryLimit) return false;
  if (length == 0) {
    std::memcpy(out, ".", 2);
  } else if (length == 2 && directory[1] == ':') {
    out[0] = directory[0];
    std::memcpy(out + 1, ":\\", 3);
  } else {
    std::memcpy(out, directory, length + 1);
  }
  return true;
}

bool IsProtectedRoot(const char* directory) {
  if (platform::IsDriveRoot(directory)) return true;
  const std::string path = directory;
  const std::size_t last = path.find_last_of("\\/");
  const std::size_t nameStart = last == std::string::npos ? 0 : last + 1;
  if (path.find_first_of("*?", nameStart) == std::string::npos) return false;
  // "X:*.*" searches the current folder of X:, "*.*" the working folder.
  const bool onDriveLetter = nameStart == 0 && path.size() >= 2 && path[1] == ':';
  const std::string searched = onDriveLetter    ? path.substr(0, 2).append(1, '.')
                               : nameStart == 0 ? std::string(".")
                                                : path.substr(0, nameStart);
  return platform::IsDriveRoot(searched.c_str());
}

bool LandsInside(const char* target, const char* source) {
  const std::string path = target;
  const std::size_t prefixLength = PrefixLength(path);
  const std::string prefix = path.substr(0, prefixLength);
  const std::vector<std::string> parts = NormalComponents(path, prefixLength);
  // Runs from all parts down to none: "a\..\b\c" is tried as "b\c", "b" and ".".
  for (std::size_t count = parts.size() + 1; count-- > 0;) {
    const std::string candidate = Joined(prefix, parts, count);
    if (IsExistingFolder(candidate)) return platform::IsSameOrBelow(candidate.c_str(), source);
  }
  return false;
}

RemovalStart LookBeforeRemoval(const char* directory) {
  if (IsProtectedRoot(directory)) return RemovalStart::ProtectedRoot;
  // Asked before existence, because "." and ".." do exist and would otherwise pass as a tree.
  if (NamesNoTree(directory)) return RemovalStart::NoTree;
  // An over-long path would read as missing below, which RemoveTreeFiles reports as success.
  if (!CanLookAt(directory)) return RemovalStart::CannotTell;
  if (!IsExistingFolder(directory)) return RemovalStart::Missing;
  if (IsLinkPath(directory)) return RemovalStart::Link;
  return RemovalStart::Tree;
}

}  // namespace support::trees
