// Comma-separated extension lists: any text is either refused, leaving no slot filled, or split
// into at most 100 terminated slots of at most 9 characters that hold neither a separator nor
// "..", nor a character the platform's search refuses, and that join back to the text given. On
// a real folder (fixed odd names, and one name per input made of the input's first slot), every
// slot of an accepted list selects exactly the files the platform's search for "folder\*.slot"
// gives, both in a scan (SelectFiles) and in the selection of a purge or a copy of a tree
// (ListingSelection): one selector, one rule.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/listing/directory_listing.h"
#include "support/listing/tree_selection.h"
#include "support/walk/folder_read.h"
#include "tests/testing/search_oracle.h"

namespace {

using support::DirectoryListing;
using support::ExtensionSlotCount;
using support::ExtensionSlotWidth;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool OnlyCommas(const std::string& text) {
  return text.find_first_not_of(',') == std::string::npos;
}

void CheckSlotsBehind(const DirectoryListing& listing, int from) {
  for (int slot = from; slot < ExtensionSlotCount; ++slot) {
    for (int i = 0; i < ExtensionSlotWidth; ++i) Check(listing.extensionSlots[slot][i] == 0);
  }
}

void CheckAccepted(const DirectoryListing& listing, const std::string& list) {
  Check(listing.extensionCount >= 1 && listing.extensionCount <= ExtensionSlotCount);
  CheckSlotsBehind(listing, listing.extensionCount);
  if (OnlyCommas(list)) {
    Check(listing.extensionCount == 1 && std::strcmp(listing.extensionSlots[0], "*") == 0);
    return;
  }
  std::string joined;
  for (int slot = 0; slot < listing.extensionCount; ++slot) {
    const char* extension = listing.extensionSlots[slot];
    Check(std::memchr(extension, '\0', ExtensionSlotWidth) != nullptr);
    Check(std::strpbrk(extension, "\\/") == nullptr && std::strstr(extension, "..") == nullptr);
    if (slot > 0) joined += ',';
    joined += extension;
    for (const char* c = extension; *c != '\0'; ++c) {
      Check(static_cast<unsigned char>(*c) >= 0x20 && std::strchr("<>:\"|", *c) == nullptr);
    }
  }
  Check(joined == list || joined + "," == list);
}

fuzz_oracle::SearchedFolder& Folder() {
  static fuzz_oracle::SearchedFolder folder;
  return folder;
}

// Each slot's files in memory against the platform's search, and the purge's and copy's
// selection against the scan's.
void CheckSelection(const DirectoryListing& listing) {
  fuzz_oracle::SearchedFolder& folder = Folder();
  folder.AddExtra(std::string("n.") + listing.extensionSlots[0]);
  const std::vector<support::platform::FindRecord> entries = folder.Entries();
  const char* directory = folder.path().c_str();
  std::vector<bool> selectedBySomeSlot(entries.size(), false);
  for (int slot = 0; slot < listing.extensionCount; ++slot) {
    support::walk::SelectedRecords selected;
    support::walk::SelectFiles(entries.data(), entries.size(), directory,
                               listing.extensionSlots[slot], 0, &selected);
    fuzz_oracle::NameSet inMemory;
    for (const support::platform::FindRecord* record : selected) {
      inMemory.emplace_back(record->name);
      selectedBySomeSlot[static_cast<std::size_t>(record - entries.data())] = true;
    }
    std::sort(inMemory.begin(), inMemory.end());
    Check(inMemory == folder.Search(std::string("*.") + listing.extensionSlots[slot], true));
  }
  support::listing::ListingSelection selection(listing);
  selection.BeginFolder(directory);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The walks never hand a name that cannot be joined into a path to the selection.
    if (fuzz_oracle::SearchedFolder::CannotBeJoined(entries[i].name)) continue;
    Check(selection.Selects(entries[i]) == selectedBySomeSlot[i]);
  }
  folder.RemoveExtras();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  static DirectoryListing listing;
  const std::string text = list.c_str();  // the parser sees the text up to the first NUL
  if (listing.ParseExtensions(text.c_str())) {
    CheckSelection(listing);
    CheckAccepted(listing, text);
  } else {
    Check(listing.extensionCount == 0);
    CheckSlotsBehind(listing, 0);
  }
  return 0;
}
