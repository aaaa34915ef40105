#pragma once
// The Windows error numbers the library returns and leaves as the last error, each named after
// its Windows constant (ErrorFileNotFound is ERROR_FILE_NOT_FOUND; the constants themselves are
// macros of <windows.h>, so the names here are spelt apart from them), and the one mapping
// between them and errno values that both backends use.
#include <cstdint>

namespace support::platform {

inline constexpr std::uint32_t ErrorSuccess = 0;       // ERROR_SUCCESS
inline constexpr std::uint32_t ErrorFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t ErrorPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
// The process has no descriptor (handle) left to open another file or folder.
inline constexpr std::uint32_t ErrorTooManyOpenFiles = 4;  // ERROR_TOO_MANY_OPEN_FILES
inline constexpr std::uint32_t ErrorAccessDenied = 5;      // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t ErrorInvalidHandle = 6;     // ERROR_INVALID_HANDLE
inline constexpr std::uint32_t ErrorNotEnoughMemory = 8;   // ERROR_NOT_ENOUGH_MEMORY
inline constexpr std::uint32_t ErrorNotSameDevice = 17;    // ERROR_NOT_SAME_DEVICE
// A read that the device could not make (what the failure switch gives a failed read).
inline constexpr std::uint32_t ErrorReadFault = 30;         // ERROR_READ_FAULT
inline constexpr std::uint32_t ErrorGenFailure = 31;        // ERROR_GEN_FAILURE
inline constexpr std::uint32_t ErrorSharingViolation = 32;  // ERROR_SHARING_VIOLATION
inline constexpr std::uint32_t ErrorHandleEof = 38;         // ERROR_HANDLE_EOF
inline constexpr std::uint32_t ErrorNotSupported = 50;      // ERROR_NOT_SUPPORTED
inline constexpr std::uint32_t ErrorBadNetName = 67;        // ERROR_BAD_NET_NAME
inline constexpr std::uint32_t ErrorFileExists = 80;        // ERROR_FILE_EXISTS
inline constexpr std::uint32_t ErrorInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t ErrorDiskFull = 112;         // ERROR_DISK_FULL
// A component holds a character Windows never allows in a name.
inline constexpr std::uint32_t ErrorInvalidName = 123;      // ERROR_INVALID_NAME
inline constexpr std::uint32_t ErrorDirNotEmpty = 145;      // ERROR_DIR_NOT_EMPTY
inline constexpr std::uint32_t ErrorAlreadyExists = 183;    // ERROR_ALREADY_EXISTS
inline constexpr std::uint32_t ErrorFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
inline constexpr std::uint32_t ErrorMoreData = 234;         // ERROR_MORE_DATA
// A folder was asked for and the name is a file (what RemoveDirectory answers for a file).
inline constexpr std::uint32_t ErrorDirectory = 267;           // ERROR_DIRECTORY
inline constexpr std::uint32_t ErrorBadDevice = 1200;          // ERROR_BAD_DEVICE
inline constexpr std::uint32_t ErrorConnectionUnavail = 1201;  // ERROR_CONNECTION_UNAVAIL
inline constexpr std::uint32_t ErrorNoNetOrBadPath = 1203;     // ERROR_NO_NET_OR_BAD_PATH
inline constexpr std::uint32_t ErrorNotConnected = 2250;       // ERROR_NOT_CONNECTED

// The Windows error that stands for an errno value (0 for 0, ErrorGenFailure for a value the
// table does not hold): how the posix backend reports what the kernel answered.
std::uint32_t ErrorFromErrno(int error);
// The errno a failure with this Windows error leaves beside it, so that errno and the last error
// tell the same story (EIO for an error no errno stands for). The posix backend's answer is the
// value it maps back to that very error; the Windows C runtime maps two errors otherwise
// (ErrorPathNotFound to ENOENT, ErrorSharingViolation to EACCES), which the win32 backend keeps.
int ErrnoFromError(std::uint32_t windowsError);
int CRuntimeErrnoFromError(std::uint32_t windowsError);

}  // namespace support::platform
