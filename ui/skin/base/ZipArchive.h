#pragma once
// A read handle on a ZIP archive in a file or in a memory block. Items are
// found by their stored names without regard to case; the first of two
// names that differ only by case wins. Archives come from outside, so an
// archive of more than kMaxItems items does not open, an item of more than
// kMaxItemBytes is not read, and an item is only good when exactly its
// declared size came out with a matching CRC.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Zeq::Ng {

class CZipArchive
{
public:
    static constexpr uint64_t kMaxItems = 10000;
    static constexpr uint64_t kMaxItemBytes = 32 * 1024 * 1024;

    CZipArchive() = default;
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    bool OpenFile(const std::string& sPath);
    // The block is not copied: it must outlive this archive and its copies.
    bool OpenMemory(const void* pBytes, size_t uiSize);
    // Reopens the source of another open archive (its block, else its path).
    bool CopyFrom(const CZipArchive& other);
    void Close();
    bool IsOpen() const { return m_hReader != nullptr; }

    bool GetItemSize(std::string_view sName, size_t& uiSize);
    // Reads the whole item when uiSize (the buffer's size) holds it; then
    // uiSize becomes the item's size.
    bool UnzipItem(std::string_view sName, void* pBuffer, size_t& uiSize);
    // Hands the item to the sink in pieces, never whole; an item declared
    // or found larger than uiMaxBytes fails, and so does a sink that returns
    // false. True only when exactly the declared size came out with a
    // matching CRC: on false the sink may have had part of it.
    bool ReadItem(std::string_view sName, uint64_t uiMaxBytes,
        const std::function<bool(const uint8_t* pBytes, size_t uiLength)>& sink);
    // The folder part, with its separator, of the first item whose base name
    // and extension equal sFileName without regard to case.
    bool FindItemFolder(std::string_view sFileName, std::string& sFolder);

private:
    struct TItem
    {
        std::string sName;
        uint64_t uiPosition;
        uint64_t uiDirectoryEntry;
        uint64_t uiSize;
    };

    // Lists the items once; an unreadable directory, or one that is not
    // whole as the end record in sTail declares it, does not open.
    bool Opened(void* hReader, std::string_view sTail);
    // Makes the named item the reader's current one; its uncompressed size.
    bool Locate(std::string_view sName, uint64_t& uiSize, uint64_t uiMaxBytes = kMaxItemBytes);

    void* m_hReader = nullptr;
    std::string m_sPath;
    const void* m_pMemory = nullptr;
    size_t m_uiMemorySize = 0;
    std::vector<TItem> m_items;
    // Lower-case name to the first item of that name.
    std::unordered_map<std::string, size_t> m_index;
};

} // namespace Zeq::Ng
