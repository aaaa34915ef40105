// Comma-separated extension lists: any text is either refused, leaving no slot filled, or split
// into at most 100 terminated slots of at most 9 characters that hold neither a separator nor
// "..", and that join back to the text given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/listing/directory_listing.h"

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
  }
  Check(joined == list || joined + "," == list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  static DirectoryListing listing;
  const std::string text = list.c_str();  // the parser sees the text up to the first NUL
  if (listing.ParseExtensions(text.c_str())) {
    CheckAccepted(listing, text);
  } else {
    Check(listing.extensionCount == 0);
    CheckSlotsBehind(listing, 0);
  }
  return 0;
}
