// brelvant: reconnects the user's remembered network drives.
//
//   brelvant ALL [/X]     every remembered drive from D: to Z:
//   brelvant G[:] [/X]    only drive G:
//
// Without /X (any case, as the second or a later argument) the tool waits for one key before it
// ends, so that a window opened for it stays readable. Every run ends with exit code 0.
//
// There is no application-framework start-up on this platform, so the framework failure (its
// message and exit code 1) cannot occur; the run starts with the library's start-up.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <string>

#include "support/drives/reconnect.h"
#include "support/foundation/library_state.h"
#include "support/foundation/paths.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"

namespace {

// The maker's notice is kept ASCII so that the banner reads the same in every console code page.
constexpr const char* Banner = "BRELVANT.EXE V2.0, (c) brelvant developers";

// The process's own argument strings are never changed; only a-z are upper-cased.
std::string UpperCasedArgument(const char* argument) {
  std::string copy(argument);
  for (char& c : copy) {
    c = support::UpperCaseLetter(c);
  }
  return copy;
}

bool SuppressesKeyWait(const char* argument) {
  return UpperCasedArgument(argument).compare(0, 2, "/X") == 0;
}

// One character, or two whose second is ":"; anything else ends the run silently.
bool NamesOneDrive(const std::string& first) {
  if (first.size() == 1) return true;
  return first.size() == 2 && first[1] == ':';
}

void PrintUsage() {
  std::printf("\n%s\n", Banner);
  std::printf(
      "\nProgrammaufruf : brelvant.exe <'ALL' oder Laufwerksbuchstabe> [Parameter (optional)]\n\n");
  std::printf("          'brelvant.exe' verbindet alle persistenten Netzwerklaufwerke\n");
  std::printf("          (im Arbeitsplatz sichtbar).\n");
  std::printf("\n");
  std::printf("          Im Falle eines einzelnen Laufwerksbuchstabens\n");
  std::printf("          wird nur das eine Netzwerklaufwerk verbunden.\n");
  std::printf("\n");
  std::printf("          [Parameter (optional)]\n");
  std::printf("          /X   ohne abschliessende Eingabeaufforderung.\n");
}

// A first run without a drive table reconnects nothing and prints nothing; this one line on
// standard error says where the table was looked for. Standard output stays as it is.
void HintWhenNoDriveTable() {
  support::platform::DriveTableSource source;
  support::platform::GetDriveTableSource(&source);
  if (source.present) return;
  const char* file = source.fileName[0] ? source.fileName : "~/.config/brelvant/drives";
  std::fprintf(stderr,
               "brelvant: keine Laufwerkstabelle: %s fehlt; 'brelvant-drives' zeigt die "
               "Laufwerke, siehe brelvant-drives(5)\n",
               file);
}

// Connect progress on standard error; standard output keeps only the result lines. On a
// terminal a connect that takes longer than a second shows "G: wird verbunden …" until the
// result replaces it. Every drive that stays unconnected gets one line with its reason.
bool noticeShown = false;

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(2) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

void ShowConnectProgress(support::platform::ConnectEvent event, const char* localName,
                         const char* target, const char* cause) {
  if (event == support::platform::ConnectEvent::Waiting) {
    if (!StandardErrorIsTerminal()) return;
    std::fprintf(stderr, "%s wird verbunden \u2026", localName);
    std::fflush(stderr);
    noticeShown = true;
    return;
  }
  if (noticeShown) std::fputs("\r\033[K", stderr);  // the result line takes its place
  noticeShown = false;
  if (cause && *cause) {
    std::fprintf(stderr, "brelvant: %s %s nicht verbunden: %s\n", localName, target, cause);
  }
  std::fflush(stderr);
}

void WaitForKey() {
  // Everything printed so far must be visible while the tool waits.
  std::fflush(stdout);
  support::platform::ReadKeyNoEcho();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A reader that went away makes the output fail instead of ending the run by a signal: every
  // run ends with exit code 0.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  support::InitSupportLibrary();

  if (argc < 2) {
    PrintUsage();
    WaitForKey();
    return 0;
  }

  bool waitForKey = true;
  for (int i = 2; i < argc; ++i) {
    if (SuppressesKeyWait(argv[i])) waitForKey = false;
  }

  std::string first = UpperCasedArgument(argv[1]);
  if (first == "ALL") {
    HintWhenNoDriveTable();
    support::platform::SetConnectObserver(ShowConnectProgress);
    // Every drive's connect runs at once, so drives whose servers hang share one time bound.
    support::platform::BeginConnectingRemembered();
    support::ReconnectAllNetworkDrives(true);
  } else if (NamesOneDrive(first)) {
    HintWhenNoDriveTable();
    support::platform::SetConnectObserver(ShowConnectProgress);
    support::PrintReconnectStatus(first[0], support::ReconnectNetworkDrive(first[0]));
  } else {
    return 0;
  }
  if (waitForKey) WaitForKey();
  return 0;
}
