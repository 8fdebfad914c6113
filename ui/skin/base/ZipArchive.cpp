/*
 * Opens ZIP archives through minizip, lists their usable items once and then finds them by
 * lower-cased name. OpenFile and OpenMemory each pass a new minizip reader and the archive's last
 * bytes to Opened, which checks the directory and either keeps the reader with a filled list or
 * closes it. Reads then go through Locate, which moves that single reader to the wanted item, so
 * reads on one archive must not overlap. For an archive in memory, minizip does its input through
 * the Memory functions.
 */
#include "ui/skin/base/ZipArchive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace Zeq::Ng {
namespace {

// A read position in a memory block, one per open reader.
struct TMemoryStream
{
    // Borrowed from the caller of OpenMemory; nothing here frees it.
    const uint8_t* pBytes;
    uint64_t uiSize;
    // Never beyond uiSize: MemoryRead subtracts the two and would wrap otherwise.
    uint64_t uiPosition;
};

// minizip hands over the "path" given to unzOpen2_64 untouched, here the address of a
// TMemoryStream. It is copied to the heap so that the source may be a local variable and the
// reader has a position of its own; MemoryClose deletes the copy.
voidpf MemoryOpen(voidpf, const void* pSource, int iMode)
{
    if ((iMode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || pSource == nullptr)
        return nullptr;
    return new TMemoryStream(*static_cast<const TMemoryStream*>(pSource));
}

uLong MemoryRead(voidpf, voidpf pStream, void* pBuffer, uLong uiSize)
{
    auto* pMemory = static_cast<TMemoryStream*>(pStream);
    // Near the end fewer bytes come out than were asked for: with size 100 and position 90, a
    // request for 20 gives 10, and the next one gives 0.
    const uint64_t uiCount = std::min<uint64_t>(uiSize, pMemory->uiSize - pMemory->uiPosition);
    if (uiCount > 0)
        std::memcpy(pBuffer, pMemory->pBytes + pMemory->uiPosition, uiCount);
    pMemory->uiPosition += uiCount;
    return static_cast<uLong>(uiCount);
}

// The block is read-only, so a write reports that no byte was taken.
uLong MemoryWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T MemoryTell(voidpf, voidpf pStream)
{
    return static_cast<TMemoryStream*>(pStream)->uiPosition;
}

long MemorySeek(voidpf, voidpf pStream, ZPOS64_T uiOffset, int iOrigin)
{
    auto* pMemory = static_cast<TMemoryStream*>(pStream);
    uint64_t uiBase = 0;
    switch (iOrigin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        uiBase = pMemory->uiPosition;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        uiBase = pMemory->uiSize;
        break;
    default:
        return -1;
    }
    // Compares without forming the sum, which could wrap. With size 100 and position 60, an offset
    // of 50 from the current position fails, as 60 is more than 100 - 50. The end itself is a
    // valid position. Offsets are unsigned, so from the end only 0 succeeds. A failed seek leaves
    // the position alone.
    if (uiOffset > pMemory->uiSize || uiBase > pMemory->uiSize - uiOffset)
        return -1;
    pMemory->uiPosition = uiBase + uiOffset;
    return 0;
}

int MemoryClose(voidpf, voidpf pStream)
{
    delete static_cast<TMemoryStream*>(pStream);
    return 0;
}

int MemoryError(voidpf, voidpf)
{
    return 0;
}

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences,
// stay as they are. Index keys and looked-up names must both pass through here to meet.
std::string Lower(std::string_view sText)
{
    std::string sLower(sText);
    for (char& c : sLower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return sLower;
}

// Names that climb out of the archive's root (absolute, with a drive, or
// through "..") are never matched.
bool IsUsableName(std::string_view sName)
{
    if (sName.empty() || sName.front() == '/' || sName.front() == '\\' || (sName.size() >= 2 && sName[1] == ':'))
        return false;
    size_t uiStart = 0;
    // Compares whole parts, so "a/../b" is refused while "a..b" passes. After the last part
    // uiStart becomes the size plus one, which ends the loop.
    while (uiStart <= sName.size()) {
        const size_t uiEnd = std::min(sName.find_first_of("/\\", uiStart), sName.size());
        if (sName.substr(uiStart, uiEnd - uiStart) == "..")
            return false;
        uiStart = uiEnd + 1;
    }
    return true;
}

// The end of the central directory (its offset plus its size) as the end
// record at the archive's tail declares it; the largest value for a ZIP64
// archive, whose own records minizip checks. False without an end record.
bool DirectoryEnd(std::string_view sTail, uint64_t& uiEnd)
{
    constexpr size_t kEndRecordSize = 22;
    // Searches from the back, since the end record is the last structure of an archive.
    const size_t uiRecord = sTail.rfind("PK\x05\x06");
    if (uiRecord == std::string_view::npos || sTail.size() - uiRecord < kEndRecordSize)
        return false;
    // Reads four little-endian bytes, highest first: 10 02 00 00 gives 0x210. The cast to uint8_t
    // keeps a negative char from spreading its sign over the upper bits.
    const auto word = [&](size_t uiAt) {
        uint32_t uiValue = 0;
        for (int i = 3; i >= 0; --i)
            uiValue = uiValue << 8 | static_cast<uint8_t>(sTail[uiRecord + uiAt + i]);
        return uiValue;
    };
    const uint32_t uiSize = word(12);
    const uint32_t uiOffset = word(16);
    // A field of all ones means that the real value is in the ZIP64 records. The largest value
    // then lets every entry pass the check in Opened. Otherwise the sum is formed in 64 bits,
    // where two 32-bit values cannot overflow.
    uiEnd = uiSize == UINT32_MAX || uiOffset == UINT32_MAX ? UINT64_MAX : uint64_t {uiOffset} + uiSize;
    return true;
}

// The last bytes of a file, as many as may hold its end record.
bool ReadTail(const std::string& sPath, std::string& sTail)
{
    // The fixed 22 bytes of the end record and the longest comment its 16-bit length field allows.
    constexpr std::streamoff kMaxTail = 22 + 0xFFFF;
    std::ifstream file(sPath, std::ios::binary);
    if (!file.seekg(0, std::ios::end))
        return false;
    const std::streamoff iSize = file.tellg();
    const std::streamoff iTail = std::min(iSize, kMaxTail);
    if (iSize < 0 || !file.seekg(iSize - iTail))
        return false;
    sTail.assign(static_cast<size_t>(iTail), '\0');
    return static_cast<bool>(file.read(sTail.data(), iTail));
}

// The current item's whole stored name (of any length) and its sizes.
bool CurrentItem(unzFile hReader, std::string& sName, unz_file_info64& info)
{
    // The first call only fetches the sizes, the second fills a buffer of exactly the name's
    // length. minizip adds no terminator when the buffer is full, and the string brings its own.
    if (unzGetCurrentFileInfo64(hReader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    sName.assign(info.size_filename, '\0');
    return unzGetCurrentFileInfo64(hReader, &info, sName.data(), sName.size(), nullptr, 0, nullptr, 0) == UNZ_OK;
}

} // namespace

CZipArchive::~CZipArchive()
{
    Close();
}

// Takes over hReader: it is stored on success and closed on failure, so callers never close it.
// The lists must be empty on entry, which the Close at the start of both open methods ensures.
bool CZipArchive::Opened(void* hReader, std::string_view sTail)
{
    if (hReader == nullptr)
        return false;
    unz_global_info64 global {};
    uint64_t uiDirectoryEnd = 0;
    bool bGood = unzGetGlobalInfo64(hReader, &global) == UNZ_OK && global.number_entry <= kMaxItems
        && DirectoryEnd(sTail, uiDirectoryEnd);
    std::string sName;
    unz_file_info64 info {};
    for (int iResult = bGood ? unzGoToFirstFile(hReader) : UNZ_END_OF_LIST_OF_FILE; iResult == UNZ_OK;
         iResult = unzGoToNextFile(hReader)) {
        unz64_file_pos position {};
        // An entry must lie inside the directory: a directory cut short
        // would have the reader take the end record's bytes for its last.
        constexpr uint64_t kEntryHeaderSize = 46;
        // An entry at 100 with a 5-byte name and no extra field or comment ends at 100 + 46 + 5 =
        // 151; a directory that ends at 150 rejects the whole archive.
        if (!CurrentItem(hReader, sName, info) || unzGetFilePos64(hReader, &position) != UNZ_OK
            || position.pos_in_zip_directory + kEntryHeaderSize + info.size_filename + info.size_file_extra
                    + info.size_file_comment
                > uiDirectoryEnd) {
            bGood = false;
            break;
        }
        // An unusable name only hides its item; the archive still opens with the others.
        if (!IsUsableName(sName))
            continue;
        // The index is the size before the push below, so this line must come first. For a name
        // already known try_emplace changes nothing, which keeps the first item; the later one
        // still enters m_items.
        m_index.try_emplace(Lower(sName), m_items.size());
        m_items.push_back(TItem {sName, position.pos_in_zip_directory, position.num_of_file, info.uncompressed_size});
    }
    if (!bGood) {
        unzClose(hReader);
        m_items.clear();
        m_index.clear();
        return false;
    }
    // Set last, so an archive that says it is open has its complete list.
    m_hReader = hReader;
    return true;
}

bool CZipArchive::OpenFile(const std::string& sPath)
{
    Close();
    std::string sTail;
    // The tail is read before minizip opens the file, so a failure there leaves no reader behind.
    if (sPath.empty() || !ReadTail(sPath, sTail) || !Opened(unzOpen64(sPath.c_str()), sTail))
        return false;
    m_sPath = sPath;
    return true;
}

bool CZipArchive::OpenMemory(const void* pBytes, size_t uiSize)
{
    Close();
    if (pBytes == nullptr)
        return false;
    zlib_filefunc64_def functions {};
    functions.zopen64_file = MemoryOpen;
    functions.zread_file = MemoryRead;
    functions.zwrite_file = MemoryWrite;
    functions.ztell64_file = MemoryTell;
    functions.zseek64_file = MemorySeek;
    functions.zclose_file = MemoryClose;
    functions.zerror_file = MemoryError;
    // A local is enough, as MemoryOpen copies it while unzOpen2_64 runs.
    const TMemoryStream source {static_cast<const uint8_t*>(pBytes), uiSize, 0};
    const size_t uiTail = std::min<size_t>(uiSize, 22 + 0xFFFF);
    const std::string_view sTail(static_cast<const char*>(pBytes) + uiSize - uiTail, uiTail);
    if (!Opened(unzOpen2_64(&source, &functions), sTail))
        return false;
    m_pMemory = pBytes;
    m_uiMemorySize = uiSize;
    return true;
}

bool CZipArchive::CopyFrom(const CZipArchive& other)
{
    // Closes this archive before looking at the other, so a failed copy leaves it closed, also
    // when it is given itself.
    Close();
    if (&other == this || !other.IsOpen())
        return false;
    if (other.m_pMemory != nullptr)
        return OpenMemory(other.m_pMemory, other.m_uiMemorySize);
    // Opens the path anew, so the file must still be there.
    return !other.m_sPath.empty() && OpenFile(other.m_sPath);
}

void CZipArchive::Close()
{
    if (m_hReader != nullptr)
        unzClose(m_hReader);
    m_hReader = nullptr;
    m_sPath.clear();
    m_pMemory = nullptr;
    m_uiMemorySize = 0;
    m_items.clear();
    m_index.clear();
}

bool CZipArchive::Locate(std::string_view sName, uint64_t& uiSize, uint64_t uiMaxBytes)
{
    if (m_hReader == nullptr)
        return false;
    const auto found = m_index.find(Lower(sName));
    if (found == m_index.end())
        return false;
    const TItem& item = m_items[found->second];
    // The place saved by Opened lets minizip go straight to the entry without searching names
    // again. The size limit is checked first, so an item that is too large does not move the
    // reader.
    unz64_file_pos position {item.uiPosition, item.uiDirectoryEntry};
    if (item.uiSize > uiMaxBytes || unzGoToFilePos64(m_hReader, &position) != UNZ_OK)
        return false;
    uiSize = item.uiSize;
    return true;
}

bool CZipArchive::GetItemSize(std::string_view sName, size_t& uiSize)
{
    uint64_t uiItemSize = 0;
    if (!Locate(sName, uiItemSize))
        return false;
    // Locate's default limit of 32 MiB means that the cast loses nothing.
    uiSize = static_cast<size_t>(uiItemSize);
    return true;
}

bool CZipArchive::UnzipItem(std::string_view sName, void* pBuffer, size_t& uiSize)
{
    uint64_t uiItemSize = 0;
    // A null buffer fails even for an empty item. On any failure uiSize keeps the caller's value,
    // but a failure during the read below may leave part of the item in the buffer.
    if (pBuffer == nullptr || !Locate(sName, uiItemSize) || uiSize < uiItemSize)
        return false;
    if (unzOpenCurrentFile(m_hReader) != UNZ_OK)
        return false;
    auto* pOut = static_cast<uint8_t*>(pBuffer);
    uint64_t uiDone = 0;
    bool bGood = true;
    // One read may give less than asked for. A 0 before the declared size is reached means that
    // the data ended early and counts as a failure.
    while (uiDone < uiItemSize) {
        const int iRead = unzReadCurrentFile(m_hReader, pOut + uiDone, static_cast<unsigned>(uiItemSize - uiDone));
        if (iRead <= 0) {
            bGood = false;
            break;
        }
        uiDone += static_cast<uint64_t>(iRead);
    }
    // The reader never gives more than the declared size; the CRC is only
    // checked once all of it came out.
    if (unzCloseCurrentFile(m_hReader) != UNZ_OK)
        bGood = false;
    if (!bGood)
        return false;
    uiSize = static_cast<size_t>(uiItemSize);
    return true;
}

bool CZipArchive::ReadItem(std::string_view sName, uint64_t uiMaxBytes,
    const std::function<bool(const uint8_t* pBytes, size_t uiLength)>& sink)
{
    uint64_t uiItemSize = 0;
    if (!Locate(sName, uiItemSize, uiMaxBytes) || unzOpenCurrentFile(m_hReader) != UNZ_OK)
        return false;
    std::vector<uint8_t> piece(64 * 1024);
    uint64_t uiDone = 0;
    bool bGood = true;
    // Reads until minizip reports the end instead of stopping at the declared size. The sink runs
    // while the item is open on the shared reader, so it must not read from this archive itself.
    for (;;) {
        const int iRead = unzReadCurrentFile(m_hReader, piece.data(), static_cast<unsigned>(piece.size()));
        if (iRead == 0)
            break;
        // An error is negative and would become a huge number in the unsigned sum, hence the max;
        // the next line still sees the original value.
        uiDone += static_cast<uint64_t>(std::max(iRead, 0));
        if (iRead < 0 || uiDone > uiItemSize || !sink(piece.data(), static_cast<size_t>(iRead))) {
            bGood = false;
            break;
        }
    }
    // Every path after a successful open comes through here, so the item is closed even when the
    // sink stopped early.
    if (unzCloseCurrentFile(m_hReader) != UNZ_OK)
        bGood = false;
    return bGood && uiDone == uiItemSize;
}

bool CZipArchive::FindItemFolder(std::string_view sFileName, std::string& sFolder)
{
    if (m_hReader == nullptr)
        return false;
    const std::string sWanted = Lower(sFileName);
    // Goes through the list in archive order. For "Skin/SKIN.XML" the base name starts at 5 and
    // the folder is "Skin/", in its stored case; an item at the root gives an empty folder and
    // still true.
    for (const TItem& item : m_items) {
        const std::string_view sView(item.sName);
        const size_t uiSeparator = sView.find_last_of("/\\");
        const size_t uiBaseStart = uiSeparator == std::string_view::npos ? 0 : uiSeparator + 1;
        if (Lower(sView.substr(uiBaseStart)) == sWanted) {
            sFolder.assign(sView.substr(0, uiBaseStart));
            return true;
        }
    }
    return false;
}

} // namespace Zeq::Ng
