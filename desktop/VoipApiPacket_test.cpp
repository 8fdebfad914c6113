/*
 * Pins the wire form of a packet by exact bytes: four little-endian 32-bit words for type, handle,
 * parameter and data length, then the data. One test encodes and decodes good packets; the other
 * feeds the decoder damaged ones and checks that each is refused with an error text.
 */
#include "desktop/VoipApiPacket.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::VoipApi {
namespace {

using namespace std::string_literals;

TEST(VoipApiPacket, HeaderWordsAreLittleEndianThenTheData)
{
    // The NUL is part of the data and counts in the length word, so PONG with its NUL gives 5.
    EXPECT_EQ(EncodePacket(eVoipApiCopyData, 1, 0x0A0B0C0D, "PONG\0"s),
        "\x03\x00\x00\x00" "\x01\x00\x00\x00" "\x0D\x0C\x0B\x0A" "\x05\x00\x00\x00" "PONG\0"s);
    EXPECT_EQ(EncodePacket(eVoipApiAttach, 0, kVoipApiStartAttach, {}),
        "\x02\x00\x00\x00" "\x00\x00\x00\x00" "\x01\x80\x00\x00" "\x00\x00\x00\x00"s);

    TVoipApiPacket packet;
    std::string sError;
    // The handle bytes 02 01 00 00 read lowest first as 0x102, and the NUL inside the data must
    // not end it early.
    ASSERT_TRUE(DecodePacket("\x03\x00\x00\x00" "\x02\x01\x00\x00" "\xFF\xFF\xFF\xFF" "\x04\x00\x00\x00" "PI\0G"s,
        packet, sError));
    EXPECT_EQ(packet.uiType, 3u);
    EXPECT_EQ(packet.uiHandle, 0x102u);
    EXPECT_EQ(packet.uiParam, 0xFFFFFFFFu);
    EXPECT_EQ(packet.sData, "PI\0G"s); // cbData passes unchanged
    EXPECT_EQ(CutAtNul(packet.sData), "PI");
}

TEST(VoipApiPacket, BadPacketsAreRefused)
{
    // One byte more than fits behind the header.
    const std::string sTooLong(kVoipApiMaxPacketSize - kVoipApiHeaderSize + 1, 'x');
    std::string sOversize = EncodePacket(eVoipApiCopyData, 0, 0, {}) + sTooLong;
    // The encoder wrote length 0 for the empty data. The length word is patched to the true size,
    // so that the size and not a mismatch is what the decoder has to refuse.
    sOversize[12] = static_cast<char>(sTooLong.size() & 0xFF);
    sOversize[13] = static_cast<char>((sTooLong.size() >> 8) & 0xFF);
    sOversize[14] = static_cast<char>(sTooLong.size() >> 16);
    const struct
    {
        std::string sBytes;
        const char* pszWhy;
    } cases[] = {
        {"\x01\x00\x00\x00"s, "short"},
        {"\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00"s, "type 0"},
        {"\x05\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00"s, "type 5"},
        {"\x03\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x05\x00\x00\x00" "PING"s, "length over"},
        {"\x03\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x03\x00\x00\x00" "PING"s, "length under"},
        {sOversize, "oversize"},
    };
    for (const auto& c : cases) {
        TVoipApiPacket packet;
        std::string sError;
        EXPECT_FALSE(DecodePacket(c.sBytes, packet, sError)) << c.pszWhy;
        EXPECT_FALSE(sError.empty()) << c.pszWhy;
    }
    // The encoder keeps within the limit.
    EXPECT_EQ(EncodePacket(eVoipApiCopyData, 0, 0, sTooLong).size(), kVoipApiMaxPacketSize);
}

} // namespace
} // namespace Zeq::Ng::VoipApi
