/*
 * Checks the payload cipher and the session built on it against three independent references:
 * known RFC 3711 vectors, AES-128 counter mode computed with OpenSSL, and libsrtp. The cipher
 * tests come first and pin what the session relies on: the layout of the counter block, the
 * roll-over count and the 16-bit block counter. The session tests then derive keys, encrypt
 * payloads in place and compare the bytes or turn them back. Several tests use payloads of zeros,
 * because XOR with zero leaves the bare key stream in the buffer. Each test makes its own ciphers
 * and sessions, so no roll-over count or key passes from one to the next.
 */
#include "client/calls/p2p/SrtpSession.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <srtp2/srtp.h>

#include <array>
#include <vector>

#include "platform/TestBytes.h"

namespace Zeq::Ng {
namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

const std::vector<uint8_t> kZeroSalt(CSrtpCipher::kSaltSize, 0);

// AES-128 in counter mode straight from OpenSSL: the key stream a payload
// of the given length is XORed with, from the given counter block.
std::vector<uint8_t> KeyStream(const uint8_t* pKey, const uint8_t* pCounterBlock, size_t uiLength)
{
    std::vector<uint8_t> stream(uiLength, 0);
    EVP_CIPHER_CTX* pContext = EVP_CIPHER_CTX_new();
    int iWritten = 0;
    // The counter block goes in as the IV, and OpenSSL counts up from it over all 16 bytes. That
    // agrees with a 16-bit block counter as long as the last two bytes do not overflow; the
    // longest stream asked for here, 3000 bytes, starts at 0 and ends in block 187.
    EVP_EncryptInit_ex(pContext, EVP_aes_128_ctr(), nullptr, pKey, pCounterBlock);
    // Input and output are the same zeroed vector, so the key stream itself remains. Counter mode
    // gives one output byte per input byte, even in a partial last block, so no final call is
    // needed.
    EVP_EncryptUpdate(pContext, stream.data(), &iWritten, stream.data(), static_cast<int>(uiLength));
    EVP_CIPHER_CTX_free(pContext);
    return stream;
}

TEST(SrtpCipher, KeyStreamOfRfc3711AesCmVector)
{
    const std::vector<uint8_t> key = Bytes("2B7E151628AED2A6ABF7158809CF4F3C");
    const std::vector<uint8_t> salt = Bytes("F0F1F2F3F4F5F6F7F8F9FAFBFCFD");
    CSrtpCipher cipher;
    ASSERT_EQ(cipher.Init(key.data(), true), 0);
    std::vector<uint8_t> buffer(48, 0);
    // Sequence 0, SSRC 0 and an untouched roll-over count leave only the salt in the counter
    // block, F0 to FD followed by 00 00. The 48 zero bytes therefore show the key stream of block
    // counters 0, 1 and 2.
    ASSERT_EQ(cipher.CryptSend(buffer.data(), 48, 0, 0, salt.data()), 0);
    EXPECT_EQ(Hex(buffer), Hex(Bytes("E03EAD0935C95E80E166B16DD92B4EB4 D23513162B02D0F72A43A2FE4A5F97AB "
                                     "41E95B3BB0A2E8DD477901E4FCA894C0")));
}

TEST(SrtpCipher, CounterBlock)
{
    uint8_t block[16];
    // With a null salt the fields stand bare: SSRC in bytes 4 to 7, roll-over count in 10 and 11,
    // sequence number in 12 and 13. Bytes 14 and 15 stay 0 for the block counter.
    CSrtpCipher::BuildCounterBlock(0, 1, 0x11223344, nullptr, block);
    EXPECT_EQ(Hex(block, 16), "00 00 00 00 11 22 33 44 00 00 00 00 00 01 00 00");
    // Only the low 16 bits of the roll-over counter take part; the salt covers bytes 0 to 13.
    const std::vector<uint8_t> salt = Bytes("0102030405060708090A0B0C0D0E");
    CSrtpCipher::BuildCounterBlock(0x12345, 0xFFFE, 0x11223344, salt.data(), block);
    // Of the count 0x12345 only 23 45 enters, and 23 45 XOR 0B 0C gives 28 49. The sequence number
    // FF FE XOR 0D 0E gives F2 F0.
    EXPECT_EQ(Hex(block, 16), "01 02 03 04 14 24 34 4C 09 0A 28 49 F2 F0 00 00");
}

TEST(SrtpCipher, RollOverCounterPerDirection)
{
    struct TCase
    {
        std::vector<uint16_t> sequence;
        uint32_t uiRoc;
    };
    // In these cases a drop of 32768 or more counts as a wrap: 32768 to 0 gives 1, 32767 to 0
    // gives 0. A jump upwards does not take the count back, so 65535, 0, 65535, 0 ends at 2.
    const TCase cases[] = {
        {{40000}, 0}, // the first packet never counts
        {{65535, 0}, 1},
        {{100, 50}, 0},
        {{40000, 100}, 1},
        {{50, 100, 32818}, 0},
        {{32768, 0}, 1},
        {{32767, 0}, 0},
        {{0, 65535, 0}, 1}, // a step back followed by a step forward reads as a wrap
        {{65535, 0, 65535, 0}, 2},
    };
    for (const TCase& c : cases) {
        CSrtpCipher cipher;
        // No case expects 99, so a count that was never assigned would fail the comparison.
        uint32_t uiRoc = 99;
        for (uint16_t uiSequence : c.sequence)
            uiRoc = cipher.UpdateSendRoc(uiSequence);
        EXPECT_EQ(uiRoc, c.uiRoc) << c.sequence.size() << " starting " << c.sequence.front();
        // The receive direction keeps its own state: its first packet does not count either.
        EXPECT_EQ(cipher.UpdateReceiveRoc(0), 0u);
    }
}

TEST(SrtpCipher, BlockCounterWrapsInsideSixteenBits)
{
    const std::vector<uint8_t> key = Bytes("000102030405060708090A0B0C0D0E0F");
    CSrtpCipher cipher;
    ASSERT_EQ(cipher.Init(key.data(), true), 0);
    // 65536 blocks use up every value of the block counter. The 32 bytes after them are blocks
    // 65536 and 65537, which get counters 0 and 1 again.
    std::vector<uint8_t> buffer(65536 * 16 + 32, 0);
    ASSERT_EQ(cipher.CryptSend(buffer.data(), static_cast<uint32_t>(buffer.size()), 9, 7, nullptr), 0);
    EXPECT_EQ(Hex(buffer.data() + 65536 * 16, 32), Hex(buffer.data(), 32));
    // Neighbouring blocks must differ; otherwise a key stream that never advances would also pass
    // the comparison above.
    EXPECT_NE(Hex(buffer.data() + 16, 16), Hex(buffer.data(), 16));
}

// Lengths around the 8-byte words, the 16-byte blocks and the runs of key
// stream made at once, at buffer addresses of every alignment: the payload
// is XORed with AES-128 in counter mode from the packet's counter block.
TEST(SrtpCipher, PayloadsOfAnyLengthAndAlignmentGetTheCounterModeKeyStream)
{
    const std::vector<uint8_t> key = Bytes("2B7E151628AED2A6ABF7158809CF4F3C");
    const std::vector<uint8_t> salt = Bytes("F0F1F2F3F4F5F6F7F8F9FAFBFCFD");
    CSrtpCipher cipher;
    ASSERT_EQ(cipher.Init(key.data(), true), 0);
    // The first number only sets the starting point and the step to 0 counts, so the receive
    // direction stands at 1. CryptReceive has no parameter for the count and takes it from this
    // state, which is why the reference block below is built with 1.
    cipher.UpdateReceiveRoc(65535);
    ASSERT_EQ(cipher.UpdateReceiveRoc(0), 1u);
    uint8_t block[16];
    CSrtpCipher::BuildCounterBlock(1, 0xFFFF, 0xDEADBEEF, salt.data(), block);
    const std::vector<uint8_t> stream = KeyStream(key.data(), block, 3000);
    for (const uint32_t uiLength : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 1023u, 1024u, 1025u, 1031u, 2049u, 3000u}) {
        for (const size_t uiOffset : {0u, 1u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << uiLength << " at " << uiOffset);
            // The bytes before the offset and the one after the payload hold 0xA5 in both vectors.
            // Comparing whole buffers thus also catches a write outside the payload.
            std::vector<uint8_t> buffer(uiOffset + uiLength + 1, 0xA5);
            std::vector<uint8_t> expected = buffer;
            for (uint32_t i = 0; i < uiLength; ++i) {
                buffer[uiOffset + i] = static_cast<uint8_t>(i * 7);
                expected[uiOffset + i] = static_cast<uint8_t>(i * 7) ^ stream[i];
            }
            // The same sequence number is used each time and must always give the stream from its
            // first byte, so no position in the key stream may carry over between calls.
            ASSERT_EQ(cipher.CryptReceive(buffer.data() + uiOffset, uiLength, 0xFFFF, 0xDEADBEEF, salt.data()), 0);
            EXPECT_EQ(Hex(buffer), Hex(expected));
        }
    }
}

TEST(SrtpCipher, WithoutAKeyNothingIsTouched)
{
    CSrtpCipher cipher;
    std::vector<uint8_t> buffer(20, 0x55);
    EXPECT_EQ(cipher.CryptSend(buffer.data(), 20, 0, 0, nullptr), -1);
    cipher.Free();
    EXPECT_EQ(buffer, std::vector<uint8_t>(20, 0x55));
}

TEST(SrtpSession, DerivesTheRfc3711SessionKeys)
{
    CSrtpSession session;
    const std::vector<uint8_t> masterKey = Bytes("E1D1A04BBDFB00F95C07463AF37BB78B");
    const std::vector<uint8_t> masterSalt = Bytes("0EC675AD498AFEEBB6960B3AABE6");
    ASSERT_EQ(session.Init(masterKey.data(), masterSalt.data(), 0), 0);
    std::array<uint8_t, 16> key {};
    std::array<uint8_t, 14> salt {};
    // Asks for index 0, the one Init derives for both directions. The method is const, so asking
    // does not alter the keys in use.
    ASSERT_EQ(session.DeriveSessionKeys(0, key.data(), salt.data()), 0);
    EXPECT_EQ(Hex(key.data(), 16), Hex(Bytes("C61E7A93744F39EE10734AFE3FF7A087")));
    EXPECT_EQ(Hex(salt.data(), 14), Hex(Bytes("30CBBC08863D8C85D49DB34A9AE1")));

    // With the zero salt the callers use: AES(K, 0) and AES(K, label 2 at byte 7).
    ASSERT_EQ(session.Init(masterKey.data(), kZeroSalt.data(), 0), 0);
    ASSERT_EQ(session.DeriveSessionKeys(0, key.data(), salt.data()), 0);
    EXPECT_EQ(Hex(key.data(), 16), Hex(Bytes("FFF4A092B6B01C7303C28F189BE21B07")));
    EXPECT_EQ(Hex(salt.data(), 14), Hex(Bytes("136340606132CBFE9219E369B9B7")));
}

// Payloads of zeros protected by a session with t = 4: each packet's bytes
// must be the key stream of the keys derived for (roc * 65536 + s) >> 4.
TEST(SrtpSession, RateFourDerivesAgainEverySixteenPacketsPerDirection)
{
    const std::vector<uint8_t> masterKey = Bytes("00112233445566778899AABBCCDDEEFF");
    CSrtpSession session;
    ASSERT_EQ(session.Init(masterKey.data(), kZeroSalt.data(), 4), 0);
    // Works out the key stream without the session's own ciphers: derive for the packet's index,
    // build the counter block with the derived salt, run OpenSSL. Sequence 65500 with count 0
    // gives index 65500 >> 4 = 4093, and sequence 0 after the wrap gives 65536 >> 4 = 4096.
    const auto expected = [&](uint32_t uiRoc, uint16_t uiSequence, uint32_t uiSsrc) {
        std::array<uint8_t, 16> key {};
        std::array<uint8_t, 14> salt {};
        session.DeriveSessionKeys((uiRoc << 16 | uiSequence) >> 4, key.data(), salt.data());
        uint8_t block[16];
        CSrtpCipher::BuildCounterBlock(uiRoc, uiSequence, uiSsrc, salt.data(), block);
        return Hex(KeyStream(key.data(), block, 24));
    };
    // Send 65500 .. 65535, 0 .. 40: the roll-over moves the derivation index too.
    for (uint32_t i = 65500; i < 65536 + 41; ++i) {
        const auto uiSequence = static_cast<uint16_t>(i);
        std::vector<uint8_t> payload(24, 0);
        // Init left the keys of index 0, so the very first packet, at index 4093, already has to
        // derive again before it is encrypted.
        ASSERT_EQ(session.Protect(payload.data(), 24, uiSequence, 1), 0);
        EXPECT_EQ(Hex(payload), expected(i >> 16, uiSequence, 1)) << i;
    }
    // The receive direction still stands at index 0: sequence 20 must derive for itself.
    std::vector<uint8_t> payload(24, 0);
    // 20 >> 4 is 1, so the keys of index 0 would give the wrong bytes here.
    ASSERT_EQ(session.Unprotect(payload.data(), 24, 20, 1), 0);
    EXPECT_EQ(Hex(payload), expected(0, 20, 1));
}

TEST(SrtpSession, ProtectAndUnprotectRoundTrip)
{
    const std::vector<uint8_t> masterKey = Bytes("0FC6D1207101BA3E6C3D096E4657EA9A");
    for (uint32_t uiRate : {0u, 4u}) {
        CSrtpSession sender;
        CSrtpSession receiver;
        ASSERT_EQ(sender.Init(masterKey.data(), kZeroSalt.data(), uiRate), 0);
        ASSERT_EQ(receiver.Init(masterKey.data(), kZeroSalt.data(), uiRate), 0);
        for (uint32_t i = 65530; i < 65536 + 40; ++i) {
            // Sizes run from 30 to 49 and then from 0 to 25, so packet 65550 is empty and must
            // still succeed on both sides.
            std::vector<uint8_t> original(i % 50);
            for (size_t j = 0; j < original.size(); ++j)
                original[j] = static_cast<uint8_t>(i + j);
            std::vector<uint8_t> payload = original;
            ASSERT_EQ(sender.Protect(payload.data(), static_cast<uint32_t>(payload.size()), uint16_t(i), 0x0BADCAFE), 0);
            // A few bytes can meet zero key stream bytes and come out unchanged, and an empty
            // payload always does, so only longer ones must differ.
            if (payload.size() > 4) {
                EXPECT_NE(payload, original) << i;
            }
            // The receiver sees the same numbers in the same order, so its own roll-over count and
            // derivation index move at the same packets as the sender's.
            ASSERT_EQ(receiver.Unprotect(payload.data(), static_cast<uint32_t>(payload.size()), uint16_t(i), 0x0BADCAFE),
                0);
            EXPECT_EQ(payload, original) << uiRate << " " << i;
        }
    }
}

TEST(SrtpSession, WithoutKeysPayloadsStayAsTheyAre)
{
    const std::vector<uint8_t> masterKey(16, 3);
    CSrtpSession session;
    std::vector<uint8_t> payload(20, 0x55);
    EXPECT_EQ(session.Protect(payload.data(), 20, 1, 1), -1);
    ASSERT_EQ(session.Init(masterKey.data(), kZeroSalt.data(), 0), 0);
    EXPECT_EQ(session.Clear(), 0);
    EXPECT_EQ(session.Unprotect(payload.data(), 20, 1, 1), -1);
    EXPECT_EQ(payload, std::vector<uint8_t>(20, 0x55));
    ASSERT_EQ(session.Init(masterKey.data(), kZeroSalt.data(), 0), 0);
    // A cleared session works again after a new Init, and with keys present a length of 0 is a
    // success.
    EXPECT_EQ(session.Protect(payload.data(), 0, 2, 1), 0);
}

// libsrtp with AES-CM-128 and no authentication, the same master key, a zero
// salt and SSRC 1, must produce the payload bytes of Protect, across a
// sequence wrap.
TEST(SrtpSession, MatchesLibsrtpAcrossASequenceWrap)
{
    // libsrtp's kernel starts once per process.
    static const srtp_err_status_t eInit = srtp_init();
    ASSERT_EQ(eInit, srtp_err_status_ok);
    // libsrtp expects the 16-byte key and the 14-byte salt in one piece. Only the key part is
    // filled in.
    std::array<uint8_t, 30> keyAndSalt {};
    for (size_t i = 0; i < 16; ++i)
        keyAndSalt[i] = static_cast<uint8_t>(0xA0 + i * 7);
    srtp_policy_t policy {};
    srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtcp);
    policy.ssrc.type = ssrc_specific;
    policy.ssrc.value = 1;
    policy.key = keyAndSalt.data();
    policy.window_size = 128;
    srtp_t oracle = nullptr;
    ASSERT_EQ(srtp_create(&oracle, &policy), srtp_err_status_ok);

    CSrtpSession session;
    ASSERT_EQ(session.Init(keyAndSalt.data(), kZeroSalt.data(), 0), 0);
    for (uint32_t i = 0; i < 300; ++i) {
        // The number wraps to 0 at i = 136 and ends at 163.
        const auto uiSequence = static_cast<uint16_t>(65400 + i);
        const size_t uiPayload = 20 + i % 300;
        // srtp_protect works in place on a whole packet and wants room for a trailer behind it,
        // even if none is added.
        std::vector<uint8_t> packet(12 + uiPayload + SRTP_MAX_TRAILER_LEN);
        // RTP version 2 without padding, extension or contributing sources, which makes the header
        // exactly 12 bytes and puts the payload at offset 12.
        packet[0] = 0x80;
        packet[1] = 8;
        packet[2] = static_cast<uint8_t>(uiSequence >> 8);
        packet[3] = static_cast<uint8_t>(uiSequence);
        // The low byte of the SSRC; it has to match the SSRC of the policy.
        packet[11] = 1;
        for (size_t j = 0; j < uiPayload; ++j)
            packet[12 + j] = static_cast<uint8_t>(i * 3 + j);
        // Copied before libsrtp encrypts the packet in place, so both sides start from the same
        // plain bytes.
        std::vector<uint8_t> payload(packet.begin() + 12, packet.begin() + 12 + static_cast<long>(uiPayload));

        int iLength = static_cast<int>(12 + uiPayload);
        ASSERT_EQ(srtp_protect(oracle, packet.data(), &iLength), srtp_err_status_ok);
        // The length is updated by the call; without an authentication tag it must not grow.
        ASSERT_EQ(iLength, static_cast<int>(12 + uiPayload));
        ASSERT_EQ(session.Protect(payload.data(), static_cast<uint32_t>(uiPayload), uiSequence, 1), 0);
        ASSERT_EQ(Hex(payload), Hex(packet.data() + 12, uiPayload)) << "packet " << i;
    }
    srtp_dealloc(oracle);
}

} // namespace
} // namespace Zeq::Ng
