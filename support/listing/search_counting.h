#pragma once
// Counting the matching files of one folder already read, for MeasureFiles, MeasureExtension
// and MeasureTree: the same counts and sizes as stepping through the folder once per extension.
#include "support/listing/directory_listing.h"
#include "support/walk/folder_read.h"

namespace support::listing {

// Counts the files matching the listing's parsed extension slots in the folder read from its
// searchDirectory, adds their sizes to totalSize and leaves `current` on the last one counted,
// as a finished search would.
int CountParsedExtensions(DirectoryListing& listing, const platform::FindRecord* folder,
                          std::size_t folderCount);

// Counts each extension of the listing's parsed list on its own (an empty one counting every
// file), as separate searches for each would; the slots hold the last extension afterwards.
int CountListedExtensions(DirectoryListing& listing, const platform::FindRecord* folder,
                          std::size_t folderCount);

}  // namespace support::listing
