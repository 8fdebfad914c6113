/*
 * Checks how CUserAccountMessage changes its data around encoding and decoding, and how it dumps
 * unusual values. Messages are filled by hand or decoded from hex, then compared as encoded bytes,
 * list counts or dump text. A list record holds its identifier, a 4-byte length, a 4-byte element
 * count and then each element with a length of its own.
 */
#include "protocol/service/UserAccountMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::Hex;
using Zeq::Ng::Messaging::Testing::HexOf;

// First 8 bytes of MD5 of the wire names.
const std::string kUserAccountMessageResultId = "8eea62084ca7e541 ";
const std::string kClientStatusId = "293a1dbc19079f58 ";
const std::string kIPhoneProductId = "ae478968ff8f4746 ";
const std::string kProductId = "f9c7c812e4386c1e ";
const std::string kUserInfoId = "21d23644baa10e1e ";

// Takes the EncodeWithOffset path; offset 0 lets its bytes be compared with the same expected text
// as EncodedHex.
std::string EncodedWithOffsetHex(CUserAccountMessage& message)
{
    message.EncodeWithOffset(0);
    return Hex(message.GetEncodedData(), message.GetEncodedLength());
}

TEST(UserAccountMessage, OnlyTheEncodeWithOffsetClearsASuccessfulResultsError)
{
    struct TCase
    {
        const char* pszName;
        bool bSuccess;
        bool bWithOffset;
        std::string sContentHex;
    };
    // Only the first row loses its error. Its length 0b is 11: two single bytes, 4 for the code, 4
    // for the string length and 1 for the closing zero. The other rows keep "bad", three bytes
    // more, which gives 14 or 0e.
    const TCase cases[] = {
        {"success, with offset", true, true, "0000000b 01 01 00000000 00000001 00"},
        {"success, plain", true, false, "0000000e 01 01 00000007 00000004 62 61 64 00"},
        {"failure, with offset", false, true, "0000000e 01 00 00000007 00000004 62 61 64 00"},
        {"failure, plain", false, false, "0000000e 01 00 00000007 00000004 62 61 64 00"},
    };
    for (const auto& test : cases) {
        // Each case needs a new message, because EncodeWithOffset clears the error in the message
        // itself.
        CUserAccountMessage message;
        message.m_cResult.SetPresent(true);
        message.m_cResult.Success.Set(test.bSuccess);
        message.m_cResult.ErrorCode.Set(7);
        message.m_cResult.ErrorString.Set("bad");
        const std::string encoded = test.bWithOffset ? EncodedWithOffsetHex(message) : EncodedHex(message);
        EXPECT_EQ(encoded, HexOf(kUserAccountMessageResultId + test.sContentHex)) << test.pszName;
    }
}

TEST(UserAccountMessage, InAppProductsAreMirroredIntoTheOlderListOnce)
{
    CUserAccountMessage message;
    CUserAccountMessage::CInAppPurchaseProduct product;
    product.sProductName.Set("a");
    product.uiCreditCents.Set(100);
    message.m_aInAppPurchaseProduct.Add(product);
    product.sProductName.Set("b");
    product.uiCreditCents.Set(200);
    message.m_aInAppPurchaseProduct.Add(product);

    // The older list comes first. Its length 1a is 26: 4 for the count and twice 4 + 7 for the
    // elements. Each in-app product has 4 more bytes for its credit (64 is 100, c8 is 200), so
    // that list takes 4 + 2 * (4 + 11) = 34, or 22.
    const std::string expected = HexOf(kIPhoneProductId + "0000001a 00000002 00000007 01 00000002 61 00"
        + " 00000007 01 00000002 62 00 " + kProductId
        + "00000022 00000002 0000000b 01 00000002 61 00 00000064 0000000b 01 00000002 62 00 000000c8");
    EXPECT_EQ(EncodedHex(message), expected);
    // The older list is already filled by the first encode, so this one must add nothing: the
    // bytes stay the same and the count stays 2.
    EXPECT_EQ(EncodedWithOffsetHex(message), expected);
    EXPECT_EQ(message.m_aIPhoneInAppPurchaseProduct.GetCount(), 2u);
}

TEST(UserAccountMessage, DecodedOlderProductListFillsTheProductList)
{
    // Length 25 is 37: 4 for the count and three elements of 4 + 7 bytes.
    const std::string three = kIPhoneProductId
        + "00000025 00000003 00000007 01 00000002 61 00 00000007 01 00000002 62 00 00000007 01 00000002 63 "
          "00";
    CUserAccountMessage message;
    ASSERT_TRUE(DecodeHex(message, three));
    const auto& products = std::as_const(message).m_aInAppPurchaseProduct;
    ASSERT_EQ(products.GetCount(), 3u);
    const char* const names[] = {"a", "b", "c"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(products.GetElement(i).sProductName.Get(), names[i]);
        // The older list brings no credit, so the mirrored products must show 0.
        EXPECT_EQ(products.GetElement(i).uiCreditCents.Get(), 0u);
    }

    // With both lists received nothing is added.
    const std::string both = kIPhoneProductId + "0000000f 00000001 00000007 01 00000002 61 00 " + kProductId
        + "00000013 00000001 0000000b 01 00000002 7a 00 00000005";
    // Decoding into the same message must replace the three products from before, or the counts
    // below would not be 1.
    ASSERT_TRUE(DecodeHex(message, both));
    EXPECT_EQ(message.m_aInAppPurchaseProduct.GetCount(), 1u);
    EXPECT_EQ(message.m_aIPhoneInAppPurchaseProduct.GetCount(), 1u);
    // The two lists hold different names (61 and 7a), and both must go out as they came.
    EXPECT_EQ(EncodedHex(message), HexOf(both));
}

TEST(UserAccountMessage, DumpsOfIrregularNames)
{
    struct TCase
    {
        std::string sRecordHex;
        const char* pszDump;
    };
    // Code 17 has no name and takes the "Unknown error" text, while 7 has one. Client status 20
    // (hex 14) prints an empty name, hence the two spaces before its bracket. The password is
    // hidden behind a fixed row of stars. Field names are padded to one width in Result but not in
    // the other two.
    const TCase cases[] = {
        {kUserAccountMessageResultId + "0000000b 01 00 00000011 00000001 00",
            "Result:\n  Success    = false\n  ErrorCode  = Unknown error 17 (17)\n  ErrorString= \"\""},
        {kUserAccountMessageResultId + "0000000b 01 01 00000007 00000001 00",
            "Result:\n  Success    = true\n  ErrorCode  = WrongVerificationCode (7)\n  ErrorString= \"\""},
        {kClientStatusId + "0000000a 01 00000014 00000001 00",
            "ClientStatus:\n  eClientStatus=  (20)\n  sCustomClientStatus= \"\""},
        {kUserInfoId + "00000011 01 00000002 75 00 00000006 73 65 63 72 65 00",
            "UserInfo:\n  cUserName= \"u\"\n  cPassword (secret)= *****"},
    };
    for (const auto& test : cases) {
        CUserAccountMessage message;
        ASSERT_TRUE(DecodeHex(message, test.sRecordHex)) << test.pszDump;
        EXPECT_EQ(message.ToString(), test.pszDump);
    }
}

TEST(UserAccountMessage, CopiedListElementsKeepTheirNames)
{
    // Length 2a is 42: 4 for the count, 4 + 16 for the first contact and 4 + 14 for the second.
    const std::string contacts
        = "bbaff12800505b22 0000002a 00000002 00000010 01 00000002 31 00 00000005 41 6e 6e 61 00"
          " 0000000e 01 00000002 32 00 00000003 42 6f 00";
    CUserAccountMessage source;
    ASSERT_TRUE(DecodeHex(source, contacts));
    // Assignment must bring over the list elements together with the field names the dump prints.
    // Equal bytes alone would not reveal a lost name, so the dumps are compared too.
    CUserAccountMessage copy;
    copy = source;
    EXPECT_EQ(EncodedHex(copy), HexOf(contacts));
    EXPECT_EQ(copy.ToString(), source.ToString());
    EXPECT_NE(copy.ToString().find("    sName       = \"Bo\""), std::string::npos) << copy.ToString();
}

} // namespace
