#pragma once
// A fresh folder under the system's temporary directory, removed with everything in it when the
// test ends. Tests create real files here; nothing mocks the file system.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp here: a random name, taken only when creating it finds nothing there.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto candidate =
          std::filesystem::temp_directory_path() / ("brelvant-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error) && !error) path_ = candidate;
    }
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brelvant-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::path();
#endif
  }
  ~TempDir() {
    std::error_code ignored;
    // Read-only emulation only clears write bits; root removes regardless.
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  std::filesystem::path Write(const std::string& relative, const std::string& content = "") const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  std::filesystem::path MakeDir(const std::string& relative) const {
    std::filesystem::path dir = path_ / relative;
    std::filesystem::create_directories(dir);
    return dir;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
