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
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"

namespace {

using support::platform::DriveKind;
using support::platform::DriveState;
using support::platform::DriveTableEntry;
using support::platform::DriveTableSource;
using support::platform::MountEntry;

enum ExitCode : int { ExitOk = 0, ExitProblems = 1, ExitUsage = 2, ExitNoTable = 3 };

// The tool's German, in plain ASCII so that it reads the same in every console code page.
const char* StateName(DriveState state) {
  switch (state) {
    case DriveState::Ready: return "OK";
    case DriveState::NotConnected: return "Nicht verbunden";
    case DriveState::Unavailable: return "Nicht verfuegbar";
    case DriveState::NotAnswering: return "Keine Antwort";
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

// The next character of UTF-8 text and its byte count; a byte that starts no valid sequence is
// one character of its own (a single-byte code page's text stays one column a byte).
char32_t NextCharacter(const unsigned char* text, int* length) {
  const unsigned char lead = text[0];
  const int size = lead < 0x80           ? 1
                   : (lead >> 5) == 0x6  ? 2
                   : (lead >> 4) == 0xE  ? 3
                   : (lead >> 3) == 0x1E ? 4
                                         : 0;
  char32_t value = size == 1 ? lead : size == 2 ? lead & 0x1F : size == 3 ? lead & 0x0F : lead & 7;
  for (int i = 1; i < size; ++i) {
    if ((text[i] & 0xC0) != 0x80) {
      *length = 1;
      return lead;
    }
    value = (value << 6) | (text[i] & 0x3F);
  }
  *length = size == 0 ? 1 : size;
  return size == 0 ? lead : value;
}

// Columns a character takes on a terminal: combining marks none, East Asian wide characters
// and emoji two, everything else one.
int ColumnsOf(char32_t c) {
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F)) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

int DisplayWidth(const char* text) {
  int width = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes) {
    int length = 1;
    width += ColumnsOf(NextCharacter(bytes, &length));
    bytes += length;
  }
  return width;
}

// The text and blanks up to `width` columns, so that columns stay aligned with ö or 日本 in a
// path.
void PrintPadded(const char* text, int width) {
  std::printf("%s%*s", text, std::max(0, width - DisplayWidth(text)), "");
}

// Columns are padded to the widest value; the remote name of a local drive is "-", so that the
// state is always what follows the fourth field.
int ListDrives() {
  const DriveTableSource source = ReadSource();
  const std::vector<DriveTableEntry> entries = ReadTable();
  int directoryWidth = DisplayWidth("Verzeichnis");
  int remoteWidth = DisplayWidth("Remote-Name");
  for (const DriveTableEntry& entry : entries) {
    directoryWidth = std::max(directoryWidth, DisplayWidth(entry.root));
    remoteWidth = std::max(remoteWidth, DisplayWidth(entry.remoteName));
  }
  std::printf("%-3s %-9s ", "Lw", "Art");
  PrintPadded("Verzeichnis", directoryWidth);
  std::printf(" ");
  PrintPadded("Remote-Name", remoteWidth);
  std::printf(" %s\n", "Status");
  for (const DriveTableEntry& entry : entries) {
    const char* remote = entry.remoteName[0] ? entry.remoteName : "-";
    std::printf("%c:  %-9s ", entry.letter, support::platform::DriveKindName(entry.kind));
    PrintPadded(entry.root, directoryWidth);
    std::printf(" ");
    PrintPadded(remote, remoteWidth);
    std::printf(" %s\n", StateName(entry.state));
  }
  if (!source.present) {
    PrintMissingTable(source);
    return ExitNoTable;
  }
  return ExitOk;
}

// One line per problem; removable and CD-ROM roots may be missing while no medium is inserted.
int CountProblems(const DriveTableEntry& entry, const DriveTableSource& source) {
  if (entry.kind == DriveKind::Network && entry.state == DriveState::Unavailable) {
    std::printf("%c: %s: Einhaengepunkt fehlt\n", entry.letter, entry.root);
    return 1;
  }
  if (entry.kind == DriveKind::Network && entry.mountEntry == MountEntry::Missing) {
    std::printf("%c: %s: kein Eintrag in %s\n", entry.letter, entry.root, source.fstabName);
    return 1;
  }
  if (entry.kind == DriveKind::Network && entry.mountEntry == MountEntry::Incomplete) {
    std::printf("%c: %s: Eintrag in %s ohne user: mount(8) haengt ihn nur fuer root ein\n",
                entry.letter, entry.root, source.fstabName);
    return 1;
  }
  const bool mustExist = entry.kind == DriveKind::Fixed || entry.kind == DriveKind::Ramdisk;
  if (mustExist && entry.state == DriveState::Unavailable) {
    std::printf("%c: %s: Verzeichnis fehlt\n", entry.letter, entry.root);
    return 1;
  }
  return 0;
}

// The system's reason why the table file cannot be read, as reading it shows.
std::string ReadFailure(const char* fileName) {
  errno = 0;
  std::FILE* file = std::fopen(fileName, "r");
  if (!file) return std::strerror(errno);
  char byte;
  const bool failed = std::fread(&byte, 1, 1, file) != 1 && std::ferror(file);
  const int error = errno;
  std::fclose(file);
  return failed && error != 0 ? std::strerror(error) : "";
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
    const std::string reason = ReadFailure(source.fileName);
    std::printf("%s: kann nicht gelesen werden%s%s\n", source.fileName, reason.empty() ? "" : ": ",
                reason.c_str());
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
