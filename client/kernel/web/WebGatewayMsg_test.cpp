/*
 * Pins down the byte format of the web gateway message: the element ids, the encoding of a request
 * and the decoding of replies. Expected bytes are written as hex text and compared with what the
 * message produces or reads. The tests that build a message take the framework lock first and hold
 * it until the message is gone.
 */
#include "client/kernel/web/WebGatewayMsg.h"

#include "framework/core/FrameworkLock.h"
#include "platform/TestBytes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace Zeq::Ng {
namespace {

using Platform::Testing::Bytes;
using Platform::Testing::Hex;
using Synchronization::CFrameworkLock;
using TType = CWebGatewayMsg::CIEMessageType;

// Encode has to run first, as it fills the buffer that the pointer and length then describe.
std::string Encoded(CWebGatewayMsg& message)
{
    message.Encode();
    return Hex({message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength()});
}

// An element id is the first 8 of the 16 bytes of its name's MD5.
std::string Md5Prefix(const std::string& sName)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int uiLength = 0;
    EVP_Digest(sName.data(), sName.size(), digest, &uiLength, EVP_md5(), nullptr);
    return Hex({digest, digest + 8});
}

TEST(WebGatewayMsgTest, ElementIdsAreTheFirstBytesOfTheirNamesMd5)
{
    // The ids are spelled out so that renaming an element, which would silently change its id on
    // the wire, fails here.
    const std::pair<const char*, const char*> ids[] = {
        {"MessageType", "20b67ff6d86442b2"},
        {"URL", "e6b391a8d2c4d459"},
        {"HttpResultCode", "f42fcbe821ffbbc1"},
        {"TextLine", "03af31b029892b46"},
        {"BinaryData", "720d6b79124c9211"},
        {"Size", "6f6cb72d544962fa"},
        {"Username", "f6039d44b29456b2"},
        {"Label", "b021df6aac4654c4"},
        {"Version", "34b6cd75171affba"},
        {"KeyValuePair", "8755634f09326106"},
    };
    CFrameworkLock lock;
    CWebGatewayMsg message;
    // Must list the names in the same order as the table above, because the two are compared by
    // index.
    const std::vector<std::string> names {message.messageType.GetName(), message.url.GetName(),
        message.httpResultCode.GetName(), message.textLine.GetName(), message.binaryData.GetName(),
        message.size.GetName(), message.username.GetName(), message.label.GetName(), message.version.GetName(),
        CWebGatewayMsg::CKeyValuePair().GetName()};
    ASSERT_EQ(std::size(ids), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ids[i].first, names[i]);
        EXPECT_EQ(Hex(Bytes(ids[i].second)), Md5Prefix(ids[i].first)) << ids[i].first;
    }
}

TEST(WebGatewayMsgTest, RequestCarriesOnlyItsPresentElementsInOrder)
{
    CFrameworkLock lock;
    CWebGatewayMsg message;
    message.Clear();
    // Set out of order: the encoding keeps the message's own order.
    message.version.SetPresent(true);
    message.version.sValue.Set("5.1");
    message.label.SetPresent(true);
    message.label.sValue.Set("L");
    message.url.SetPresent(true);
    message.url.sValue.Set("http://a/b");
    message.messageType.SetPresent(true);
    message.messageType.eValue.Set(TType::WebRequestSize);
    // Each element is an 8-byte id, a 4-byte length, a byte 01 and the value. The length counts
    // that byte: 5 for the type is 1 + 4. Strings carry their own length including the closing
    // zero, so the 10 characters of the URL give 0b, and 1 + 4 + 11 gives the outer 10 hex.
    EXPECT_EQ(Hex(Bytes("20b67ff6d86442b2 00000005 01 00000003"
                        "e6b391a8d2c4d459 00000010 01 0000000b 687474703a2f2f612f6200"
                        "b021df6aac4654c4 00000007 01 00000002 4c00"
                        "34b6cd75171affba 00000009 01 00000004 352e3100")),
        Encoded(message));
}

TEST(WebGatewayMsgTest, RepliesDecode)
{
    CFrameworkLock lock;
    CWebGatewayMsg message;
    const std::vector<uint8_t> text = Bytes("20b67ff6d86442b2 00000005 01 00000001"
                                            "03af31b029892b46 00000008 01 00000003 4f4b00");
    ASSERT_TRUE(message.Decode(text.data(), uint32_t(text.size()))) << message.GetLastError();
    EXPECT_EQ(TType::WebRequestText, message.messageType.eValue.Get());
    ASSERT_TRUE(message.textLine.IsPresent());
    EXPECT_EQ("OK", message.textLine.sLine.Get());
    EXPECT_FALSE(message.binaryData.IsPresent());

    // Binary data has a length like a string but no closing zero: three bytes are sent as 3, and
    // the element length is 1 + 4 + 3 = 8.
    const std::vector<uint8_t> data = Bytes("20b67ff6d86442b2 00000005 01 00000002"
                                            "720d6b79124c9211 00000008 01 00000003 010203"
                                            "6f6cb72d544962fa 00000005 01 01020304");
    ASSERT_TRUE(message.Decode(data.data(), uint32_t(data.size()))) << message.GetLastError();
    // The same object was decoded into before, so this also shows that elements of the previous
    // reply do not linger.
    EXPECT_FALSE(message.textLine.IsPresent());
    ASSERT_TRUE(message.binaryData.IsPresent());
    EXPECT_EQ(Bytes("010203"), std::vector<uint8_t>(message.binaryData.value.GetData(),
                                   message.binaryData.value.GetData() + message.binaryData.value.GetLength()));
    // Numbers travel with the most significant byte first.
    EXPECT_EQ(0x01020304u, message.size.uiValue.Get());

    // Takes 2 of the 37 bytes away, so the text element still announces 8 bytes but just 6 follow.
    // Decode must refuse this and leave an error text.
    const std::vector<uint8_t> cut(text.begin(), text.end() - 2);
    EXPECT_FALSE(message.Decode(cut.data(), uint32_t(cut.size())));
    EXPECT_FALSE(message.GetLastError().empty());
}

TEST(WebGatewayMsgTest, MessageTypeNames)
{
    EXPECT_STREQ("WebRequestText", TType::MessageTypeName(TType::WebRequestText));
    EXPECT_STREQ("WebRequestData", TType::MessageTypeName(TType::WebRequestData));
    EXPECT_STREQ("WebRequestSize", TType::MessageTypeName(TType::WebRequestSize));
    // Values outside the enumerators can be cast like this because the enum has a fixed underlying
    // type; both neighbours of the valid range 1 to 3 are tried.
    EXPECT_STREQ("Unknown", TType::MessageTypeName(TType::EMessageType(4)));
    EXPECT_STREQ("Unknown", TType::MessageTypeName(TType::EMessageType(0)));
}

} // namespace
} // namespace Zeq::Ng
