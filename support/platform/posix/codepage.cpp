#include "support/platform/posix/codepage.h"

#include <iconv.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "support/platform/platform.h"
#include "support/platform/posix/name_index.h"

namespace support::platform::posix {
namespace {

constexpr char DefaultCodePage[] = "WINDOWS-1252";
constexpr std::int32_t Undefined = -1;

struct CodePage {
  bool ready = false;
  std::string name;
  std::array<std::int32_t, 256> decode{};  // code point of each byte, or Undefined
  std::unordered_map<char32_t, unsigned char> encode;
  std::array<std::int16_t, 128> encodeAscii{};  // encode for the ASCII range, or Undefined
  std::array<unsigned char, 256> upper{};
};

CodePage& TheCodePage() {
  static CodePage codePage;
  return codePage;
}

// Windows-1252 row 0x80 to 0x9F; the rest of the code page is Latin-1. Used when the system's
// iconv has no converter for it (a minimal installation without gconv modules).
constexpr std::array<std::int32_t, 32> Cp1252Row80 = {
    0x20AC,    Undefined, 0x201A, 0x0192, 0x201E, 0x2026,    0x2020, 0x2021,
    0x02C6,    0x2030,    0x0160, 0x2039, 0x0152, Undefined, 0x017D, Undefined,
    Undefined, 0x2018,    0x2019, 0x201C, 0x201D, 0x2022,    0x2013, 0x2014,
    0x02DC,    0x2122,    0x0161, 0x203A, 0x0153, Undefined, 0x017E, 0x0178};

// Simple upper-case mapping for the scripts single-byte code pages hold (Latin, Greek, Cyrillic).
char32_t UpperCodePoint(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;
  if (c >= 0x100 && c <= 0x137 && c != 0x131) return (c & 1) ? c - 1 : c;
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;
  if (c >= 0x14A && c <= 0x177) return (c & 1) ? c - 1 : c;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c : c - 1;
  if (c == 0x192) return 0x191;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c == 0x491) return 0x490;
  return c;
}

// The code point of one byte through iconv; Undefined when the code page leaves it undefined,
// -2 when the byte only starts a longer sequence (a multi-byte code page).
std::int32_t DecodeByte(iconv_t converter, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[16];
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof(out);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  const std::size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  if (result == static_cast<std::size_t>(-1)) return errno == EINVAL ? -2 : Undefined;
  if (sizeof(out) - outLeft != 4) return Undefined;
  return static_cast<std::int32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                   (static_cast<std::uint32_t>(out[3]) << 24));
}

// Fills the decode table from iconv; false when iconv does not know the code page or it is not
// a single-byte code page that keeps ASCII as it is.
bool DecodeTableFromIconv(const std::string& name, CodePage* page) {
  const iconv_t converter = iconv_open("UTF-32LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  bool usable = true;
  for (int byte = 0; byte < 256; ++byte) {
    const std::int32_t code = DecodeByte(converter, static_cast<unsigned char>(byte));
    if (code == -2 || (byte < 0x80 && code != byte)) usable = false;
    page->decode[byte] = code < 0 ? Undefined : code;
  }
  iconv_close(converter);
  return usable;
}

void BuiltInWindows1252(CodePage* page) {
  for (int byte = 0; byte < 256; ++byte) page->decode[byte] = byte;
  for (int i = 0; i < 32; ++i) page->decode[0x80 + i] = Cp1252Row80[i];
}

void BuildEncodeAndUpper(CodePage* page) {
  page->encode.clear();
  for (int byte = 255; byte >= 0; --byte) {  // the lowest byte wins where two share a character
    if (page->decode[byte] != Undefined) {
      page->encode[static_cast<char32_t>(page->decode[byte])] = static_cast<unsigned char>(byte);
    }
  }
  for (char32_t c = 0; c < 128; ++c) {
    const auto found = page->encode.find(c);
    page->encodeAscii[c] = found == page->encode.end() ? Undefined : found->second;
  }
  for (int byte = 0; byte < 256; ++byte) {
    page->upper[byte] = static_cast<unsigned char>(byte);
    if (page->decode[byte] == Undefined) continue;
    const auto capital =
        page->encode.find(UpperCodePoint(static_cast<char32_t>(page->decode[byte])));
    if (capital != page->encode.end()) page->upper[byte] = capital->second;
  }
}

const CodePage& Ready() {
  CodePage& page = TheCodePage();
  if (page.ready) return page;
  const char* named = std::getenv("BRELVANT_CODEPAGE");
  page.name = (named && *named) ? named : DefaultCodePage;
  if (!DecodeTableFromIconv(page.name, &page)) {
    page.name = DefaultCodePage;
    if (!DecodeTableFromIconv(page.name, &page)) BuiltInWindows1252(&page);
  }
  BuildEncodeAndUpper(&page);
  page.ready = true;
  return page;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at text[*at] and advances past it. Returns the code point, or
// Undefined for a byte that starts no valid sequence (then *at moves one byte on).
std::int32_t NextUtf8(const std::string& text, std::size_t* at) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(*at);
  int length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    ++*at;
    return Undefined;
  }
  if (*at + length > text.size()) {
    ++*at;
    return Undefined;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byteAt(*at + i);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return Undefined;
    }
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++*at;
    return Undefined;
  }
  *at += length;
  return static_cast<std::int32_t>(code);
}

}  // namespace

bool AppendAnsiAsUtf8(std::string_view ansi, std::string* utf8) {
  const CodePage& page = Ready();
  std::size_t at = 0;
  while (at < ansi.size()) {
    // Every code page in use keeps ASCII as it is, and most names are plain ASCII: a run of it
    // is copied at once.
    std::size_t end = at;
    while (end < ansi.size() && static_cast<unsigned char>(ansi[end]) < 0x80) ++end;
    utf8->append(ansi.data() + at, end - at);
    if (end == ansi.size()) break;
    const std::int32_t code = page.decode[static_cast<unsigned char>(ansi[end])];
    if (code < 0) return false;  // undefined in the code page
    AppendUtf8(static_cast<char32_t>(code), utf8);
    at = end + 1;
  }
  return true;
}

bool AnsiToUtf8(std::string_view ansi, std::string* utf8) {
  std::string out;
  out.reserve(ansi.size());
  if (!AppendAnsiAsUtf8(ansi, &out)) return false;
  *utf8 = std::move(out);
  return true;
}

bool Utf8ToAnsi(const std::string& utf8, std::string* ansi) {
  const CodePage& page = Ready();
  std::string out;
  out.reserve(utf8.size());
  bool exact = true;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80 && page.encodeAscii[lead] != Undefined) {  // most names are plain ASCII
      out += static_cast<char>(page.encodeAscii[lead]);
      ++at;
      continue;
    }
    const std::int32_t code = NextUtf8(utf8, &at);
    const auto found =
        code == Undefined ? page.encode.end() : page.encode.find(static_cast<char32_t>(code));
    if (found == page.encode.end()) {
      out += DefaultAnsiChar;
      exact = false;
    } else {
      out += static_cast<char>(found->second);
    }
  }
  *ansi = std::move(out);
  return exact;
}

std::string FoldAnsi(const std::string& ansi) {
  const CodePage& page = Ready();
  std::string folded = ansi;
  for (char& c : folded) c = static_cast<char>(page.upper[static_cast<unsigned char>(c)]);
  return folded;
}

std::string CodePageName() { return Ready().name; }

// Kept folder names are in the old code page.
void ForgetCodePage() {
  TheCodePage().ready = false;
  ForgetFolderNames();
}

}  // namespace support::platform::posix

namespace support::platform {

// Stops before a character that would not fit with the terminator, so the text is cut cleanly
// and always terminated.
int WideToAnsi(const char16_t* wide, char* out, int outSize) {
  if (!wide || !out || outSize <= 0) return 0;
  const auto& encode = posix::Ready().encode;
  int written = 0;
  for (std::size_t i = 0; wide[i] != 0 && written + 1 < outSize; ++i) {
    char32_t code = wide[i];
    if (code >= 0xD800 && code <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;  // a lone surrogate shows as the default character
    }
    const auto found = encode.find(code);
    out[written++] =
        found == encode.end() ? posix::DefaultAnsiChar : static_cast<char>(found->second);
  }
  out[written++] = '\0';
  return written;
}

const unsigned char* NameCaseFoldTable() { return posix::Ready().upper.data(); }

}  // namespace support::platform
