#include "support/text/text_file.h"

#include <cstring>

#include "support/foundation/file_access.h"
#include "support/text/numbers.h"

namespace support {
namespace {

enum class LinePart { Whole, BeforeSemicolon, AfterSemicolon };

// Which characters of a line are kept, decided character by character as the line is read, so
// that a line of any length is split where its text says and then cut, in one pass.
struct LineFilter {
  LinePart part;
  bool inPart;         // the characters now read belong to the wanted part
  bool ended = false;  // the wanted part is over (a NUL, or the ';' ending the first part)

  explicit LineFilter(LinePart wanted) : part(wanted), inPart(wanted != LinePart::AfterSemicolon) {}

  bool Keeps(char c) {
    if (ended) return false;
    if (c == '\0' || (c == ';' && part == LinePart::BeforeSemicolon)) {
      ended = true;
      return false;
    }
    if (c == ';' && part == LinePart::AfterSemicolon && !inPart) {
      inPart = true;
      return false;
    }
    return inPart;
  }
};

// A line is read under one lock of the stream, one character at a time without taking the lock
// again for each; the two C libraries spell these calls differently.
#ifdef _WIN32
void LockStream(std::FILE* stream) { ::_lock_file(stream); }
int GetcUnlocked(std::FILE* stream) { return _getc_nolock(stream); }
bool ErrorUnlocked(std::FILE* stream) { return std::ferror(stream) != 0; }
void UnlockStream(std::FILE* stream) { ::_unlock_file(stream); }
#else
void LockStream(std::FILE* stream) { ::flockfile(stream); }
int GetcUnlocked(std::FILE* stream) { return ::getc_unlocked(stream); }
bool ErrorUnlocked(std::FILE* stream) { return ::ferror_unlocked(stream) != 0; }
void UnlockStream(std::FILE* stream) { ::funlockfile(stream); }
#endif

int ReadLinePart(std::FILE* stream, char* destination, std::uint32_t capacity, LinePart part) {
  const std::uint32_t limit = capacity < kLineCapacity ? capacity : kLineCapacity;
  if (destination == nullptr || limit == 0) {
    destination = nullptr;
  } else {
    destination[0] = '\0';
  }
  if (stream == nullptr) return 1;
  LineFilter filter(part);
  std::uint32_t stored = 0;
  bool readSomething = false;
  int c;
  LockStream(stream);
  while ((c = GetcUnlocked(stream)) != EOF) {
    readSomething = true;
    if (c == '\n') break;
    if (filter.Keeps(static_cast<char>(c)) && destination != nullptr && stored + 1 < limit) {
      destination[stored++] = static_cast<char>(c);
    }
  }
  const bool failed = c == EOF && ErrorUnlocked(stream);
  UnlockStream(stream);
  // A line cut short by a read error is no line: what was stored of it goes.
  if (destination != nullptr) destination[failed ? 0 : stored] = '\0';
  return !readSomething || failed ? 1 : 0;
}

// The C library's buffer for a file read whole: the stream comes unbuffered (so that positions
// stay exact for callers who seek), which would cost one call per character here.
constexpr std::size_t kReadAheadBytes = 64 * 1024;

}  // namespace

int ReadLine(std::FILE* stream, char* destination, std::uint32_t capacity) {
  return ReadLinePart(stream, destination, capacity, LinePart::Whole);
}

int ReadLineBeforeSemicolon(std::FILE* stream, char* destination, std::uint32_t capacity) {
  return ReadLinePart(stream, destination, capacity, LinePart::BeforeSemicolon);
}

int ReadLineAfterSemicolon(std::FILE* stream, char* destination, std::uint32_t capacity) {
  return ReadLinePart(stream, destination, capacity, LinePart::AfterSemicolon);
}

// Lines are appended at a running length, so the whole file costs one pass however many lines it
// has. A line fits when it, the line feed before it (none before the first) and the terminator
// fit together.
bool ReadTextFile(const char* path, char* destination, std::uint32_t capacity,
                  bool beforeSemicolon) {
  if (destination == nullptr) capacity = 0;
  if (capacity > 0) destination[0] = '\0';
  if (path == nullptr) return false;
  std::FILE* stream = OpenFileReconnecting(path, "r");
  if (stream == nullptr) return false;
  std::setvbuf(stream, nullptr, _IOFBF, kReadAheadBytes);
  const LinePart part = beforeSemicolon ? LinePart::BeforeSemicolon : LinePart::Whole;
  char line[kLineCapacity];
  std::size_t length = 0;
  while (ReadLinePart(stream, line, kLineCapacity, part) == 0) {
    const std::size_t lineLength = std::strlen(line);
    const std::size_t separator = length > 0 ? 1 : 0;
    if (length + separator + lineLength >= capacity) continue;
    if (separator != 0) destination[length++] = '\n';
    std::memcpy(destination + length, line, lineLength + 1);
    length += lineLength;
  }
  const bool complete = !std::ferror(stream);
  std::fclose(stream);
  if (!complete && capacity > 0) destination[0] = '\0';
  return complete;
}

// One walk up to the end of the field wanted.
char* GetField(const char* text, std::int32_t index, char separator) {
  static char field[kFieldCapacity];
  std::size_t stored = 0;
  if (text != nullptr && index >= 0) {
    std::int32_t counter = 0;
    for (const char* c = text; *c != '\0' && counter <= index; ++c) {
      if (*c == separator) {
        ++counter;
      } else if (counter == index && stored + 1 < kFieldCapacity) {
        field[stored++] = *c;
      }
    }
  }
  field[stored] = '\0';
  return ExpandChrEscapes(field);
}

std::int32_t CountFields(const char* text, char separator) {
  if (text == nullptr || text[0] == '\0') return 0;
  std::int32_t count = 1;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == separator && count < INT32_MAX) ++count;
  }
  return count;
}

char* CutAtSemicolon(char* text) {
  if (text == nullptr) return nullptr;
  if (char* semicolon = std::strchr(text, ';')) *semicolon = '\0';
  return text;
}

// In place, in one pass: the output never runs ahead of the input (an escape of at least six
// characters becomes one), so `written` trails `read`, and an open group's characters still lie
// untouched from `groupStart` on when it is copied out.
char* ExpandChrEscapes(char* text) {
  if (text == nullptr) return nullptr;
  static constexpr char kEscape[] = "(CHR ";
  constexpr std::size_t kEscapeLength = sizeof(kEscape) - 1;
  std::size_t written = 0;
  std::size_t groupStart = 0;
  bool groupOpen = false;
  auto copyGroupUpTo = [&](std::size_t end) {  // the group's characters before `end`
    std::memmove(text + written, text + groupStart, end - groupStart);
    written += end - groupStart;
  };
  std::size_t read = 0;
  for (; text[read] != '\0'; ++read) {
    const char c = text[read];
    if (c == '(') {
      if (groupOpen) copyGroupUpTo(read);
      groupStart = read;
      groupOpen = true;
    } else if (!groupOpen) {
      text[written++] = c;
    } else if (c == ')') {
      groupOpen = false;
      if (read - groupStart >= kEscapeLength &&
          std::memcmp(text + groupStart, kEscape, kEscapeLength) == 0) {
        const std::int32_t code = ReadDecimal32(text + groupStart + kEscapeLength);
        text[written++] = static_cast<char>(static_cast<std::uint32_t>(code) & 0xFF);
        if (text[written - 1] == '\0') return text;
      } else {
        copyGroupUpTo(read + 1);
      }
    }
  }
  if (groupOpen) copyGroupUpTo(read);
  text[written] = '\0';
  return text;
}

}  // namespace support
