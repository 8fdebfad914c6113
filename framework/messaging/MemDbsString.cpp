#include "framework/messaging/MemDbsString.h"

namespace Zeq::Ng {

int32_t CompareMemDbsText(std::string_view stored, std::string_view key, bool bIgnoreCase)
{
    const size_t nCommon = stored.size() < key.size() ? stored.size() : key.size();
    for (size_t i = 0; i < nCommon; ++i) {
        uint32_t a = static_cast<unsigned char>(stored[i]);
        uint32_t b = static_cast<unsigned char>(key[i]);
        if (bIgnoreCase) {
            a = FoldAsciiByte(static_cast<unsigned char>(a));
            b = FoldAsciiByte(static_cast<unsigned char>(b));
        }
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return CompareValues(stored.size(), key.size());
}

} // namespace Zeq::Ng
