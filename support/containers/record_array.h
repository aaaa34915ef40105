#pragma once
// Records of one fixed size in one block of zero-filled local memory, and two helpers for packed
// tables of fixed-width entries.
#include <cstddef>
#include <cstdint>

#include "support/platform/platform.h"

namespace support {

// The array never grows in place: every Insert, Append and Delete obtains a new block of the new
// size and copies all records, so building n records by Append costs n squared. Bulk loads use
// Grow (one re-allocation) followed by Set.
//
// A call that fails, for whatever reason, returns false and leaves the array exactly as it was:
// the new block is obtained before the old one is released.
class RecordArray {
 public:
  // handle is null exactly when count is 0. recordSize may be set while empty, so that the first
  // Append knows the size; emptying the array (Free, Delete of the last record) clears it.
  platform::LocalHandle handle;
  std::int32_t count;
  std::uint32_t recordSize;
  std::uint8_t* data;  // record i at data + i * recordSize

  RecordArray();
  ~RecordArray();

  // Two owners would release the same block.
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;

  // count zero-filled records; refused when a block is held, count <= 0 or size == 0.
  bool Create(std::int32_t newCount, std::uint32_t size);
  // Adds zero-filled records at the end. On an empty array it is Create. While records are held,
  // size must be the array's recordSize; another size is refused.
  bool Grow(std::int32_t addedCount, std::uint32_t size);
  // Grow, but the added records hold whatever the memory held: for a caller that writes each of
  // them in full before anything reads it, and so spares the zero fill.
  bool GrowUnfilled(std::int32_t addedCount, std::uint32_t size);
  // Releases the block; all four fields zero/null afterwards.
  void Free();
  // Zeroes every record; nothing when empty.
  void ClearAll();

  // Address of record index; null when empty or index is outside 0 .. count - 1.
  std::uint8_t* At(std::int32_t index);
  const std::uint8_t* At(std::int32_t index) const;
  std::uint8_t* Get(std::int32_t index);
  const std::uint8_t* Get(std::int32_t index) const;

  // Stores the size for a following Append on an empty array. While records are held the call is
  // ignored unless the size is the same: the records already laid out keep their size.
  void SetRecordSize(std::uint32_t size);
  // Copies recordSize bytes from source into record index; false where At gives null or source
  // is null. source may lie in the array itself.
  bool Set(std::int32_t index, const void* source);

  // Inserts a copy of source before record index (index == count appends). size 0 means
  // recordSize; a size given while records are held is ignored. On an empty array only index 0
  // with a known size is accepted. source may lie in the array itself.
  bool Insert(std::int32_t index, const void* source, std::uint32_t size = 0);
  bool Append(const void* source, std::uint32_t size = 0);
  // Removes record index; later records move down by one. Deleting the only record empties the
  // array and clears recordSize.
  bool Delete(std::int32_t index);

 private:
  bool GrowBy(std::int32_t addedCount, std::uint32_t size, bool zeroed);
};

// base + index * width, for packed tables of fixed-width entries. No test of any kind.
inline char* RecordAt(char* base, std::int32_t index, std::int32_t width) {
  return base + static_cast<std::ptrdiff_t>(index) * width;
}
inline const char* RecordAt(const char* base, std::int32_t index, std::int32_t width) {
  return base + static_cast<std::ptrdiff_t>(index) * width;
}
inline std::uint8_t* RecordAt(std::uint8_t* base, std::int32_t index, std::int32_t width) {
  return base + static_cast<std::ptrdiff_t>(index) * width;
}
inline const std::uint8_t* RecordAt(const std::uint8_t* base, std::int32_t index,
                                    std::int32_t width) {
  return base + static_cast<std::ptrdiff_t>(index) * width;
}
inline void* RecordAt(void* base, std::int32_t index, std::int32_t width) {
  return RecordAt(static_cast<char*>(base), index, width);
}
inline const void* RecordAt(const void* base, std::int32_t index, std::int32_t width) {
  return RecordAt(static_cast<const char*>(base), index, width);
}

// Sorts a table of slotCount strings, each in a slot of slotWidth bytes, in place: selection
// sort on keys upper-cased a-z only, compared as unsigned bytes, a shorter string first on a
// common prefix. Among equal keys the lowest slot is picked first, but the sort is not stable.
// Only the strings move, each with its terminator; bytes behind a terminator stay in their slot.
// A slot without a terminator holds a string of the whole slot width, which moves whole.
// Always 0; the table is unchanged when slotCount or slotWidth is 0 or less, or when the scratch
// memory cannot be obtained.
int SortFixedStrings(char* table, std::int32_t slotCount, std::int32_t slotWidth);

}  // namespace support
