// Linux only: the posix provider's texts and drive table reports.
// The texts a user reads about drives that do not work: mount's last message as it is passed on
// (one line, bounded, no password), the naming of an unusable BRELVANT_MOUNT_TIMEOUT, and the
// drive table reader's German reports of lines it ignores.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/posix/connect.h"
#include "support/platform/posix/drive_table.h"
#include "support/platform/posix/network.h"
#include "tests/testing/temp_dir.h"

namespace {

namespace posix = support::platform::posix;
using testing_support::TempDir;

// `count` times `c`, then `tail`; built by appending, since GCC 12 wrongly warns of an
// out-of-bounds copy in std::string(n, c) + "..." at -O2.
std::string Repeated(char c, std::size_t count, const std::string& tail) {
  std::string text(count, c);
  text += tail;
  return text;
}

// The last line that is neither blank nor a hint wins, and secrets are masked in it. A key counts
// in any case and also as the end of a longer word, as in sshpass. A plain value ends at a blank
// or comma, a quoted one at its closing quote, so 'a b,c' disappears whole. A quote inside a plain
// value opens nothing: secret=ab"cd,e keeps its ,e.
TEST(MountMessage, TheLastLineThatSaysSomethingWithoutSecrets) {
  struct Case {
    const char* name;
    std::string output;
    std::string expected;
  } cases[] = {
      {"nothing", "", ""},
      {"one line", "mount: /mnt/p: can't find in /etc/fstab.\n",
       "mount: /mnt/p: can't find in /etc/fstab."},
      {"the last of several, blank lines passed over", "ssh: connect\n\nread: Connection reset\n\n",
       "read: Connection reset"},
      {"hints passed over",
       "mount error(13): Permission denied\nRefer to the mount.cifs(8) manual page (e.g. man "
       "mount.cifs) and kernel log messages (dmesg)\n",
       "mount error(13): Permission denied"},
      {"util-linux's dmesg hint",
       "mount: /m: wrong fs type.\n       dmesg(1) may have more "
       "information after failed mount system call.\n",
       "mount: /m: wrong fs type."},
      {"password values", "opts rw,password=geheim,pass=x y,Passwd=z,user=anna,sshpass=\"q\"\n",
       "opts rw,password=***,pass=*** y,Passwd=***,user=anna,sshpass=***"},
      {"quoted password values, whole", "token='a b,c' pwd=\"x y\" secret=ab\"cd,e\n",
       "token=*** pwd=*** secret=***,e"},
      {"control characters become blanks", "bad\ttab\x1b[31mred\rcr\n", "bad tab [31mred cr"},
      {"no newline at the end", "last words", "last words"},
      {"long lines are cut", std::string(500, 'x'), Repeated('x', 297, "...")},
      {"cut between characters, not inside one",
       Repeated('x', 296, "\xc3\xb6\xc3\xb6" + std::string(50, 'x')), Repeated('x', 296, "...")},
  };
  // The length cases share a limit of 300 bytes with the dots included: 500 letters keep 297.
  // Where 296 letters are followed by the two-byte ö, keeping 297 would split that character, so
  // the cut moves back to 296.
  for (const Case& each : cases) {
    EXPECT_EQ(posix::LastMessageOf(each.output), each.expected) << each.name;
  }
}

// No text or an empty one is no problem to report. Otherwise only digits are accepted, and their
// value counts rather than their length: 000000000030 is 30 and passes, 0000 is 0 and does not.
// Signs and leading blanks, which strtol would take, are named, and so is a number too large for
// 64 bits.
TEST(MountTimeoutSetting, WhatIsNoPositiveNumberOfSecondsIsNamed) {
  struct Case {
    const char* text;
    bool named;
  } cases[] = {
      {nullptr, false},       {"", false},     {"1", false},   {"05", false},
      {"3600", false},        {"0030", false}, {"5s", true},   {"0", true},
      {"-5", true},           {"+5", true},    {" 5", true},   {"3601", true},
      {"1.5", true},          {"abc", true},   {"0000", true}, {"99999999999999999999", true},
      {"000000000030", false}};
  for (const Case& each : cases) {
    const std::string problem = posix::MountTimeoutProblem(each.text);
    EXPECT_EQ(!problem.empty(), each.named) << (each.text ? each.text : "(null)");
    if (each.named) {
      // The message quotes at most 40 characters of the setting and marks a cut with dots; the
      // texts in this table are shorter and appear whole.
      EXPECT_EQ(problem, std::string("BRELVANT_MOUNT_TIMEOUT=\"") +
                             std::string(each.text).substr(0, 40) +
                             (std::string(each.text).size() > 40 ? "..." : "") +
                             "\" ist keine Zahl von Sekunden zwischen 1 und 3600; es gelten 30 s");
    }
  }
}

// Standard error of this process while the table text is read.
std::string TableReport(const TempDir& temp, const std::string& text) {
  std::fflush(stderr);
  // Keeps the real standard error reachable through a second descriptor while 2 is redirected.
  const int saved = ::dup(2);
  const std::string file = temp.str() + "/stderr";
  const int capture = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(capture, 2);
  ::close(capture);
  // The second argument is the name that opens each report, as in drives:1:.
  posix::LoadDriveTableText(text, "drives");
  // Pushes out buffered text while 2 still leads to the file; later it would land on the real
  // standard error and be missing from the result.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  return temp.Read("stderr");
}

TEST(DriveTableReport, EachIgnoredLineIsNamedInGermanWithTheWordAtFault) {
  struct Case {
    const char* name;
    const char* text;
    const char* report;  // "" = nothing reported
  } cases[] = {
      {"good lines", "Z: fixed /\nG: network /mnt/g \\\\srv\\g  # comment\n\n", ""},
      {"no drive letter", "GG: fixed /x\n",
       "drives:1: Zeile der Laufwerkstabelle ignoriert: 'GG:' ist kein Laufwerksbuchstabe mit "
       "Doppelpunkt (wie 'G:')\n"},
      {"unknown kind", "\nG: netwerk /mnt/g \\\\srv\\g\n",
       "drives:2: Zeile der Laufwerkstabelle ignoriert: unbekannte Art 'netwerk' (fixed, "
       "removable, cdrom, ramdisk oder network)\n"},
      {"kind missing", "G:\n",
       "drives:1: Zeile der Laufwerkstabelle ignoriert: die Art fehlt (fixed, removable, cdrom, "
       "ramdisk oder network)\n"},
      {"relative directory", "T: fixed daten\n",
       "drives:1: Zeile der Laufwerkstabelle ignoriert: das Verzeichnis 'daten' ist kein "
       "absoluter Pfad\n"},
      {"network without remote name", "G: network /mnt/g\n",
       "drives:1: Zeile der Laufwerkstabelle ignoriert: dem Netzlaufwerk fehlt der Remote-Name\n"},
      {"a mount point holding a blank", "G: network /mnt/mein Laufwerk \\\\srv\\g\n",
       "drives:1: Zeile der Laufwerkstabelle ignoriert: zu viele Felder ab '\\\\srv\\g'; "
       "Leerzeichen trennen die Felder, so endet das Verzeichnis '/mnt/mein' vor 'Laufwerk' (ein "
       "Verzeichnis mit Leerzeichen ist nicht moeglich)\n"},
      {"a local directory holding a blank", "T: fixed /srv/meine daten\n",
       "drives:1: Zeile der Laufwerkstabelle ignoriert: zu viele Felder ab 'daten'; Leerzeichen "
       "trennen die Felder, so endet das Verzeichnis '/srv/meine' vor 'daten' (ein Verzeichnis "
       "mit Leerzeichen ist nicht moeglich)\n"},
      {"a letter defined twice", "G: network /mnt/g \\\\srv\\g\nT: fixed /t\ng: fixed /other\n",
       "drives:3: Zeile der Laufwerkstabelle ignoriert: Laufwerk 'G:' ist schon in Zeile 1 "
       "festgelegt\n"},
  };
  for (const Case& each : cases) {
    TempDir temp;
    EXPECT_EQ(TableReport(temp, each.text), each.report) << each.name;
    // Each table here has at most one bad line, and the count belongs to the latest load: after
    // several bad tables in a row it is still 1.
    EXPECT_EQ(posix::IgnoredDriveTableLines(), *each.report ? 1 : 0) << each.name;
  }
}

// Of a letter defined twice the first line counts; the second never changes the drive silently.
TEST(DriveTableReport, TheFirstLineOfALetterCounts) {
  TempDir temp;
  // Called for its loading; the report about the second line is captured and dropped, which keeps
  // it out of the test output.
  TableReport(temp, "G: network /mnt/g \\\\srv\\g\nG: fixed /other\n");
  const std::optional<posix::DriveEntry> drive = posix::LookupDrive('G');
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->root, "/mnt/g");
  EXPECT_EQ(drive->kind, support::platform::DriveKind::Network);
  // The loaded table outlives the test, so it is dropped to keep later lookups from finding this
  // drive.
  posix::ForgetDriveTable();
}

}  // namespace
