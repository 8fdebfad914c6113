/*
 * Orders two texts by skipping their identical start, comparing the remaining bytes and letting
 * length decide last; a second function overwrites a string.
 */
#include "framework/messaging/MemDbsString.h"

#include <cstring>

namespace Zeq::Ng {

int32_t CompareMemDbsText(std::string_view stored, std::string_view key, bool bIgnoreCase)
{
    const size_t nCommon = stored.size() < key.size() ? stored.size() : key.size();
    // Equal bytes are equal folded too: fold only from the first difference.
    size_t iFirst = 0;
    // The bound keeps both eight-byte reads inside the shorter text.
    while (iFirst + 8 <= nCommon && std::memcmp(stored.data() + iFirst, key.data() + iFirst, 8) == 0) {
        iFirst += 8;
    }
    while (iFirst < nCommon && stored[iFirst] == key[iFirst]) {
        ++iFirst;
    }
    // Differing bytes may still fold alike: ignoring case, "ABf" and "abg" pass two positions and
    // give -1 at the third.
    for (size_t i = iFirst; i < nCommon; ++i) {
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

void ReplaceMemDbsText(std::string& out, std::string_view text)
{
    out.assign(text.data(), text.size());
}

} // namespace Zeq::Ng
