// The network provider on POSIX. A remembered connection is a network line of the drive table;
// connecting runs the system's mount(8) for the line's mount point, so the fstab entry decides
// the file system, its options and where its credentials are kept.
#include "support/platform/posix/network.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/platform/drive_table.h"
#include "support/platform/posix/connect.h"
#include "support/platform/posix/mount_point.h"

namespace support::platform::posix {
namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

std::string ResolvedParentForm(const std::string& directory) {
  const std::size_t slash = directory.rfind('/');
  if (directory == "/" || slash == std::string::npos) return directory;
  const std::string parent = slash == 0 ? "/" : directory.substr(0, slash);
  char* resolved = ::realpath(parent.c_str(), nullptr);
  if (!resolved) return directory;
  std::string result = resolved;
  std::free(resolved);
  if (result != "/") result += '/';
  return result + directory.substr(slash + 1);
}

std::optional<DriveEntry> NetworkDriveOf(const char* localName) {
  std::optional<DriveEntry> entry = DriveOfDesignator(localName, false);
  if (entry && entry->kind != DriveKind::Network) entry.reset();
  return entry;
}

}  // namespace

char LetterOfDesignator(const char* text, bool allowRootSeparator) {
  if (!text) return 0;
  const char upper = static_cast<char>(text[0] & ~0x20);
  if (upper < 'A' || upper > 'Z' || text[1] != ':') return 0;
  if (text[2] == '\0') return upper;
  const bool separator = text[2] == '\\' || text[2] == '/';
  return (allowRootSeparator && separator && text[3] == '\0') ? upper : 0;
}

std::optional<DriveEntry> DriveOfDesignator(const char* text, bool allowRootSeparator) {
  const char letter = LetterOfDesignator(text, allowRootSeparator);
  if (!letter) return std::nullopt;
  return LookupDrive(letter);
}

std::string DecodeMountField(std::string_view field) {
  std::string decoded;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three octal digits up to \377, as the kernel writes them.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
      decoded += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                   (field[i + 3] - '0'));
      i += 3;
    } else {
      decoded += field[i];
    }
  }
  return decoded;
}

std::optional<std::string> MountPointOfLine(std::string_view line) {
  // mount ID, parent ID, major:minor, root, mount point, ...
  std::size_t start = 0;
  for (int field = 0; field < 5; ++field) {
    while (start < line.size() && line[start] == ' ') ++start;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (start >= end) return std::nullopt;
    if (field == 4) return DecodeMountField(line.substr(start, end - start));
    start = end;
  }
  return std::nullopt;
}

std::optional<std::string> TopMountLine(const std::string& directory) {
  const std::string resolved = ResolvedParentForm(directory);
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  std::optional<std::string> topmost;  // later lines are mounted on top of earlier ones
  while (std::getline(table, line)) {
    const std::optional<std::string> mountPoint = MountPointOfLine(line);
    if (mountPoint && (*mountPoint == resolved || *mountPoint == directory)) topmost = line;
  }
  return topmost;
}

bool IsMounted(const std::string& directory) { return TopMountLine(directory).has_value(); }

namespace {

// The whole seconds the text holds, when they are in range: digits only, leading zeros allowed,
// however many.
std::optional<int> SecondsIn(const char* text) {
  if (!text || !*text) return std::nullopt;
  int seconds = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    seconds = std::min(seconds * 10 + (*c - '0'), MaxMountTimeoutSeconds + 1);
  }
  if (seconds < 1 || seconds > MaxMountTimeoutSeconds) return std::nullopt;
  return seconds;
}

}  // namespace

int ParseMountTimeout(const char* text) {
  return SecondsIn(text).value_or(DefaultMountTimeoutSeconds);
}

std::string MountTimeoutProblem(const char* text) {
  if (!text || !*text || SecondsIn(text)) return "";
  const std::size_t length = std::strlen(text);
  char line[160];
  std::snprintf(line, sizeof line,
                "BRELVANT_MOUNT_TIMEOUT=\"%.40s%s\" ist keine Zahl von Sekunden zwischen 1 und "
                "%d; es gelten %d s",
                text, length > 40 ? "..." : "", MaxMountTimeoutSeconds, DefaultMountTimeoutSeconds);
  return line;
}

int MountTimeoutSeconds() {
  const char* text = std::getenv("BRELVANT_MOUNT_TIMEOUT");
  static bool told = false;  // one line per process, however many drives are connected
  if (const std::string problem = MountTimeoutProblem(text); !problem.empty() && !told) {
    told = true;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
  }
  return ParseMountTimeout(text);
}

std::string MountProgram() {
  return FirstExecutable({"/usr/bin/mount", "/bin/mount", "/usr/sbin/mount", "/sbin/mount"});
}

}  // namespace support::platform::posix

namespace support::platform {

std::uint32_t GetConnection(const char* localName, char* remoteName, std::uint32_t* size) {
  if (!localName || !size) return ErrorBadDevice;
  const std::optional<posix::DriveEntry> entry = posix::NetworkDriveOf(localName);
  if (!entry) return ErrorNotConnected;
  const bool connected = !posix::IsConnectPending(entry->letter) && posix::IsConnected(entry->root);
  const std::uint32_t state = connected ? ErrorSuccess : ErrorConnectionUnavail;
  const std::size_t needed = entry->remoteName.size() + 1;
  if (!remoteName || needed > *size) {
    *size = static_cast<std::uint32_t>(needed);
    return ErrorMoreData;
  }
  std::memcpy(remoteName, entry->remoteName.c_str(), needed);
  return state;
}

// Password and user name are never used: the fstab entry says where credentials come from.
// The flags need nothing: the drive table keeps the connection remembered either way.
std::uint32_t AddConnection(const NetResource* resource, const char* /*password*/,
                            const char* /*userName*/, std::uint32_t /*flags*/) {
  if (!resource) return ErrorBadDevice;
  const std::optional<posix::DriveEntry> entry = posix::NetworkDriveOf(resource->localName);
  if (!entry) return ErrorBadDevice;
  if (!resource->remoteName || !posix::SameRemoteName(resource->remoteName, entry->remoteName)) {
    return ErrorBadNetName;
  }
  return posix::ConnectDrive(*entry) ? ErrorSuccess : ErrorNoNetOrBadPath;
}

void SetConnectObserver(ConnectObserver observer) { posix::SetObserver(observer); }

void BeginConnectingRemembered() {
  std::vector<posix::DriveEntry> drives;
  std::vector<std::string> mounted;
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const std::optional<posix::DriveEntry> entry = posix::LookupDrive(letter);
    if (!entry || entry->kind != DriveKind::Network) continue;
    drives.push_back(*entry);
    if (posix::IsMounted(entry->root)) mounted.push_back(entry->root);
  }
  // Whether the mounted ones answer is asked of all at once; the verdicts are kept, so the
  // connects below do not ask one after the other.
  posix::FileSystemsAnswer(mounted);
  for (const posix::DriveEntry& drive : drives) posix::StartConnect(drive);
}

}  // namespace support::platform
