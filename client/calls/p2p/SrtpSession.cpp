/*
 * Derives a session key and salt from the master key and salt and transforms RTP payloads in place
 * with them. Init must succeed first. Protect and Unprotect then follow the same order for each
 * packet: update the roll-over counter, let Rekey change the keys if the packet index calls for
 * it, and run the cipher.
 */
#include "client/calls/p2p/SrtpSession.h"

#include <algorithm>

namespace Zeq::Ng {

namespace {

constexpr uint8_t kLabelSalt = 2;

} // namespace

int32_t CSrtpSession::Init(const uint8_t* pMasterKey, const uint8_t* pMasterSalt, uint32_t uiRate)
{
    std::copy_n(pMasterKey, kKeySize, m_masterKey.begin());
    std::copy_n(pMasterSalt, kSaltSize, m_masterSalt.begin());
    m_uiRate = uiRate;
    if (DeriveSessionKeys(0, m_send.key.data(), m_send.salt.data()) != 0)
        return -1;
    // Both directions start from the same derived pair and drift apart only as Rekey replaces them
    // separately.
    m_receive.key = m_send.key;
    m_receive.salt = m_send.salt;
    m_send.uiLastIndex = 0;
    m_receive.uiLastIndex = 0;
    if (m_sendCipher.Init(m_send.key.data(), true) != 0 || m_receiveCipher.Init(m_receive.key.data(), true) != 0)
        return -1;
    return 0;
}

int32_t CSrtpSession::Clear()
{
    m_sendCipher.Free();
    m_receiveCipher.Free();
    return 0;
}

// Encrypting zeros yields the bare key stream, which serves as key material. The modified master
// salt x takes the place of the packet salt, with SSRC and sequence 0, so the counter block is x
// followed by the block count.
int32_t CSrtpSession::DeriveSessionKeys(uint32_t uiIndex, uint8_t* pKey, uint8_t* pSalt) const
{
    std::array<uint8_t, kSaltSize> x = m_masterSalt;
    for (uint32_t i = 0; i < 4; ++i) // r is at most 32 bits: bytes 8 and 9 keep the salt
        x[13 - i] ^= static_cast<uint8_t>(uiIndex >> (8 * i));
    CSrtpCipher cipher;
    if (cipher.Init(m_masterKey.data(), true) != 0)
        return -1;
    std::array<uint8_t, CSrtpCipher::kBlockSize> block {};
    cipher.CryptSend(block.data(), kKeySize, 0, 0, x.data());
    std::copy_n(block.begin(), kKeySize, pKey);
    // The key was made with label 0, which changes nothing in x; byte 7 now takes the salt's
    // label, giving a different key stream.
    x[7] ^= kLabelSalt;
    block.fill(0);
    cipher.CryptSend(block.data(), CSrtpCipher::kBlockSize, 0, 0, x.data());
    std::copy_n(block.begin(), kSaltSize, pSalt);
    return 0;
}

bool CSrtpSession::Rekey(TDirection& direction, CSrtpCipher& cipher, uint32_t uiRoc, uint16_t uiSequence)
{
    if (m_uiRate == 0)
        return true;
    const uint32_t uiPacketIndex = uiRoc << 16 | uiSequence;
    // The rate is a shift: with 16 the keys change each time the 16-bit sequence number wraps.
    // From 32 up the index stays 0; the test for 64 avoids an undefined shift.
    const uint32_t uiIndex = m_uiRate >= 64 ? 0 : static_cast<uint32_t>(uint64_t {uiPacketIndex} >> m_uiRate);
    // Compared for difference, not for growth, so a packet from an earlier period gets that
    // period's keys derived again.
    if (uiIndex == direction.uiLastIndex)
        return true;
    direction.uiLastIndex = uiIndex;
    if (DeriveSessionKeys(uiIndex, direction.key.data(), direction.salt.data()) != 0)
        return false;
    // Passing false keeps the roll-over counter, from which the next packet's index is computed.
    return cipher.Init(direction.key.data(), false) == 0;
}

int32_t CSrtpSession::Protect(uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc)
{
    // The counter must be updated before Rekey and CryptSend, as both depend on it, and only once
    // per packet.
    const uint32_t uiRoc = m_sendCipher.UpdateSendRoc(uiSequence);
    if (!Rekey(m_send, m_sendCipher, uiRoc, uiSequence))
        return -1;
    return m_sendCipher.CryptSend(pPayload, uiLength, uiSequence, uiSsrc, m_send.salt.data());
}

int32_t CSrtpSession::Unprotect(uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc)
{
    const uint32_t uiRoc = m_receiveCipher.UpdateReceiveRoc(uiSequence);
    if (!Rekey(m_receive, m_receiveCipher, uiRoc, uiSequence))
        return -1;
    return m_receiveCipher.CryptReceive(pPayload, uiLength, uiSequence, uiSsrc, m_receive.salt.data());
}

} // namespace Zeq::Ng
