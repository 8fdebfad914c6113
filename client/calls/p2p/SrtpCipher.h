#pragma once
// One direction's AES-128 counter-mode transform of RTP payloads, the way
// SRTP's AES-CM does it (RFC 3711): the counter block holds the SSRC and the
// packet index, XORed with the session salt; its low 16 bits count the
// blocks of one packet. The index is computed in 32 bits, so only the low
// 16 bits of the roll-over counter take part. The cipher transforms in
// place; encryption and decryption are the same operation.
//
// A session uses only the send half or only the receive half of each
// cipher. Callers serialise the operations of one cipher (the framework lock).
#include <array>
#include <cstdint>

struct evp_cipher_ctx_st;

namespace Zeq::Ng {

class CSrtpCipher
{
public:
    static constexpr uint32_t kKeySize = 16;
    static constexpr uint32_t kSaltSize = 14;
    static constexpr uint32_t kBlockSize = 16;

    CSrtpCipher() = default;
    ~CSrtpCipher();
    CSrtpCipher(const CSrtpCipher&) = delete;
    CSrtpCipher& operator=(const CSrtpCipher&) = delete;

    // Expands the 16-byte key. With bReset both directions start over: the
    // next packet of each only records its sequence number. Without it the
    // roll-over state stays. 0, or -1 when the AES context cannot be made.
    int32_t Init(const uint8_t* pKey, bool bReset);

    // Drops the key; safe on a cipher that has none.
    void Free();

    // Counter-mode transform of the buffer in place with the send or the
    // receive roll-over counter; pSalt is 14 bytes or null. 0, or -1 (buffer
    // untouched) without a key.
    int32_t CryptSend(uint8_t* pBuffer, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc, const uint8_t* pSalt);
    int32_t CryptReceive(uint8_t* pBuffer, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc,
        const uint8_t* pSalt);

    // Tracks the roll-over counter of a direction; returns it after the update.
    uint32_t UpdateSendRoc(uint16_t uiSequence);
    uint32_t UpdateReceiveRoc(uint16_t uiSequence);

    // The 16-byte counter block of one packet, before the AES blocks count.
    static void BuildCounterBlock(uint32_t uiRoc, uint16_t uiSequence, uint32_t uiSsrc, const uint8_t* pSalt,
        uint8_t* pBlock);

private:
    struct TDirection
    {
        bool bFirstPacket = true;
        uint32_t uiRoc = 0;
        uint16_t uiLastSequence = 0;
        std::array<uint8_t, kBlockSize> counterBlock {};
    };

    static uint32_t UpdateRoc(TDirection& direction, uint16_t uiSequence);
    int32_t Crypt(TDirection& direction, uint8_t* pBuffer, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc,
        const uint8_t* pSalt);

    evp_cipher_ctx_st* m_pContext = nullptr;
    TDirection m_send;
    TDirection m_receive;
};

} // namespace Zeq::Ng
