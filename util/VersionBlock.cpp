/*
 * Finds a named section in an ELF file and turns its bytes into a map from value path to value.
 * ReadVersionBlock drives the work: FindVersionSection checks the file's identification bytes and
 * picks the 32-bit or 64-bit form of FindIn, which walks the section headers, and
 * CVersionBlock::Parse then splits the bytes it located. Offsets and sizes taken from the file are
 * compared with the file size before section contents are read. The descriptor stays with the
 * caller, and its file position does not move because reading is done with pread.
 */
#include "util/VersionBlock.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace Zeq::Ng {

namespace {

// A version block is a few hundred bytes; anything far larger is not ours.
constexpr uint64_t kMaxBlockSize = 64 * 1024;
// Bounds the memory taken for the section name table, whose size comes from the file.
constexpr uint64_t kMaxSectionNames = 1024 * 1024;

// Reads exactly uiSize bytes or fails. pread may deliver less than asked, hence the loop; end of
// file before the last byte counts as failure, and the buffer may then be partly filled.
bool ReadAt(int fd, void* pData, size_t uiSize, uint64_t uiOffset)
{
    auto* p = static_cast<char*>(pData);
    while (uiSize > 0) {
        ssize_t iRead = pread(fd, p, uiSize, static_cast<off_t>(uiOffset));
        if (iRead <= 0)
            return false;
        p += iRead;
        uiSize -= static_cast<size_t>(iRead);
        uiOffset += static_cast<uint64_t>(iRead);
    }
    return true;
}

// The section header fields needed here, wide enough for both ELF classes, so that the search is
// written once.
struct TSection
{
    uint32_t uiName;
    uint32_t uiType;
    uint64_t uiOffset;
    uint64_t uiSize;
    uint32_t uiLink;
};

template<typename Ehdr, typename Shdr>
EVersionBlockRead FindIn(int fd, uint64_t uiFileSize, TVersionSectionPlace& place)
{
    Ehdr header;
    // The table is stepped through by sizeof(Shdr), so a file with another entry size cannot be
    // read this way. An offset of 0 means that there is no section table.
    if (!ReadAt(fd, &header, sizeof header, 0) || header.e_shentsize != sizeof(Shdr) || header.e_shoff == 0)
        return EVersionBlockRead::Absent;
    auto readSection = [&](uint64_t uiIndex, TSection& section) {
        Shdr raw;
        uint64_t uiAt = header.e_shoff + uiIndex * sizeof(Shdr);
        if (uiAt + sizeof(Shdr) > uiFileSize || !ReadAt(fd, &raw, sizeof raw, uiAt))
            return false;
        section = {raw.sh_name, raw.sh_type, raw.sh_offset, raw.sh_size, raw.sh_link};
        return true;
    };
    uint64_t uiCount = header.e_shnum;
    uint64_t uiNamesIndex = header.e_shstrndx;
    // ELF keeps numbers too large for the file header in section header 0: the section count in
    // its size field and the index of the name table in its link field.
    if (uiCount == 0 || uiNamesIndex == SHN_XINDEX) {
        TSection first;
        if (!readSection(0, first))
            return EVersionBlockRead::Absent;
        if (uiCount == 0)
            uiCount = first.uiSize;
        if (uiNamesIndex == SHN_XINDEX)
            uiNamesIndex = first.uiLink;
    }
    // Dividing the space left avoids a product that could wrap around. With 64-byte headers, a
    // 10000-byte file and a table at 9000, at most 1000 / 64 = 15 entries fit. The offset is
    // compared first so that the subtraction cannot go below zero.
    if (header.e_shoff > uiFileSize || uiCount > (uiFileSize - header.e_shoff) / sizeof(Shdr))
        return EVersionBlockRead::Absent;
    TSection names;
    if (uiNamesIndex >= uiCount || !readSection(uiNamesIndex, names) || names.uiSize > kMaxSectionNames
        || names.uiOffset > uiFileSize || names.uiSize > uiFileSize - names.uiOffset)
        return EVersionBlockRead::Absent;
    // The extra NUL stops strcmp inside the buffer even when the last name in the table is not
    // terminated.
    std::vector<char> nameTable(names.uiSize + 1, '\0');
    if (!ReadAt(fd, nameTable.data(), names.uiSize, names.uiOffset))
        return EVersionBlockRead::Absent;
    // Entry 0 is reserved by ELF and describes no section.
    for (uint64_t i = 1; i < uiCount; ++i) {
        TSection section;
        if (!readSection(i, section))
            return EVersionBlockRead::Absent;
        if (section.uiName >= names.uiSize
            || std::strcmp(&nameTable[section.uiName], kVersionSectionName) != 0)
            continue;
        // The name has matched, so from here a bad section is Unreadable and no longer Absent. A
        // NOBITS section occupies no bytes in the file, so there is nothing to read.
        if (section.uiType == SHT_NOBITS || section.uiSize > kMaxBlockSize || section.uiOffset > uiFileSize
            || section.uiSize > uiFileSize - section.uiOffset)
            return EVersionBlockRead::Unreadable;
        place = {section.uiOffset, section.uiSize};
        return EVersionBlockRead::Found;
    }
    return EVersionBlockRead::Absent;
}

} // namespace

EVersionBlockRead FindVersionSection(int fd, TVersionSectionPlace& place)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return EVersionBlockRead::Absent;
    unsigned char ident[EI_NIDENT];
    uint64_t uiFileSize = static_cast<uint64_t>(status.st_size);
    // The 32-bit header is the smaller of the two, so this is the least size for either class and
    // also covers the identification bytes.
    if (uiFileSize < sizeof(Elf32_Ehdr) || !ReadAt(fd, ident, sizeof ident, 0)
        || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return EVersionBlockRead::Absent;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Header fields are used as they lie in the file, without swapping, so the file must have the
    // byte order of the machine.
    if (ident[EI_DATA] != ELFDATA2LSB)
        return EVersionBlockRead::Absent;
#else
    if (ident[EI_DATA] != ELFDATA2MSB)
        return EVersionBlockRead::Absent;
#endif
    if (ident[EI_CLASS] == ELFCLASS64 && uiFileSize >= sizeof(Elf64_Ehdr))
        return FindIn<Elf64_Ehdr, Elf64_Shdr>(fd, uiFileSize, place);
    if (ident[EI_CLASS] == ELFCLASS32)
        return FindIn<Elf32_Ehdr, Elf32_Shdr>(fd, uiFileSize, place);
    return EVersionBlockRead::Absent;
}

bool CVersionBlock::Parse(std::string_view sBytes)
{
    m_values.clear();
    if (!sBytes.starts_with(kVersionBlockMarker))
        return false;
    sBytes.remove_prefix(kVersionBlockMarker.size());
    // Cuts off the text up to the next NUL and steps past it; false when no NUL is left. The
    // result points into the input, which is why the map gets copies.
    auto next = [&](std::string_view& sOut) {
        size_t uiEnd = sBytes.find('\0');
        if (uiEnd == std::string_view::npos)
            return false;
        sOut = sBytes.substr(0, uiEnd);
        sBytes.remove_prefix(uiEnd + 1);
        return true;
    };
    std::string_view sFormat;
    if (!next(sFormat) || sFormat != kVersionBlockFormat)
        return false;
    for (;;) {
        std::string_view sPath, sValue;
        if (!next(sPath))
            return false;
        // The empty path is the regular end, and bytes after it are ignored. Running out of bytes
        // before it is an error.
        if (sPath.empty())
            return true;
        if (!next(sValue))
            return false;
        // emplace keeps the first value when a path occurs twice.
        m_values.emplace(std::string(sPath), std::string(sValue));
    }
}

std::optional<std::string> CVersionBlock::Query(std::string_view sPath) const
{
    // The map's transparent comparison lets the view be looked up without building a string. The
    // match is exact, including case.
    auto it = m_values.find(sPath);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

EVersionBlockRead ReadVersionBlock(int fd, CVersionBlock& block)
{
    TVersionSectionPlace place;
    EVersionBlockRead eResult = FindVersionSection(fd, place);
    if (eResult != EVersionBlockRead::Found)
        return eResult;
    // FindIn has limited the size to kMaxBlockSize, so this allocation stays small.
    std::string sBytes(place.uiSize, '\0');
    if (!ReadAt(fd, sBytes.data(), sBytes.size(), place.uiOffset) || !block.Parse(sBytes))
        return EVersionBlockRead::Unreadable;
    return EVersionBlockRead::Found;
}

} // namespace Zeq::Ng
