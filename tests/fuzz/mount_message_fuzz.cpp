// What a failed mount printed, as the one line a user is shown, and the mount time-out setting:
// the line is at most 300 bytes, holds no control character and no blank at either end, never
// cuts a UTF-8 character, and the value after an option that looks like a password is always
// "***"; a time-out text is used exactly when it is a whole number of seconds in range, and
// any other text gives the default and a reason.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/platform/posix/connect.h"
#include "support/platform/posix/network.h"

namespace {

namespace posix = support::platform::posix;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsKeyCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

bool LooksSecret(std::string key) {
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"pass", "pwd", "secret", "token"}) {
    if (key.find(word) != std::string::npos) return true;
  }
  return false;
}

// Well-formed UTF-8 in the sense the cut relies on: every lead byte has its continuations.
bool IsWellFormedUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t continuations = lead < 0x80    ? 0
                                      : lead >= 0xF0 ? 3
                                      : lead >= 0xE0 ? 2
                                      : lead >= 0xC0 ? 1
                                                     : 4;
    // A continuation byte without its lead, or a character cut short by the end.
    if (continuations == 4 || i + continuations >= text.size()) return false;
    for (std::size_t k = 1; k <= continuations; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += continuations + 1;
  }
  return true;
}

void CheckMessage(const std::string& output) {
  const std::string line = posix::LastMessageOf(output);
  Check(line.size() <= 300);
  if (line.empty()) return;
  Check(line.front() != ' ' && line.back() != ' ');
  for (char c : line) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  const bool cut = line.size() >= 3 && line.compare(line.size() - 3, 3, "...") == 0;
  if (cut && IsWellFormedUtf8(output)) {
    // The kept text ends on a whole character: no lead byte without all its continuations.
    std::size_t at = line.size() - 3;
    std::size_t continuations = 0;
    while (at > 0 && (static_cast<unsigned char>(line[at - 1]) & 0xC0) == 0x80) {
      --at;
      ++continuations;
    }
    if (at > 0 && (static_cast<unsigned char>(line[at - 1]) & 0xC0) == 0xC0) {
      const unsigned char lead = static_cast<unsigned char>(line[at - 1]);
      const std::size_t needed = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
      Check(continuations >= needed);
    }
  }
  for (std::size_t i = line.find('='); i != std::string::npos; i = line.find('=', i + 1)) {
    std::size_t keyStart = i;
    while (keyStart > 0 && IsKeyCharacter(line[keyStart - 1])) --keyStart;
    if (!LooksSecret(line.substr(keyStart, i - keyStart))) continue;
    if (cut && i + 4 > line.size() - 3) continue;  // the cut came before the mask
    Check(line.compare(i + 1, 3, "***") == 0);
  }
}

bool IsWholeSecondsInRange(const char* text, int* seconds) {
  if (*text == '\0') return false;
  int value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    if (value > posix::MaxMountTimeoutSeconds) value = posix::MaxMountTimeoutSeconds + 1;
  }
  *seconds = value;
  return value >= 1 && value <= posix::MaxMountTimeoutSeconds;
}

void CheckTimeout(const std::string& text) {
  const int parsed = posix::ParseMountTimeout(text.c_str());
  const bool named = !posix::MountTimeoutProblem(text.c_str()).empty();
  int seconds = 0;
  if (text.empty()) {  // set but empty: as not set, nothing to name
    Check(parsed == posix::DefaultMountTimeoutSeconds && !named);
  } else if (IsWholeSecondsInRange(text.c_str(), &seconds)) {
    Check(parsed == seconds && !named);
  } else {
    Check(parsed == posix::DefaultMountTimeoutSeconds && named);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string output(reinterpret_cast<const char*>(data), size);
  CheckMessage(output);
  CheckTimeout(output.substr(0, output.find('\0')).substr(0, 40));
  return 0;
}
