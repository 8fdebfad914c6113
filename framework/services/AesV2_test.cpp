/*
 * Checks the cipher against known results, the refusal of bad input, and the two ways an instance
 * gets its key. Fixed-key instances serve as the reference: with the same key, vector and text the
 * cipher text is the same each time, so the reader-fed and process-wide instances can be compared
 * with them directly.
 */
#include "framework/services/AesV2.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Encryption::_Private {
namespace {

// Cipher texts written down with `openssl enc -aes-256-cbc -K <key> -iv <iv>`.
constexpr const char* kTestKey = "0123456789abcdef0123456789abcdef";
// Key and vector are used as the character bytes themselves, 32 and 16 of them, not as hexadecimal
// digits to be converted.
constexpr const char* kTestIv = "fedcba9876543210";

TEST(AesV2, EncryptsToTheKnownCipherTexts)
{
    AesImplementation aes(kTestKey, kTestIv);
    struct TCase
    {
        const char* pszText;
        const char* pszCipher;
    };
    // Three bytes are padded to one block, 32 digits. Sixteen bytes fill a block, so the padding
    // adds a whole second one, 64 digits.
    const TCase cases[] = {
        {"abc", "424c5e8ee94f40361057c0158ea86bba"},
        {"0123456789abcdef", "f44ed38b9e88242c45e55257c7c9d2493df26ef253de67972771896a87e22382"},
    };
    for (const TCase& row : cases) {
        std::string sCipher;
        ASSERT_TRUE(aes.Encrypt(row.pszText, sCipher, false)) << row.pszText;
        EXPECT_EQ(sCipher, row.pszCipher) << row.pszText;
        std::string sText;
        ASSERT_TRUE(aes.Decrypt(sCipher, sText));
        EXPECT_EQ(sText, row.pszText);
    }
}

TEST(AesV2, UpperCaseDigitsDecryptAlike)
{
    AesImplementation aes(kTestKey, kTestIv);
    std::string sText;
    ASSERT_TRUE(aes.Decrypt("424C5E8EE94F40361057C0158EA86BBA", sText));
    EXPECT_EQ(sText, "abc");
}

TEST(AesV2, TextThatIsNotUtf8GoesAsItIsOnlyWithRawBytes)
{
    AesImplementation aes(kTestKey, kTestIv);
    // E9 is a letter in Latin-1 but an incomplete sequence in UTF-8.
    const std::string sLatin1 = "caf\xE9";
    std::string sCipher, sText;
    ASSERT_TRUE(aes.Encrypt(sLatin1, sCipher, false));
    ASSERT_TRUE(aes.Decrypt(sCipher, sText));
    // The single bad byte has become the three bytes of U+FFFD, so the original is lost without
    // raw bytes.
    EXPECT_EQ(sText, "caf\xEF\xBF\xBD");
    ASSERT_TRUE(aes.Encrypt(sLatin1, sCipher, true));
    ASSERT_TRUE(aes.Decrypt(sCipher, sText));
    EXPECT_EQ(sText, sLatin1);
    ASSERT_TRUE(aes.Encrypt("caf\xC3\xA9", sCipher, false));
    ASSERT_TRUE(aes.Decrypt(sCipher, sText));
    EXPECT_EQ(sText, "caf\xC3\xA9");
}

TEST(AesV2, RefusesBadInputAndLeavesTheResultAlone)
{
    AesImplementation aes(kTestKey, kTestIv);
    // The 30 digits convert to 15 bytes, one short of a block. The zeros form a whole block, so
    // they get as far as the padding check.
    const char* const cipherTexts[] = {
        "",
        "424c5e8ee94f40361057c0158ea86bba0", // odd length
        "424c5e8ee94f40361057c0158ea86bbx", // not hexadecimal
        "424c5e8ee94f40361057c0158ea86b", // not whole blocks
        "00000000000000000000000000000000", // bad padding
    };
    for (const char* pszCipher : cipherTexts) {
        std::string sText = "kept";
        EXPECT_FALSE(aes.Decrypt(pszCipher, sText)) << pszCipher;
        EXPECT_EQ(sText, "kept");
    }
    std::string sCipher = "kept";
    EXPECT_FALSE(aes.Encrypt("", sCipher, false));
    EXPECT_EQ(sCipher, "kept");
    // Construction accepts a key of five characters; the length is tested at each operation.
    AesImplementation shortKey("short", kTestIv);
    EXPECT_FALSE(shortKey.Encrypt("abc", sCipher, false));
}

TEST(AesV2, DecryptedTextEndsAtItsFirstZeroByte)
{
    AesImplementation aes(kTestKey, kTestIv);
    std::string sCipher, sText;
    // The explicit length 5 keeps the zero byte and "cd" in the input. They are encrypted too; the
    // cut happens in Decrypt.
    ASSERT_TRUE(aes.Encrypt(std::string("ab\0cd", 5), sCipher, true));
    ASSERT_TRUE(aes.Decrypt(sCipher, sText));
    EXPECT_EQ(sText, "ab");
}

TEST(AesV2, SettingsAreReadOnceAtTheFirstOperation)
{
    int iReads = 0;
    AesImplementation aes([&iReads] {
        ++iReads;
        return std::make_pair(std::string(kTestKey), std::string(kTestIv));
    });
    // Constructing the instance only stores the reader.
    EXPECT_EQ(iReads, 0);
    std::string sCipher, sText;
    ASSERT_TRUE(aes.Encrypt("abc", sCipher, false));
    ASSERT_TRUE(aes.Decrypt(sCipher, sText));
    EXPECT_EQ(sText, "abc");
    // Encrypt loaded the pair and Decrypt reused it.
    EXPECT_EQ(iReads, 1);
    AesImplementation fixed(kTestKey, kTestIv);
    std::string sExpected;
    ASSERT_TRUE(fixed.Encrypt("abc", sExpected, false));
    EXPECT_EQ(sCipher, sExpected);
}

TEST(AesV2, DefaultsAreTheBuiltInTexts)
{
    // With other lengths than these, HasValidKey would make each operation under the defaults
    // fail.
    EXPECT_EQ(std::string(AesImplementation::kDefaultKey).size(), 32u);
    EXPECT_EQ(std::string(AesImplementation::kDefaultIv).size(), 16u);
    // The process-wide instance reads its settings once; none are configured here.
    AesImplementation builtIn(AesImplementation::kDefaultKey, AesImplementation::kDefaultIv);
    std::string sExpected, sCipher;
    ASSERT_TRUE(builtIn.Encrypt("abc", sExpected, false));
    // The first operation on this instance runs its settings reader, which falls back to the two
    // built-in texts.
    ASSERT_TRUE(AesImplementation::GetInstance().Encrypt("abc", sCipher, false));
    EXPECT_EQ(sCipher, sExpected);
}

} // namespace
} // namespace Zeq::Ng::Encryption::_Private
