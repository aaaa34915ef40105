#pragma once
// What user.DOSATTRIB held for a file, kept by its identity and change time, so that listing a
// folder again needs one status call per entry and no extended-attribute read. Writing an
// extended attribute sets the file's change time, so a kept answer stands while the change
// time is the one it was read under; answers read within the timestamp granularity of that
// change time are not kept (a change in the same tick would leave it as it was). Bounded: one
// table of two answers per line of 64 bytes, growing with the answers kept from 16 KiB to at most
// 4 MiB; a file whose line two others took since is read again.
#include <sys/stat.h>
#include <cstdint>
#include <string_view>

namespace support::platform::posix {

struct StoredBitsAnswer {
  bool present = false;    // user.DOSATTRIB was there and readable
  std::uint32_t bits = 0;  // its value when present
};

// Where a file's answer is kept: the path it is reached by (its folder's and its own name)
// chooses the place, so that the place can be brought into the processor's cache while the
// file's status is read (the table is seldom there, and waiting for it costs about half the read
// it spares). What the place holds is vouched for by the file's identity and change time alone:
// another path to the same file only finds nothing there. Never 0.
std::uint64_t FolderPlace(std::string_view folder);
std::uint64_t StoredBitsPlace(std::uint64_t folderPlace, std::string_view name);
void PrefetchStoredBits(std::uint64_t place);

// The kept answer for the file whose status this is; false when none stands.
bool KeptStoredBits(std::uint64_t place, const struct statx& status, StoredBitsAnswer* answer);

// Keeps the answer read (starting at readStart, nanoseconds since 1970) for the file whose
// status was taken before the read. atOnce: that status asked for the change time on a file
// system that gives a file a later one at its next change once it was asked, so the answer is
// kept however recent the change time is; otherwise only once it has settled.
void KeepStoredBits(std::uint64_t place, const struct statx& status, const StoredBitsAnswer& answer,
                    std::int64_t readStart, bool atOnce = false);

// Drops every kept answer.
void ForgetStoredBits();

}  // namespace support::platform::posix
