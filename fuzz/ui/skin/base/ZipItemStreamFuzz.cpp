// A live update's packed file from outside: the first two bytes are the
// bound the signed list sets (in KiB), the rest the archive. Every item a
// central-directory header names is streamed; the sink never gets more than
// the bound, nor more than a successful read reports.
#include "fuzz/FuzzCheck.h"
#include "ui/skin/base/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> CentralNames(const uint8_t* pData, size_t uiSize)
{
    std::vector<std::string> names {"missing.bin"};
    for (size_t i = 0; i + 46 <= uiSize && names.size() < 64; ++i) {
        if (pData[i] != 'P' || pData[i + 1] != 'K' || pData[i + 2] != 1 || pData[i + 3] != 2)
            continue;
        const size_t uiLength = pData[i + 28] | (pData[i + 29] << 8);
        if (i + 46 + uiLength <= uiSize)
            names.emplace_back(reinterpret_cast<const char*>(pData + i + 46), uiLength);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 2)
        return 0;
    const uint64_t uiBound = (uint64_t {pData[0]} | uint64_t {pData[1]} << 8) * 1024;
    Zeq::Ng::CZipArchive archive;
    if (!archive.OpenMemory(pData + 2, uiSize - 2))
        return 0;
    for (const std::string& sName : CentralNames(pData + 2, uiSize - 2)) {
        uint64_t uiReceived = 0;
        const bool bRead = archive.ReadItem(sName, uiBound, [&](const uint8_t* pBytes, size_t uiLength) {
            FuzzCheck(pBytes != nullptr || uiLength == 0);
            uiReceived += uiLength;
            FuzzCheck(uiReceived <= uiBound);
            return true;
        });
        size_t uiItemSize = 0;
        if (bRead && archive.GetItemSize(sName, uiItemSize))
            FuzzCheck(uiReceived == uiItemSize);
    }
    return 0;
}
