#pragma once
// Remembered network drives on POSIX: a network line of the drive table is the remembered
// connection, and the letter counts as connected while its mount point appears in the mount
// table. Internal to the posix backend; exposed for the drive calls and for tests.
#include <optional>
#include <string>
#include <string_view>

#include "support/platform/posix/drive_table.h"

namespace support::platform::posix {

// The drive letter (upper case) of "G:", "g:" and, with allowRootSeparator, also "G:\" and "G:/";
// 0 for anything else, a null pointer included.
char LetterOfDesignator(const char* text, bool allowRootSeparator);

// The table entry of a designator (see LetterOfDesignator), if the letter is mapped.
std::optional<DriveEntry> DriveOfDesignator(const char* text, bool allowRootSeparator);

// Undoes the octal escapes ("\040" for a blank, "\134" for a backslash ...) with which the
// kernel writes paths into the mount table. A backslash not followed by three octal digits
// stays as it is.
std::string DecodeMountField(std::string_view field);

// The mount point (fifth field, decoded) of one line of /proc/self/mountinfo; nullopt when the
// line has fewer fields.
std::optional<std::string> MountPointOfLine(std::string_view line);

// The mount table's line of the topmost file system mounted on the directory, if any; compared
// as IsMounted below compares.
std::optional<std::string> TopMountLine(const std::string& directory);

// Whether a file system is mounted on the directory now. The directory's parent is resolved
// (symbolic links, "..") before the comparison, the directory itself is never touched, so asking
// about a hung network mount never blocks.
bool IsMounted(const std::string& directory);

// Seconds a connect may take: BRELVANT_MOUNT_TIMEOUT when it holds whole seconds in the valid
// range, else the default.
inline constexpr int DefaultMountTimeoutSeconds = 30;
inline constexpr int MaxMountTimeoutSeconds = 3600;
int ParseMountTimeout(const char* text);  // the rule above for one text; null gives the default
// Why a set value is not used (German, one line), or "" when it is used or nothing is set.
std::string MountTimeoutProblem(const char* text);
// The bound for this process; an unusable BRELVANT_MOUNT_TIMEOUT is named once on standard error.
int MountTimeoutSeconds();

// The system's mount(8) from its fixed install locations (never searched through PATH), or ""
// when none is installed.
std::string MountProgram();

}  // namespace support::platform::posix
