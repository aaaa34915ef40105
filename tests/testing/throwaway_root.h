#pragma once
// Runs an operation that could reach "/" inside a root of its own, so that a fault can never harm
// the machine: a forked child leaves the machine's mounts (a private mount namespace), mounts a
// small tmpfs, changes its root into it and runs the operation there. The operation sees "/" as
// that empty tmpfs; it builds what it needs, maps the drive letters it wants (the built-in Z:
// is "/" there too) and reports through its exit code.
//
// Needs root and the right to make a mount namespace; without them the test is skipped with the
// reason.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"

namespace testing_support {

struct ThrowawayOutcome {
  bool ran = false;    // false: the root could not be made; `reason` says why
  std::string reason;  // set when !ran
  int exitCode = -1;   // the operation's result; -1 when the child did not end normally
};

namespace throwaway_detail {

inline void Refuse(int pipeOut, const char* step) {
  const std::string reason = std::string(step) + ": " + std::strerror(errno);
  (void)!::write(pipeOut, reason.data(), reason.size());
  ::_exit(0);
}

// In the child: a private mount namespace with a fresh tmpfs as its root.
inline void EnterThrowawayRoot(const char* mountPoint, int pipeOut) {
  if (::unshare(CLONE_NEWNS) != 0) Refuse(pipeOut, "unshare(CLONE_NEWNS)");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    Refuse(pipeOut, "making the mounts private");
  }
  if (::mount("tmpfs", mountPoint, "tmpfs", 0, "size=16m,mode=0755") != 0) {
    Refuse(pipeOut, "mounting a tmpfs");
  }
  if (::chdir(mountPoint) != 0 || ::chroot(".") != 0 || ::chdir("/") != 0) {
    Refuse(pipeOut, "changing the root");
  }
  ::setenv("BRELVANT_DRIVES", "/no-drive-table", 1);
  ::setenv("TMPDIR", "/", 1);
  support::platform::ReloadDriveTable();
}

}  // namespace throwaway_detail

// `operation` returns the child's exit code (0 to 120); it runs with "/" an empty tmpfs.
template <typename Operation>
ThrowawayOutcome RunInThrowawayRoot(Operation operation) {
  ThrowawayOutcome outcome;
  if (::geteuid() != 0) {
    outcome.reason = "needs root";
    return outcome;
  }
  char mountPoint[] = "/tmp/brelvant-throwaway-XXXXXX";
  int pipes[2];
  if (::mkdtemp(mountPoint) == nullptr || ::pipe2(pipes, O_CLOEXEC) != 0) {
    outcome.reason = "no temporary mount point";
    return outcome;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipes[0]);
    throwaway_detail::EnterThrowawayRoot(mountPoint, pipes[1]);
    const int code = operation();
    ::_exit(code < 0 || code > 120 ? 120 : code);
  }
  ::close(pipes[1]);
  char reason[512];
  const ssize_t got = child > 0 ? ::read(pipes[0], reason, sizeof reason) : -1;
  ::close(pipes[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  ::rmdir(mountPoint);
  if (child < 0) {
    outcome.reason = "fork failed";
  } else if (got > 0) {
    outcome.reason.assign(reason, static_cast<std::size_t>(got));
  } else {
    outcome.ran = true;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return outcome;
}

}  // namespace testing_support
