#include "framework/services/ResourceControllerMessage.h"

#include "framework/messaging/TestBytes.h"
#include "framework/services/ResourceController.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

using Messaging::Testing::Bytes;

std::vector<uint8_t> Encoded(const CResourceControllerMessage& message)
{
    return {message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength()};
}

TEST(ResourceControllerMessage, ConnectionStartIsFiftyOneBytes)
{
    CResourceControllerMessage message;
    message.SetCheckMode(1);
    ResourceController::CResourceController::BuildConnectionStart(message, "App", "0", "PC");
    ASSERT_EQ(message.Encode(), CResourceControllerMessage::eSuccess);
    const std::vector<uint8_t> expected = Bytes("00 0001 00"
                                                "01 0014 5265736f75726365436f6e74726f6c6c6572 00 01"
                                                "02 0001 01"
                                                "0e 0002 30 00"
                                                "15 000c 0003 417070 0001 30 0002 5043");
    ASSERT_EQ(expected.size(), 51u);
    EXPECT_EQ(Encoded(message), expected);

    CResourceControllerMessage parsed;
    parsed.SetCheckMode(1);
    ASSERT_EQ(parsed.Parse(expected.data(), static_cast<uint32_t>(expected.size())), 0u);
    EXPECT_EQ(parsed.GetMessageType(), 0);
    EXPECT_TRUE(parsed.IsPresent(CResourceControllerMessage::eApplicationInfo));
}

TEST(ResourceControllerMessage, ClaimRefusal)
{
    CResourceControllerMessage message;
    message.SetCheckMode(1);
    message.SetMessageType(11);
    message.SetByte(CResourceControllerMessage::eResult, 1);
    message.SetTransactionReference(0x01020304, 0);
    ASSERT_EQ(message.Encode(), CResourceControllerMessage::eSuccess);
    EXPECT_EQ(Encoded(message), Bytes("00 0001 0b  09 0005 01020304 00  0a 0001 01"));
}

TEST(ResourceControllerMessage, StopIsTheTypeAloneAndClearKeepsNoFlags)
{
    CResourceControllerMessage message;
    message.SetMessageType(1);
    message.SetByte(CResourceControllerMessage::eVersionFlag, 1);
    ASSERT_EQ(message.Encode(), 0u);
    EXPECT_EQ(Encoded(message), Bytes("00 0001 01"));
    message.Clear();
    EXPECT_FALSE(message.IsPresent(CResourceControllerMessage::eVersionFlag));
    EXPECT_EQ(message.GetEncodedLength(), 0u);
    EXPECT_EQ(message.Encode(), CResourceControllerMessage::eUnknownMessageType);
    message.SetMessageType(20);
    EXPECT_EQ(message.Encode(), CResourceControllerMessage::eUnknownMessageType);
}

TEST(ResourceControllerMessage, ParseResults)
{
    struct TCase
    {
        const char* pszHex;
        uint32_t uiResult;
    };
    const TCase cases[] = {
        {"00 0001 0a  03 0000  09 0005 00000007 01", 0},
        {"00 0001 0a  03 0000", 4}, // a claim without its reference
        {"00 0001 0b  09 0005 00000007 01", 4}, // a result without its result byte
        {"00 0002 0a 00", 3}, // the type element is one byte
        {"00 0001 0d  09 0004 00000007", 3}, // the reference is five bytes
        {"00 0001 0d  63 0002 ff", 3}, // an unknown element running past the end
        {"00 0001 0d  63 0001 ff  07 0000", 0}, // unknown elements are skipped
        {"00 0001", 3},
        {"0e 0002 30 31", 3}, // the instance text ends with its zero
        {"15 0004 0001 41 00", 3}, // three texts are needed
        {"", 0},
    };
    for (const TCase& row : cases) {
        CResourceControllerMessage message;
        message.SetCheckMode(1);
        const std::vector<uint8_t> bytes = Bytes(row.pszHex);
        EXPECT_EQ(message.Parse(bytes.data(), static_cast<uint32_t>(bytes.size())), row.uiResult)
            << row.pszHex;
    }
}

TEST(ResourceControllerMessage, CheckModeOffEncodesIncompleteMessages)
{
    CResourceControllerMessage message;
    message.SetMessageType(11);
    EXPECT_EQ(message.Encode(), 0u);
    EXPECT_EQ(Encoded(message), Bytes("00 0001 0b"));
    message.SetCheckMode(1);
    EXPECT_EQ(message.Encode(), CResourceControllerMessage::eMandatoryElementMissing);
}

} // namespace
} // namespace Zeq::Ng
