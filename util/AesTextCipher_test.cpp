/*
 * Compares the cipher with fixed results of the openssl command and checks what it refuses. The
 * cases cover the padding lengths, the key length, the reuse of a held key, and outputs that must
 * survive a failure.
 */
#include "util/AesTextCipher.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// Taken as 32 characters, one key byte each; the hex look is not decoded. The IV below is 16
// characters in the same way.
constexpr char kKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kIv[] = "fedcba9876543210";

// Made with: printf '<text>' | openssl enc -aes-256-cbc -K <hex of kKey> -iv <hex of kIv>
TEST(AesTextCipher, CiphertextsEqualOpensslAes256Cbc)
{
    // The lengths exercise the padding: 13 bytes fill up to one block, 16 bytes gain a whole block
    // of padding, and the last text, 31 bytes in UTF-8, gains a single byte.
    const std::pair<const char*, const char*> cases[] = {
        {"Hello, world!", "2506ef99180c826dbba8a311ddafc226"},
        {"exactly16bytes!!", "2ee75000256f526d4daaecad7bec8fd48bf8a165b9a8db4179d17d2e68b1277e"},
        {"Gr\xC3\xBC\xC3\x9F Gott, exactly 32 bytes!!",
            "3bbcdd7c6003e95f4cff51c91c9a82288d04438d407979b41a162eca54f158a7"},
    };
    for (const auto& [pszText, pszHex] : cases) {
        CAesTextCipher cipher;
        std::string sHex;
        ASSERT_TRUE(cipher.EncryptToHex(pszText, kKey, kIv, sHex)) << pszText;
        EXPECT_EQ(sHex, pszHex);
        std::string sText;
        ASSERT_TRUE(cipher.DecryptHex(sHex, kKey, kIv, sText));
        EXPECT_EQ(sText, pszText);
    }
}

TEST(AesTextCipher, KeyMustBe32Characters)
{
    // One character below and one above the required length.
    for (const std::string& sKey : {std::string(31, 'k'), std::string(33, 'k')}) {
        CAesTextCipher cipher;
        EXPECT_FALSE(cipher.CreateKey(sKey)) << sKey.size();
        EXPECT_EQ(cipher.GetErrorText(), "Error creating encryption key");
        EXPECT_NE(cipher.GetErrorCode(), 0u);
        std::vector<uint8_t> out;
        EXPECT_FALSE(cipher.Encrypt("text", sKey, kIv, out));
    }
    CAesTextCipher cipher;
    const std::vector<uint8_t> raw(kKey, kKey + 32);
    EXPECT_TRUE(cipher.SetKeyBytes(raw.data(), raw.size()));
    // 16 bytes would be a valid key for AES-128, but this class takes 32 only.
    EXPECT_FALSE(cipher.SetKeyBytes(raw.data(), 16));
}

TEST(AesTextCipher, EmptyKeyTextUsesTheHeldKey)
{
    CAesTextCipher cipher;
    std::vector<uint8_t> withKey, held;
    ASSERT_TRUE(cipher.Encrypt("Hello, world!", kKey, kIv, withKey));
    // The call before left its key in the object, so the same text and IV must give the same
    // bytes.
    ASSERT_TRUE(cipher.Encrypt("Hello, world!", "", kIv, held));
    EXPECT_EQ(held, withKey);

    // With no key held, the empty text is itself tried as a key and refused.
    CAesTextCipher fresh;
    EXPECT_FALSE(fresh.Encrypt("Hello, world!", "", kIv, held));
}

TEST(AesTextCipher, RefusesWhatDoesNotDecrypt)
{
    CAesTextCipher cipher;
    std::string sHex;
    EXPECT_FALSE(cipher.EncryptToHex("", kKey, kIv, sHex));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(cipher.EncryptToBytes("", kKey, kIv, bytes));
    EXPECT_FALSE(cipher.Encrypt("text", kKey, "short iv", bytes));

    struct TCase
    {
        const char* pszName;
        std::string sHex;
        std::string sKey;
    };
    // Each case stops at a different step: the padding check, the block length (30 digits are 15
    // bytes), the hex parser, and the test for empty input.
    const TCase cases[] = {
        {"wrong key", "2506ef99180c826dbba8a311ddafc226", std::string(32, 'x')},
        {"not a whole block", "2506ef99180c826dbba8a311ddafc2", kKey},
        {"not hex", "2506ef99180c826dbba8a311ddafc2zz", kKey},
        {"empty", "", kKey},
    };
    for (const auto& c : cases) {
        std::string sText = "unchanged";
        EXPECT_FALSE(cipher.DecryptHex(c.sHex, c.sKey, kIv, sText)) << c.pszName;
        EXPECT_EQ(sText, "unchanged") << c.pszName;
    }
}

} // namespace
} // namespace Zeq::Ng
