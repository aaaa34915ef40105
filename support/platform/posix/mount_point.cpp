// Mount points of network drives: whether their file systems answer, taking away the ones that
// do not, and one connect at a time per mount point. See mount_point.h.
#include "support/platform/posix/mount_point.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "support/platform/posix/fstab.h"
#include "support/platform/posix/network.h"

extern char** environ;

namespace support::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// ---- Answer probes -----------------------------------------------------------------------------

struct Verdict {
  std::string mountId;
  Clock::time_point when;
  bool answers = true;
};

constexpr std::chrono::seconds VerdictLifetime{5};

std::map<std::string, Verdict>& Verdicts() {
  static std::map<std::string, Verdict> verdicts;
  return verdicts;
}

std::string FirstField(const std::string& line) { return line.substr(0, line.find(' ')); }

// The probe child: statvfs and one byte through the pipe. Only async-signal-safe calls.
[[noreturn]] void ProbeChild(const char* directory, int reply) {
  struct statvfs volume {};
  const bool answered = ::statvfs(directory, &volume) == 0 || errno == EACCES || errno == EPERM;
  const char byte = answered ? 'y' : 'n';
  const ssize_t ignored = ::write(reply, &byte, 1);
  (void)ignored;
  ::_exit(0);
}

struct Probe {
  pid_t pid = -1;
  int fd = -1;
  std::optional<bool> answers;
};

Probe StartProbe(const std::string& directory) {
  Probe probe;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return probe;
  probe.pid = ::fork();
  if (probe.pid == 0) {
    ::close(ends[0]);
    ProbeChild(directory.c_str(), ends[1]);
  }
  ::close(ends[1]);
  if (probe.pid < 0) {
    ::close(ends[0]);
    return probe;
  }
  probe.fd = ends[0];
  return probe;
}

// Reads the probe's byte if it has come; the end of the pipe without a byte is no answer.
void CollectProbe(Probe& probe) {
  if (probe.answers || probe.fd < 0) return;
  pollfd ready{probe.fd, POLLIN, 0};
  if (::poll(&ready, 1, 0) <= 0) return;
  char byte = 0;
  const ssize_t got = ::read(probe.fd, &byte, 1);
  probe.answers = got == 1 && byte == 'y';
}

// A child still waiting on a hung file system is killed; FUSE and NFS waits end on SIGKILL. One
// that does not end within a moment is left to the end of the process rather than waited for.
void EndProbe(Probe& probe) {
  if (probe.fd >= 0) ::close(probe.fd);
  if (probe.pid <= 0) return;
  if (!probe.answers) ::kill(probe.pid, SIGKILL);
  if (WaitForExit(probe.pid, std::chrono::milliseconds(500)) == ChildEnd::Exited) {
    ::waitpid(probe.pid, nullptr, 0);
  }
}

void RunProbes(std::vector<Probe>& probes, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    bool pending = false;
    for (Probe& probe : probes) {
      CollectProbe(probe);
      pending = pending || (!probe.answers && probe.fd >= 0);
    }
    if (!pending || Clock::now() >= deadline) break;
    PauseBriefly();
  }
  for (Probe& probe : probes) EndProbe(probe);
}

// ---- Lock files --------------------------------------------------------------------------------

std::string LockDirectory() {
  std::string directory;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    directory = std::string(runtime) + "/brelvant";
  } else {
    directory = "/tmp/brelvant-" + std::to_string(::geteuid());
  }
  ::mkdir(directory.c_str(), 0700);
  struct stat status {};
  // Another user's directory of that name is not used.
  if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return "";
  }
  return directory;
}

std::string LockName(const std::string& mountPoint) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(mountPoint));
  return std::string("mount-") + hex + ".lock";
}

// ---- Helpers
// -------------------------------------------------------------------------------------

// The inherited environment without what would let a helper ask for a password on the
// desktop (ssh-askpass under sshfs): there is no terminal, and no other way to ask either.
std::vector<std::string> ChildEnvironment() {
  static constexpr const char* kDropped[] = {
      "DISPLAY=", "WAYLAND_DISPLAY=", "SSH_ASKPASS=", "SSH_ASKPASS_REQUIRE="};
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

// A helper that ends by itself, bounded: true when it exited with 0.
bool RunHelperToEnd(const std::string& program, const std::vector<std::string>& arguments) {
  const pid_t pid = SpawnHelper(program, arguments, -1);
  if (pid < 0) return false;
  if (WaitForExit(pid, std::chrono::seconds(5)) != ChildEnd::Exited) {
    ::kill(-pid, SIGKILL);
    if (WaitForExit(pid, std::chrono::seconds(2)) == ChildEnd::Exited) ::waitpid(pid, nullptr, 0);
    return false;
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool DetachTopmost(const std::string& mountPoint) {
  if (::geteuid() == 0) return ::umount2(mountPoint.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) == 0;
  if (IsFuseType(MountedType(mountPoint))) {
    const std::string fusermount = FirstExecutable(
        {"/usr/bin/fusermount3", "/bin/fusermount3", "/usr/bin/fusermount", "/bin/fusermount"});
    return !fusermount.empty() &&
           RunHelperToEnd(fusermount, {"fusermount3", "-u", "-z", "--", mountPoint});
  }
  const std::string umount =
      FirstExecutable({"/usr/bin/umount", "/bin/umount", "/usr/sbin/umount", "/sbin/umount"});
  return !umount.empty() && RunHelperToEnd(umount, {"umount", "-l", "--", mountPoint});
}

}  // namespace

std::vector<bool> FileSystemsAnswer(const std::vector<std::string>& directories,
                                    std::chrono::milliseconds bound) {
  std::vector<bool> answers(directories.size(), true);
  std::vector<Probe> probes;
  std::vector<std::size_t> asked;
  std::vector<std::string> mountIds;
  const auto now = Clock::now();
  for (std::size_t i = 0; i < directories.size(); ++i) {
    const std::optional<std::string> line = TopMountLine(directories[i]);
    if (!line) continue;
    const std::string id = FirstField(*line);
    const auto known = Verdicts().find(directories[i]);
    if (known != Verdicts().end() && known->second.mountId == id &&
        now - known->second.when < VerdictLifetime) {
      answers[i] = known->second.answers;
      continue;
    }
    probes.push_back(StartProbe(directories[i]));
    asked.push_back(i);
    mountIds.push_back(id);
  }
  RunProbes(probes, bound);
  for (std::size_t k = 0; k < probes.size(); ++k) {
    // A question that could not even be asked (no process, no pipe) says nothing against the
    // file system: only silence or a failure counts, never a mount taken away for nothing.
    const bool answered = probes[k].pid < 0 || probes[k].answers.value_or(false);
    answers[asked[k]] = answered;
    Verdicts()[directories[asked[k]]] = Verdict{mountIds[k], Clock::now(), answered};
  }
  return answers;
}

bool IsConnected(const std::string& mountPoint) {
  return IsMounted(mountPoint) && FileSystemsAnswer({mountPoint}).front();
}

std::string MountedType(const std::string& directory) {
  const std::optional<std::string> line = TopMountLine(directory);
  if (!line) return "";
  const std::size_t separator = line->find(" - ");
  if (separator == std::string::npos) return "";
  const std::size_t start = separator + 3;
  return line->substr(start, line->find(' ', start) - start);
}

bool ClearMountPoint(const std::string& mountPoint) {
  Verdicts().erase(mountPoint);
  for (int layer = 0; layer < 16 && IsMounted(mountPoint); ++layer) {
    if (!DetachTopmost(mountPoint)) break;
  }
  return !IsMounted(mountPoint);
}

MountPointLock::MountPointLock(const std::string& mountPoint) {
  const std::string directory = LockDirectory();
  if (directory.empty()) {
    held_ = true;  // nowhere to keep a lock: connect as before, without one
    return;
  }
  const std::string file = directory + "/" + LockName(mountPoint);
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) held_ = true;
}

MountPointLock::~MountPointLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool MountPointLock::TryAcquire() {
  if (!held_ && fd_ >= 0) held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  return held_;
}

pid_t SpawnHelper(const std::string& program, const std::vector<std::string>& arguments,
                  int outputFd) {
  std::vector<std::string> argumentCopy = arguments;
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> argv = PointersOf(argumentCopy);
  std::vector<char*> envp = PointersOf(environment);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0) {
    ::posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  } else {
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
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

std::string FirstExecutable(const std::vector<const char*>& candidates) {
  for (const char* candidate : candidates) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

void PauseBriefly() {
  const timespec pause{0, 10 * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
}

ChildEnd WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    const int result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (result == 0 && info.si_pid == pid) return ChildEnd::Exited;
    if (result < 0 && errno != EINTR) return ChildEnd::Gone;  // reaped elsewhere (SIGCHLD ignored)
    if (Clock::now() >= deadline) return ChildEnd::StillRunning;
    PauseBriefly();
  }
}

}  // namespace support::platform::posix
