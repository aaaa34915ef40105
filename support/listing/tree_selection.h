#pragma once
// The files a listing's settings select during a purge or a copy of a tree: those that pass its
// filterFlags and match one of its extension slots, by the same pattern and the same limits as
// its scans (SelectFiles), so that a purge removes and a copy copies exactly what a listing with
// the same settings shows.
//
// Internal to the library.

#include "support/listing/directory_listing.h"
#include "support/trees/tree_copy_walk.h"
#include "support/walk/folder_read.h"
#include "support/walk/name_pattern.h"

namespace support::listing {

class ListingSelection : public trees::FileSelection {
 public:
  // The listing's extension slots must be parsed already.
  explicit ListingSelection(const DirectoryListing& listing) : filterFlags_(listing.filterFlags) {
    count_ = listing.extensionCount;
    for (int slot = 0; slot < count_; ++slot) {
      extensions_[slot] = listing.extensionSlots[slot];
      walk::SetExtensionPattern(extensions_[slot], &patterns_[slot]);
    }
  }

  // A scan refuses an extension whose search pattern would reach the platform's limit.
  void BeginFolder(const char* folderPath) override { folder_ = folderPath; }

  bool Selects(const platform::FindRecord& record) const override {
    if (!walk::PassesFileTest(record, filterFlags_)) return false;
    for (int slot = 0; slot < count_; ++slot) {
      if (walk::PatternWithinLimit(folder_, extensions_[slot]) &&
          patterns_[slot].Matches(record.name)) {
        return true;
      }
    }
    return false;
  }

  platform::FolderDetail DetailNeeded() const override {
    if ((filterFlags_ & (SkipHidden | SkipSystem | SkipEmpty)) == 0) {
      return platform::FolderDetail::NamesAndKinds;
    }
    return walk::DetailForFilters(filterFlags_);
  }

 private:
  std::uint32_t filterFlags_;
  int count_ = 0;
  const char* folder_ = "";
  const char* extensions_[ExtensionSlotCount] = {};
  walk::NamePattern patterns_[ExtensionSlotCount];
};

}  // namespace support::listing
