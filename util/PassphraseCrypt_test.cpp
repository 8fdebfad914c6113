/*
 * Checks the pass-phrase functions against ciphertexts made with the openssl command, then by
 * round trips, and the hex reader against a table of good and bad texts. The container tests
 * redirect the user's folders to a temporary one before opening anything, since the default
 * container is looked up there. Several tests fill their output variables with old values first,
 * to show whether a call replaces, empties or keeps them.
 */
#include "util/PassphraseCrypt.h"

#include "platform/TestBytes.h"
#include "platform/Folders.h"
#include "platform/TestFolder.h"
#include "util/KeyBlob.h"
#include "util/KeyContainer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Zeq::Ng {
namespace {

using Platform::Testing::Bytes;

// Made with: printf '<text>\0' | openssl enc -rc4 -K $(printf '<pass>' | md5sum) -nosalt
//            -provider legacy -provider default
TEST(PassphraseCrypt, CiphertextsEqualOpensslRc4WithTheMd5Key)
{
    struct TCase
    {
        const char* pszPassphrase;
        const char* pszText;
        const char* pszCipher;
        const char* pszBase64;
    };
    // The empty text shows the first key stream byte for "secret", as encrypting the terminating
    // zero leaves it bare: 0x96. In the first case 'h' is 0x68, and 0x68 XOR 0x96 gives 0xfe, the
    // first cipher byte there. The last pass phrase covers punctuation, with 14 characters and the
    // zero making 15 bytes.
    const TCase cases[] = {
        {"secret", "hello", "fe7994b3d47f", "/nmUs9R/"},
        {"secret", "", "96", "lg=="},
        {"Qp7#Lw2!mZ9@xT4$vN8%", "proxy-password", "ac553ceacb79a4989427a1c83f03b8", "rDoiS3lYXPQ1iR8HfpIG"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> cipher;
        ASSERT_TRUE(EncryptStringWithPassphrase(c.pszPassphrase, c.pszText, cipher));
        EXPECT_EQ(cipher, Bytes(c.pszCipher)) << c.pszText;
        std::string sText = "stale";
        ASSERT_TRUE(DecryptWithPassphrase(c.pszPassphrase, cipher.data(), cipher.size(), sText));
        EXPECT_EQ(sText, c.pszText);

        std::string sBase64;
        ASSERT_TRUE(EncryptStringToBase64WithPassphrase(c.pszPassphrase, c.pszText, sBase64));
        EXPECT_EQ(sBase64, c.pszBase64);
        ASSERT_TRUE(DecryptBase64WithPassphrase(c.pszPassphrase, sBase64, sText));
        EXPECT_EQ(sText, c.pszText);
    }
    std::string sText = "kept";
    // The text fails at the Base64 step, so the old content has to survive.
    EXPECT_FALSE(DecryptBase64WithPassphrase("secret", "not base64!", sText));
    EXPECT_EQ(sText, "kept");
}

TEST(PassphraseCrypt, BuffersRoundTripAndOtherPassphrasesGiveOtherBytes)
{
    // The zeros at the start and in the middle show that the buffer functions, unlike the text
    // ones, do not stop at a zero byte.
    const std::vector<uint8_t> data = {0, 1, 2, 3, 250, 251, 0, 9};
    std::vector<uint8_t> cipher, plain, wrong;
    ASSERT_TRUE(EncryptBufferWithPassphrase("one", data.data(), data.size(), cipher));
    ASSERT_EQ(cipher.size(), data.size());
    ASSERT_TRUE(DecryptBufferWithPassphrase("one", cipher.data(), cipher.size(), plain));
    EXPECT_EQ(plain, data);
    // RC4 carries no check value, so another pass phrase still succeeds and gives other bytes of
    // the same length. The return value therefore does not tell whether the pass phrase was the
    // right one.
    ASSERT_TRUE(DecryptBufferWithPassphrase("two", cipher.data(), cipher.size(), wrong));
    EXPECT_EQ(wrong.size(), data.size());
    EXPECT_NE(wrong, data);

    std::vector<uint8_t> inPlace = data;
    ASSERT_TRUE(EncryptInPlaceWithPassphrase("one", inPlace.data(), inPlace.size()));
    EXPECT_EQ(inPlace, cipher);
    size_t uiLength = inPlace.size();
    ASSERT_TRUE(DecryptInPlaceWithPassphrase("one", inPlace.data(), uiLength));
    EXPECT_EQ(inPlace, data);

    // Before Init and after Release both directions must refuse. In between, the held key has to
    // give the same bytes as the free functions do for the same pass phrase.
    CPassphraseCipher held;
    std::vector<uint8_t> buffer = data;
    uiLength = buffer.size();
    EXPECT_FALSE(held.EncryptInPlace(buffer.data(), uiLength));
    ASSERT_TRUE(held.Init("one"));
    ASSERT_TRUE(held.EncryptInPlace(buffer.data(), uiLength));
    EXPECT_EQ(buffer, cipher);
    ASSERT_TRUE(held.DecryptInPlace(buffer.data(), uiLength)); // each call starts the key stream afresh
    EXPECT_EQ(buffer, data);
    held.Release();
    EXPECT_FALSE(held.DecryptInPlace(buffer.data(), uiLength));
}

TEST(PassphraseCrypt, HexWithSeparators)
{
    const uint8_t bytes[] = {0x0A, 0xFF};
    std::string sHex = "stale";
    BytesToHexWithSeparator(bytes, 2, ':', sHex);
    EXPECT_EQ(sHex, "0a:ff:");

    struct TCase
    {
        const char* pszText;
        const char* pszSeparators;
        bool bOk;
        std::vector<uint8_t> bytes;
    };
    // "0a::ff" passes although a separator stands in the wrong place: its 6 characters allow 2
    // bytes, and the empty token between the colons is skipped. ":::" allows 1 byte but holds no
    // token, and "zz" fails at its first character.
    const TCase cases[] = {
        {"0a:ff:", ":", true, {0x0A, 0xFF}},
        {"0A-fF-", "-:", true, {0x0A, 0xFF}},
        {"0a:ff", ":", false, {}}, // expected 1 byte, two tokens
        {"0a::ff", ":", true, {0x0A, 0xFF}},
        {"zz:ff:", ":", false, {}},
        {"", ":", false, {}},
        {":::", ":", false, {}},
    };
    for (const auto& c : cases) {
        // The old byte must be gone after a failure too, since the cases that fail expect an empty
        // vector.
        std::vector<uint8_t> out = {9};
        EXPECT_EQ(HexWithSeparatorToBytes(c.pszText, c.pszSeparators, out), c.bOk) << c.pszText;
        EXPECT_EQ(out, c.bytes) << c.pszText;
    }
}

TEST(PassphraseCrypt, RandomNonZeroStaysInItsRange)
{
    // A draw of zero has a chance of 1 in 65536, so about one run in four meets one within 20000
    // calls and goes through the redraw.
    for (int i = 0; i < 20000; ++i) {
        uint32_t uiValue = RandomNonZero();
        ASSERT_GE(uiValue, 1u);
        ASSERT_LE(uiValue, 65535u);
    }
}

TEST(PassphraseCrypt, DefaultContextIsCreatedWhenMissing)
{
    Zeq::Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    CKeyContainer probe;
    uint32_t uiError = 0;
    // Shows that the container is really missing and that the error is the one
    // AcquireDefaultContext answers by creating it. The same probe opens without the create flag
    // afterwards, so the new container has been stored.
    ASSERT_FALSE(probe.Open("", false, uiError));
    EXPECT_EQ(uiError, kNteBadKeyset);
    CKeyContainer container;
    ASSERT_TRUE(AcquireDefaultContext(container, uiError));
    EXPECT_TRUE(container.IsOpen());
    EXPECT_TRUE(probe.Open("", false, uiError));
    CKeyContainer again;
    EXPECT_TRUE(AcquireDefaultContext(again, uiError));

    // A failure other than a missing container is not answered by creating one.
    Zeq::Platform::CTestFolder broken;
    broken.UseForXdgFolders();
    std::string sConfig, sError;
    ASSERT_TRUE(Zeq::Platform::GetFolder(Zeq::Platform::EFolder::Config, sConfig, sError));
    ASSERT_TRUE(Zeq::Platform::CreateFolders(sConfig, sError));
    // A plain file takes the name "keys" in the configuration folder, so opening fails with
    // kNteFail instead of the missing-container error, and no creation may follow.
    std::ofstream(sConfig + "/keys") << "not a folder";
    CKeyContainer refused;
    EXPECT_FALSE(AcquireDefaultContext(refused, uiError));
    EXPECT_EQ(uiError, kNteFail);
    EXPECT_FALSE(refused.IsOpen());
}

TEST(PassphraseCrypt, EnsureUserKeysMakesBothKeysOnce)
{
    Zeq::Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    ASSERT_TRUE(EnsureUserKeys());
    CKeyContainer container;
    uint32_t uiError = 0;
    ASSERT_TRUE(container.Open("", false, uiError));
    CRsaKey signature, exchange;
    ASSERT_TRUE(container.GetUserKey(EKeySpec::Signature, signature, uiError));
    ASSERT_TRUE(container.GetUserKey(EKeySpec::KeyExchange, exchange, uiError));
    // The public part of the exchange key is compared across two calls: a key made anew on the
    // second call would differ, so equal bytes mean the first one was kept.
    std::vector<uint8_t> before, after;
    uint32_t uiExponent = 0;
    ASSERT_TRUE(exchange.GetPublic(before, uiExponent));
    ASSERT_TRUE(EnsureUserKeys());
    ASSERT_TRUE(container.GetUserKey(EKeySpec::KeyExchange, exchange, uiError));
    ASSERT_TRUE(exchange.GetPublic(after, uiExponent));
    EXPECT_EQ(after, before);

    // Opening by an unknown name without the create flag has to fail, even though the default
    // container now exists.
    CKeyContainer missing;
    EXPECT_FALSE(missing.Open("no such container", false, uiError));
}

} // namespace
} // namespace Zeq::Ng
