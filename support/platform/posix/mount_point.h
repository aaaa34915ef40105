#pragma once
// What the network provider does to a mount point besides mounting it: asking whether the file
// system on it answers, taking away one that does not, and keeping two connects of the same
// mount point (two brelvant runs at log-on) from working on it at once. Nothing here ever waits
// on a file system that may hang: a question goes to a child process that is given up after a
// bound. Internal to the posix backend.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace support::platform::posix {

// How long a mounted file system may take to answer statvfs before it counts as not answering.
inline constexpr std::chrono::milliseconds AnswerBound{2000};

// Whether the file systems mounted on each directory answer: statvfs in one child process per
// directory, all asked at once and all given up together after `bound`. A refusal (EACCES, as
// FUSE gives other users) is an answer; "not connected", an I/O error or silence is not. A
// directory with nothing mounted counts as answering. Verdicts are kept for a few seconds per
// mount (the same mount ID), so the questions of one run about one mount cost one probe.
std::vector<bool> FileSystemsAnswer(const std::vector<std::string>& directories,
                                    std::chrono::milliseconds bound = AnswerBound);

// Mounted (the mount table lists it) and answering.
bool IsConnected(const std::string& mountPoint);

// The file system type of the topmost mount on the directory ("" when none).
std::string MountedType(const std::string& directory);

// Takes away whatever is mounted on the mount point, lazily and without touching it: as root
// umount2(MNT_DETACH); otherwise `fusermount3 -u -z` for a FUSE mount and `umount -l` for others
// (which the fstab must allow the user). Stacked mounts are taken one by one. True when nothing
// is mounted there afterwards.
bool ClearMountPoint(const std::string& mountPoint);

// A lock that keeps other processes of the same user from connecting the same mount point at
// the same time; released when the object ends. The lock file lives in $XDG_RUNTIME_DIR/brelvant
// or else /tmp/brelvant-<uid>; where none can be made the lock is granted without one.
class MountPointLock {
 public:
  explicit MountPointLock(const std::string& mountPoint);
  ~MountPointLock();
  MountPointLock(const MountPointLock&) = delete;
  MountPointLock& operator=(const MountPointLock&) = delete;

  bool TryAcquire();  // does not wait
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// A helper program (mount, umount, fusermount3) started with an argument vector and no shell,
// in a session of its own without a terminal, standard input from /dev/null, standard output
// and error to `outputFd` (or /dev/null when it is -1), no other inherited descriptor, default
// signal handling, and the caller's environment without what could open a password window.
// -1 when it cannot be started.
pid_t SpawnHelper(const std::string& program, const std::vector<std::string>& arguments,
                  int outputFd);

// The first of the fixed install locations that holds an executable, or "".
std::string FirstExecutable(const std::vector<const char*>& candidates);

// How a helper ended, seen without reaping it: a zombie keeps its process-group id from being
// reused, so the group can still be signalled safely.
enum class ChildEnd { Exited, Gone, StillRunning };
ChildEnd WaitForExit(pid_t pid, std::chrono::milliseconds limit);

// The 10 ms between two looks at helpers and probes that run on their own.
void PauseBriefly();

}  // namespace support::platform::posix
