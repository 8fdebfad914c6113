#pragma once
// Test helpers: bytes from hand-written hex and back.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng::Messaging::Testing {

// "00 0a FF" -> {0x00, 0x0A, 0xFF}; blanks, commas and '|' separate nothing.
inline std::vector<uint8_t> Bytes(std::string_view sHex)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (const char c : sHex) {
        int value = -1;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
        } else {
            continue;
        }
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}

inline std::string Hex(const uint8_t* pData, size_t uiLength)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < uiLength; ++i) {
        std::snprintf(byte, sizeof(byte), i == 0 ? "%02X" : " %02X", pData[i]);
        text += byte;
    }
    return text;
}

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

// Normalises hand-written hex for comparison with Hex().
inline std::string HexOf(std::string_view sHex)
{
    return Hex(Bytes(sHex));
}

} // namespace Zeq::Ng::Messaging::Testing
