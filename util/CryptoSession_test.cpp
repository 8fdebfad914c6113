/*
 * Checks the key exchange, the whole-buffer and stream ciphers, and text encryption through the
 * public methods of CCryptoSession. The fixture moves key storage into a test folder before any
 * session opens a container. OpenKeyed then gives a session a known RC4 key by wrapping it for the
 * session's own public key, and packets filled with zeros turn into bare key stream, which
 * KeyStream computes independently for any offset. One test uses fixed RSA keys and ciphertexts
 * instead, so that two matching mistakes in wrapping and unwrapping cannot hide each other.
 */
#include "util/CryptoSession.h"

#include "platform/Folders.h"
#include "platform/TestBytes.h"
#include "platform/TestFolder.h"
#include "util/KeyBlob.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Zeq::Ng {
namespace {

using Zeq::Platform::Testing::Bytes;

// Sessions of one test that open this name share one stored key pair.
constexpr char kMediaContainer[] = "S6K OakhOjhgme";

// The key every keyed session of these tests imports, so the ciphers can be
// compared with the raw key stream.
const std::vector<uint8_t> kKnownKey
    = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

// The expected key stream from uiOffset on. RC4 combines data with its key stream by exclusive or,
// so applying it to zeros leaves the key stream itself.
std::vector<uint8_t> KeyStream(uint64_t uiOffset, size_t uiLength)
{
    CRc4Key rc4;
    EXPECT_TRUE(rc4.SetKey(kKnownKey.data(), kKnownKey.size()));
    EXPECT_TRUE(rc4.Skip(uiOffset));
    std::vector<uint8_t> stream(uiLength, 0);
    EXPECT_TRUE(rc4.Apply(stream.data(), stream.size()));
    return stream;
}

// GoogleTest builds a new fixture for each test, so each test has its own folder object and key
// pairs do not carry over.
class CryptoSessionTest : public ::testing::Test
{
protected:
    // Has to come before the first AcquireContext, because the containers are files below the
    // config folder.
    void SetUp() override { m_folder.UseForXdgFolders(); }

    std::vector<uint8_t> PublicKeyOf(CCryptoSession& session)
    {
        // More room than the 84 bytes of a 512-bit key's blob; the resize below cuts it to the
        // length reported. After a failure that length is 0 and the blob comes back empty.
        std::vector<uint8_t> blob(100);
        uint32_t uiLength = 0;
        EXPECT_TRUE(session.GetPublicKey(blob.data(), static_cast<uint32_t>(blob.size()), uiLength));
        blob.resize(uiLength);
        return blob;
    }

    // A session on the media container that holds kKnownKey.
    void OpenKeyed(CCryptoSession& session)
    {
        // An ASSERT that fails in here ends this helper alone, and the calling test runs on with a
        // session that has no key. Each session can pass through once, since a second
        // AcquireContext is refused.
        ASSERT_TRUE(session.AcquireContext(kMediaContainer));
        std::vector<uint8_t> publicBlob = PublicKeyOf(session);
        CRsaKey own;
        ASSERT_EQ(ParsePublicKeyBlob(publicBlob.data(), publicBlob.size(), own), 0u);
        std::vector<uint8_t> simple;
        // Stands in for the peer: CreateSessionKey would pick a random key, while this wraps the
        // known one, and the import below still takes its normal path.
        ASSERT_EQ(BuildSimpleBlob(kKnownKey.data(), kKnownKey.size(), own, simple), 0u);
        ASSERT_TRUE(session.ImportSessionKey(simple.data(), static_cast<uint32_t>(simple.size())));
    }

    Zeq::Platform::CTestFolder m_folder;
};

// Vectors made with the openssl command-line tool, outside this code: two
// fixed RSA keys (PKCS#1 DER), a 16-byte RC4 key encrypted to the 512-bit
// key (PKCS#1 v1.5) and wrapped as a SIMPLEBLOB with the cipher's bytes
// reversed, "account password" and its NUL encrypted to the 1024-bit key
// and reversed, and 'The quick brown fox' under the RC4 key.
const char* const kFixedMediaKey =
    "MIIBOwIBAAJBALh6EWHP+PZXN9CWdwyyJIZQ8aGilwbLrzUmJzck2kVzwlDCkUM+pSTFQxb9gJzEe/oGAgPepCliYECAcRP6"
    "jY8CAwEAAQJBALNj8Nc/GIjk06ABUY+FBEOhHvfhViADnkN+8I+NRLxXZ99Se6ha0dV2Am3VpeWgG9GY481/l6E/81lHjIba"
    "uXECIQDnI4Qy7Cvts2zfcwO5KksDiWpvZD7cCgWPsw/RwvIkDQIhAMxRszOUlCRPFNMad5+BbPCYkMDlrp+zW0krHhdG6cUL"
    "AiB8FqUycXhj9J/OloC5N+ttyqhJhRf6Kacyrn8frfkxQQIhAIDJGphvlbURN8Ick7wxm1ZIBC3iWGCHcAm9qNjpNN6jAiBu"
    "MTTIx/xEJrsyXOHf5ta8MWrdWy7p5/uNAYWdm9Cp7A==";
const char* const kFixedTextKey =
    "MIICByKOSYDFhGJDom5hTwHeZmsN37k5e9u3cVncCYljIzVmGWOjt3I61PLahQkk3D3EmHYrAt+Gz8LotCGDNlSsCrvuCQ36"
    "9G1qPzF2mNa5oqprKtDNtYz5MuK67D1Y18vi0sE6leR/QkWqOJ+62i/NoWE325K8GfGFuD85qz+NQSKuR2+SlWGFJQIDAQAB"
    "AoGBAKvtn4RfUiAT5TLRgGJrvIi0QwlMEhsompH3o+06bRRqsaLsmmn7fDBau0uuUlknaFyTbamnUrTwILfLY8w1jqVw/2bt"
    "ypNvX7iAw37UvmbhGjytGK7mLjoE5vjBGqGCPS0huydbb/6odo2APGzC/WG0oLIs+kQUNHwxQCimTonhAkEA6M+pWo/MgBYW"
    "C9ZYuv7U4HrZrAl7yBRH1MrcJobsVngJQU0AFuqa95AfUTkocuCvtzvKohvBCkEEM3nSUl8j3wJBANpZLRR5z3VupzEdUtWu"
    "iTy1ocSiwYdEQTeh/x2smnp7BGd+3XQWac9K8406g+IQ/sddIKeQNoxO/ClFSf7V13sCQQDEJpqoi7mgPXuLs6gEvUo8bCVT"
    "1pWtCLFQry53Y3xiijY6B5dIt5ejd5F7TK4ww/AocL8UgE/PxOG2QTCcaD5/AkAep6B1nHhs40Ej2xsTFvL7jACPK86B4CpL"
    "1jmL//ycL4M5yIzszGzEhqBU9p8ncP1kHgYEoHGYF0q9vJWb6ofbAkEAwsq3bCKp1jb7ToIcStA8cJvrMODB4t7TJSpvBYg+"
    "Hg387Gw7eAM1oL/JoFxcK1Qul91Yt0HuGLVWefpqWxloog==";
const char* const kFixedSimpleBlob =
    "010200000168000000a40000f3ab10424c11685c4b35e86f0adecf66d6d13c8733071059b17ff535bc5b7643261d91a5"
    "64b5b58583c042f66f1ebe262587982db9b68fc2b84e0d922a428e67";
const char* const kFixedTextCipher =
    "3b71e263feb22582e06edea27025539ff272977e27ac5b7a50751f90fe6760bd66ebdb7ed90488312670fe52c8fe8c92"
    "4af6a1b01acfc3149554b5c732c59866c32dbd3112e71988b4b7d7f909458b6a78db4fa97c50ba6ca7dc2c0f3af9f66c"
    "531dceacb46ec05f37001290b0a0585ead2d01b4cbf8b611fb06346c2ddf786a";
// The 512-bit key's modulus, least significant byte first.
const char* const kFixedModulusLittleEndian =
    "8f8dfa13718040606229a4de030206fa7bc49c80fd1643c524a53e4391c250c27345da2437272635afcb0697a2a1f150"
    "8624b20c7796d03757f6f8cf61117ab8";
const char* const kFoxUnderSessionKey = "9d1618fcb03847413f01e2f5819e7af0db7513";

// Stores a fixed key pair as the exchange key of a container.
void WriteExchangeKey(const std::string& sContainer, const char* pszDerBase64)
{
    std::string sFolder, sError;
    ASSERT_TRUE(Zeq::Platform::GetFolder(Zeq::Platform::EFolder::Config, sFolder, sError));
    ASSERT_TRUE(Zeq::Platform::CreateFolders(sFolder + "/keys", sError));
    // The file name is the letter c followed by the container name in hex, so a name starting with
    // "S6" gives "c5336". Blanks and other awkward characters never reach the file system this
    // way.
    std::string sName = "c";
    // Unsigned, because a negative char would be widened and print more than two digits.
    for (unsigned char c : sContainer) {
        char szHex[3];
        std::snprintf(szHex, sizeof szHex, "%02x", c);
        sName += szHex;
    }
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and complete when a session opens it.
    std::ofstream(sFolder + "/keys/" + sName + ".key") << "exchange=" << pszDerBase64 << "\n";
}

TEST_F(CryptoSessionTest, FixedKeysAgreeWithVectorsMadeOutsideThisCode)
{
    WriteExchangeKey(kMediaContainer, kFixedMediaKey);
    CCryptoSession session;
    ASSERT_TRUE(session.AcquireContext(kMediaContainer));
    const std::vector<uint8_t> publicBlob = PublicKeyOf(session);
    ASSERT_EQ(publicBlob.size(), 84u);
    // The first 20 bytes are the headers and the public exponent. The remaining 64 are the modulus
    // of the 512-bit key.
    EXPECT_EQ(std::vector<uint8_t>(publicBlob.begin() + 20, publicBlob.end()), Bytes(kFixedModulusLittleEndian));
    const std::vector<uint8_t> simple = Bytes(kFixedSimpleBlob);
    ASSERT_TRUE(session.ImportSessionKey(simple.data(), static_cast<uint32_t>(simple.size())));
    std::string sFox = "The quick brown fox";
    ASSERT_TRUE(session.Encrypt(reinterpret_cast<uint8_t*>(sFox.data()), static_cast<uint32_t>(sFox.size()), true, 0));
    EXPECT_EQ(std::vector<uint8_t>(sFox.begin(), sFox.end()), Bytes(kFoxUnderSessionKey));

    // Must be the same name as kTextContainer in CryptoSession.cpp. Under any other name the
    // session would make a pair of its own, and the fixed ciphertext would not decrypt.
    WriteExchangeKey("JdgfOqgcpxPgfgukmschRfde8", kFixedTextKey);
    CCryptoSession text;
    ASSERT_TRUE(text.OpenTextEncryptionKey());
    const std::vector<uint8_t> cipher = Bytes(kFixedTextCipher);
    std::string sText;
    ASSERT_TRUE(text.DecryptText(cipher.data(), static_cast<uint32_t>(cipher.size()), sText));
    EXPECT_EQ(sText, "account password");
}

TEST_F(CryptoSessionTest, ClientAndServerAgreeOnASessionKey)
{
    CCryptoSession client, server;
    ASSERT_TRUE(client.AcquireContext(kMediaContainer));
    // A second container gives the server its own key pair, so the exchange cannot succeed merely
    // because both sides hold the same private key.
    ASSERT_TRUE(server.AcquireContext("server side"));

    std::vector<uint8_t> publicBlob = PublicKeyOf(client);
    // 20 bytes in front and 64 of modulus.
    ASSERT_EQ(publicBlob.size(), 84u);
    const std::vector<uint8_t> header
        = {0x06, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 'R', 'S', 'A', '1', 0x00, 0x02, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(publicBlob.begin(), publicBlob.begin() + 16), header);
    EXPECT_EQ(std::vector<uint8_t>(publicBlob.begin() + 16, publicBlob.begin() + 20),
        (std::vector<uint8_t> {0x01, 0x00, 0x01, 0x00}));
    EXPECT_NE(publicBlob[83] & 0x80, 0); // the modulus's top byte comes last

    uint8_t simple[100];
    uint32_t uiSimple = 0;
    ASSERT_TRUE(server.CreateSessionKey(
        publicBlob.data(), static_cast<uint32_t>(publicBlob.size()), simple, sizeof simple, uiSimple));
    // A 12-byte header and the 64 bytes that RSA with a 512-bit key produces.
    ASSERT_EQ(uiSimple, 76u);
    EXPECT_EQ(std::vector<uint8_t>(simple, simple + 12),
        (std::vector<uint8_t> {0x01, 0x02, 0x00, 0x00, 0x01, 0x68, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00}));
    ASSERT_TRUE(client.ImportSessionKey(simple, uiSimple));

    // Whole-buffer messages both ways, each from the start of the key stream.
    const std::string sMessage = "signaling record";
    for (int iRound = 0; iRound < 2; ++iRound) {
        std::vector<uint8_t> data(sMessage.begin(), sMessage.end());
        ASSERT_TRUE(server.Encrypt(data.data(), static_cast<uint32_t>(data.size()), true, 0));
        // Without this check a cipher that left the data alone would pass the round trip.
        EXPECT_NE(std::string(data.begin(), data.end()), sMessage);
        ASSERT_TRUE(client.Decrypt(data.data(), static_cast<uint32_t>(data.size()), true, 0));
        EXPECT_EQ(std::string(data.begin(), data.end()), sMessage);
        // The buffer holds the plain text again after the client's Decrypt, so it serves for the
        // way back.
        ASSERT_TRUE(client.Encrypt(data.data(), static_cast<uint32_t>(data.size()), true, 0));
        ASSERT_TRUE(server.Decrypt(data.data(), static_cast<uint32_t>(data.size()), true, 0));
        EXPECT_EQ(std::string(data.begin(), data.end()), sMessage);
    }

    // The creating side holds only the session key.
    uint8_t packet[160] = {};
    EXPECT_FALSE(server.Encrypt(packet, sizeof packet, false, 0));
    EXPECT_FALSE(server.Decrypt(packet, sizeof packet, false, 0));
}

TEST_F(CryptoSessionTest, PublicKeyLimitsAndPersistence)
{
    CCryptoSession first;
    ASSERT_TRUE(first.AcquireContext(kMediaContainer));
    // A session keeps its first container, even when the same name is asked for again.
    EXPECT_FALSE(first.AcquireContext(kMediaContainer));
    // One byte less than the blob needs.
    uint8_t small[83];
    uint32_t uiLength = 0;
    EXPECT_FALSE(first.GetPublicKey(small, sizeof small, uiLength));

    std::string sHex = "PK:";
    // The limit covers the prefix too: 3 + 168 = 171 characters, well under 507.
    ASSERT_TRUE(first.GetPublicKeyHex(sHex, 507));
    EXPECT_EQ(sHex.size(), 3u + 168u);
    EXPECT_EQ(sHex.substr(3, 16), "0602000000a40000");
    std::string sShort;
    // One digit too few. The length is tested after each byte is appended, so the failure comes at
    // the last byte and all 168 digits are in the string.
    EXPECT_FALSE(first.GetPublicKeyHex(sShort, 167));
    EXPECT_EQ(sShort.size(), 168u);

    // Another session on the same container sees the same key pair.
    CCryptoSession second;
    ASSERT_TRUE(second.AcquireContext(kMediaContainer));
    EXPECT_EQ(PublicKeyOf(second), PublicKeyOf(first));

    namespace fs = std::filesystem;
    const fs::path keys = m_folder.Path() + "/config/ZeriDarevo/keys";
    int iKeyFiles = 0;
    for (const auto& entry : fs::directory_iterator(keys)) {
        if (entry.path().extension() != ".key")
            continue;
        ++iKeyFiles;
        struct stat info;
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        // Private keys lie in these files, so nobody but the owner may read or write them.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // Both sessions opened one container. A second file would mean that the name led to different
    // places.
    EXPECT_EQ(iKeyFiles, 1);
}

TEST_F(CryptoSessionTest, ImportIsAllOrNothing)
{
    CCryptoSession none;
    uint8_t blob[76] = {};
    // No container is open, so there is no private key to unwrap with and the blob is not looked
    // at.
    EXPECT_FALSE(none.ImportSessionKey(blob, sizeof blob));

    CCryptoSession session;
    OpenKeyed(session);
    // Each case takes the good blob, flips the bits of ucValue in the byte at uiOffset and cuts
    // the result to uiLength. A value of 0 flips nothing, which leaves the length as the sole
    // defect.
    struct TCase
    {
        const char* pszName;
        size_t uiOffset;
        uint8_t ucValue;
        size_t uiLength;
    };
    std::vector<uint8_t> publicBlob = PublicKeyOf(session);
    CRsaKey own;
    ASSERT_EQ(ParsePublicKeyBlob(publicBlob.data(), publicBlob.size(), own), 0u);
    std::vector<uint8_t> good;
    // Differs from kKnownKey, so a blob accepted by mistake would show up as another key stream at
    // the end of the test.
    const uint8_t otherKey[16] = {1};
    ASSERT_EQ(BuildSimpleBlob(otherKey, sizeof otherKey, own, good), 0u);
    const TCase cases[] = {
        {"blob type", 0, 0x06, 76},
        {"version", 1, 0x03, 76},
        {"key algorithm", 4, 0x02, 76},
        {"wrapping algorithm", 9, 0x24, 76},
        {"wrapped key", 40, 0x5A, 76},
        {"short", 0, 0x00, 75},
        {"header only", 0, 0x00, 8},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.uiOffset] ^= c.ucValue;
        bad.resize(c.uiLength);
        EXPECT_FALSE(session.ImportSessionKey(bad.data(), static_cast<uint32_t>(bad.size()))) << c.pszName;
        // The import in OpenKeyed set the code to 0, so a value other than 0 was recorded by a
        // refused blob.
        EXPECT_NE(session.GetLastErrorCode(), 0u) << c.pszName;
    }
    // The known key is still in place for all three keys.
    std::vector<uint8_t> data(32, 0);
    // Whole-buffer mode reads the session key and stream mode the receive key. Both give the key
    // stream from offset 0, because they are separate ciphers and one does not advance the other.
    ASSERT_TRUE(session.Decrypt(data.data(), 32, true, 0));
    EXPECT_EQ(data, KeyStream(0, 32));
    std::fill(data.begin(), data.end(), 0);
    ASSERT_TRUE(session.Decrypt(data.data(), 32, false, 0));
    EXPECT_EQ(data, KeyStream(0, 32));
}

TEST_F(CryptoSessionTest, StreamModeSkipsLostPacketsAndBoundsJumps)
{
    CCryptoSession session;
    OpenKeyed(session);
    std::vector<uint8_t> packet(160, 0);
    ASSERT_TRUE(session.Decrypt(packet.data(), 160, false, 0));
    EXPECT_EQ(packet, KeyStream(0, 160));
    // The packet at 160 is lost: the one at 320 skips exactly one packet.
    std::fill(packet.begin(), packet.end(), 0);
    // The position stands at 160 after the first packet, so the gap is 160 bytes. The skip ends at
    // 320 and the packet itself moves the position to 480.
    ASSERT_TRUE(session.Decrypt(packet.data(), 160, false, 320));
    EXPECT_EQ(packet, KeyStream(320, 160));
    EXPECT_EQ(session.GetReceivePosition(), 480u);
    // Behind the position: refused, nothing moves.
    EXPECT_FALSE(session.Decrypt(packet.data(), 160, false, 160));
    EXPECT_EQ(session.GetReceivePosition(), 480u);

    session.ResetStreams();
    // The bound itself is already too far, and a refusal leaves the position at 0.
    EXPECT_FALSE(session.Decrypt(packet.data(), 160, false, 4'800'000));
    EXPECT_EQ(session.GetReceivePosition(), 0u);
    std::fill(packet.begin(), packet.end(), 0);
    // One byte nearer is accepted. Rounded up to whole packets, (4,799,999 + 159) / 160 = 30,000,
    // which skips 4,800,000 bytes.
    ASSERT_TRUE(session.Decrypt(packet.data(), 160, false, 4'799'999));
    // Whole packets are skipped, so the stream runs past the position.
    EXPECT_EQ(packet, KeyStream(4'800'000, 160));
    EXPECT_EQ(session.GetReceivePosition(), 4'800'160u);
}

TEST_F(CryptoSessionTest, StreamEncryptionFollowsPositions)
{
    CCryptoSession session;
    OpenKeyed(session);
    std::vector<uint8_t> packet(160, 0);
    ASSERT_TRUE(session.Encrypt(packet.data(), 160, false, 0));
    EXPECT_EQ(packet, KeyStream(0, 160));
    std::fill(packet.begin(), packet.end(), 0);
    // The sender stands at 160, so two packets are skipped, as if those at 160 and 320 had been
    // sent elsewhere.
    ASSERT_TRUE(session.Encrypt(packet.data(), 160, false, 480));
    EXPECT_EQ(packet, KeyStream(480, 160));
    // A position behind encrypts at the current place.
    std::fill(packet.begin(), packet.end(), 0);
    // The last packet ended at 640. Going back to 0 would encrypt two packets with the same key
    // stream, so this one takes 640 to 800.
    ASSERT_TRUE(session.Encrypt(packet.data(), 160, false, 0));
    EXPECT_EQ(packet, KeyStream(640, 160));
    EXPECT_EQ(session.GetSendPosition(), 800u);
    // A zero-length packet ends at once.
    EXPECT_TRUE(session.Encrypt(packet.data(), 0, false, 100'000));
    EXPECT_TRUE(session.Decrypt(packet.data(), 0, false, 100'000));
    EXPECT_EQ(session.GetSendPosition(), 800u);
    EXPECT_EQ(session.GetReceivePosition(), 0u);
}

TEST_F(CryptoSessionTest, SequencedStreamFindsItsOffset)
{
    CCryptoSession session;
    OpenKeyed(session);
    std::vector<uint8_t> packet(160, 0);
    // A first packet with a timestamp other than 0 gives no offset yet, so it is remembered and
    // stays encrypted.
    EXPECT_FALSE(session.DecryptSequenced(packet.data(), 160, 100, 1600));
    EXPECT_EQ(packet, std::vector<uint8_t>(160, 0));
    // The step is 1760 - 1600 = 160, so 1600 / 160 = 10 packets went before number 100. Those 1600
    // bytes and the 160 skipped with number 100 lead to offset 1760.
    ASSERT_TRUE(session.DecryptSequenced(packet.data(), 160, 101, 1760));
    EXPECT_EQ(packet, KeyStream(1760, 160));
    // One lost packet (102), then 103.
    std::fill(packet.begin(), packet.end(), 0);
    // Two ahead of 101, which means one packet lost and 160 bytes skipped, from 1920 to 2080.
    ASSERT_TRUE(session.DecryptSequenced(packet.data(), 160, 103, 2080));
    EXPECT_EQ(packet, KeyStream(2080, 160));
    // A late packet and a repeat are dropped without moving the stream.
    std::fill(packet.begin(), packet.end(), 0);
    EXPECT_FALSE(session.DecryptSequenced(packet.data(), 160, 102, 1920));
    EXPECT_FALSE(session.DecryptSequenced(packet.data(), 160, 103, 2080));
    EXPECT_EQ(packet, std::vector<uint8_t>(160, 0));
    // Number 103 is still the last one accepted, so 104 follows directly with nothing to skip.
    ASSERT_TRUE(session.DecryptSequenced(packet.data(), 160, 104, 2240));
    EXPECT_EQ(packet, KeyStream(2240, 160));
}

TEST_F(CryptoSessionTest, SequencedStreamJumpsAndWraps)
{
    CCryptoSession session;
    OpenKeyed(session);
    std::vector<uint8_t> packet(16, 0);
    // Timestamp 0 marks the start of the stream, so the first packet is decrypted at once whatever
    // its sequence number.
    ASSERT_TRUE(session.DecryptSequenced(packet.data(), 16, 65534, 0));
    EXPECT_EQ(packet, KeyStream(0, 16));
    std::fill(packet.begin(), packet.end(), 0);
    ASSERT_TRUE(session.DecryptSequenced(packet.data(), 16, 65535, 16));
    EXPECT_EQ(packet, KeyStream(16, 16));
    std::fill(packet.begin(), packet.end(), 0);
    // 0 - 65535 is 1 modulo 2^16, so the wrap looks like any other next packet.
    ASSERT_TRUE(session.DecryptSequenced(packet.data(), 16, 0, 32));
    EXPECT_EQ(packet, KeyStream(32, 16));
    // 0x8001 ahead of number 0 counts as late and is dropped, which leaves the stream in place for
    // the next call.
    EXPECT_FALSE(session.DecryptSequenced(packet.data(), 16, 0x8001, 0));
    std::fill(packet.begin(), packet.end(), 0);
    // The largest jump allowed. It skips 0x7FFF packets of 16 bytes, 524,272 in all, which fits
    // within the bound for one packet. The timestamp of 0 does no harm, since a synchronised
    // stream goes by sequence numbers.
    ASSERT_TRUE(session.DecryptSequenced(packet.data(), 16, 0x8000, 0));
    EXPECT_EQ(packet, KeyStream(32 + 0x8000 * 16, 16));
}

TEST_F(CryptoSessionTest, SequencedStreamSurvivesHostileFirstPackets)
{
    struct TCase
    {
        const char* pszName;
        uint32_t uiFirstTimestamp;
        uint16_t usSecondSequence;
        uint32_t uiSecondTimestamp;
        bool bRecovers; // a sound third packet (102, 1920) finds the offset
    };
    // The first three second packets are refused without a change of state, so number 100 remains
    // the reference. In the last case the step is 160 and the offset would be 13,421,772 packets,
    // about 2 GiB, above the 1 GiB allowed for a late start.
    const TCase cases[] = {
        {"same sequence number", 1600, 100, 1760, true},
        {"earlier sequence number", 1600, 99, 1760, true},
        {"timestamp does not advance", 1600, 101, 1600, true},
        {"offset beyond the skip bound", 0x7FFFFFFF, 101, 0x7FFFFFFF + 160u, false},
    };
    for (const auto& c : cases) {
        CCryptoSession session;
        OpenKeyed(session);
        std::vector<uint8_t> packet(160, 0);
        EXPECT_FALSE(session.DecryptSequenced(packet.data(), 160, 100, c.uiFirstTimestamp));
        EXPECT_FALSE(session.DecryptSequenced(packet.data(), 160, c.usSecondSequence, c.uiSecondTimestamp))
            << c.pszName;
        EXPECT_EQ(packet, std::vector<uint8_t>(160, 0)) << c.pszName;
        if (!c.bRecovers)
            continue;
        // Two ahead of number 100: the step is 320 / 2 = 160, which gives 10 packets before the
        // first and one lost. With the first packet's own 160 bytes that makes 1920.
        ASSERT_TRUE(session.DecryptSequenced(packet.data(), 160, 102, 1920)) << c.pszName;
        EXPECT_EQ(packet, KeyStream(1920, 160)) << c.pszName;
    }
}

// Feeds packets n, n+1, ... of a stream of 160-byte packets whose
// timestamps grow by 160 from 0, until one is decrypted; its number.
uint32_t FirstDecrypted(CCryptoSession& session, uint32_t uiFirst, uint32_t uiMaxPackets)
{
    for (uint32_t n = uiFirst; n < uiFirst + uiMaxPackets; ++n) {
        std::vector<uint8_t> packet(160, 0);
        // The sequence number is cut to 16 bits as RTP carries it, so packet 110000 arrives as
        // 44464. The timestamp keeps the full distance from the start of the stream.
        if (session.DecryptSequenced(packet.data(), 160, static_cast<uint16_t>(n), n * 160)) {
            EXPECT_EQ(packet, KeyStream(uint64_t(n) * 160, 160)) << n;
            return n;
        }
        EXPECT_EQ(packet, std::vector<uint8_t>(160, 0)) << n;
    }
    return 0;
}

TEST_F(CryptoSessionTest, ReceiverThatJoinsLateCatchesUpAFewPacketsLater)
{
    // 110,000 packets of 20 ms are 36 minutes: 17.6 MB of key stream, found
    // at no more than the per-packet bound for each packet that arrives.
    CCryptoSession session;
    OpenKeyed(session);
    const uint32_t uiFirst = 110000;
    // Net progress per packet: each one that stays encrypted adds its own 160 bytes to the
    // backlog.
    const uint64_t uiPerPacket = CCryptoSession::kMaxSequencedSkipPerPacket - 160;
    // An upper bound, one packet above the exact result. The backlog starts at 17,600,000 bytes
    // with packet 110001 and shrinks by 1,048,416 each time; after 16 packets 825,344 are left,
    // which packet 110017 skips before it is decrypted. The formula gives 110018.
    const uint32_t uiExpected = uiFirst + 1 + static_cast<uint32_t>((uint64_t(uiFirst) * 160 + uiPerPacket) / uiPerPacket);
    const uint32_t uiSynchronised = FirstDecrypted(session, uiFirst, 100);
    EXPECT_GT(uiSynchronised, uiFirst + 1);
    EXPECT_LE(uiSynchronised, uiExpected);
    // Once the backlog is gone, the very next packet must decrypt without further delay.
    EXPECT_EQ(FirstDecrypted(session, uiSynchronised + 1, 1), uiSynchronised + 1);
}

TEST_F(CryptoSessionTest, LongLossIsCaughtUpWithBoundedWorkPerPacket)
{
    CCryptoSession session;
    OpenKeyed(session);
    ASSERT_EQ(FirstDecrypted(session, 0, 1), 0u);
    // 0x8000 packets lost are 5.2 MB of key stream: more than one packet
    // may skip, so the next few stay undecrypted, then the stream is in step.
    const uint32_t uiResumed = FirstDecrypted(session, 0x8000, 20);
    EXPECT_GT(uiResumed, 0x8000u);
    EXPECT_LT(uiResumed, 0x8000u + 10);
    EXPECT_EQ(FirstDecrypted(session, uiResumed + 1, 1), uiResumed + 1);
}

TEST_F(CryptoSessionTest, SenderAndReceiverStayInStepAcrossLoss)
{
    CCryptoSession sender, receiver;
    OpenKeyed(sender);
    OpenKeyed(receiver);
    const std::string sVoice(160, 'v');
    for (uint32_t i = 0; i < 10; ++i) {
        std::vector<uint8_t> packet(sVoice.begin(), sVoice.end());
        // Puts the packet's number into its first byte, so that packets differ and a mix-up would
        // be noticed.
        packet[0] = static_cast<uint8_t>(i);
        // The sender goes by byte positions and the receiver by sequence numbers and timestamps;
        // both must arrive at the same key stream offset. The sender encrypts the lost packets
        // too, so its own stream has no gap.
        ASSERT_TRUE(sender.Encrypt(packet.data(), 160, false, i * 160));
        if (i == 3 || i == 4)
            continue; // lost on the way
        // Packet 0 has timestamp 0 and starts the receiver at once. Packet 5 comes three after
        // number 2, so two packets, 320 bytes, are skipped before it.
        ASSERT_TRUE(receiver.DecryptSequenced(packet.data(), 160, static_cast<uint16_t>(5000 + i), i * 160))
            << i;
        EXPECT_EQ(packet[0], i);
        EXPECT_EQ(std::string(packet.begin() + 1, packet.end()), sVoice.substr(1)) << i;
    }
}

TEST_F(CryptoSessionTest, TextEncryptionWithTheTextKeyPair)
{
    std::vector<uint8_t> cipher;
    {
        // The block ends this session before the next one opens, so the second has to read the key
        // pair from the stored container.
        CCryptoSession session;
        ASSERT_TRUE(session.OpenTextEncryptionKey());
        ASSERT_TRUE(session.EncryptText("account password", cipher));
        // RSA output is as long as the modulus, 128 bytes for 1024 bits, however short the text.
        EXPECT_EQ(cipher.size(), 128u);
    }
    // A later session decrypts what an earlier one stored.
    CCryptoSession later;
    ASSERT_TRUE(later.OpenTextEncryptionKey());
    std::string sText;
    ASSERT_TRUE(later.DecryptText(cipher.data(), static_cast<uint32_t>(cipher.size()), sText));
    EXPECT_EQ(sText, "account password");

    // One damaged byte spoils the whole RSA block, so no part of the text comes out.
    cipher[5] ^= 0xFF;
    sText = "unchanged";
    EXPECT_FALSE(later.DecryptText(cipher.data(), static_cast<uint32_t>(cipher.size()), sText));
    EXPECT_EQ(sText, "unchanged");
    // Nothing had failed in this session before, so the code comes from the refused text.
    EXPECT_NE(later.GetLastErrorCode(), 0u);
}

} // namespace
} // namespace Zeq::Ng
