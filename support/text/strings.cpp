/*
 * Cleans, converts, wraps and shortens zero-terminated text. Some functions edit the caller's text
 * in place and hand back the same pointer; CopyTruncated and AppendTruncated fill a caller's
 * buffer and return 1 when something was cut. The others build their result in a static buffer of
 * their own, so it lasts only until the next call of the same function. Those writers go through
 * BoundedText, except WideToNarrow, which retries the platform conversion on ever shorter
 * prefixes. The three umlaut functions share the GermanLetters table.
 */
#include "support/text/strings.h"

#include <cstring>

#include "support/platform/platform.h"

namespace support {

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The seven German special letters: single-byte code, second UTF-8 byte (the first is always
// 0xC3) and the two-letter form (null for ß, which has none).
struct GermanLetter {
  unsigned char single;
  unsigned char utf8Second;
  const char* twoLetters;
};

constexpr unsigned char Utf8Lead = 0xC3;

constexpr GermanLetter GermanLetters[] = {
    {0xC4, 0x84, "Ae"}, {0xD6, 0x96, "Oe"}, {0xDC, 0x9C, "Ue"},    {0xE4, 0xA4, "ae"},
    {0xF6, 0xB6, "oe"}, {0xFC, 0xBC, "ue"}, {0xDF, 0x9F, nullptr},
};

const GermanLetter* FindBySingle(char c) {
  for (const GermanLetter& letter : GermanLetters) {
    // The cast matters where char is signed: there the byte 0xC4 reads as -60 and would never
    // equal the table's 196.
    if (letter.single == static_cast<unsigned char>(c)) return &letter;
  }
  return nullptr;
}

const GermanLetter* FindByUtf8Second(char c) {
  for (const GermanLetter& letter : GermanLetters) {
    if (letter.utf8Second == static_cast<unsigned char>(c)) return &letter;
  }
  return nullptr;
}

// Writes a result into a fixed buffer and silently drops whatever would not fit, so the buffer
// ends up with the first capacity - 1 characters of the full result.
class BoundedText {
 public:
  BoundedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
    // The buffer is emptied before any source text is read, so a function's previous result must
    // not be passed back to it as input.
    buffer_[0] = '\0';
  }
  void Put(char c) {
    // One place is kept back for the terminator. With capacity 4, three characters are stored and
    // the fourth sets full_, so a text that fills the buffer exactly does not count as full.
    if (length_ + 1 < capacity_)
      buffer_[length_++] = c;
    else
      full_ = true;
  }
  void Put(const char* text) {
    while (*text != '\0' && !full_) Put(*text++);
  }
  bool Full() const { return full_; }
  std::size_t Length() const { return length_; }
  void DropLast() {
    if (length_ > 0) --length_;
  }
  char Last() const { return length_ > 0 ? buffer_[length_ - 1] : '\0'; }
  // Put and DropLast leave the buffer unterminated, so this has to be the last call before the
  // text is used.
  char* Finish() {
    buffer_[length_] = '\0';
    return buffer_;
  }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
  bool full_ = false;
};

// A null text reads as the empty text wherever the empty text has a meaning.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Shifts the 26 letters starting at `from` to the range starting at `to`: 'd' with from 'a' and to
// 'A' gives 'D'. Everything else, umlauts included, is copied unchanged.
char* CopyMappingLetters(const char* text, char* buffer, std::size_t capacity, char from, char to) {
  BoundedText result(buffer, capacity);
  for (const char* c = OrEmpty(text); *c != '\0' && !result.Full(); ++c) {
    const bool inRange = *c >= from && *c <= static_cast<char>(from + 25);
    result.Put(inRange ? static_cast<char>(*c - from + to) : *c);
  }
  return result.Finish();
}

// Length of the word that follows position `after`: up to and including the next blank, or up
// to the end of the text.
std::size_t NextWordLength(const char* after) {
  std::size_t length = 0;
  while (after[length] != '\0' && after[length] != ' ') ++length;
  if (after[length] == ' ') ++length;
  return length;
}

// Breaks lines only after a blank, which stays at the end of its line; a word longer than the
// width is never split. A text no longer than the width is copied without any break.
char* Wrap(const char* text, const char* lineBreak, std::uint32_t width, char* buffer) {
  BoundedText result(buffer, WrapWordsCapacity);
  text = OrEmpty(text);
  if (std::strlen(text) <= width) {
    result.Put(text);
    return result.Finish();
  }
  std::size_t lineCount = 0;
  for (const char* c = text; *c != '\0' && !result.Full(); ++c) {
    result.Put(*c);
    ++lineCount;
    if (*c != ' ') continue;
    // The next word counts with its trailing blank. For "aaaa bbbb cccc" and width 10, 5 + 5 after
    // the first blank still fits, but 10 + 4 after the second does not, so the break goes before
    // "cccc".
    if (lineCount + NextWordLength(c + 1) > width) {
      result.Put(lineBreak);
      lineCount = 0;
    }
  }
  return result.Finish();
}

}  // namespace

char* TrimBlanks(char* text) {
  if (text == nullptr) return nullptr;
  std::size_t lead = 0;
  while (IsBlankOrTab(text[lead])) ++lead;
  std::size_t length = std::strlen(text + lead);
  // The regions overlap, hence memmove; the extra byte carries the terminator along.
  if (lead > 0) std::memmove(text, text + lead, length + 1);
  while (length > 0 && IsBlankOrTab(text[length - 1])) text[--length] = '\0';
  return text;
}

char* CollapseBlanks(char* text) {
  if (text == nullptr) return nullptr;
  TrimBlanks(text);
  std::size_t write = 0;
  for (std::size_t read = 0; text[read] != '\0'; ++read) {
    // Compares with the last character written, not the last one read, so a run of any length
    // shrinks to one blank. Tabs inside the text are kept.
    if (text[read] == ' ' && write > 0 && text[write - 1] == ' ') continue;
    text[write++] = text[read];
  }
  text[write] = '\0';
  return text;
}

// With a leading quote, the text up to the next quote moves one place left and the rest is
// dropped: 'ab'cd becomes ab. Without one, only a single trailing quote is removed.
char* StripQuotes(char* text) {
  if (text == nullptr) return nullptr;
  if (text[0] == '\'') {
    std::size_t i = 0;
    while (text[i + 1] != '\0' && text[i + 1] != '\'') {
      text[i] = text[i + 1];
      ++i;
    }
    text[i] = '\0';
  }
  const std::size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\'') text[length - 1] = '\0';
  return text;
}

char* Utf8UmlautsToLatin1(char* text) {
  if (text == nullptr) return nullptr;
  std::size_t write = 0;
  std::size_t read = 0;
  while (text[read] != '\0') {
    const GermanLetter* letter = nullptr;
    if (static_cast<unsigned char>(text[read]) == Utf8Lead) {
      // At the end of the text this reads the terminator, which matches no table entry, so a lone
      // lead byte is copied as it is.
      letter = FindByUtf8Second(text[read + 1]);
    }
    if (letter != nullptr) {
      text[write++] = static_cast<char>(letter->single);
      read += 2;
    } else {
      text[write++] = text[read++];
    }
  }
  text[write] = '\0';
  return text;
}

// Each converted letter makes the text one byte longer. A text without a terminator within the
// capacity is returned untouched, and once room runs out the remaining letters keep their
// single-byte form. No UTF-8 byte in the table equals a single-byte code, so already converted
// letters are not converted again.
char* Latin1UmlautsToUtf8(char* text, std::size_t capacity) {
  if (text == nullptr) return nullptr;
  std::size_t length = strnlen(text, capacity);
  if (length >= capacity) return text;
  for (std::size_t i = 0; i < length; ++i) {
    const GermanLetter* letter = FindBySingle(text[i]);
    if (letter == nullptr) continue;
    // With capacity 8, a text of 6 may grow to 7 plus terminator, while a text of 7 may not grow.
    if (length + 2 > capacity) break;  // the grown text and its terminator would not fit
    std::memmove(text + i + 1, text + i, length - i + 1);
    text[i] = static_cast<char>(Utf8Lead);
    text[i + 1] = static_cast<char>(letter->utf8Second);
    ++length;
    ++i;
  }
  return text;
}

char* ZeroFill(char* buffer, std::int32_t count) {
  if (buffer != nullptr && count > 0) std::memset(buffer, 0, static_cast<std::size_t>(count));
  return buffer;
}

int CopyTruncated(char* destination, std::uint32_t capacity, const char* source) {
  if (destination == nullptr || capacity == 0) return 1;
  source = OrEmpty(source);
  const std::size_t length = strnlen(source, capacity);
  const bool fits = length < capacity;
  const std::size_t count = fits ? length : capacity - 1;
  std::memmove(destination, source, count);
  destination[count] = '\0';
  return fits ? 0 : 1;
}

int AppendTruncated(char* destination, std::uint32_t capacity, const char* source) {
  if (destination == nullptr || capacity == 0) return 1;
  source = OrEmpty(source);
  const std::size_t limit = capacity - 1;
  const std::size_t existing = strnlen(destination, capacity);
  // No terminator was found within the capacity, so one is forced into the last place and nothing
  // is appended.
  if (existing > limit) {
    destination[limit] = '\0';
    return 1;
  }
  const std::size_t room = limit - existing;
  // Looking one character past the room is enough to detect a cut. With capacity 10 and 6
  // characters present, room is 3; "abcd" measures 4, so "abc" is appended and 1 returned.
  const std::size_t length = strnlen(source, room + 1);
  const bool fits = length <= room;
  const std::size_t count = fits ? length : room;
  std::memmove(destination + existing, source, count);
  destination[existing + count] = '\0';
  return fits ? 0 : 1;
}

char* UpperCaseCopy(const char* text) {
  static char buffer[UpperCaseCopyCapacity];
  return CopyMappingLetters(text, buffer, sizeof buffer, 'a', 'A');
}

char* LowerCaseCopy(const char* text) {
  static char buffer[LowerCaseCopyCapacity];
  return CopyMappingLetters(text, buffer, sizeof buffer, 'A', 'a');
}

char* FlattenLineBreaks(const char* text) {
  static char buffer[FlattenLineBreaksCapacity];
  BoundedText result(buffer, sizeof buffer);
  const char* c = OrEmpty(text);
  while (*c != '\0' && !result.Full()) {
    // Matches lower-case "<br>" only. Pairs are tested before single characters, so "\r\n" gives
    // one blank instead of two.
    if (std::strncmp(c, "<br>", 4) == 0) {
      result.Put(' ');
      c += 4;
    } else if ((c[0] == '\r' && c[1] == '\n') || (c[0] == '\t' && c[1] == '\n')) {
      result.Put(' ');
      c += 2;
    } else if (c[0] == '\r' || c[0] == '\n') {
      result.Put(' ');
      c += 1;
    } else {
      result.Put(*c++);
    }
  }
  // Removes one blank at most: "a\n" gives "a", but "a\n\n" keeps one blank.
  if (result.Last() == ' ') result.DropLast();
  return result.Finish();
}

char* TransliterateUmlauts(const char* text) {
  static char buffer[TransliterateUmlautsCapacity];
  BoundedText result(buffer, sizeof buffer);
  for (const char* c = OrEmpty(text); *c != '\0' && !result.Full(); ++c) {
    const GermanLetter* letter = FindBySingle(*c);
    // ß has no two-letter form and is copied as its single byte.
    if (letter != nullptr && letter->twoLetters != nullptr)
      result.Put(letter->twoLetters);
    else
      result.Put(*c);
  }
  return result.Finish();
}

char* ReplaceAll(const char* text, const char* search, const char* replacement) {
  static char buffer[ReplaceAllCapacity];
  BoundedText result(buffer, sizeof buffer);
  search = OrEmpty(search);
  replacement = OrEmpty(replacement);
  const std::size_t searchLength = std::strlen(search);
  const char* c = OrEmpty(text);
  while (*c != '\0' && !result.Full()) {
    // An empty search text would match everywhere without advancing, so it is excluded and the
    // text is copied unchanged. Replacements are not searched again: "aaa" with "aa" replaced by
    // "b" gives "ba".
    if (searchLength > 0 && std::strncmp(c, search, searchLength) == 0) {
      result.Put(replacement);
      c += searchLength;
    } else {
      result.Put(*c++);
    }
  }
  return result.Finish();
}

char* WrapWords(const char* text, bool htmlBreak, std::uint32_t width) {
  static char buffer[WrapWordsCapacity];
  return Wrap(text, htmlBreak ? "<br>" : "\n", width, buffer);
}

char* WrapWordsWith(const char* text, char breakCharacter, std::uint32_t width) {
  const char lineBreak[2] = {breakCharacter, '\0'};
  static char buffer[WrapWordsCapacity];
  return Wrap(text, lineBreak, width, buffer);
}

char* WideToNarrow(const char16_t* wide) {
  static char buffer[WideToNarrowCapacity];
  std::memset(buffer, 0, sizeof buffer);
  if (wide == nullptr) return buffer;
  // A text longer than the buffer is converted from a prefix, so that the conversion itself
  // never fails for lack of room; a code page with several bytes per character needs a shorter
  // prefix still, found by shortening until it fits.
  constexpr std::size_t MaxNarrow = WideToNarrowCapacity - 1;
  std::size_t count = 0;
  while (count < MaxNarrow && wide[count] != u'\0') ++count;
  char16_t prefix[WideToNarrowCapacity];
  while (true) {
    const bool cut = wide[count] != u'\0';
    // Checked again on every pass, because shortening by one can itself split a pair.
    if (cut && count > 0 && wide[count - 1] >= 0xD800 && wide[count - 1] <= 0xDBFF) {
      --count;  // never separate the halves of a surrogate pair
    }
    std::memcpy(prefix, wide, count * sizeof(char16_t));
    prefix[count] = u'\0';
    if (platform::WideToAnsi(prefix, buffer, static_cast<int>(sizeof buffer)) > 0) break;
    // Clears whatever a failed attempt left behind, so giving up at count 0 returns an empty text.
    std::memset(buffer, 0, sizeof buffer);
    if (count == 0) return buffer;
    --count;
  }
  buffer[MaxNarrow] = '\0';
  TrimBlanks(buffer);
  // Compared after trimming, so " null " also becomes empty; "NULL" is kept.
  if (std::strcmp(buffer, "null") == 0) buffer[0] = '\0';
  return buffer;
}

}  // namespace support
