#pragma once
// The filters a listing applies to the entries of a folder (DirectoryListing::filterFlags), kept
// beside the walk that tests them (walk/folder_read.h), so that the walk needs nothing of the
// listing above it. Hosts include them through support/listing/directory_listing.h.
#include <cstdint>

namespace support {

// filterFlags bits.
enum ListingFilter : std::uint32_t {
  SkipHidden = 1,    // attribute bit 2
  SkipSystem = 2,    // attribute bit 4
  SkipEmpty = 4,     // files of 0 bytes (file scans and file search)
  SkipDotNames = 8,  // files whose name begins with "." (file scans and file search)
};

}  // namespace support
