#pragma once
// Tests only: bytes from hand-written hex, and bytes as hex to compare.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Platform::Testing {

// "00 0a FF" -> {0x00, 0x0A, 0xFF}; anything but hex digits is skipped, so
// blanks, commas and '|' may group the bytes.
inline std::vector<uint8_t> Bytes(std::string_view sHex)
{
    std::vector<uint8_t> bytes;
    int iHigh = -1;
    for (const char c : sHex) {
        int iValue = -1;
        if (c >= '0' && c <= '9') {
            iValue = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            iValue = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            iValue = c - 'A' + 10;
        } else {
            continue;
        }
        if (iHigh < 0) {
            iHigh = iValue;
        } else {
            bytes.push_back(static_cast<uint8_t>(iHigh << 4 | iValue));
            iHigh = -1;
        }
    }
    return bytes;
}

// {0x00, 0x0A, 0xFF} -> "00 0A FF".
inline std::string Hex(const uint8_t* pData, size_t uiLength)
{
    std::string sText;
    char szByte[4];
    for (size_t i = 0; i < uiLength; ++i) {
        std::snprintf(szByte, sizeof(szByte), i == 0 ? "%02X" : " %02X", pData[i]);
        sText += szByte;
    }
    return sText;
}

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

} // namespace Zeq::Platform::Testing
