#pragma once
// A real network share on loopback for end-to-end tests: a private sshd on 127.0.0.1 and a free
// port, with its own configuration, host key, client key and authorized keys in a temporary
// folder (nothing of the machine's own SSH set-up is read or changed), a test fstab with a
// fuse.sshfs entry for a mount point, and a drive table that remembers G: as a network drive for
// that mount point with the remote name \\127.0.0.1\share.
//
// Start() says why the machine cannot serve such a share (no FUSE, no sshd, no sshfs, mounting
// not permitted) so that a test can skip with that reason. The destructor always unmounts and
// stops the sshd it started, by its process id.
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/testing/child_process.h"
#include "tests/testing/mount_table.h"
#include "tests/testing/temp_dir.h"

namespace testing_support {

inline constexpr const char* ShareRemoteName = "\\\\127.0.0.1\\share";
inline constexpr char ShareLetter = 'G';

// The first of `names` that is an executable file in PATH (or is itself such a path), or "".
inline std::string FindProgram(const std::vector<std::string>& names) {
  const char* pathVariable = std::getenv("PATH");
  std::string searchPath = pathVariable ? pathVariable : "";
  searchPath += ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  for (const std::string& name : names) {
    if (name.find('/') != std::string::npos) {
      if (::access(name.c_str(), X_OK) == 0) return name;
      continue;
    }
    std::istringstream directories(searchPath);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
      std::string candidate = directory + "/" + name;
      if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

class SshfsShare {
 public:
  SshfsShare() = default;
  SshfsShare(const SshfsShare&) = delete;
  SshfsShare& operator=(const SshfsShare&) = delete;
  ~SshfsShare() {
    for (pid_t pid : frozen_) ::kill(pid, SIGCONT);  // a frozen connection would block unmounting
    Unmount();
    StopServer();
  }

  // Prepares the folder, starts sshd and proves with one plain mount and unmount that this
  // machine can serve the share. False with the reason in *whyNot otherwise.
  bool Start(std::string* whyNot) {
    if (!FindTools(whyNot) || !FuseUsable(whyNot)) return false;
    std::filesystem::create_directories(ExportDir());
    std::filesystem::create_directories(MountPoint());
    folder_.Write("export/x.txt", "share content\n");
    if (!MakeKeys(whyNot)) return false;
    port_ = FreeLoopbackPort();
    if (port_ == 0) return Fail(whyNot, "no free port on 127.0.0.1");
    WriteServerConfig();
    WriteFstab();
    WriteDriveTable();
    if (!StartServer(whyNot)) return false;
    return ProbeMount(whyNot);
  }

  // Environment for the tool and the library: this drive table and fstab, and a configuration
  // home inside the folder so that the machine's own drive table never applies.
  EnvironmentOverrides Environment() const {
    return {{"BRELVANT_DRIVES", DriveTable()},
            {"BRELVANT_FSTAB", Fstab()},
            {"XDG_CONFIG_HOME", Path("config")},
            {"HOME", Path("home")}};
  }

  std::string Path(const std::string& relative) const {
    return (folder_.path() / relative).string();
  }
  std::string ExportDir() const { return Path("export"); }
  std::string MountPoint() const { return Path("mnt"); }
  std::string Fstab() const { return Path("fstab"); }
  std::string DriveTable() const { return Path("drives"); }
  std::string ServerLog() const {
    return ReadWholeFile(Path("sshd.log")) + ReadWholeFile(Path("sshd.log.err"));
  }
  int Port() const { return port_; }

  bool Mounted() const { return IsMountPoint(MountPoint()); }

  // Mounts the share as a user would by hand, without the library.
  bool Mount() {
    return RunToEnd({mount_, "-T", Fstab(), MountPoint()}, Path("mount.log"), 60) == 0 && Mounted();
  }

  // FUSE's own unmount first; the kernel's, then a lazy one, if the share is still there.
  bool Unmount() {
    if (!Mounted()) return true;
    if (!fusermount_.empty()) RunToEnd({fusermount_, "-u", MountPoint()}, Path("umount.log"), 30);
    if (Mounted()) RunToEnd({umount_, MountPoint()}, Path("umount.log"), 30);
    if (Mounted()) RunToEnd({umount_, "-l", MountPoint()}, Path("umount.log"), 30);
    return !Mounted();
  }

  // Lets the unprivileged user `owner` mount the share through this fixture's fstab: the folder,
  // the client key and the mount point become its to use; the login on the server stays root's.
  void HandTo(uid_t owner) {
    ::chmod(folder_.str().c_str(), 0755);
    ::chown(Path("client_key").c_str(), owner, static_cast<gid_t>(-1));
    ::chown(MountPoint().c_str(), owner, static_cast<gid_t>(-1));
  }

  // The server keeps its port but answers nothing: new connections hang at the SSH greeting,
  // and the connections it serves already (each in a process of its own) stop answering too.
  void FreezeServer() {
    if (server_.pid() <= 0 || !server_.Running()) return;
    frozen_ = ProcessTree(server_.pid());
    for (pid_t pid : frozen_) ::kill(pid, SIGSTOP);
  }

  void StopServer() {
    for (pid_t pid : frozen_) ::kill(pid, SIGCONT);
    frozen_.clear();
    if (server_.pid() <= 0 || !server_.Running()) return;
    ::kill(server_.pid(), SIGCONT);
    ::kill(server_.pid(), SIGTERM);
    server_.WaitForExit(20);  // the watchdog kills it if it ignores the request
  }

 private:
  static bool Fail(std::string* whyNot, const std::string& reason) {
    *whyNot = reason;
    return false;
  }

  bool FindTools(std::string* whyNot) {
    sshd_ = FindProgram({"/usr/sbin/sshd", "sshd"});
    sshKeygen_ = FindProgram({"ssh-keygen"});
    sshfs_ = FindProgram({"sshfs"});
    mount_ = FindProgram({"/usr/bin/mount", "/bin/mount", "mount"});
    umount_ = FindProgram({"/usr/bin/umount", "/bin/umount", "umount"});
    fusermount_ = FindProgram({"fusermount3", "fusermount"});
    if (sshd_.empty()) return Fail(whyNot, "sshd is not installed (package openssh-server)");
    if (sshKeygen_.empty()) return Fail(whyNot, "ssh-keygen is not installed (openssh-client)");
    if (sshfs_.empty()) return Fail(whyNot, "sshfs is not installed (package sshfs)");
    if (mount_.empty() || umount_.empty()) return Fail(whyNot, "mount(8) is not installed");
    return true;
  }

  // The process and all its descendants, found through the parent ids in /proc.
  static std::vector<pid_t> ProcessTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
      if (pid <= 0) continue;
      const std::string stat = ReadWholeFile(entry.path().string() + "/stat");
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 1));
      std::string state;
      pid_t parent = 0;
      if (rest >> state >> parent) parents.emplace_back(pid, parent);
    }
    std::vector<pid_t> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
      for (const auto& [pid, parent] : parents) {
        if (parent == tree[i]) tree.push_back(pid);
      }
    }
    return tree;
  }

  static bool FuseUsable(std::string* whyNot) {
    int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return Fail(whyNot, "FUSE is not available here (/dev/fuse cannot be opened)");
    ::close(fd);
    return true;
  }

  bool MakeKeys(std::string* whyNot) {
    for (const char* key : {"host_key", "client_key"}) {
      if (RunToEnd({sshKeygen_, "-q", "-t", "ed25519", "-N", "", "-f", Path(key)},
                   Path("keygen.log")) != 0) {
        return Fail(whyNot, "ssh-keygen failed: " + ReadWholeFile(Path("keygen.log.err")));
      }
    }
    std::filesystem::copy_file(Path("client_key.pub"), Path("authorized_keys"));
    return true;
  }

  static int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
  }

  static std::string UserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "root";
  }

  void WriteServerConfig() const {
    std::ofstream config(Path("sshd_config"));
    config << "ListenAddress 127.0.0.1\n"
           << "Port " << port_ << "\n"
           << "HostKey " << Path("host_key") << "\n"
           << "AuthorizedKeysFile " << Path("authorized_keys") << "\n"
           << "PidFile " << Path("sshd.pid") << "\n"
           << "StrictModes no\n"
           << "PermitRootLogin prohibit-password\n"
           << "PubkeyAuthentication yes\n"
           << "PasswordAuthentication no\n"
           << "KbdInteractiveAuthentication no\n"
           << "UsePAM no\n"
           << "Subsystem sftp internal-sftp\n";
  }

  // noauto,user: the entry a Linux user writes for a drive that is mounted on request.
  void WriteFstab() const {
    std::ofstream fstab(Fstab());
    fstab << UserName() << "@127.0.0.1:" << ExportDir() << " " << MountPoint()
          << " fuse.sshfs noauto,user,port=" << port_ << ",IdentityFile=" << Path("client_key")
          << ",BatchMode=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null"
          << ",LogLevel=ERROR,ServerAliveInterval=5,ServerAliveCountMax=3 0 0\n";
  }

  void WriteDriveTable() const {
    std::filesystem::create_directories(Path("config"));
    std::filesystem::create_directories(Path("home"));
    std::ofstream drives(DriveTable());
    drives << "# the loopback share of the end-to-end tests\n"
           << "Z: fixed /\n"
           << ShareLetter << ": network " << MountPoint() << " " << ShareRemoteName << "\n";
  }

  bool StartServer(std::string* whyNot) {
    // The privilege-separation directory sshd insists on; standard on any system with sshd.
    ::mkdir("/run/sshd", 0755);
    if (!server_.Start({sshd_, "-D", "-e", "-f", Path("sshd_config")}, {}, Path("sshd.log"),
                       false)) {
      return Fail(whyNot, "sshd could not be started");
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ServerLog().find("Server listening on 127.0.0.1") != std::string::npos) return true;
      if (!server_.Running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Fail(whyNot, "sshd did not start listening: " + ServerLog());
  }

  bool ProbeMount(std::string* whyNot) {
    if (!Mount()) {
      return Fail(whyNot,
                  "this machine cannot mount an sshfs share: " + ReadWholeFile(Path("mount.log")) +
                      ReadWholeFile(Path("mount.log.err")));
    }
    if (!Unmount()) return Fail(whyNot, "the probe mount could not be unmounted");
    return true;
  }

  TempDir folder_;
  ChildProcess server_;
  int port_ = 0;
  std::string sshd_, sshKeygen_, sshfs_, mount_, umount_, fusermount_;
  std::vector<pid_t> frozen_;
};

}  // namespace testing_support
