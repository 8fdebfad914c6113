/*
 * Converts between hex text and bytes for the tests; ToHex parts its pairs with single spaces,
 * which Hex skips, so its output reads back to the same bytes.
 */
#pragma once
// Helpers of the tests of this folder: hand-written hex to bytes and back.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<uint8_t> Hex(const std::string& sHex)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : sHex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            continue;
        }
        const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        // The value -1 means that no first digit is waiting; "1 2F" gives 0x12, and the single F
        // left at the end adds no byte.
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(const uint8_t* pData, size_t uiSize)
{
    std::string sHex;
    // Holds a space, two digits and the NUL.
    char part[4];
    for (size_t i = 0; i < uiSize; ++i) {
        std::snprintf(part, sizeof part, i == 0 ? "%02X" : " %02X", pData[i]);
        sHex += part;
    }
    return sHex;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes)
{
    return ToHex(bytes.data(), bytes.size());
}
