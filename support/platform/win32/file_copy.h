#pragma once
// The steps of a file copy that CopyOpenedFile and the copy into a held folder share.
#include <windows.h>

#include <cstdint>

#include "support/platform/platform.h"

namespace support::platform::win32 {

// FileFacts from what GetFileInformationByHandle told of an open file.
void FillFacts(const BY_HANDLE_FILE_INFORMATION& information, FileFacts* facts);

// The first `size` bytes of `in`, from its start, written to `out`; false with the last error set.
bool CopyData(HANDLE in, HANDLE out, std::uint64_t size);

// With CopyKeepTimes, the source's access and write times (as they were before its data was
// read for the copy) set on `out`.
bool GiveTimes(const BY_HANDLE_FILE_INFORMATION& source, HANDLE out, std::uint32_t flags);

}  // namespace support::platform::win32
