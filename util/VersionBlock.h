#pragma once
// The version block that the build embeds in every executable (see
// ZdVersionBlock.cmake): the ELF section "zd_version" holding the marker
// "ZDVERSIONINFO", a format number and pairs of NUL-terminated texts, a
// value path and its value, ended by an empty path. Value paths follow the
// version-resource layout: "\VarFileInfo\Translation" (eight hex digits,
// language then code page), "\FileVersion" and "\ProductVersion" (the fixed
// numbers "a.b.c.d") and "\StringFileInfo\<translation>\<name>".
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Zeq::Ng {

inline constexpr char kVersionSectionName[] = "zd_version";
inline constexpr std::string_view kVersionBlockMarker {"ZDVERSIONINFO\0", 14};
inline constexpr char kVersionBlockFormat[] = "1";

enum class EVersionBlockRead {
    Found,
    Absent, // not an ELF file, or no version section
    Unreadable, // the section is there but cannot be read or is malformed
};

struct TVersionSectionPlace
{
    uint64_t uiOffset = 0;
    uint64_t uiSize = 0;
};

// Finds the version section of the open ELF file fd.
EVersionBlockRead FindVersionSection(int fd, TVersionSectionPlace& place);

class CVersionBlock
{
public:
    // Parses the raw section bytes; false when they are not a version block.
    bool Parse(std::string_view sBytes);
    // The value stored under a path, if any.
    std::optional<std::string> Query(std::string_view sPath) const;

private:
    std::map<std::string, std::string, std::less<>> m_values;
};

// Reads and parses the version block of the open file fd.
EVersionBlockRead ReadVersionBlock(int fd, CVersionBlock& block);

} // namespace Zeq::Ng
