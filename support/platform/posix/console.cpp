// The key wait and the program's own path.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/platform/platform.h"
#include "support/platform/posix/codepage.h"

namespace support::platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// What the signal handler needs to put the terminal back; written before the handlers exist.
termios gSavedTerminal{};
int gTerminalFd = -1;

// A signal that would end the process while the terminal is switched puts the terminal back
// first, then ends the process by that signal's default action, so the exit status tells why.
extern "C" void RestoreTerminalAndEnd(int signalNumber) {
  const int savedErrno = errno;
  ::tcsetattr(gTerminalFd, TCSANOW, &gSavedTerminal);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signalNumber, &defaultAction, nullptr);
  ::raise(signalNumber);  // delivered as soon as this handler returns
  errno = savedErrno;
}

struct SignalGuard {
  struct sigaction previous[kSignalCount] {};
  bool installed[kSignalCount]{};
};

// Only signals that would end the process by default get the handler: one the host program
// ignores or handles itself is left to the host program.
void InstallSignalGuard(SignalGuard& guard) {
  struct sigaction action {};
  action.sa_handler = RestoreTerminalAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kEndingSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kEndingSignals[i], nullptr, &guard.previous[i]) != 0) continue;
    const bool isDefault =
        !(guard.previous[i].sa_flags & SA_SIGINFO) && guard.previous[i].sa_handler == SIG_DFL;
    guard.installed[i] = isDefault && ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
}

void RemoveSignalGuard(const SignalGuard& guard) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (guard.installed[i]) ::sigaction(kEndingSignals[i], &guard.previous[i], nullptr);
  }
}

// Exactly one byte, never more, so nothing is taken from input that later readers expect.
int ReadOneByte(int fd) {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t count = ::read(fd, &byte, 1);
    if (count == 1) return byte;
    if (count < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

int ReadKeyNoEcho() {
  const int fd = STDIN_FILENO;
  termios saved{};
  if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0) return ReadOneByte(fd);

  termios keyMode = saved;
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;

  gSavedTerminal = saved;
  gTerminalFd = fd;
  SignalGuard guard;
  InstallSignalGuard(guard);
  ::tcsetattr(fd, TCSANOW, &keyMode);
  const int key = ReadOneByte(fd);
  ::tcsetattr(fd, TCSANOW, &saved);
  RemoveSignalGuard(guard);
  return key;
}

// The POSIX path as the kernel reports it ("/" separators, which the library's path functions
// accept), in the ANSI code page like every other text the library is given.
bool GetProgramPath(char* buffer, std::size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = '\0';
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    if (path.size() >= (std::size_t{1} << 20)) return false;
    path.resize(path.size() * 2);
  }
  std::string ansi;
  posix::Utf8ToAnsi(path, &ansi);
  if (ansi.size() + 1 > size) return false;
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  return true;
}

}  // namespace support::platform
