// The time-zone test seam on the posix backend: TZ, read by the C library through tzset.
#include "support/platform/test_hooks.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace support::platform {
namespace {

struct ProcessZone {
  bool saved = false;  // the TZ the process started with has been kept
  bool hadZone = false;
  std::string zone;
};

ProcessZone& OriginalZone() {
  static ProcessZone original;
  return original;
}

// An Area/City name is a tzdata file; without it the C library would silently use UTC. Rule
// strings ("CET-1CEST", "<-0330>3:30") and bare names such as "UTC" need no file of their own.
bool NeedsMissingZoneFile(const std::string& zone) {
  if (zone.empty() || zone[0] == '<' || zone[0] == ':' || zone.find('/') == std::string::npos) {
    return false;
  }
  struct stat status;
  return ::stat(("/usr/share/zoneinfo/" + zone).c_str(), &status) != 0;
}

void KeepOriginalZone() {
  ProcessZone& original = OriginalZone();
  if (original.saved) return;
  const char* zone = std::getenv("TZ");
  original.hadZone = zone != nullptr;
  if (zone) original.zone = zone;
  original.saved = true;
}

}  // namespace

bool SelectTestTimeZone(const char* zone, const char** whyNot) {
  KeepOriginalZone();
  if (!zone) {
    const ProcessZone& original = OriginalZone();
    if (original.hadZone) {
      ::setenv("TZ", original.zone.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    return true;
  }
  if (NeedsMissingZoneFile(zone)) {
    if (whyNot) *whyNot = "the tzdata files (/usr/share/zoneinfo) hold no such zone";
    return false;
  }
  ::setenv("TZ", zone, 1);
  ::tzset();
  return true;
}

}  // namespace support::platform
