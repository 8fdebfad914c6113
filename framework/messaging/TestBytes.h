#pragma once
// Test helpers: bytes from hand-written hex and back, and the hex of
// encodings.
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/Message.h"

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

// An IE record: the identifier's hex, a 4-byte length and the content.
inline std::string RecordHex(std::string_view sIdHex, std::string_view sContentHex)
{
    const auto size = static_cast<uint32_t>(Bytes(sContentHex).size());
    const uint8_t length[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
        static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    return HexOf(sIdHex) + " " + Hex(length, 4) + " " + HexOf(sContentHex);
}

// The IE records of the message's encoding, without the header reserve.
inline std::string EncodedHex(CMessage& message)
{
    message.Encode();
    return Hex(message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength(),
        message.GetEncodedLength());
}

inline std::string EncodedHex(const CEncodableField& element)
{
    uint8_t buffer[128];
    uint32_t written = 0;
    if (!element.Encode(buffer, sizeof(buffer), written)) {
        return "encode failed";
    }
    return Hex(buffer, written);
}

inline bool DecodeHex(CMessage& message, std::string_view sHex)
{
    const auto bytes = Bytes(sHex);
    return message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

} // namespace Zeq::Ng::Messaging::Testing
