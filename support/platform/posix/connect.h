#pragma once
// Connecting a remembered network drive on POSIX: mount(8) for its mount point, bounded in time,
// with a reason for every failure and nothing left on the mount point when it fails. Connects
// can be started for several drives at once and finished one by one, so that drives whose
// servers hang share one time bound. Internal to the posix backend.
#include <string>

#include "support/platform/platform.h"
#include "support/platform/posix/drive_table.h"

namespace support::platform::posix {

// Starts the connect of a network drive in the background unless it is connected already or a
// connect of it is under way. Failures found before mount(8) runs are kept for ConnectDrive.
void StartConnect(const DriveEntry& drive);

// Whether a started connect of the letter has not been finished by ConnectDrive yet.
bool IsConnectPending(char letter);

// Connects the drive (finishing a started connect, else starting one): true when it is mounted
// and answers afterwards. Tells the observer when it has waited a second, and how it ended.
bool ConnectDrive(const DriveEntry& drive);

void SetObserver(ConnectObserver observer);

// The last message of a helper's output as one line for a user: the last line that says
// something (hints such as "Refer to the mount.cifs(8) manual page" are passed over), control
// characters made blanks, values of options that look like passwords replaced by "***", at most
// 300 bytes. Exposed for tests.
std::string LastMessageOf(const std::string& output);

}  // namespace support::platform::posix
