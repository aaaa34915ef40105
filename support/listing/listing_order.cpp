/*
 * Turns an entry into one line of text whose plain character order is the wanted sort order. The
 * leading field depends on sortMode, and the fields after it decide between entries that agree
 * there. Fields are padded to a minimum width so that they line up from one key to the next.
 * CompareEntryNames builds the same kind of key for two entries and compares them directly.
 */
#include "support/listing/listing_order.h"

#include <cstdio>
#include <cstring>

#include "support/datetime/stamp_text.h"
#include "support/foundation/paths.h"

namespace support {
namespace {

// Room for the widest line: 14 digits, a 259-character stem and a 259-character extension with
// their separators. Key lines are never cut.
constexpr std::size_t KeyLineCapacity = 1200;

// Each part has the room of a whole name, since a name without a dot is all stem and one that
// starts with its only dot is nearly all extension.
struct UpperName {
  char stem[sizeof(ListingEntry::name)];
  char extension[sizeof(ListingEntry::name)];
};

// The upper-cased name split at its last dot, as PathStem and PathExtension split a bare name.
void SplitUpperName(const char* name, UpperName* parts) {
  char copy[sizeof(ListingEntry::name)];
  std::snprintf(copy, sizeof(copy), "%s", name);
  const char* upper = UpperCaseGerman(copy);
  // "a.tar.gz" splits into "A.TAR" and "GZ", ".profile" into an empty stem and "PROFILE". "README"
  // and "README." both get an empty extension and so share a key.
  const char* dot = std::strrchr(upper, '.');
  const std::size_t stemLength = dot ? static_cast<std::size_t>(dot - upper) : std::strlen(upper);
  std::snprintf(parts->stem, sizeof(parts->stem), "%.*s", static_cast<int>(stemLength), upper);
  std::snprintf(parts->extension, sizeof(parts->extension), "%s", dot ? dot + 1 : "");
}

void FormFileKey(const UpperName& parts, const DateTimeStamp& stamp, std::uint32_t size,
                 std::int32_t sortMode, char* line) {
  switch (sortMode) {
    case SortByExtension:
      // Padding puts "C" before "CPP", as a space sorts below letters. The widths are minimums: a
      // longer extension is kept whole and pushes the stem to the right.
      std::snprintf(line, KeyLineCapacity, "%-8s %-255s", parts.extension, parts.stem);
      break;
    case SortByDate:
      std::snprintf(line, KeyLineCapacity, "%14s %-255s %-8s", StampToDigits(&stamp), parts.stem,
                    parts.extension);
      break;
    case SortBySize:
      // Leading zeros make text order agree with number order: 0000000900 sorts before 0000001024,
      // while a bare "900" would sort after "1024". Ten digits hold the largest 32-bit size.
      std::snprintf(line, KeyLineCapacity, "%010u %-255s %-8s", static_cast<unsigned>(size),
                    parts.stem, parts.extension);
      break;
    default:
      std::snprintf(line, KeyLineCapacity, "%-255s %-8s", parts.stem, parts.extension);
      break;
  }
}

void FormDirectoryKey(const char* name, const DateTimeStamp& stamp, std::int32_t sortMode,
                      char* line) {
  char copy[sizeof(ListingEntry::name)];
  std::snprintf(copy, sizeof(copy), "%s", name);
  const char* upper = UpperCaseGerman(copy);
  // Directories have no key for size or extension, so those modes order them by name. The name is
  // not split at its dot.
  if (sortMode == SortByDate) {
    std::snprintf(line, KeyLineCapacity, "%14s %-255s", StampToDigits(&stamp), upper);
  } else {
    std::snprintf(line, KeyLineCapacity, "%-255s", upper);
  }
}

}  // namespace

void FormKeyLine(const char* name, const DateTimeStamp& stamp, std::uint32_t size, bool isDirectory,
                 std::int32_t sortMode, std::string* key) {
  // Cleared first so that a reused string gives an empty key for SortNone.
  key->clear();
  if (sortMode == SortNone) return;
  char line[KeyLineCapacity];
  if (isDirectory) {
    FormDirectoryKey(name, stamp, sortMode, line);
  } else {
    UpperName parts;
    SplitUpperName(name, &parts);
    FormFileKey(parts, stamp, size, sortMode, line);
  }
  key->assign(line);
}

void FormKeyLine(const ListingEntry& entry, std::int32_t sortMode, std::string* key) {
  FormKeyLine(entry.name, entry.stamp, entry.size, entry.isDirectory, sortMode, key);
}

// Both arguments must point to ListingEntry objects. Directories are keyed as files here, so the
// two kinds mix in one name order. Names that differ only in case give 0.
int CompareEntryNames(const void* first, const void* second) {
  const auto* a = static_cast<const ListingEntry*>(first);
  const auto* b = static_cast<const ListingEntry*>(second);
  std::string keyA;
  std::string keyB;
  FormKeyLine(a->name, a->stamp, a->size, false, SortByName, &keyA);
  FormKeyLine(b->name, b->stamp, b->size, false, SortByName, &keyB);
  const int order = keyA.compare(keyB);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace support
