// The tree copies' and removals' one text of a directory and a file mask, on arbitrary bytes,
// read in an empty working folder: a text is taken whole or refused (never cut), the directory
// taken fits its buffer and is the text before the mask, a plain extension mask selects exactly
// the names with that extension, a mask ending in "." or ".*" selects every name however many
// points it holds, and a mask holding a character the platform's search refuses, or whose part
// after the first point does not fit a name pattern, is refused. The identity test of a copy's
// target is run on the same text; both only look at the file system, never change it.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/trees/tree_guard.h"
#include "support/trees/tree_specification.h"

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

// The mask as the reader of directory-and-mask texts splits it, when the text is not a
// directory itself.
bool MaskOf(const std::string& text, std::string* mask) {
  const std::size_t separator = text.find_last_of("\\/");
  *mask = separator == std::string::npos ? text : text.substr(separator + 1);
  return mask->find_first_of(".*?") != std::string::npos &&
         !support::trees::IsExistingFolder(text.c_str());
}

bool SelectsName(const support::trees::TreeSpecification& tree, const std::string& name) {
  support::platform::FindRecord record = {};
  std::memcpy(record.name, name.c_str(), name.size() + 1);
  return tree.selection.Selects(record);
}

bool EndsInPointOrPointStar(const std::string& mask) {
  const std::size_t lastNonStar = mask.find_last_not_of('*');
  return lastNonStar != std::string::npos && mask[lastNonStar] == '.';
}

void CheckMaskEnding(const std::string& mask, const support::trees::TreeSpecification& tree) {
  if (!EndsInPointOrPointStar(mask)) return;
  for (const char* name : {"x.txt", "noext", "a.b.c", "x.txt.bak", "X.TXT.", "..."}) {
    Check(SelectsName(tree, name));
  }
}

bool HoldsRefusedCharacter(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|", c)) return true;
  }
  return false;
}

// The pattern a mask is matched by is "*." and the part after its first point (the mask itself
// without a point): too long for a name pattern, it refuses the text; holding a character the
// search refuses, it does too, unless the mask's ending selects every file.
void CheckMaskRefusal(const std::string& mask, bool accepted) {
  const std::size_t point = mask.find('.');
  if (point != std::string::npos && 2 + mask.size() - point - 1 >= 300) Check(!accepted);
  const std::string pattern = point == std::string::npos ? mask : "*." + mask.substr(point + 1);
  if (!EndsInPointOrPointStar(mask) && mask != "*" && HoldsRefusedCharacter(pattern)) {
    Check(!accepted);
  }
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
  std::string mask;
  if (text.size() <= support::trees::kTreeDirectoryLimit && MaskOf(text, &mask)) {
    CheckMaskRefusal(mask, accepted);
    if (accepted) CheckMaskEnding(mask, tree);
  }
  support::trees::LandsInside(text.c_str(), other.c_str());
  support::trees::IsProtectedRoot(text.c_str());
  return 0;
}
