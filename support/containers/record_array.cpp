#include "support/containers/record_array.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace support {

namespace {

// A zero-filled block together with its locked address; both null when none is held.
struct LockedBlock {
  platform::LocalHandle handle = nullptr;
  std::uint8_t* data = nullptr;
};

// Bytes for count entries of width bytes; false when the product does not fit the address space
// or either factor is not positive, so that no block is ever smaller than its records.
bool BlockBytes(std::int64_t entries, std::uint64_t width, std::size_t* bytes) {
  if (entries <= 0 || width == 0) {
    return false;
  }
  // entries < 2^32 and width < 2^32, so the product fits 64 bits.
  std::uint64_t total = static_cast<std::uint64_t>(entries) * width;
  if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
    if (total > std::numeric_limits<std::size_t>::max()) {
      return false;
    }
  }
  *bytes = static_cast<std::size_t>(total);
  return true;
}

LockedBlock ObtainBlock(std::size_t bytes, bool zeroed = true) {
  LockedBlock block;
  platform::LocalHandle handle =
      zeroed ? platform::LocalAllocZeroed(bytes) : platform::LocalAllocUnfilled(bytes);
  if (handle == nullptr) {
    return block;
  }
  void* address = platform::LocalLockBlock(handle);
  if (address == nullptr) {
    platform::LocalFreeBlock(handle);
    return block;
  }
  block.handle = handle;
  block.data = static_cast<std::uint8_t*>(address);
  return block;
}

void ReleaseBlock(LockedBlock* block) {
  platform::LocalFreeBlock(block->handle);
  block->handle = nullptr;
  block->data = nullptr;
}

}  // namespace

RecordArray::RecordArray() : handle(nullptr), count(0), recordSize(0), data(nullptr) {}

RecordArray::~RecordArray() { Free(); }

bool RecordArray::Create(std::int32_t newCount, std::uint32_t size) {
  std::size_t bytes = 0;
  if (handle != nullptr || !BlockBytes(newCount, size, &bytes)) {
    return false;
  }
  LockedBlock block = ObtainBlock(bytes);
  if (block.handle == nullptr) {
    return false;
  }
  handle = block.handle;
  data = block.data;
  recordSize = size;
  count = newCount;
  return true;
}

bool RecordArray::Grow(std::int32_t addedCount, std::uint32_t size) {
  return GrowBy(addedCount, size, true);
}

bool RecordArray::GrowUnfilled(std::int32_t addedCount, std::uint32_t size) {
  return GrowBy(addedCount, size, false);
}

bool RecordArray::GrowBy(std::int32_t addedCount, std::uint32_t size, bool zeroed) {
  if (addedCount <= 0 || size == 0) {
    return false;
  }
  // The saved records are restored as count * size bytes: with another size they would be cut
  // apart at the wrong places.
  if (count > 0 && size != recordSize) {
    return false;
  }
  std::int64_t newCount = static_cast<std::int64_t>(count) + addedCount;
  std::size_t newBytes = 0;
  if (newCount > std::numeric_limits<std::int32_t>::max() ||
      !BlockBytes(newCount, size, &newBytes)) {
    return false;
  }
  std::size_t oldBytes = 0;
  LockedBlock scratch;
  if (count > 0) {
    BlockBytes(count, recordSize, &oldBytes);
    scratch = ObtainBlock(oldBytes);
    if (scratch.handle == nullptr) {
      return false;
    }
    std::memcpy(scratch.data, data, oldBytes);
  }
  // The new block is obtained before the old one is given up, so a failure loses nothing.
  LockedBlock fresh = ObtainBlock(newBytes, zeroed);
  if (fresh.handle == nullptr) {
    if (scratch.handle != nullptr) {
      ReleaseBlock(&scratch);
    }
    return false;
  }
  if (oldBytes > 0) {
    std::memcpy(fresh.data, scratch.data, oldBytes);
    ReleaseBlock(&scratch);
  }
  platform::LocalFreeBlock(handle);
  handle = fresh.handle;
  data = fresh.data;
  recordSize = size;
  count = static_cast<std::int32_t>(newCount);
  return true;
}

void RecordArray::Free() {
  if (handle != nullptr) {
    platform::LocalFreeBlock(handle);
  }
  handle = nullptr;
  count = 0;
  recordSize = 0;
  data = nullptr;
}

void RecordArray::ClearAll() {
  std::size_t bytes = 0;
  if (handle != nullptr && BlockBytes(count, recordSize, &bytes)) {
    std::memset(data, 0, bytes);
  }
}

std::uint8_t* RecordArray::At(std::int32_t index) {
  if (handle == nullptr || index < 0 || index >= count) {
    return nullptr;
  }
  return data + static_cast<std::size_t>(index) * recordSize;
}

const std::uint8_t* RecordArray::At(std::int32_t index) const {
  return const_cast<RecordArray*>(this)->At(index);
}

std::uint8_t* RecordArray::Get(std::int32_t index) { return At(index); }

const std::uint8_t* RecordArray::Get(std::int32_t index) const { return At(index); }

void RecordArray::SetRecordSize(std::uint32_t size) {
  // Records already in the block keep their layout; a new size would put At and Set outside it.
  if (count > 0 && size != recordSize) {
    return;
  }
  recordSize = size;
}

bool RecordArray::Set(std::int32_t index, const void* source) {
  std::uint8_t* record = At(index);
  if (record == nullptr || source == nullptr) {
    return false;
  }
  // The source may be this very record or overlap it.
  std::memmove(record, source, recordSize);
  return true;
}

bool RecordArray::Insert(std::int32_t index, const void* source, std::uint32_t size) {
  if (source == nullptr) {
    return false;
  }
  if (size == 0) {
    size = recordSize;
  }
  if (count == 0) {
    if (index != 0 || size == 0 || !Create(1, size)) {
      return false;
    }
    return Set(0, source);
  }
  if (handle == nullptr || index < 0 || index > count) {
    return false;
  }
  std::size_t oldBytes = 0;
  std::size_t newBytes = 0;
  if (!BlockBytes(count, recordSize, &oldBytes) ||
      count == std::numeric_limits<std::int32_t>::max() ||
      !BlockBytes(static_cast<std::int64_t>(count) + 1, recordSize, &newBytes)) {
    return false;
  }
  LockedBlock scratch = ObtainBlock(oldBytes);
  if (scratch.handle == nullptr) {
    return false;
  }
  std::memcpy(scratch.data, data, oldBytes);
  LockedBlock fresh = ObtainBlock(newBytes);
  if (fresh.handle == nullptr) {
    ReleaseBlock(&scratch);
    return false;
  }
  // The source is copied while the old block still exists: it may lie inside it.
  std::size_t before = static_cast<std::size_t>(index) * recordSize;
  std::memcpy(fresh.data, scratch.data, before);
  std::memcpy(fresh.data + before, source, recordSize);
  std::memcpy(fresh.data + before + recordSize, scratch.data + before, oldBytes - before);
  ReleaseBlock(&scratch);
  platform::LocalFreeBlock(handle);
  handle = fresh.handle;
  data = fresh.data;
  ++count;
  return true;
}

bool RecordArray::Append(const void* source, std::uint32_t size) {
  return Insert(count, source, size);
}

bool RecordArray::Delete(std::int32_t index) {
  std::size_t oldBytes = 0;
  if (handle == nullptr || index < 0 || index >= count ||
      !BlockBytes(count, recordSize, &oldBytes)) {
    return false;
  }
  LockedBlock scratch = ObtainBlock(oldBytes);
  if (scratch.handle == nullptr) {
    return false;
  }
  std::memcpy(scratch.data, data, oldBytes);
  if (count == 1) {
    ReleaseBlock(&scratch);
    Free();
    return true;
  }
  LockedBlock fresh = ObtainBlock(oldBytes - recordSize);
  if (fresh.handle == nullptr) {
    ReleaseBlock(&scratch);
    return false;
  }
  std::size_t before = static_cast<std::size_t>(index) * recordSize;
  std::memcpy(fresh.data, scratch.data, before);
  std::memcpy(fresh.data + before, scratch.data + before + recordSize,
              oldBytes - before - recordSize);
  ReleaseBlock(&scratch);
  platform::LocalFreeBlock(handle);
  handle = fresh.handle;
  data = fresh.data;
  --count;
  return true;
}

// ---- SortFixedStrings ------------------------------------------------------------------------

namespace {

// Length of a slot's string: up to its terminator, or the whole slot when there is none.
std::size_t SlotStringLength(const char* slot, std::size_t width) {
  const void* terminator = std::memchr(slot, '\0', width);
  return terminator ? static_cast<std::size_t>(static_cast<const char*>(terminator) - slot) : width;
}

// Bytes that move with a slot's string: the string and its terminator, never more than the slot.
std::size_t SlotStringSpan(const char* slot, std::size_t width) {
  std::size_t length = SlotStringLength(slot, width);
  return length < width ? length + 1 : width;
}

void UpperCaseKey(const char* text, std::size_t length, std::uint8_t* key) {
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t c = static_cast<std::uint8_t>(text[i]);
    key[i] = (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
  }
}

// Unsigned byte order; on a common prefix the shorter key comes first.
bool KeyBelow(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* other,
              std::size_t otherLength) {
  int order = std::memcmp(key, other, std::min(keyLength, otherLength));
  return order < 0 || (order == 0 && keyLength < otherLength);
}

// The slot from first on whose key is smallest; the lowest such slot on a tie.
std::int32_t SelectSmallestKey(const char* table, std::int32_t first, std::int32_t slotCount,
                               std::size_t width, std::uint8_t* minimum, std::uint8_t* candidate) {
  std::int32_t selected = first;
  std::size_t minimumLength = 0;
  for (std::int32_t j = first; j < slotCount; ++j) {
    const char* slot = RecordAt(table, j, static_cast<std::int32_t>(width));
    std::size_t length = SlotStringLength(slot, width);
    UpperCaseKey(slot, length, candidate);
    if (j == first || KeyBelow(candidate, length, minimum, minimumLength)) {
      std::memcpy(minimum, candidate, length);
      minimumLength = length;
      selected = j;
    }
  }
  return selected;
}

void ExchangeStrings(char* slot, char* other, std::size_t width, std::uint8_t* temporary) {
  std::size_t slotSpan = SlotStringSpan(slot, width);
  std::memcpy(temporary, slot, slotSpan);
  std::memcpy(slot, other, SlotStringSpan(other, width));
  std::memcpy(other, temporary, slotSpan);
}

}  // namespace

int SortFixedStrings(char* table, std::int32_t slotCount, std::int32_t slotWidth) {
  if (table == nullptr || slotCount <= 0 || slotWidth <= 0) {
    return 0;
  }
  // Each scratch block holds n * 255 bytes, or a whole slot when slots are wider, so that every
  // key and every string moved through it fits without being cut.
  std::size_t scratchBytes = 0;
  if (!BlockBytes(slotCount, 255, &scratchBytes)) {
    return 0;
  }
  std::size_t width = static_cast<std::size_t>(slotWidth);
  scratchBytes = std::max(scratchBytes, width);
  LockedBlock minimum = ObtainBlock(scratchBytes);
  if (minimum.handle == nullptr) {
    return 0;
  }
  LockedBlock candidate = ObtainBlock(scratchBytes);
  if (candidate.handle == nullptr) {
    ReleaseBlock(&minimum);
    return 0;
  }
  for (std::int32_t i = 0; i < slotCount; ++i) {
    std::int32_t selected =
        SelectSmallestKey(table, i, slotCount, width, minimum.data, candidate.data);
    if (selected != i) {
      ExchangeStrings(RecordAt(table, i, slotWidth), RecordAt(table, selected, slotWidth), width,
                      minimum.data);
    }
  }
  ReleaseBlock(&candidate);
  ReleaseBlock(&minimum);
  return 0;
}

}  // namespace support
