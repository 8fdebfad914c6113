/*
 * Adds function names to the frame lines of a crash record, using the ELF files that its module
 * lines name. All file mappings are collected first; then the record is copied line by line, and
 * each raw frame address is turned into a file offset, from that into the module's own address,
 * and looked up among its function symbols. Module files are read on first use and kept for the
 * rest of the call. An address that cannot be resolved leaves its line unchanged and is no error.
 */
#include "util/CrashSymbols.h"

#include "platform/Files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cxxabi.h>
#include <elf.h>
#include <map>
#include <memory>
#include <vector>

namespace Zeq::Ng {

namespace {

// A module file larger than this is not read for its symbols.
constexpr size_t kMaxModuleFile = 512u * 1024 * 1024;

struct TSymbol
{
    // The address as the ELF file states it, not where the module was loaded.
    uint64_t uiStart = 0;
    uint64_t uiSize = 0;
    std::string sName;
};

// The function symbols and loadable segments of one ELF file.
struct TModuleSymbols
{
    std::vector<Elf64_Phdr> segments;
    std::vector<TSymbol> symbols;
};

// Checking the offset first keeps the subtraction from wrapping. The copy is needed because the
// offset may not be aligned for T.
template<typename T> bool ReadAt(const std::string& sFile, uint64_t uiOffset, T& out)
{
    if (uiOffset > sFile.size() || sFile.size() - uiOffset < sizeof(T))
        return false;
    std::memcpy(&out, sFile.data() + uiOffset, sizeof(T));
    return true;
}

void ReadSymbolTable(const std::string& sFile, const Elf64_Shdr& table, const Elf64_Shdr& strings,
    std::vector<TSymbol>& symbols)
{
    // The string table must lie wholly inside the file, since the names below are read through a
    // raw pointer into it.
    if (table.sh_entsize != sizeof(Elf64_Sym) || strings.sh_offset > sFile.size()
        || sFile.size() - strings.sh_offset < strings.sh_size)
        return;
    for (uint64_t uiAt = 0; uiAt + sizeof(Elf64_Sym) <= table.sh_size; uiAt += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol {};
        if (!ReadAt(sFile, table.sh_offset + uiAt, symbol))
            return;
        // A value of 0 marks a function imported from another module, which has no code here.
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 || symbol.st_name >= strings.sh_size)
            continue;
        const char* pszName = sFile.data() + strings.sh_offset + symbol.st_name;
        // The length is bounded by the end of the string table, so a name without a closing zero
        // stops there.
        const size_t uiLength = strnlen(pszName, strings.sh_size - symbol.st_name);
        symbols.push_back({symbol.st_value, symbol.st_size, std::string(pszName, uiLength)});
    }
}

// Empty when the file cannot be read or is no 64-bit ELF file.
TModuleSymbols LoadModule(const std::string& sPath)
{
    TModuleSymbols module;
    std::string sFile;
    std::string sError;
    Elf64_Ehdr header {};
    if (!Platform::ReadWholeFile(sPath, sFile, sError, kMaxModuleFile) || !ReadAt(sFile, 0, header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return module;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment {};
        if (ReadAt(sFile, header.e_phoff + uint64_t {i} * sizeof(Elf64_Phdr), segment) && segment.p_type == PT_LOAD)
            module.segments.push_back(segment);
    }
    // If a section header cannot be read, the module comes back with its segments but without
    // symbols, and its frames stay unnamed.
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (uint16_t i = 0; i < header.e_shnum; ++i)
        if (!ReadAt(sFile, header.e_shoff + uint64_t {i} * sizeof(Elf64_Shdr), sections[i]))
            return module;
    // The full table when the file has one, else the dynamic one.
    for (const uint32_t uiType : {SHT_SYMTAB, SHT_DYNSYM}) {
        for (const Elf64_Shdr& section : sections)
            if (section.sh_type == uiType && section.sh_link < sections.size())
                ReadSymbolTable(sFile, section, sections[section.sh_link], module.symbols);
        if (!module.symbols.empty())
            break;
    }
    return module;
}

// Names that are not mangled, such as those of C functions, come back as they are. The demangler
// allocates its result with malloc, hence std::free.
std::string Demangled(const std::string& sName)
{
    int iStatus = 0;
    std::unique_ptr<char, decltype(&std::free)> pName(
        abi::__cxa_demangle(sName.c_str(), nullptr, nullptr, &iStatus), &std::free);
    return iStatus == 0 && pName ? std::string(pName.get()) : sName;
}

// "start-end perms offset device inode path", as /proc/<pid>/maps writes it.
struct TMapping
{
    uint64_t uiStart = 0;
    uint64_t uiEnd = 0;
    uint64_t uiOffset = 0;
    std::string sPath;
};

bool ParseMapping(const std::string& sLine, TMapping& mapping)
{
    char szPermissions[8] = {};
    int iPathAt = 0;
    // Neither the skipped fields nor %n count, so a full line yields 4. %n gives the position of
    // the path; requiring a '/' there drops anonymous memory and entries such as [stack].
    if (std::sscanf(sLine.c_str(), "%" SCNx64 "-%" SCNx64 " %7s %" SCNx64 " %*s %*s %n", &mapping.uiStart,
            &mapping.uiEnd, szPermissions, &mapping.uiOffset, &iPathAt)
            < 4
        || iPathAt <= 0 || sLine[static_cast<size_t>(iPathAt)] != '/')
        return false;
    mapping.sPath = sLine.substr(static_cast<size_t>(iPathAt));
    return true;
}

// The symbol at uiLookup, with the offset of uiPc into it.
std::string NameOf(uint64_t uiLookup, uint64_t uiPc, const std::vector<TMapping>& mappings,
    std::map<std::string, TModuleSymbols>& modules)
{
    for (const TMapping& mapping : mappings) {
        if (uiLookup < mapping.uiStart || uiLookup >= mapping.uiEnd)
            continue;
        auto it = modules.find(mapping.sPath);
        if (it == modules.end())
            it = modules.emplace(mapping.sPath, LoadModule(mapping.sPath)).first;
        // For example, a mapping at 0x7f0000001000 with offset 0x1000 puts 0x7f0000001234 at file
        // offset 0x1234. In a segment with p_offset 0x1000 and p_vaddr 0x2000 that is address
        // 0x2234.
        const uint64_t uiFileOffset = uiLookup - mapping.uiStart + mapping.uiOffset;
        for (const Elf64_Phdr& segment : it->second.segments) {
            if (uiFileOffset < segment.p_offset || uiFileOffset - segment.p_offset >= segment.p_filesz)
                continue;
            const uint64_t uiAddress = uiFileOffset - segment.p_offset + segment.p_vaddr;
            for (const TSymbol& symbol : it->second.symbols) {
                // A symbol without a size counts as one byte long, so it matches just its exact
                // start.
                if (uiAddress >= symbol.uiStart && uiAddress - symbol.uiStart < std::max<uint64_t>(symbol.uiSize, 1)) {
                    char szOffset[24];
                    // The printed offset is that of uiPc, not of the looked-up address, which may
                    // be one byte lower.
                    std::snprintf(szOffset, sizeof szOffset, "+0x%" PRIx64, uiAddress + (uiPc - uiLookup) - symbol.uiStart);
                    return Demangled(symbol.sName) + szOffset;
                }
            }
        }
        return {};
    }
    return {};
}

} // namespace

std::string AddCrashSymbolNames(const std::string& sRecordText)
{
    std::vector<TMapping> mappings;
    // The search text starts with the line feed, so "module " counts only at the start of a line;
    // it is 8 characters long.
    for (size_t uiAt = 0; (uiAt = sRecordText.find("\nmodule ", uiAt)) != std::string::npos; ++uiAt) {
        const size_t uiStart = uiAt + 8;
        TMapping mapping;
        if (ParseMapping(sRecordText.substr(uiStart, sRecordText.find('\n', uiStart) - uiStart), mapping))
            mappings.push_back(std::move(mapping));
    }
    std::map<std::string, TModuleSymbols> modules;
    std::string sOut;
    // The first frame is where the fault happened, exactly; the later ones
    // are return addresses.
    bool bFaultFrame = true;
    size_t uiLineStart = 0;
    while (uiLineStart < sRecordText.size()) {
        size_t uiLineEnd = sRecordText.find('\n', uiLineStart);
        if (uiLineEnd == std::string::npos)
            uiLineEnd = sRecordText.size();
        const std::string sLine = sRecordText.substr(uiLineStart, uiLineEnd - uiLineStart);
        sOut += sLine;
        uint64_t uiPc = 0;
        char cAfter = 0;
        // A result of 1 means that the line ends after the address. In "frame 0x401000 main+0x10"
        // the space is read as well, giving 2, so a line that already has a name is left alone.
        if (sLine.rfind("frame 0x", 0) == 0 && std::sscanf(sLine.c_str() + 6, "%" SCNx64 "%c", &uiPc, &cAfter) == 1) {
            // A return address may point just behind its function: look up the call.
            const uint64_t uiLookup = bFaultFrame || uiPc == 0 ? uiPc : uiPc - 1;
            bFaultFrame = false;
            const std::string sName = NameOf(uiLookup, uiPc, mappings, modules);
            if (!sName.empty())
                sOut += " " + sName;
        }
        // A last line without a line feed stays without one.
        if (uiLineEnd < sRecordText.size())
            sOut += '\n';
        uiLineStart = uiLineEnd + 1;
    }
    return sOut;
}

} // namespace Zeq::Ng
