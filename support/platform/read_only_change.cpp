// The read-only change by the attribute calls, for backends and cases without a shorter way.
#include "support/platform/platform.h"

namespace support::platform {

ReadOnlyChange ChangeReadOnlyByCalls(const char* path, bool readOnly) {
  const std::uint32_t attributes = GetFileAttributesA(path);
  if (attributes == InvalidAttributes) return ReadOnlyChange::Missing;
  if ((attributes & AttrDirectory) != 0) return ReadOnlyChange::NotAFile;
  // A file already in the wanted state is never written to.
  if (((attributes & AttrReadOnly) != 0) == readOnly) return ReadOnlyChange::Unchanged;
  // Starts from the word just read, so the other attribute bits are passed on as they were.
  const std::uint32_t wanted =
      readOnly ? (attributes | AttrReadOnly) : (attributes & ~AttrReadOnly);
  if (!SetFileAttributesA(path, wanted)) return ReadOnlyChange::NotConfirmed;
  // The write's success is not taken as proof: the bit is read back, and a file that still shows
  // the old state gives NotConfirmed.
  const std::uint32_t reread = GetFileAttributesA(path);
  const bool nowReadOnly = reread != InvalidAttributes && (reread & AttrReadOnly) != 0;
  return nowReadOnly == readOnly ? ReadOnlyChange::Changed : ReadOnlyChange::NotConfirmed;
}

}  // namespace support::platform
