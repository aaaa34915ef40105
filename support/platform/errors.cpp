// The one errno <-> Windows error table of both backends.
#include "support/platform/errors.h"

#include <cerrno>
#include <cstddef>

namespace support::platform {
namespace {

struct ErrnoAndError {
  int errnoValue;
  std::uint32_t windowsError;
};

// Every errno the backends name, with its Windows error. Where several errno values stand for
// one error, the first of them is the one a failure with that error leaves in errno.
constexpr ErrnoAndError kErrnoTable[] = {
    {ENOENT, ErrorFileNotFound},     {ENOTDIR, ErrorPathNotFound},
    {ENOTDIR, ErrorDirectory},       {EACCES, ErrorAccessDenied},
    {EPERM, ErrorAccessDenied},      {EROFS, ErrorAccessDenied},
    {EISDIR, ErrorAccessDenied},     {EEXIST, ErrorAlreadyExists},
    {ENOTEMPTY, ErrorDirNotEmpty},   {ENAMETOOLONG, ErrorFilenameTooLong},
    {EBUSY, ErrorSharingViolation},  {ETXTBSY, ErrorSharingViolation},
    {EAGAIN, ErrorSharingViolation}, {EXDEV, ErrorNotSameDevice},
    {ENOSPC, ErrorDiskFull},         {EINVAL, ErrorInvalidParameter},
    {EMFILE, ErrorTooManyOpenFiles}, {ENFILE, ErrorTooManyOpenFiles},
};

// Where the Windows C runtime's errno for an error differs from the table's.
constexpr ErrnoAndError kCRuntimeDifferences[] = {
    {ENOENT, ErrorPathNotFound},
    {EACCES, ErrorSharingViolation},
};

template <std::size_t N>
int FirstErrnoOf(const ErrnoAndError (&table)[N], std::uint32_t windowsError, int otherwise) {
  for (const ErrnoAndError& row : table) {
    if (row.windowsError == windowsError) return row.errnoValue;
  }
  return otherwise;
}

}  // namespace

std::uint32_t ErrorFromErrno(int error) {
  if (error == 0) return ErrorSuccess;
  for (const ErrnoAndError& row : kErrnoTable) {
    if (row.errnoValue == error) return row.windowsError;
  }
  return ErrorGenFailure;
}

int ErrnoFromError(std::uint32_t windowsError) {
  return FirstErrnoOf(kErrnoTable, windowsError, EIO);
}

int CRuntimeErrnoFromError(std::uint32_t windowsError) {
  return FirstErrnoOf(kCRuntimeDifferences, windowsError, ErrnoFromError(windowsError));
}

}  // namespace support::platform
