/*
 * Encrypts or decrypts packet payloads by XORing them with an AES key stream made from a
 * per-packet counter block. Init must supply a key before CryptSend or CryptReceive can work. Each
 * direction keeps its own roll-over counter, which the Crypt calls only read, so the matching
 * UpdateSendRoc or UpdateReceiveRoc has to run first for each packet. Both directions share one
 * AES context.
 */
#include "client/calls/p2p/SrtpCipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace Zeq::Ng {

namespace {

// The block counter is the low 16 bits of the counter block: after 65536
// blocks it wraps without carrying into the index.
constexpr uint32_t kBlocksPerWrap = 65536;
// Key stream blocks made per call of the block cipher.
constexpr uint32_t kStreamBlocks = 64;

} // namespace

CSrtpCipher::~CSrtpCipher()
{
    Free();
}

int32_t CSrtpCipher::Init(const uint8_t* pKey, bool bReset)
{
    // A caller that only changes the key passes false, since the roll-over counter must go on
    // counting across keys.
    if (bReset) {
        m_send = TDirection();
        m_receive = TDirection();
    }
    Free();
    m_pContext = EVP_CIPHER_CTX_new();
    if (m_pContext == nullptr)
        return -1;
    // The counter blocks go through the block cipher as they are, so that a
    // packet needs no new initialisation vector: setting one costs more
    // than the packet's few blocks.
    if (EVP_EncryptInit_ex(m_pContext, EVP_aes_128_ecb(), nullptr, pKey, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(m_pContext, 0) != 1) {
        Free();
        return -1;
    }
    return 0;
}

void CSrtpCipher::Free()
{
    EVP_CIPHER_CTX_free(m_pContext);
    // The null pointer makes Crypt refuse to run and a second Free harmless.
    m_pContext = nullptr;
}

void CSrtpCipher::BuildCounterBlock(uint32_t uiRoc, uint16_t uiSequence, uint32_t uiSsrc, const uint8_t* pSalt,
    uint8_t* pBlock)
{
    // The shift drops the upper half of the roll-over counter. A counter of 1 with sequence 2
    // gives 0x00010002, stored in bytes 10 to 13 as 00 01 00 02.
    const uint32_t uiIndex = uiRoc << 16 | uiSequence;
    for (uint32_t i = 0; i < kBlockSize; ++i)
        pBlock[i] = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        pBlock[4 + i] = static_cast<uint8_t>(uiSsrc >> (24 - 8 * i));
        pBlock[10 + i] = static_cast<uint8_t>(uiIndex >> (24 - 8 * i)); // bytes 8, 9: the index's zero top
    }
    if (pSalt != nullptr) {
        // The salt covers bytes 0 to 13, so bytes 14 and 15 stay zero for the block count.
        for (uint32_t i = 0; i < kSaltSize; ++i)
            pBlock[i] ^= pSalt[i];
    }
}

int32_t CSrtpCipher::Crypt(TDirection& direction, uint8_t* pBuffer, uint32_t uiLength, uint16_t uiSequence,
    uint32_t uiSsrc, const uint8_t* pSalt)
{
    if (m_pContext == nullptr)
        return -1;
    BuildCounterBlock(direction.uiRoc, uiSequence, uiSsrc, pSalt, direction.counterBlock.data());
    uint8_t counters[kStreamBlocks * kBlockSize];
    uint8_t stream[kStreamBlocks * kBlockSize];
    uint32_t uiBlock = 0;
    for (uint32_t uiDone = 0; uiDone < uiLength;) {
        const uint32_t uiPart = std::min(uiLength - uiDone, kStreamBlocks * kBlockSize);
        // Rounded up to whole blocks: a 1500-byte payload is done as 1024 bytes (64 blocks) and
        // 476 bytes (30 blocks, the last 4 stream bytes unused).
        const uint32_t uiBlocks = (uiPart + kBlockSize - 1) / kBlockSize;
        // uiBlock runs on across the parts, so the second part starts at block 64 and does not
        // repeat the key stream of the first.
        for (uint32_t b = 0; b < uiBlocks; ++b, ++uiBlock) {
            uint8_t* pCounter = counters + b * kBlockSize;
            std::memcpy(pCounter, direction.counterBlock.data(), kBlockSize);
            const uint32_t uiCount = uiBlock % kBlocksPerWrap;
            pCounter[14] = static_cast<uint8_t>(uiCount >> 8);
            pCounter[15] = static_cast<uint8_t>(uiCount);
        }
        int iWritten = 0;
        if (EVP_EncryptUpdate(
                m_pContext, stream, &iWritten, counters, static_cast<int>(uiBlocks * kBlockSize))
            != 1)
            return -1;
        uint8_t* pOut = pBuffer + uiDone;
        uint32_t i = 0;
        for (; i + 8 <= uiPart; i += 8) {
            // memcpy lets the XOR work on 8 bytes at a time whatever the buffer's alignment. The
            // byte order does not matter, as both words are loaded the same way.
            uint64_t uiData, uiKey;
            std::memcpy(&uiData, pOut + i, 8);
            std::memcpy(&uiKey, stream + i, 8);
            uiData ^= uiKey;
            std::memcpy(pOut + i, &uiData, 8);
        }
        for (; i < uiPart; ++i)
            pOut[i] ^= stream[i];
        uiDone += uiPart;
    }
    return 0;
}

int32_t CSrtpCipher::CryptSend(uint8_t* pBuffer, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc,
    const uint8_t* pSalt)
{
    return Crypt(m_send, pBuffer, uiLength, uiSequence, uiSsrc, pSalt);
}

int32_t CSrtpCipher::CryptReceive(uint8_t* pBuffer, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc,
    const uint8_t* pSalt)
{
    return Crypt(m_receive, pBuffer, uiLength, uiSequence, uiSsrc, pSalt);
}

// The first packet only sets the starting point. After that, a drop of at least 32768 counts as a
// wrap: 65535 followed by 0 adds one, 100 followed by 99 does not.
uint32_t CSrtpCipher::UpdateRoc(TDirection& direction, uint16_t uiSequence)
{
    if (direction.bFirstPacket) {
        direction.bFirstPacket = false;
    } else if (uiSequence < direction.uiLastSequence && direction.uiLastSequence - uiSequence >= 32768) {
        ++direction.uiRoc;
    }
    direction.uiLastSequence = uiSequence;
    return direction.uiRoc;
}

uint32_t CSrtpCipher::UpdateSendRoc(uint16_t uiSequence)
{
    return UpdateRoc(m_send, uiSequence);
}

uint32_t CSrtpCipher::UpdateReceiveRoc(uint16_t uiSequence)
{
    return UpdateRoc(m_receive, uiSequence);
}

} // namespace Zeq::Ng
