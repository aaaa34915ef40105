#pragma once
// The Windows attribute word on a POSIX file system, kept the way Wine and Samba keep it:
// read-only is the owner's write bit, hidden, system and archive live in the extended attribute
// user.DOSATTRIB as text ("0x22").
#include <cstdint>
#include <string>

namespace support::platform::posix {

inline constexpr char DosAttributeName[] = "user.DOSATTRIB";
// The bits kept in user.DOSATTRIB.
inline constexpr std::uint32_t StoredAttributeBits = 0x02 | 0x04 | 0x20;

// The attribute word of the entry itself (a symbolic link reports 0x400, with 0x10 when it leads
// to a directory). 0 when no bit is set; InvalidAttributes when the entry cannot be read.
std::uint32_t AttributesOfEntry(const std::string& posixPath);

// Read-only as Windows enforces it. The target form follows symbolic links (opening a file);
// the entry form does not (removing an entry: a link is never read-only).
bool IsReadOnlyTarget(const std::string& posixPath);
bool IsReadOnlyEntry(const std::string& posixPath);

// The value of user.DOSATTRIB: "0x" and hexadecimal digits, anything after them ignored (Samba
// appends binary data after a NUL). False when the text is not of that form.
bool ParseDosAttributes(const std::string& value, std::uint32_t* bits);
std::string FormatDosAttributes(std::uint32_t bits);

}  // namespace support::platform::posix
