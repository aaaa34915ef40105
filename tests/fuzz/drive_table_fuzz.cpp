// The drive table file with arbitrary contents, read the way the library reads it (the file
// BRELVANT_DRIVES names), then looked up. Every entry it keeps is well formed, and writing the
// kept entries out again and reading them back gives the same table.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/posix/drive_table.h"
#include "tests/testing/temp_dir.h"

namespace {

using support::platform::DriveKind;
using support::platform::posix::DriveEntry;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Both statics are built on the first call, folder before file because the path is taken from it.
// Every later input reuses the same path.
const std::string& TableFile() {
  static const testing_support::TempDir folder;
  static const std::string file = folder.str() + "/drives";
  return file;
}

using Table = std::array<std::optional<DriveEntry>, 26>;

void LoadFile(const std::string& text) {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the reload reads it. Truncating removes the previous input's text.
  std::ofstream(TableFile(), std::ios::binary | std::ios::trunc) << text;
  ::setenv("BRELVANT_DRIVES", TableFile().c_str(), 1);
  support::platform::ReloadDriveTable();
}

void CheckWellFormed(const DriveEntry& entry, char letter) {
  Check(entry.letter == letter);
  Check(!entry.root.empty() && entry.root[0] == '/');
  // Only the bare root may end in a slash: "/" passes, "/mnt/" aborts.
  Check(entry.root == "/" || entry.root.back() != '/');
  // Holds in both directions: a network drive must have a remote name, and a drive of another kind
  // must not.
  Check((entry.kind == DriveKind::Network) == !entry.remoteName.empty());
}

// Slot 0 is A and slot 25 is Z; a letter without a mapping leaves its slot empty.
Table ReadTable() {
  Table table;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<DriveEntry> entry = support::platform::posix::LookupDrive(letter);
    // Lower case must find a drive exactly when upper case does; only presence is compared here.
    Check(!entry == !support::platform::posix::LookupDrive(letter - 'A' + 'a'));
    if (entry) CheckWellFormed(*entry, letter);
    table[letter - 'A'] = entry;
  }
  return table;
}

// These words have to be ones the table reader accepts, or the entry would be missing after the
// round trip.
const char* KindWord(DriveKind kind) {
  switch (kind) {
    case DriveKind::Fixed: return "fixed";
    case DriveKind::Removable: return "removable";
    case DriveKind::Cdrom: return "cdrom";
    case DriveKind::Ramdisk: return "ramdisk";
    case DriveKind::Network: return "network";
  }
  return "";
}

// Writes one line per kept entry in letter order, such as "Z: fixed /", with the remote name as a
// last field when there is one.
std::string TableText(const Table& table) {
  std::string text;
  for (const auto& entry : table) {
    if (!entry) continue;
    text += std::string(1, entry->letter) + ": " + KindWord(entry->kind) + " " + entry->root;
    if (!entry->remoteName.empty()) text += " " + entry->remoteName;
    text += "\n";
  }
  return text;
}

bool SameEntry(const std::optional<DriveEntry>& one, const std::optional<DriveEntry>& other) {
  // Two empty slots are equal and an empty one never equals a filled one; past this line both can
  // be dereferenced.
  if (!one || !other) return !one == !other;
  return one->letter == other->letter && one->kind == other->kind && one->root == other->root &&
         one->remoteName == other->remoteName;
}

// Runs after the table has been read, because it stores a current directory for a drive.
void LookUp(const std::string& probe) {
  using namespace support::platform::posix;
  support::platform::posix::Letters();
  if (!probe.empty() && probe[0] == '/') {
    if (const auto drive = DriveForPosixPath(probe)) Check(LiesUnder(probe, drive->root));
  }
  if (const auto drive = DriveForRemoteName(probe)) Check(drive->kind == DriveKind::Network);
  const char letter = probe.empty() ? 'Z' : probe[0];
  // The probe is stored as it comes, even when it is no usable directory; the directory read back
  // must still lie under the drive's root.
  RememberDriveDirectory(letter, probe);
  const std::string current = DriveCurrentDirectory(letter);
  if (const auto drive = LookupDrive(letter)) Check(LiesUnder(current, drive->root));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string probe = input.ConsumeRandomLengthString(300);
  // Takes all that is left, so the probe has to be consumed first.
  LoadFile(input.ConsumeRemainingBytesAsString());
  const Table first = ReadTable();
  LookUp(probe);

  // The first table holds its own copies of the entries, so it survives this reload and can be
  // compared slot by slot.
  LoadFile(TableText(first));
  const Table again = ReadTable();
  for (std::size_t i = 0; i < first.size(); ++i) Check(SameEntry(first[i], again[i]));
  return 0;
}
