#pragma once
// Path resolution of the posix backend: turns the library's Windows paths (drive letters, UNC
// names, either separator, names without regard to case, ANSI texts) into POSIX paths.
#include <sys/stat.h>
#include <cstdint>
#include <string>

#include "support/platform/errors.h"
#include "support/platform/posix/last_error.h"

namespace support::platform::posix {

enum class PathUse {
  Existing,   // every component must exist
  MayCreate,  // the last component may be missing; it is then kept under the name given
};

struct ResolvedPath {
  std::string posixPath;     // absolute
  std::string directory;     // the POSIX directory holding the last component; posixPath for a root
  std::string name;          // the last component as stored (UTF-8), or as given when missing
  std::string givenName;     // the last component as given, in UTF-8 (a rename to other case)
  char drive = 0;            // the drive the path lies in, 'A' to 'Z'; 0 when it lies in none
  bool isDriveRoot = false;  // names the root directory of its drive
  bool isRoot = false;       // names a root: a drive's or "/" itself (then name is "")
  bool exists = false;
  bool endsWithSeparator = false;
  // The entry's type and mode bits (st_mode, the entry itself and not a link's target) as the
  // resolution found them; 0 where it did not look at the entry under its stored name.
  std::uint32_t mode = 0;
  // The unique id of the mount the entry lies on (statx's STATX_MNT_ID_UNIQUE), where the
  // resolution read it with the mode; 0 otherwise.
  std::uint64_t mountId = 0;
  // That status call's whole answer (type, mode, device, inode, change time) where it read the
  // mount's id too; stx_mask 0 otherwise.
  struct statx status = {};
  // Where the attribute bits of the entry found as given are kept (StoredBitsPlace of its
  // folder and name); 0 otherwise.
  std::uint64_t storedBitsPlace = 0;
};

// Resolves a library path. False (with LastError set) when it is too long, malformed, holds an
// invalid name, names an unmapped drive or unknown share, or a component that must exist does
// not. A path that ends in a separator must name a directory when it exists.
bool ResolvePath(const char* path, ResolvedPath* out, PathUse use = PathUse::Existing);

// Resolves all but the last component and hands the last one back untouched (it may hold
// wildcards): out->name is that component in ANSI, "" when the path names a root or ends in a
// separator. Used by the directory search.
bool ResolveDirectoryPart(const char* path, ResolvedPath* out);

// ResolveDirectoryPart without asking the file system: the folder named by every component as
// given, which may not exist (then the walk of ResolveDirectoryPart decides). False where the
// path cannot be parsed or a component has no such form.
bool DirectoryPartAsGiven(const char* path, ResolvedPath* out);

// The stored name of a directory entry: the exact name first, else the first entry that differs
// only in case, in the fixed listing order. False when there is none.
bool FindStoredName(const std::string& directory, const std::string& ansiName,
                    std::string* storedName);

// The same without trying the exact name first (the caller has found it missing).
bool FindStoredNameOtherCase(const std::string& directory, const std::string& ansiName,
                             std::string* storedName);

// True when a component may name a file: no character from <>:"|?* and no control character.
bool IsValidName(const std::string& ansiName);

// directory + "/" + name, without doubling the slash of "/".
std::string JoinPosix(const std::string& directory, const std::string& name);

// The process's working directory; "" when it cannot be read (removed, or too deep).
std::string CurrentPosixDirectory();

}  // namespace support::platform::posix
