// Text-file lines, delimited fields and "(CHR n)" escapes against plain models written straight
// from their rules. Input: byte 0 is the separator, byte 1 the field index (signed) and the line
// readers' capacity, the rest the text; the line readers read the whole input as a stream, and
// again from a stream that fails after delivering the first bytes of it (byte 0 says how many, in
// reads of at most byte 1 + 1 bytes): the lines complete before the failure come as they are,
// then the reader gives 1 with the destination the empty text, never the part read of the line
// the failure cut.
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/text/text_file.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "text_fields: %s\n", what);
  std::abort();
}

long long Saturated(const char* digits) {
  const long long value = std::strtoll(digits, nullptr, 10);
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value;
}

// A group is a '(' and everything up to the next ')'; "(CHR n)" becomes the byte n & 0xFF, a 0
// ending the text; other groups, and one left open, stay.
std::string ModelExpand(const std::string& text) {
  std::string out, group;
  bool open = false;
  for (char c : text) {
    if (c == '(') {
      if (open) out += group;
      group = "(";
      open = true;
    } else if (!open) {
      out += c;
    } else {
      group += c;
      if (c != ')') continue;
      open = false;
      if (group.compare(0, 5, "(CHR ") == 0) {
        const char code = static_cast<char>(Saturated(group.c_str() + 5) & 0xFF);
        if (code == '\0') return out;
        out += code;
      } else {
        out += group;
      }
    }
  }
  if (open) out += group;
  return out;
}

std::string ModelField(const std::string& text, int index, char separator) {
  std::string field;
  int counter = 0;
  for (char c : text) {
    if (c == separator) {
      ++counter;
    } else if (counter == index) {
      field += c;
    }
  }
  if (index < 0) field.clear();
  return ModelExpand(field.substr(0, support::kFieldCapacity - 1));
}

// The lines of the input: split at line feeds, each ended at its first NUL, the part chosen,
// then cut.
std::vector<std::string> ModelLines(const std::string& input, int part, std::uint32_t capacity) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    const bool ended = end != std::string::npos;
    if (!ended) end = input.size();
    std::string line = input.substr(start, end - start);
    line = line.substr(0, line.find('\0'));
    const std::size_t semicolon = line.find(';');
    if (part == 1 && semicolon != std::string::npos) line.resize(semicolon);
    if (part == 2) line = semicolon == std::string::npos ? "" : line.substr(semicolon + 1);
    const std::uint32_t limit =
        capacity < support::kLineCapacity ? capacity : support::kLineCapacity;
    lines.push_back(line.substr(0, limit == 0 ? 0 : limit - 1));
    start = end + 1;
  }
  return lines;
}

// Reads every line of the stream with one of the three readers; a result other than 0 must leave
// the destination empty (`leftText` names the finding otherwise).
std::vector<std::string> ReadAllLines(std::FILE* stream, int part, std::uint32_t capacity,
                                      std::size_t inputSize, const char* leftText) {
  std::vector<char> destination(capacity + 1, 'Z');
  std::vector<std::string> lines;
  for (;;) {
    const int result = part == 0 ? support::ReadLine(stream, destination.data(), capacity)
                       : part == 1
                           ? support::ReadLineBeforeSemicolon(stream, destination.data(), capacity)
                           : support::ReadLineAfterSemicolon(stream, destination.data(), capacity);
    if (destination[capacity] != 'Z') Finding("a line reader wrote beyond its capacity");
    if (result != 0) {
      if (capacity > 0 && destination[0] != '\0') Finding(leftText);
      return lines;
    }
    lines.emplace_back(capacity > 0 ? destination.data() : "");
    if (lines.size() > inputSize + 1) Finding("more lines than the input holds");
  }
}

void CheckLines(const std::uint8_t* data, std::size_t size, std::uint32_t capacity) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (int part = 0; part < 3; ++part) {
    std::FILE* stream = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr) return;
    const auto lines = ReadAllLines(stream, part, capacity, size, "the end left text behind");
    std::fclose(stream);
    if (lines != ModelLines(input, part, capacity)) Finding("lines differ from the model");
  }
}

// A stream that hands over `delivered` in reads of at most `chunk` bytes, then fails every read.
struct FailingSource {
  std::string delivered;
  std::size_t at = 0;
  std::size_t chunk = 1;
};

std::FILE* OpenFailingStream(FailingSource* source) {
  cookie_io_functions_t calls = {};
  calls.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    auto* from = static_cast<FailingSource*>(cookie);
    if (from->at >= from->delivered.size()) return -1;
    const std::size_t n = std::min({size, from->chunk, from->delivered.size() - from->at});
    std::memcpy(buffer, from->delivered.data() + from->at, n);
    from->at += n;
    return static_cast<ssize_t>(n);
  };
  return ::fopencookie(source, "r", calls);
}

void CheckFailingStream(const std::string& input, std::size_t failAt, std::size_t chunk,
                        std::uint32_t capacity) {
  const std::string delivered = input.substr(0, std::min(failAt, input.size()));
  // Only the lines whose line feed came before the failure are lines.
  const std::size_t lastFeed = delivered.rfind('\n');
  const std::string complete =
      lastFeed == std::string::npos ? "" : delivered.substr(0, lastFeed + 1);
  for (int part = 0; part < 3; ++part) {
    FailingSource source{delivered, 0, chunk};
    std::FILE* stream = OpenFailingStream(&source);
    if (stream == nullptr) return;
    const auto lines = ReadAllLines(stream, part, capacity, input.size(),
                                    "a read error left part of a line in the destination");
    std::fclose(stream);
    if (lines != ModelLines(complete, part, capacity)) {
      Finding("lines before a read error differ from the model");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char separator = static_cast<char>(data[0]);
  const int index = static_cast<std::int8_t>(data[1]);
  const std::string raw(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string text = raw.substr(0, raw.find('\0'));  // what a C text holds

  const std::int32_t count = support::CountFields(text.c_str(), separator);
  std::int32_t separators = 0;
  for (char c : text) separators += c == separator;
  if (count != (text.empty() ? 0 : separators + 1)) Finding("CountFields");

  if (support::GetField(text.c_str(), index, separator) != ModelField(text, index, separator)) {
    Finding("GetField differs from the model");
  }

  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  copy.push_back('Z');
  const std::string expanded = support::ExpandChrEscapes(copy.data());
  if (copy.back() != 'Z') Finding("ExpandChrEscapes wrote beyond the text");
  if (expanded != ModelExpand(text)) Finding("ExpandChrEscapes differs from the model");

  CheckLines(data, size, data[1]);
  CheckLines(data, size, support::kLineCapacity + data[1]);
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckFailingStream(input, data[0], static_cast<std::size_t>(data[1]) + 1, data[1]);
  CheckFailingStream(input, static_cast<std::size_t>(data[0]) * 64, 4096, support::kLineCapacity);
  return 0;
}
