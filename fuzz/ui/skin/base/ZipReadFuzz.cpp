// Archives from outside (skin files, update packages): open in memory, then
// size, read and locate every item named by a central-directory header
// found in the bytes, plus one name that no archive holds.
#include "ui/skin/base/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> CentralNames(const uint8_t* pData, size_t uiSize)
{
    std::vector<std::string> names {"missing.xml"};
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
    Zeq::Ng::CZipArchive archive;
    if (!archive.OpenMemory(pData, uiSize))
        return 0;
    std::vector<uint8_t> buffer;
    std::string sFolder;
    for (const std::string& sName : CentralNames(pData, uiSize)) {
        size_t uiItemSize = 0;
        if (archive.GetItemSize(sName, uiItemSize)) {
            buffer.assign(uiItemSize + 1, 0);
            size_t uiBufferSize = buffer.size();
            archive.UnzipItem(sName, buffer.data(), uiBufferSize);
        }
        const size_t uiSlash = sName.find_last_of("/\\");
        archive.FindItemFolder(uiSlash == std::string::npos ? sName : sName.substr(uiSlash + 1), sFolder);
    }
    return 0;
}
