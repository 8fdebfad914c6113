/*
 * Checks encoding and decoding against known pairs, the line length of the encoder, and which
 * texts the decoder accepts or refuses.
 */
#include "util/base64/Base64.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    // The lengths 0 to 6 cover every remainder of the division by three. The last pair consists of
    // the values 62 and 63 only, and its bytes above 0x7F test the handling of signed char.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& [pszPlain, pszEncoded] : cases) {
        EXPECT_EQ(Base64Encode(pszPlain), pszEncoded);
        std::string sDecoded;
        ASSERT_TRUE(Base64Decode(pszEncoded, sDecoded)) << pszEncoded;
        EXPECT_EQ(sDecoded, pszPlain);
    }
}

TEST(Base64, BreaksLinesAfter76CharactersUnlessAskedNotTo)
{
    std::vector<uint8_t> bytes(58, 0xAA);
    std::string sOut;
    // 57 bytes are 19 groups, exactly 76 characters: the line is full but no break may follow. The
    // 58th byte adds the break and four more characters.
    Base64EncodeToString(bytes.data(), 57, sOut, false);
    EXPECT_EQ(sOut.size(), 76u);
    EXPECT_EQ(sOut.find('\r'), std::string::npos);
    Base64EncodeToString(bytes.data(), 58, sOut, false);
    ASSERT_EQ(sOut.size(), 76u + 2 + 4);
    EXPECT_EQ(sOut.substr(76, 2), "\r\n");
    std::string sFlat;
    Base64EncodeToString(bytes.data(), 58, sFlat, true);
    // Without its two break characters the text must equal the one-line form.
    EXPECT_EQ(sFlat, sOut.substr(0, 76) + sOut.substr(78));
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(Base64DecodeString(sOut, decoded));
    EXPECT_EQ(decoded, bytes);
}

TEST(Base64, DecodingStopsAtPaddingAndRefusesForeignCharacters)
{
    struct TCase
    {
        const char* pszText;
        bool bOk;
        const char* pszBytes;
    };
    const TCase cases[] = {
        {"Zm9v\r\nYmFy", true, "foobar"},
        {" Zm 9v\t", true, "foo"},
        {"Zg==garbage!", true, "f"},
        {"Zm9v*", false, ""},
        {"Zm9vY", false, ""},
        {"Zm-v", false, ""},
    };
    for (const auto& c : cases) {
        // Old content must vanish in every case, on failure as well.
        std::string sBytes = "stale";
        EXPECT_EQ(Base64Decode(c.pszText, sBytes), c.bOk) << c.pszText;
        EXPECT_EQ(sBytes, c.pszBytes) << c.pszText;
    }
}

} // namespace
} // namespace Zeq::Ng
