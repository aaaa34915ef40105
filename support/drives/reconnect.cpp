/*
 * Brings remembered but disconnected network drives back by asking the platform for the share
 * behind a drive letter and connecting it again under that letter. The walk over the letters sorts
 * them by drive type, hands the unreachable ones to ReconnectNetworkDrive and, when verbose,
 * passes the status on for printing. No state is kept between calls.
 */
#include "support/drives/reconnect.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/platform/platform.h"

namespace support {
namespace {

constexpr std::uint32_t RemoteNameCapacity = 300;

void FormDeviceName(char letter, char (&device)[3]) {
  std::snprintf(device, sizeof device, "%c:", letter);
}

}  // namespace

void PrintReconnectStatus(char letter, int status) {
  if (status == ReconnectOpened) {
    std::printf("... Netzlaufwerk %c geoeffnet\n", letter);
  } else if (status == ReconnectAlreadyOpen) {
    std::printf("... Netzlaufwerk %c ist bereits geoeffnet\n", letter);
  }
  // The lines must appear before the tool's key wait, also when stdout is a pipe.
  std::fflush(stdout);
}

int ReconnectNetworkDrive(char letter) {
  // With the null character "%c:" would form an empty device text.
  if (letter == '\0') return ReconnectNoLetter;
  char device[3];
  FormDeviceName(letter, device);

  char remoteName[RemoteNameCapacity] = {};
  std::uint32_t size = RemoteNameCapacity;
  std::uint32_t answer = platform::GetConnection(device, remoteName, &size);
  if (answer == platform::ErrorSuccess) return ReconnectAlreadyOpen;
  // Only this answer means remembered but not connected, and remoteName then holds the share used
  // below. Other errors, such as for a letter that was never mapped, end here.
  if (answer != platform::ErrorConnectionUnavail) return ReconnectFailed;

  platform::NetResource resource;
  std::memset(&resource, 0, sizeof resource);
  resource.type = platform::ResourceTypeDisk;
  resource.localName = device;
  resource.remoteName = remoteName;
  // No password and no user name: the logged-on user's credentials, never a prompt.
  std::uint32_t connected =
      platform::AddConnection(&resource, nullptr, nullptr, platform::ConnectUpdateProfile);
  return connected == platform::ErrorSuccess ? ReconnectOpened : ReconnectFailed;
}

int ReconnectAllNetworkDrives(bool verbose) {
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    char device[3];
    FormDeviceName(letter, device);
    unsigned type = platform::GetDriveTypeA(device);
    // A disconnected remembered drive shows one of these types, but so does a letter with nothing
    // behind it. The latter comes back as ReconnectFailed, which prints nothing.
    if (type == platform::DriveUnknown || type == platform::DriveNoRootDir) {
      int status = ReconnectNetworkDrive(letter);
      if (verbose) PrintReconnectStatus(letter, status);
    } else if (type == platform::DriveRemote && verbose) {
      PrintReconnectStatus(letter, ReconnectAlreadyOpen);
    }
  }
  return 0;
}

}  // namespace support
