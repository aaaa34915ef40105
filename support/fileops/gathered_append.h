#pragma once
// Appending to a growing table, shared by the gathering operations and measured by the
// benchmarks. Internal to the library.
#include <cstdint>

#include "support/fileops/growing_tables.h"

namespace support::tables {

// Starts a new run of entries of `width` bytes. The block of the previous run stays readable
// until the new run's first entry replaces it.
void BeginGatheredRun(GatheredBlock& table, std::int32_t width);

// Appends one entry of the table's width at index count. When the block is full it is
// re-allocated with twice the room (a run's first block is a new one, obtained before the
// previous run's goes); a failure (false) leaves the table exactly as it was.
bool AppendGathered(GatheredBlock& table, const void* entry);

}  // namespace support::tables
