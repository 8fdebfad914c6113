/*
 * Checks the packed bytes and length limits of the RTP header and the two codec tables. Packed
 * headers are compared as hex text, parsed ones field by field, and refused calls are checked for
 * leaving their outputs as they were.
 */
#include "client/calls/p2p/RtpHeader.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/TestBytes.h"

namespace Zeq::Ng {
namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

TEST(RtpHeader, ResetHeaderWritesItsTwelveBytes)
{
    uint8_t header[RtpHeader::kSize];
    // The 0xEE filling makes a byte that Write skips show up in the comparison, since a zeroed
    // buffer would hide it.
    std::fill(std::begin(header), std::end(header), 0xEE);
    RtpHeader().Write(header);
    EXPECT_EQ(Hex(header, sizeof header), "80 08 00 00 00 00 00 00 00 00 00 01");

    RtpHeader full;
    full.uiVersion = 1;
    full.bPadding = true;
    full.bExtension = true;
    full.uiCsrcCount = 0x1F; // only the low four bits travel
    full.bMarker = true;
    full.uiPayloadType = 0xE1;
    full.uiSequenceNumber = 0xABCD;
    full.uiTimestamp = 0x01020304;
    full.uiSsrc = 0xF0E0D0C0;
    full.Write(header);
    // Byte 0 is 0x40 for version 1, 0x20 for padding, 0x10 for the extension and 0x0F left of the
    // CSRC count 0x1F, together 0x7F.
    EXPECT_EQ(Hex(header, sizeof header), "7F E1 AB CD 01 02 03 04 F0 E0 D0 C0");
}

TEST(RtpHeader, ParseTakesThePayloadFromByteTwelveWhateverTheFirstByteSays)
{
    // 0x45 is version 1 with a CSRC count of 5. Honouring that count would skip 20 more bytes and
    // run past this 14-byte packet, yet the payload must be the AA BB at offset 12.
    std::vector<uint8_t> packet = Bytes("45 E1 AB CD 01 02 03 04 F0 E0 D0 C0 AA BB");
    packet.shrink_to_fit();
    RtpHeader header;
    ASSERT_TRUE(header.Parse(packet.data(), static_cast<uint32_t>(packet.size())));
    EXPECT_EQ(header.uiVersion, 1u);
    EXPECT_FALSE(header.bPadding);
    EXPECT_FALSE(header.bExtension);
    EXPECT_EQ(header.uiCsrcCount, 5u);
    EXPECT_TRUE(header.bMarker);
    EXPECT_EQ(header.uiPayloadType, 0x61u);
    EXPECT_EQ(header.uiSequenceNumber, 0xABCD);
    EXPECT_EQ(header.uiTimestamp, 0x01020304u);
    EXPECT_EQ(header.uiSsrc, 0xF0E0D0C0u);
    EXPECT_EQ(header.pPayload, packet.data() + 12);
    EXPECT_EQ(header.uiPayloadLength, 2u);

    // Exactly a header: no payload. One byte short: fails and leaves the fields.
    ASSERT_TRUE(header.Parse(packet.data(), 12));
    EXPECT_EQ(header.pPayload, nullptr);
    EXPECT_EQ(header.uiPayloadLength, 0u);
    // With 0x30 in byte 0, a parse that stored fields before checking the length would turn both
    // the version and the CSRC count to 0.
    packet[0] = 0x30;
    EXPECT_FALSE(header.Parse(packet.data(), 11));
    EXPECT_EQ(header.uiVersion, 1u);
    EXPECT_EQ(header.uiCsrcCount, 5u);
    EXPECT_EQ(header.uiSsrc, 0xF0E0D0C0u);
}

TEST(RtpHeader, BuildNeedsRoomForHeaderAndPayload)
{
    const uint8_t payload[] = {1, 2, 3};
    RtpHeader header;
    header.uiSequenceNumber = 7;
    header.pPayload = payload;
    header.uiPayloadLength = sizeof payload;
    std::vector<uint8_t> buffer(20, 0xEE);
    uint32_t uiWritten = 99;
    // Header and payload need 12 + 3 = 15 bytes, so 14 is one short and must fail before the first
    // byte is written.
    EXPECT_FALSE(header.Build(buffer.data(), 14, uiWritten));
    EXPECT_EQ(uiWritten, 99u);
    EXPECT_EQ(buffer[0], 0xEE);
    ASSERT_TRUE(header.Build(buffer.data(), 15, uiWritten));
    EXPECT_EQ(uiWritten, 15u);
    EXPECT_EQ(Hex(buffer.data(), 16), "80 08 00 07 00 00 00 00 00 00 00 01 01 02 03 EE");

    RtpHeader empty;
    EXPECT_FALSE(empty.Build(buffer.data(), 11, uiWritten));
    ASSERT_TRUE(empty.Build(buffer.data(), 12, uiWritten));
    EXPECT_EQ(uiWritten, 12u);
}

TEST(RtpHeader, CodecTables)
{
    // The two tables are not inverses: codecs 5 and 18 both go out as type 97, which comes back as
    // 5. Type 0 is valid, so a codec without a type gives -1.
    const std::pair<uint32_t, int32_t> toType[] = {
        {1, 8}, {2, 2}, {4, 0}, {5, 97}, {18, 97}, {16, 118}, {0, -1}, {3, -1}, {6, -1}, {22, -1}};
    for (const auto& [uiCodec, iType] : toType)
        EXPECT_EQ(CodecToRtpPayloadType(uiCodec), iType) << uiCodec;
    const std::pair<uint32_t, uint32_t> toCodec[] = {
        {0, 4}, {2, 2}, {8, 1}, {18, 16}, {118, 16}, {97, 5}, {9, 0}, {1, 0}, {127, 0}, {1000, 0}};
    for (const auto& [uiType, uiCodec] : toCodec)
        EXPECT_EQ(RtpPayloadTypeToCodec(uiType), uiCodec) << uiType;
}

} // namespace
} // namespace Zeq::Ng
