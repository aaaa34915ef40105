#pragma once
// Symbolic links for test trees, on either system. MinGW's std::filesystem has no link calls
// (it reports "Function not implemented"), so Windows makes them with CreateSymbolicLinkA. Under
// Wine that call reports success and makes nothing: tests with links skip there first.
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_support {

#ifdef _WIN32
inline void MakeLink(std::filesystem::path target, std::filesystem::path link, DWORD kind) {
  target.make_preferred();  // a link's target keeps its text: "/" would not separate there
  link.make_preferred();
  // Without developer mode only an elevated process may make links: the flag asks for both.
  const DWORD flags = kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!::CreateSymbolicLinkA(link.string().c_str(), target.string().c_str(), flags)) {
    throw std::filesystem::filesystem_error(
        "cannot create symbolic link", target, link,
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
  }
}
#endif

// A link at `link` to the folder `target`; throws as std::filesystem does when it cannot.
inline void MakeDirectoryLink(const std::filesystem::path& target,
                              const std::filesystem::path& link) {
#ifdef _WIN32
  MakeLink(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
#else
  std::filesystem::create_directory_symlink(target, link);
#endif
}

// A link at `link` to the file `target`.
inline void MakeFileLink(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
  MakeLink(target, link, 0);
#else
  std::filesystem::create_symlink(target, link);
#endif
}

}  // namespace testing_support
