/*
 * Converts bytes to lower-case hex text, high digit first, and back from either letter case.
 */
#include "util/HexText.h"

namespace Zeq::Ng {

// Appends to what sOut already holds: the byte 0xAF adds "af".
void AppendHex(std::string& sOut, const uint8_t* pData, size_t uiLength)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < uiLength; ++i) {
        sOut += kDigits[pData[i] >> 4];
        sOut += kDigits[pData[i] & 15];
    }
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool HexToBytes(std::string_view sHex, std::vector<uint8_t>& out)
{
    if (sHex.size() % 2 != 0)
        return false;
    // Decoded into a local vector, so a bad digit halfway leaves out as it was. "4f" gives 4 * 16
    // + 15 = 79, and an empty text gives no bytes.
    std::vector<uint8_t> bytes(sHex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int iHigh = HexDigitValue(sHex[2 * i]);
        int iLow = HexDigitValue(sHex[2 * i + 1]);
        if (iHigh < 0 || iLow < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(iHigh * 16 + iLow);
    }
    out = std::move(bytes);
    return true;
}

} // namespace Zeq::Ng
