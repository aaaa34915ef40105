// The path text helpers on arbitrary bytes: each result ends inside its buffer, the split parts
// fit the caller's buffers, and completing a drive designator never writes beyond the capacity
// it is given (an exact heap block of that size).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/foundation/paths.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckFits(const char* text, std::size_t capacity) {
  Check(text != nullptr && ::strnlen(text, capacity) < capacity);
}

void SplitAndJoin(const char* path) {
  using namespace support;
  std::vector<char> directory(PathCapacity, 'x');
  std::vector<char> stem(PathCapacity, 'x');
  std::vector<char> extension(PathCapacity, 'x');
  SplitPath(path, directory.data(), stem.data(), extension.data());
  CheckFits(directory.data(), PathCapacity);
  CheckFits(stem.data(), PathCapacity);
  CheckFits(extension.data(), PathCapacity);
  CheckFits(PathFileName(path), PathCapacity);
  CheckFits(PathFileName2(path), PathCapacity);
  CheckFits(PathDirectory(path), PathCapacity);
  CheckFits(PathWithoutExtension(path), PathCapacity);
  CheckFits(PathStem(path), PathCapacity);
  CheckFits(PathExtension(path), PathCapacity);
  PathDriveLetter(path);
  NamesOneEntry(path);
}

void CompleteDesignator(const std::string& path, std::size_t capacity) {
  std::unique_ptr<char[]> buffer(new char[capacity]);
  std::memset(buffer.get(), 'x', capacity);
  if (path.size() >= capacity) return;  // the text must end inside the buffer it names
  std::memcpy(buffer.get(), path.c_str(), path.size() + 1);
  support::AppendRootBackslash(buffer.get(), capacity);
  CheckFits(buffer.get(), capacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto capacity = input.ConsumeIntegralInRange<std::size_t>(1, 16);
  const std::string text = input.ConsumeRemainingBytesAsString();
  const std::string path = text.c_str();

  SplitAndJoin(path.c_str());
  CompleteDesignator(path, capacity);
  // The plain form needs room for "D:\" only when the text is a bare designator.
  std::vector<char> roomy(path.begin(), path.end());
  roomy.resize(std::max<std::size_t>(roomy.size() + 1, 4), '\0');
  support::AppendRootBackslash(roomy.data());

  std::vector<char> upper(path.begin(), path.end());
  upper.push_back('\0');
  CheckFits(support::UpperCaseGerman(upper.data()), support::UpperCaseGermanCapacity);
  return 0;
}
