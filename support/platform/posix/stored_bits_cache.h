#pragma once
// What user.DOSATTRIB held for a file, kept by its identity and change time, so that listing a
// folder again needs one status call per entry and no extended-attribute read. Writing an
// extended attribute sets the file's change time, so a kept answer stands while the change
// time is the one it was read under; answers read within the timestamp granularity of that
// change time are not kept (a change in the same tick would leave it as it was). Bounded: when
// full it starts afresh.
#include <sys/stat.h>
#include <cstdint>

namespace support::platform::posix {

struct StoredBitsAnswer {
  bool present = false;    // user.DOSATTRIB was there and readable
  std::uint32_t bits = 0;  // its value when present
};

// The kept answer for the file whose status this is; false when none stands.
bool KeptStoredBits(const struct statx& status, StoredBitsAnswer* answer);

// Keeps the answer read (starting at readStart, nanoseconds since 1970) for the file whose
// status was taken before the read.
void KeepStoredBits(const struct statx& status, const StoredBitsAnswer& answer,
                    std::int64_t readStart);

// Drops every kept answer.
void ForgetStoredBits();

}  // namespace support::platform::posix
