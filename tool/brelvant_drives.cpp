// brelvant-drives: lists the drive table as brelvant sees it, and checks it.
//
//   brelvant-drives          every letter: kind, directory or mount point, remote name, state
//   brelvant-drives check    every line read, every network mount point with a usable fstab
//                            entry, every fixed root present
//
// It only reads: the drive table, the mount table and the fstab. It never mounts anything, so it
// is safe to run while a server hangs. Exit codes, for scripts:
//   0  listed / the check found nothing wrong
//   1  the check found a problem (one line each on standard output)
//   2  unknown argument (usage on standard error)
//   3  there is no drive table file (the listing shows the built-in Z: alone)
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/platform/platform.h"

namespace {

using support::platform::DriveKind;
using support::platform::DriveState;
using support::platform::DriveTableEntry;
using support::platform::DriveTableSource;
using support::platform::MountEntry;

enum ExitCode : int { ExitOk = 0, ExitProblems = 1, ExitUsage = 2, ExitNoTable = 3 };

const char* KindName(DriveKind kind) {
  switch (kind) {
    case DriveKind::Fixed: return "fixed";
    case DriveKind::Removable: return "removable";
    case DriveKind::Cdrom: return "cdrom";
    case DriveKind::Ramdisk: return "ramdisk";
    case DriveKind::Network: return "network";
  }
  return "?";
}

// The tool's German, in plain ASCII so that it reads the same in every console code page.
const char* StateName(DriveState state) {
  switch (state) {
    case DriveState::Ready: return "OK";
    case DriveState::NotConnected: return "Nicht verbunden";
    case DriveState::Unavailable: return "Nicht verfuegbar";
  }
  return "?";
}

std::vector<DriveTableEntry> ReadTable() {
  std::vector<DriveTableEntry> entries;
  DriveTableEntry entry;
  while (support::platform::GetDriveTableEntry(static_cast<int>(entries.size()), &entry)) {
    entries.push_back(entry);
  }
  return entries;
}

DriveTableSource ReadSource() {
  DriveTableSource source;
  support::platform::GetDriveTableSource(&source);
  return source;
}

void PrintMissingTable(const DriveTableSource& source) {
  if (source.fileName[0]) {
    std::fprintf(stderr,
                 "brelvant-drives: keine Laufwerkstabelle: %s fehlt (siehe brelvant-drives(5))\n",
                 source.fileName);
  } else {
    std::fprintf(stderr,
                 "brelvant-drives: keine Laufwerkstabelle: weder BRELVANT_DRIVES noch "
                 "XDG_CONFIG_HOME noch HOME ist gesetzt\n");
  }
}

// Columns are padded to the longest value; the remote name of a local drive is "-", so that the
// state is always what follows the fourth field.
int ListDrives() {
  const DriveTableSource source = ReadSource();
  const std::vector<DriveTableEntry> entries = ReadTable();
  int directoryWidth = static_cast<int>(std::strlen("Verzeichnis"));
  int remoteWidth = static_cast<int>(std::strlen("Remote-Name"));
  for (const DriveTableEntry& entry : entries) {
    directoryWidth = std::max(directoryWidth, static_cast<int>(std::strlen(entry.root)));
    remoteWidth = std::max(remoteWidth, static_cast<int>(std::strlen(entry.remoteName)));
  }
  std::printf("%-3s %-9s %-*s %-*s %s\n", "Lw", "Art", directoryWidth, "Verzeichnis", remoteWidth,
              "Remote-Name", "Status");
  for (const DriveTableEntry& entry : entries) {
    const char* remote = entry.remoteName[0] ? entry.remoteName : "-";
    std::printf("%c:  %-9s %-*s %-*s %s\n", entry.letter, KindName(entry.kind), directoryWidth,
                entry.root, remoteWidth, remote, StateName(entry.state));
  }
  if (!source.present) {
    PrintMissingTable(source);
    return ExitNoTable;
  }
  return ExitOk;
}

// One line per problem; removable and CD-ROM roots may be missing while no medium is inserted.
int CountProblems(const DriveTableEntry& entry, const DriveTableSource& source) {
  if (entry.kind == DriveKind::Network && entry.mountEntry == MountEntry::Missing) {
    std::printf("%c: %s: kein Eintrag in %s\n", entry.letter, entry.root, source.fstabName);
    return 1;
  }
  if (entry.kind == DriveKind::Network && entry.mountEntry == MountEntry::Incomplete) {
    std::printf("%c: %s: Eintrag in %s ohne user,noauto\n", entry.letter, entry.root,
                source.fstabName);
    return 1;
  }
  const bool mustExist = entry.kind == DriveKind::Fixed || entry.kind == DriveKind::Ramdisk;
  if (mustExist && entry.state == DriveState::Unavailable) {
    std::printf("%c: %s: Verzeichnis fehlt\n", entry.letter, entry.root);
    return 1;
  }
  return 0;
}

int CheckDrives() {
  const std::vector<DriveTableEntry> entries = ReadTable();  // reads the table first
  const DriveTableSource source = ReadSource();
  if (!source.present) {
    PrintMissingTable(source);
    return ExitNoTable;
  }
  int problems = 0;
  if (!source.readable) {
    std::printf("%s: kann nicht gelesen werden\n", source.fileName);
    ++problems;
  }
  if (source.ignoredLines > 0) {
    std::printf("%s: %d Zeile(n) nicht gelesen\n", source.fileName, source.ignoredLines);
    ++problems;
  }
  for (const DriveTableEntry& entry : entries) problems += CountProblems(entry, source);
  if (problems > 0) return ExitProblems;
  std::printf("%s: in Ordnung\n", source.fileName);
  return ExitOk;
}

void PrintUsage(std::FILE* stream) {
  std::fprintf(stream,
               "Programmaufruf : brelvant-drives [check]\n\n"
               "          ohne Argument: alle Laufwerke der Laufwerkstabelle mit Status\n"
               "          check        : die Laufwerkstabelle pruefen\n");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  if (argc == 1) return ListDrives();
  if (argc == 2 && std::strcmp(argv[1], "check") == 0) return CheckDrives();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return ExitOk;
  }
  PrintUsage(stderr);
  return ExitUsage;
}
