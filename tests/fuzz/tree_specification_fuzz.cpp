// The tree copies' and removals' one text of a directory and a file mask, on arbitrary bytes,
// read in an empty working folder: a text is taken whole or refused (never cut), the directory
// taken fits its buffer and is the text before the mask, and a plain extension mask selects
// exactly the names with that extension. The identity test of a copy's target is run on the same
// text; both only look at the file system, never change it.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/fileops/tree_guard.h"
#include "support/fileops/tree_specification.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckDirectory(const std::string& text, const support::trees::TreeSpecification& tree) {
  const std::string directory = tree.directory;
  Check(directory.size() <= support::trees::kTreeDirectoryLimit);
  if (directory == "." || directory == text) return;
  // A bare or cut "X:" stands for its root.
  if (directory.size() == 3 && directory[1] == ':' && directory[2] == '\\') {
    Check(text.compare(0, 2, directory, 0, 2) == 0);
    return;
  }
  // Otherwise the directory is the text up to a separator.
  Check(directory.size() <= text.size());
  Check(text.compare(0, directory.size(), directory) == 0);
}

void CheckMask(const std::string& text, const support::trees::TreeSpecification& tree) {
  const std::size_t separator = text.find_last_of("\\/");
  const std::string mask = separator == std::string::npos ? text : text.substr(separator + 1);
  if (mask.size() < 3 || mask.compare(0, 2, "*.") != 0) return;
  const std::string extension = mask.substr(2);
  if (extension.find_first_of("*?.") != std::string::npos) return;
  if (tree.directory == text) return;  // an existing directory of that name
  const std::string name = "x." + extension;
  if (name.size() >= 250) return;
  support::platform::FindRecord record = {};
  std::memcpy(record.name, name.c_str(), name.size() + 1);
  Check(tree.selection.Selects(record));
  const std::string longer = name + "x";
  std::memcpy(record.name, longer.c_str(), longer.size() + 1);
  Check(!tree.selection.Selects(record));
}

}  // namespace

namespace {
char workFolder[] = "/tmp/tree-specification-fuzz-XXXXXX";
void RemoveWorkFolder() { ::rmdir(workFolder); }
}  // namespace

// Nothing is ever made in the folder, so it is removed empty at the end.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::mkdtemp(workFolder) == nullptr || ::chdir(workFolder) != 0) std::abort();
  std::atexit(RemoveWorkFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string text = provider.ConsumeRandomLengthString(1200);
  const std::string other = provider.ConsumeRemainingBytesAsString();
  if (text.find('\0') != std::string::npos) return 0;
  static support::trees::TreeSpecification tree;
  const bool accepted = support::trees::ReadTreeSpecification(text.c_str(), &tree);
  if (text.size() > support::trees::kTreeDirectoryLimit) Check(!accepted);
  if (accepted) {
    CheckDirectory(text, tree);
    CheckMask(text, tree);
  }
  support::trees::LandsInside(text.c_str(), other.c_str());
  support::trees::IsProtectedRoot(text.c_str());
  return 0;
}
