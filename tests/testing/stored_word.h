#pragma once
// The attribute word a file keeps beside it on Linux (user.DOSATTRIB), as its text.
#include <sys/types.h>
#include <sys/xattr.h>

#include <string>

namespace testing_support {

// The stored text of the entry itself (never a link's target), "(none)" when it has none.
inline std::string StoredWord(const std::string& posixPath) {
  char value[64];
  const ssize_t length = ::lgetxattr(posixPath.c_str(), "user.DOSATTRIB", value, sizeof(value));
  return length < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(length));
}

}  // namespace testing_support
