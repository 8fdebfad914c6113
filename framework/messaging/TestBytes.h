#pragma once
// Test helpers: hand-written hex of IE records, and the hex of encodings.
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/Message.h"
#include "platform/TestBytes.h"
#include "util/md5/MD5Checksum.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng::Messaging::Testing {

using Platform::Testing::Bytes;
using Platform::Testing::Hex;

// Normalises hand-written hex for comparison with Hex().
inline std::string HexOf(std::string_view sHex)
{
    return Hex(Bytes(sHex));
}

// The hex of an IE's identifier: the first 8 bytes of the MD5 of its name.
inline std::string IdHex(const std::string& sName)
{
    CMD5Checksum md5;
    md5.Update(sName.data(), sName.size());
    uint8_t digest[16];
    md5.FinalDigest(digest);
    return Hex(digest, 8);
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
