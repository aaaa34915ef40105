// The network provider: WNetGetConnectionA and WNetAddConnection2A.
#include <windows.h>
#include <winnetwk.h>

#include "support/platform/platform.h"

namespace support::platform {

std::uint32_t GetConnection(const char* localName, char* remoteName, std::uint32_t* size) {
  if (!localName || !size) return ErrorBadDevice;  // no device named, as on Linux
  DWORD length = *size;
  const DWORD result = ::WNetGetConnectionA(localName, remoteName, &length);
  *size = length;
  return result;
}

// Flags come through as given: without CONNECT_INTERACTIVE the provider never asks anything.
std::uint32_t AddConnection(const NetResource* resource, const char* password, const char* userName,
                            std::uint32_t flags) {
  if (!resource) return ERROR_INVALID_PARAMETER;
  NETRESOURCEA request{};
  request.dwScope = resource->scope;
  request.dwType = resource->type;
  request.dwDisplayType = resource->displayType;
  request.dwUsage = resource->usage;
  request.lpLocalName = const_cast<char*>(resource->localName);
  request.lpRemoteName = const_cast<char*>(resource->remoteName);
  request.lpComment = const_cast<char*>(resource->comment);
  request.lpProvider = const_cast<char*>(resource->provider);
  return ::WNetAddConnection2A(&request, password, userName, flags & ~DWORD{CONNECT_INTERACTIVE});
}

}  // namespace support::platform

namespace support::platform {

// WNetAddConnection2A gives nothing to observe while it runs, and its failures reach the caller
// only as results: the observer is kept, but the provider has no event to tell it.
void SetConnectObserver(ConnectObserver /*observer*/) {}

// Windows reconnects each drive in its own AddConnection; nothing is started ahead.
void BeginConnectingRemembered() {}

}  // namespace support::platform
