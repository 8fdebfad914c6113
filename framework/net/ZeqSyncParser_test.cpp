/*
 * Drives the framing in both directions against an owner that records what it is given. What Send
 * passes to OnTransmit is kept as pieces, so sizes and joined bytes can be compared with the
 * input; what Feed passes to OnMessage is kept as messages. Each parser gets its owner first,
 * because Send refuses to work without one and Feed would drop the messages.
 */
#include "framework/net/ZeqSyncParser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace Zeq::Ng::Connections::_Private::Ssl {
namespace {

// Copies the bytes, since the pointers lead into the parser's buffers or the caller's data and
// hold only during the call.
class CRecordingOwner : public IZeqSyncParser
{
public:
    void OnMessage(const uint8_t* pData, uint32_t uiLength) override
    {
        messages.emplace_back(reinterpret_cast<const char*>(pData), uiLength);
    }
    bool OnTransmit(CAsyncTcp64Error*, const uint8_t* pData, uint32_t uiLength, std::string&) override
    {
        pieces.emplace_back(reinterpret_cast<const char*>(pData), uiLength);
        // False here would end Send after this piece.
        return true;
    }
    std::vector<std::string> messages;
    std::vector<std::string> pieces;
};

TEST(ZeqSyncParser, SendCutsIntoPieces)
{
    // The header adds 4 bytes: 8187 makes 8191, the largest size below kBufferSize, while 8188
    // makes 8192 and takes the piecewise path, still as one piece. 40000 makes 40004, which is
    // twice 16384 plus 7236.
    const struct
    {
        uint32_t uiLength;
        std::vector<size_t> pieces;
    } cases[] = {
        {8187, {8191}},
        {8188, {8192}},
        {16380, {16384}},
        {16381, {16384, 1}},
        {40000, {16384, 16384, 7236}},
        {0, {4}},
    };
    for (const auto& c : cases) {
        CRecordingOwner owner;
        ZeqSyncParser parser;
        parser.SetOwner(&owner);
        // Bytes that differ by position, so a piece cut at the wrong place shows.
        std::string sMessage(c.uiLength, '\0');
        for (size_t i = 0; i < sMessage.size(); ++i)
            sMessage[i] = static_cast<char>(i % 251);
        std::string sError;
        ASSERT_TRUE(
            parser.Send(nullptr, reinterpret_cast<const uint8_t*>(sMessage.data()), c.uiLength, sError));
        std::vector<size_t> sizes;
        std::string sJoined;
        for (const auto& sPiece : owner.pieces) {
            sizes.push_back(sPiece.size());
            sJoined += sPiece;
        }
        EXPECT_EQ(sizes, c.pieces) << c.uiLength;
        // The header counts the body alone: 40000 goes out as 00 00 9C 40.
        EXPECT_EQ(sJoined.substr(0, 4),
            std::string({char(c.uiLength >> 24), char(c.uiLength >> 16), char(c.uiLength >> 8),
                char(c.uiLength & 0xFF)}));
        EXPECT_EQ(sJoined.substr(4), sMessage);
    }
}

TEST(ZeqSyncParser, EverySplitDeliversOnce)
{
    // The length is given because the literal holds zero bytes: 4+3, 4+0 and 4+2 make 17.
    const std::string sStream = std::string("\0\0\0\3abc\0\0\0\0\0\0\0\2de", 17);
    // Cuts run from 1 to 16, so neither half is empty, which Feed would refuse.
    for (size_t uiCut = 1; uiCut < sStream.size(); ++uiCut) {
        CRecordingOwner owner;
        ZeqSyncParser parser;
        parser.SetOwner(&owner);
        const auto* p = reinterpret_cast<const uint8_t*>(sStream.data());
        ASSERT_TRUE(parser.Feed(p, static_cast<uint32_t>(uiCut)));
        ASSERT_TRUE(parser.Feed(p + uiCut, static_cast<uint32_t>(sStream.size() - uiCut)));
        EXPECT_EQ(owner.messages, (std::vector<std::string> {"abc", "", "de"})) << "cut at " << uiCut;
    }
}

TEST(ZeqSyncParser, MessageCeiling)
{
    CRecordingOwner owner;
    ZeqSyncParser parser;
    parser.SetOwner(&owner);
    const uint8_t accepted[] = {0x03, 0x20, 0x00, 0x00, 'x'}; // 52428800
    EXPECT_TRUE(parser.Feed(accepted, sizeof(accepted)));
    // Without this the next four bytes would count as body of the message begun above, not as a
    // header.
    parser.Reset();
    const uint8_t refused[] = {0x03, 0x20, 0x00, 0x01};
    EXPECT_FALSE(parser.Feed(refused, sizeof(refused)));
    EXPECT_FALSE(parser.Feed(refused, 0));
    const uint8_t after[] = {0, 0, 0, 1, 'y'};
    EXPECT_TRUE(parser.Feed(after, sizeof(after))); // the state was reset
    EXPECT_EQ(owner.messages, std::vector<std::string> {"y"});
}

} // namespace
} // namespace Zeq::Ng::Connections::_Private::Ssl
