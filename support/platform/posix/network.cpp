// The network provider on POSIX. A remembered connection is a network line of the drive table;
// connecting runs the system's mount(8) for the line's mount point, so the fstab entry decides
// the file system, its options and where its credentials are kept.
#include "support/platform/posix/network.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

extern char** environ;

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

// ---- Running mount(8) ------------------------------------------------------------------------

// How the mount process ended, seen without reaping it: a zombie keeps its process-group id
// from being reused, so the group can still be signalled safely.
enum class ChildEnd { Exited, Gone, StillRunning };

ChildEnd WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    const int result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (result == 0 && info.si_pid == pid) return ChildEnd::Exited;
    if (result < 0 && errno != EINTR) return ChildEnd::Gone;  // reaped elsewhere (SIGCHLD ignored)
    if (std::chrono::steady_clock::now() >= deadline) return ChildEnd::StillRunning;
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// A mount that overran its time: the whole group (mount and its helpers) gets SIGTERM, then
// SIGKILL. A process stuck in the kernel beyond that is left behind rather than blocking.
void EndOverrunMount(pid_t pid) {
  ::kill(-pid, SIGTERM);
  WaitForExit(pid, std::chrono::seconds(2));
  ::kill(-pid, SIGKILL);
  if (WaitForExit(pid, std::chrono::seconds(5)) == ChildEnd::Exited) ::waitpid(pid, nullptr, 0);
}

// A helper ended while it waited for its server may already have put its file system on the
// mount point (a FUSE helper can mount before it has a connection). That dead mount would make the
// drive look connected to every later question, so it is detached; lazily, because touching it
// could block on the server that never answered.
void DetachLeftoverMount(const std::string& mountPoint) {
  if (IsMounted(mountPoint)) ::umount2(mountPoint.c_str(), MNT_DETACH);
}

// The inherited environment without what would let a helper ask for a password on the
// desktop (ssh-askpass under sshfs): there is no terminal, and no other way to ask either.
std::vector<std::string> ChildEnvironment() {
  static constexpr const char* kDropped[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "SSH_ASKPASS=",
                                             "SSH_ASKPASS_REQUIRE="};
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) {
    bool dropped = false;
    for (const char* prefix : kDropped) {
      dropped = dropped || std::strncmp(*entry, prefix, std::strlen(prefix)) == 0;
    }
    if (!dropped) result.emplace_back(*entry);
  }
  result.emplace_back("SSH_ASKPASS_REQUIRE=never");
  return result;
}

std::vector<char*> PointersOf(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// mount(8) in a new session (no controlling terminal, its own process group), standard input
// and output on /dev/null, no inherited descriptors, default signal handling. -1 on failure.
pid_t SpawnMount(const std::string& program, std::vector<std::string> arguments) {
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> argv = PointersOf(arguments);
  std::vector<char*> envp = PointersOf(environment);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// `mount <mountPoint>` (with -T for another fstab), bounded in time. True when mount reported
// success; a mount reaped elsewhere counts as successful here and is judged by the mount table.
bool RunMount(const std::string& mountPoint) {
  const std::string program = MountProgram();
  if (program.empty()) return false;
  std::vector<std::string> arguments{"mount"};
  if (const char* fstab = std::getenv("BRELVANT_FSTAB"); fstab && *fstab) {
    arguments.emplace_back("-T");
    arguments.emplace_back(fstab);
  }
  arguments.push_back(mountPoint);
  const pid_t pid = SpawnMount(program, arguments);
  if (pid < 0) return false;
  switch (WaitForExit(pid, std::chrono::seconds(MountTimeoutSeconds()))) {
    case ChildEnd::Gone:
      return true;
    case ChildEnd::StillRunning:
      EndOverrunMount(pid);
      DetachLeftoverMount(mountPoint);
      return false;
    case ChildEnd::Exited:
      break;
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return true;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

bool IsMounted(const std::string& directory) {
  const std::string resolved = ResolvedParentForm(directory);
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    const std::optional<std::string> mountPoint = MountPointOfLine(line);
    if (mountPoint && (*mountPoint == resolved || *mountPoint == directory)) return true;
  }
  return false;
}

int ParseMountTimeout(const char* text) {
  if (!text || !*text || std::strlen(text) > 9) return DefaultMountTimeoutSeconds;
  int seconds = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return DefaultMountTimeoutSeconds;
    seconds = seconds * 10 + (*c - '0');
  }
  return (seconds >= 1 && seconds <= MaxMountTimeoutSeconds) ? seconds : DefaultMountTimeoutSeconds;
}

int MountTimeoutSeconds() { return ParseMountTimeout(std::getenv("BRELVANT_MOUNT_TIMEOUT")); }

std::string MountProgram() {
  for (const char* candidate : {"/usr/bin/mount", "/bin/mount", "/usr/sbin/mount", "/sbin/mount"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace support::platform::posix

namespace support::platform {

std::uint32_t GetConnection(const char* localName, char* remoteName, std::uint32_t* size) {
  if (!localName || !size) return ErrorBadDevice;
  const std::optional<posix::DriveEntry> entry = posix::NetworkDriveOf(localName);
  if (!entry) return ErrorNotConnected;
  const std::uint32_t state = posix::IsMounted(entry->root) ? ErrorSuccess : ErrorConnectionUnavail;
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
  if (posix::IsMounted(entry->root)) return ErrorSuccess;
  const bool ran = posix::RunMount(entry->root);
  return (ran && posix::IsMounted(entry->root)) ? ErrorSuccess : ErrorNoNetOrBadPath;
}

}  // namespace support::platform
