// Connects of remembered network drives: mount(8) in a session of its own, its output kept in
// an anonymous memory file (never a pipe, which a helper that lives on could fill or find
// closed), a deadline per connect, and on failure the mount point cleared again. See connect.h.
#include "support/platform/posix/connect.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "support/platform/drive_table.h"
#include "support/platform/posix/fstab.h"
#include "support/platform/posix/mount_point.h"
#include "support/platform/posix/network.h"

namespace support::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds NoticeAfter{1};
constexpr int MostAttempts = 2;
constexpr std::chrono::seconds RetryRoom{2};  // time that must remain for a second attempt
constexpr off_t OutputCapacity = 64 * 1024;   // what mount and its helpers may write
constexpr std::size_t MessageTail = 8192;     // of that, only the end is read
constexpr std::size_t MessageLimit = 300;

struct Connect {
  DriveEntry drive;
  Clock::time_point deadline;
  int timeoutSeconds = 0;
  std::unique_ptr<MountPointLock> lock;
  pid_t pid = -1;
  int output = -1;
  int attempts = 0;             // mount(8) runs so far
  Clock::time_point retryAt{};  // when a failed mount is tried again
  bool done = false;
  std::string cause;  // "" = connected; after a failed attempt, its reason
};

std::map<char, std::unique_ptr<Connect>>& Connects() {
  static std::map<char, std::unique_ptr<Connect>> connects;
  return connects;
}

ConnectObserver& Observer() {
  static ConnectObserver observer = nullptr;
  return observer;
}

void Tell(ConnectEvent event, const Connect& connect) {
  if (!Observer()) return;
  const char device[3] = {connect.drive.letter, ':', '\0'};
  Observer()(event, device, connect.drive.root.c_str(), connect.cause.c_str());
}

// mount's output goes to an anonymous memory file of a fixed size: a helper that lives on (ssh
// under sshfs) may go on writing into it, but it never grows, and never blocks the writer.
int MakeOutputFile() {
  const int fd = ::memfd_create("brelvant-mount", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (::ftruncate(fd, OutputCapacity) != 0 ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The end of what was written: the helpers share the file's offset with this descriptor, so
// the offset is where their output ends.
std::string ReadTail(int fd) {
  const off_t end = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR);
  if (end <= 0) return "";
  const off_t start = end > static_cast<off_t>(MessageTail) ? end - MessageTail : 0;
  std::string text(static_cast<std::size_t>(end - start), '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), start);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// Lines that point elsewhere instead of saying what went wrong.
bool IsHint(const std::string& line) {
  return line.rfind("Refer to ", 0) == 0 || line.rfind("mount: (hint)", 0) == 0 ||
         line.rfind("dmesg(1) may have more information", 0) == 0;
}

bool LooksSecret(std::string key) {
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"pass", "pwd", "secret", "token"}) {
    if (key.find(word) != std::string::npos) return true;
  }
  return false;
}

bool IsKeyCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Where the value that starts at `from` ends: a quoted value at its closing quote (or the end of
// the line), a bare one at a comma or blank. A quote inside a bare value is part of it.
std::size_t ValueEnd(const std::string& line, std::size_t from) {
  if (from < line.size() && (line[from] == '"' || line[from] == '\'')) {
    const std::size_t close = line.find(line[from], from + 1);
    return close == std::string::npos ? line.size() : close + 1;
  }
  while (from < line.size() && line[from] != ',' && line[from] != ' ') ++from;
  return from;
}

// "password=geheim" and "password=\"ge heim\"" become "password=***".
std::string WithoutSecrets(const std::string& line) {
  std::string result;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '=') {
      result += line[i++];
      continue;
    }
    std::size_t keyStart = result.size();
    while (keyStart > 0 && IsKeyCharacter(result[keyStart - 1])) --keyStart;
    result += line[i++];
    if (!LooksSecret(result.substr(keyStart))) continue;
    i = ValueEnd(line, i);
    result += "***";
  }
  return result;
}

bool StartMount(Connect& connect) {
  const std::string program = MountProgram();
  if (program.empty()) {
    connect.cause = "mount(8) ist nicht installiert";
    return false;
  }
  std::vector<std::string> arguments{"mount"};
  if (const char* fstab = std::getenv("BRELVANT_FSTAB"); fstab && *fstab) {
    arguments.emplace_back("-T");
    arguments.emplace_back(fstab);
  }
  arguments.push_back(connect.drive.root);
  if (connect.output >= 0) ::close(connect.output);
  connect.output = MakeOutputFile();
  ++connect.attempts;
  connect.pid = SpawnHelper(program, arguments, connect.output);
  if (connect.pid < 0) {
    connect.cause = "mount(8) konnte nicht gestartet werden";
    return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void Finish(Connect& connect) {
  connect.done = true;
  if (connect.output >= 0) ::close(connect.output);
  connect.output = -1;
  connect.pid = -1;
  connect.lock.reset();
}

// With the lock held: what keeps the drive from being mounted is found first, a file system
// left on the mount point that does not answer is taken away, then mount(8) starts.
void Begin(Connect& connect) {
  const std::string& mountPoint = connect.drive.root;
  if (IsConnected(mountPoint)) return Finish(connect);  // another run connected it meanwhile
  if (IsMounted(mountPoint) && !ClearMountPoint(mountPoint)) {
    connect.cause =
        "auf dem Einhaengepunkt haengt ein Dateisystem, das nicht antwortet und sich "
        "nicht loesen laesst";
  } else if (!IsDirectory(mountPoint)) {
    connect.cause = "Einhaengepunkt fehlt";
  } else if (MountEntryFor(mountPoint) == MountEntry::Missing) {
    connect.cause = "kein Eintrag in " + FstabFileName();
  } else if (StartMount(connect)) {
    return;
  }
  Finish(connect);
}

std::string ExitCause(const Connect& connect, int status) {
  const std::string message = LastMessageOf(ReadTail(connect.output));
  if (!message.empty()) return message;
  if (WIFEXITED(status)) return "mount(8) endete mit Status " + std::to_string(WEXITSTATUS(status));
  return "mount(8) endete durch Signal " + std::to_string(WTERMSIG(status));
}

// A mount that failed is tried once more after a moment, while time remains: a server under a
// log-on storm drops connections beyond its limit of unauthenticated ones (sshd's MaxStartups),
// and the runs that meet there should not all come back at the same instant.
void ScheduleRetry(Connect& connect) {
  connect.pid = -1;
  const int spread = static_cast<int>((::getpid() * 131 + connect.drive.letter * 71) % 600);
  connect.retryAt = Clock::now() + std::chrono::milliseconds(200 + spread);
}

// mount(8) has ended: the drive is connected only when it is mounted and answers; anything
// else it left on the mount point is taken away.
void Conclude(Connect& connect, bool reaped) {
  connect.cause.clear();  // an earlier attempt's reason no longer counts
  int status = 0;
  const bool exited = reaped && ::waitpid(connect.pid, &status, 0) == connect.pid;
  const bool succeeded = !exited || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string& mountPoint = connect.drive.root;
  if (!succeeded) {
    connect.cause = ExitCause(connect, status);
  } else if (!IsMounted(mountPoint)) {
    connect.cause = "mount(8) meldete Erfolg, aber auf dem Einhaengepunkt ist nichts eingehaengt";
  } else if (!FileSystemsAnswer({mountPoint}).front()) {
    connect.cause = "eingehaengt, aber das Dateisystem antwortet nicht";
  }
  if (!connect.cause.empty() && IsMounted(mountPoint)) ClearMountPoint(mountPoint);
  if (!succeeded && connect.attempts < MostAttempts &&
      Clock::now() + RetryRoom < connect.deadline) {
    return ScheduleRetry(connect);
  }
  Finish(connect);
}

void Advance(Connect& connect) {
  if (connect.done) return;
  if (connect.pid < 0 && connect.attempts > 0) {  // a retry is due
    if (Clock::now() >= connect.retryAt && !StartMount(connect)) Finish(connect);
    return;
  }
  if (connect.pid < 0) {
    if (connect.lock->TryAcquire()) Begin(connect);
    return;
  }
  switch (WaitForExit(connect.pid, std::chrono::milliseconds(0))) {
    case ChildEnd::Exited: return Conclude(connect, true);
    case ChildEnd::Gone: return Conclude(connect, false);
    case ChildEnd::StillRunning: return;
  }
}

// Every connect past its deadline is ended together: each mount's process group (mount and the
// helpers it started) gets SIGTERM, two seconds later SIGKILL; a process still stuck in the
// kernel five seconds after that is left behind. Whatever they left mounted is taken away.
void EndOverrunConnects() {
  const auto now = Clock::now();
  std::vector<Connect*> overrun;
  for (auto& [letter, connect] : Connects()) {
    if (connect->done || now < connect->deadline) continue;
    if (connect->pid >= 0 &&
        WaitForExit(connect->pid, std::chrono::milliseconds(0)) != ChildEnd::StillRunning) {
      Advance(*connect);  // it ended just in time: judged as any other ended mount
      continue;
    }
    if (connect->pid < 0) {  // waiting for another run's connect, or for a retry
      if (connect->attempts == 0 && !IsConnected(connect->drive.root)) {
        connect->cause = "ein anderer Aufruf verbindet das Laufwerk seit ueber " +
                         std::to_string(connect->timeoutSeconds) + " s";
      }
      Finish(*connect);
      continue;
    }
    ::kill(-connect->pid, SIGTERM);
    overrun.push_back(connect.get());
  }
  if (overrun.empty()) return;
  const auto graceEnd = Clock::now() + std::chrono::seconds(2);
  for (Connect* connect : overrun) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(graceEnd - Clock::now());
    WaitForExit(connect->pid, std::max(left, std::chrono::milliseconds(0)));
    ::kill(-connect->pid, SIGKILL);
  }
  const auto killEnd = Clock::now() + std::chrono::seconds(5);
  for (Connect* connect : overrun) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killEnd - Clock::now());
    if (WaitForExit(connect->pid, std::max(left, std::chrono::milliseconds(0))) ==
        ChildEnd::Exited) {
      ::waitpid(connect->pid, nullptr, 0);
    }
    connect->cause = "keine Verbindung innerhalb von " + std::to_string(connect->timeoutSeconds) +
                     " s (BRELVANT_MOUNT_TIMEOUT)";
    if (IsMounted(connect->drive.root)) ClearMountPoint(connect->drive.root);
    Finish(*connect);
  }
}

Connect& NewConnect(const DriveEntry& drive) {
  auto connect = std::make_unique<Connect>();
  connect->drive = drive;
  connect->timeoutSeconds = MountTimeoutSeconds();
  connect->deadline = Clock::now() + std::chrono::seconds(connect->timeoutSeconds);
  connect->lock = std::make_unique<MountPointLock>(drive.root);
  Connect& made = *connect;
  Connects()[drive.letter] = std::move(connect);
  Advance(made);
  return made;
}

}  // namespace

void StartConnect(const DriveEntry& drive) {
  if (Connects().count(drive.letter) || IsConnected(drive.root)) return;
  NewConnect(drive);
}

bool IsConnectPending(char letter) { return Connects().count(letter) > 0; }

bool ConnectDrive(const DriveEntry& drive) {
  auto found = Connects().find(drive.letter);
  if (found == Connects().end() && IsConnected(drive.root)) return true;
  Connect& connect = found != Connects().end() ? *found->second : NewConnect(drive);
  const auto waitingSince = Clock::now();
  bool told = false;
  while (!connect.done) {
    // Every started connect moves on, not only this one: a lock freed by another run or a
    // retry that is due is taken up at once.
    for (auto& [letter, started] : Connects()) Advance(*started);
    if (connect.done) break;
    EndOverrunConnects();  // this one and any other started connect whose time is up
    if (connect.done) break;
    if (!told && Clock::now() - waitingSince >= NoticeAfter) {
      Tell(ConnectEvent::Waiting, connect);
      told = true;
    }
    PauseBriefly();
  }
  Tell(ConnectEvent::Finished, connect);
  const bool connected = connect.cause.empty();
  Connects().erase(drive.letter);
  return connected;
}

void SetObserver(ConnectObserver observer) { Observer() = observer; }

std::string LastMessageOf(const std::string& output) {
  std::istringstream lines(output);
  std::string line, last;
  while (std::getline(lines, line)) {
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    const std::size_t end = line.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    line.erase(end + 1);
    line.erase(0, line.find_first_not_of(' '));
    if (!IsHint(line)) last = line;
  }
  last = WithoutSecrets(last);
  if (last.size() > MessageLimit) {
    std::size_t cut = MessageLimit - 3;
    while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) --cut;  // UTF-8
    last = last.substr(0, cut) + "...";
  }
  return last;
}

}  // namespace support::platform::posix
