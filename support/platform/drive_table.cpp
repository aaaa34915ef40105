// The names and drive types of the drive kinds, the same for the drive table file, the listings
// and both backends.
#include "support/platform/drive_table.h"

#include "support/platform/platform.h"

namespace support::platform {
namespace {

struct KindAndName {
  DriveKind kind;
  const char* name;
  DriveType type;
};

// Kinds, names and types each occur once here, so lookups in either direction are unambiguous and
// row order is free.
constexpr KindAndName kKindNames[] = {
    {DriveKind::Fixed, "fixed", DriveFixed},
    {DriveKind::Removable, "removable", DriveRemovable},
    {DriveKind::Cdrom, "cdrom", DriveCdrom},
    {DriveKind::Ramdisk, "ramdisk", DriveRamdisk},
    {DriveKind::Network, "network", DriveRemote},
};

}  // namespace

const char* DriveKindName(DriveKind kind) {
  for (const KindAndName& row : kKindNames) {
    if (row.kind == kind) return row.name;
  }
  // Reached only by a value outside the enumerators, since each has a row; DriveKindFromName
  // refuses this text.
  return "?";
}

bool DriveKindFromName(std::string_view name, DriveKind* kind) {
  for (const KindAndName& row : kKindNames) {
    // Case and length must match: "cdrom" is found, "CDROM" is not, and then *kind stays
    // unchanged.
    if (name == row.name) {
      *kind = row.kind;
      return true;
    }
  }
  return false;
}

unsigned DriveTypeOfKind(DriveKind kind) {
  for (const KindAndName& row : kKindNames) {
    if (row.kind == kind) return row.type;
  }
  return DriveFixed;
}

DriveKind DriveKindOfType(unsigned driveType) {
  for (const KindAndName& row : kKindNames) {
    if (row.type == driveType) return row.kind;
  }
  // A type without a row therefore comes back from DriveTypeOfKind as DriveFixed, not as itself.
  return DriveKind::Fixed;
}

}  // namespace support::platform
