#pragma once
// The orders in which a scan places its entries, and the fixed-column key lines they compare.
//
// A key line is built from the upper-cased name (a-z and the umlauts ä ö ü), its stem and
// extension, the last-write time as 14 digits and the size as 10 digits, in columns padded with
// blanks; lines are compared whole, byte by byte as unsigned values, the shorter first on a
// common beginning. Entries whose key lines are equal (on Linux "Mix.txt" and "MIX.txt" are two
// files, and "a.txt" and "a .txt" give the same line) keep the order the directory search gave
// them, so every entry is placed exactly once.
#include <cstdint>
#include <string>

#include "support/datetime/stamp.h"
#include "support/listing/directory_listing.h"

namespace support {

// The key line of a file ("%-255s %-8s" stem, extension; mode 1 "%-8s %-255s"; mode 2
// "%14s %-255s %-8s" with the date digits; mode 3 "%010u %-255s %-8s") or of a directory
// ("%-255s" name; mode 2 "%14s %-255s"). Empty for SortNone, which keeps the found order.
void FormKeyLine(const char* name, const DateTimeStamp& stamp, std::uint32_t size, bool isDirectory,
                 std::int32_t sortMode, std::string* key);
// The same from an entry record (its isDirectory decides which lines apply).
void FormKeyLine(const ListingEntry& entry, std::int32_t sortMode, std::string* key);

// qsort comparison of two ListingEntry records by stem, then extension: -1, 0 or 1.
int CompareEntryNames(const void* first, const void* second);

}  // namespace support
