#include "support/fileops/file_copy.h"

#include <cstring>

#include "support/drives/reconnect.h"
#include "support/fileops/directories.h"
#include "support/fileops/folder_file_copy.h"
#include "support/fileops/long_path_placement.h"
#include "support/foundation/paths.h"
#include "support/platform/platform.h"

namespace support {
namespace {

using detail::Enter;
using detail::IsAcceptable;
using detail::IsLong;
using detail::Leave;
using detail::Placement;

// The source, held open from the moment it is found until the copy is made, so that the copy
// reads what was found, also from inside the target's directory.
struct OpenSource {
  OpenSource() = default;
  OpenSource(const OpenSource&) = delete;
  OpenSource& operator=(const OpenSource&) = delete;
  ~OpenSource() { platform::CloseFileHandle(handle); }

  platform::FileHandle handle = platform::InvalidFileHandle;
  platform::FileFacts facts = {};
};

bool IsMissing(std::uint32_t error) {
  return error == platform::ErrorFileNotFound || error == platform::ErrorPathNotFound;
}

bool OnDriveLetter(const char* path) { return path[0] != '\0' && path[1] == ':'; }

void ReconnectDriveOf(const char* path) { ReconnectNetworkDrive(UpperCaseLetter(path[0])); }

// How a path is handed to the platform: CopyFileLong reaches a long path from inside its
// directory; CopyFileWithOptions never touches the working directory and hands every path over
// as it is.
enum class Reach { AnyLength, AsGiven };

bool Place(const char* path, Reach reach, Placement* placement) {
  if (reach == Reach::AnyLength) return Enter(path, placement);
  placement->name = path;
  return true;
}

// Opens the source, from inside its directory when it is long. CopyFailed when its directory
// cannot be entered: nothing may be read from any other folder.
int Open(const char* source, Reach reach, bool reconnect, OpenSource* opened) {
  Placement placement;
  if (!Place(source, reach, &placement)) return CopyFailed;
  std::uint32_t error = platform::OpenFileToCopy(placement.name, &opened->handle, &opened->facts);
  if (error != platform::ErrorSuccess && reconnect && OnDriveLetter(source)) {
    ReconnectDriveOf(source);
    error = platform::OpenFileToCopy(placement.name, &opened->handle, &opened->facts);
  }
  Leave(&placement);
  if (error == platform::ErrorSuccess) return CopyDone;
  return IsMissing(error) ? CopySourceMissing : CopyFailed;
}

// One copy into the target, from inside its directory when it is long.
std::uint32_t CopyOnce(const OpenSource& opened, const char* target, Reach reach,
                       std::uint32_t attributes, std::uint32_t flags) {
  Placement placement;
  if (!Place(target, reach, &placement)) return platform::ErrorAccessDenied;
  const std::uint32_t error =
      platform::CopyOpenedFile(opened.handle, opened.facts.size, placement.name, attributes, flags);
  Leave(&placement);
  return error;
}

// The copy, tried once more after reconnecting the target's drive when its folder was not
// reached. A failed copy leaves nothing, so trying again is safe.
int CopyTo(const OpenSource& opened, const char* target, Reach reach, std::uint32_t attributes,
           std::uint32_t flags) {
  std::uint32_t error = CopyOnce(opened, target, reach, attributes, flags);
  if (error == platform::ErrorPathNotFound && OnDriveLetter(target)) {
    ReconnectDriveOf(target);
    error = CopyOnce(opened, target, reach, attributes, flags);
  }
  return error == platform::ErrorSuccess ? CopyDone : CopyFailed;
}

// The folder of a long target whose source is not long; a failure shows when it is entered.
void CreateTargetFolder(const char* target) {
  char folder[detail::kPathText + 1];
  detail::DirectoryToEnter(target, folder);
  if (folder[0] != '\0') EnsureDirectoryPath(folder);
}

}  // namespace

int CopyFileLong(const char* source, const char* target) {
  if (source == nullptr || target == nullptr || !IsAcceptable(source) || !IsAcceptable(target)) {
    return CopyFailed;
  }
  OpenSource opened;
  const int found = Open(source, Reach::AnyLength, false, &opened);
  if (found != CopyDone) return found;
  if (IsLong(target) && !IsLong(source)) CreateTargetFolder(target);
  return CopyTo(opened, target, Reach::AnyLength, opened.facts.attributes,
                platform::CopyKeepTimes | platform::CopyReplaceReadOnly);
}

int CopyFileWithOptions(const char* source, const char* target, bool keepTimes, bool keepAttributes,
                        std::uint32_t expectedSize) {
  if (source == nullptr || target == nullptr) return CopyFailed;
  OpenSource opened;
  const int found = Open(source, Reach::AsGiven, true, &opened);
  if (found != CopyDone) return found;
  if (expectedSize != 0 && opened.facts.size != expectedSize) return CopySourceMissing;
  const std::uint32_t flags = (keepTimes ? platform::CopyKeepTimes : 0u) |
                              (keepAttributes ? platform::CopyReplaceReadOnly : 0u);
  return CopyTo(opened, target, Reach::AsGiven,
                keepAttributes ? opened.facts.attributes : platform::InvalidAttributes, flags);
}

int CopyFileWithOptions(const char* source, const char* target) {
  return CopyFileWithOptions(source, target, false, false, 0);
}

int CopyFileWithOptions(const char* source, const char* target, bool keepTimes) {
  return CopyFileWithOptions(source, target, keepTimes, false, 0);
}

int CopyFileWithOptions(const char* source, const char* target, bool keepTimes,
                        bool keepAttributes) {
  return CopyFileWithOptions(source, target, keepTimes, keepAttributes, 0);
}

namespace detail {

int CopyFileIntoFolder(const FileIntoFolder& file) {
  OpenSource opened;
  const std::uint32_t error = platform::OpenFileToCopyIn(
      file.sourceFolder, file.name, file.identity, &opened.handle, &opened.facts);
  if (error != platform::ErrorSuccess) return IsMissing(error) ? CopySourceMissing : CopyFailed;
  if (file.expectedSize != 0 && opened.facts.size != file.expectedSize) return CopySourceMissing;
  const std::uint32_t copied = platform::CopyOpenedFileIn(
      opened.handle, opened.facts.size, file.targetFolder, file.name, opened.facts.attributes,
      platform::CopyKeepTimes | platform::CopyReplaceReadOnly);
  return copied == platform::ErrorSuccess ? CopyDone : CopyFailed;
}

}  // namespace detail
}  // namespace support
