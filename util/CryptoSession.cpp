/*
 * Exchanges an RC4 key under RSA and runs the ciphers that use it. A container supplies the RSA
 * pair, whose public blob goes to the peer; the peer's CreateSessionKey wraps a new key for it,
 * and ImportSessionKey unwraps that key into three separate ciphers. Whole-buffer calls use the
 * session key, stream calls the send and receive keys, whose positions and sequence state must
 * move in step with the key stream. A container must be open before a key is imported. Text
 * encryption uses the same exchange key member, filled from its own container.
 */
#include "util/CryptoSession.h"

#include "util/HexText.h"
#include "util/KeyBlob.h"
#include "util/SecureRandom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Zeq::Ng {

namespace {

// Texts encrypted in an earlier run decrypt only with the pair stored under this name, so changing
// it would orphan them.
constexpr char kTextContainer[] = "JdgfOqgcpxPgfgukmschRfde8";
constexpr size_t kSessionKeyBytes = 16;
// Half of the 16-bit sequence space: up to here a packet counts as ahead, beyond it as late.
constexpr uint32_t kMaxSequenceJump = 0x8000;

} // namespace

CCryptoSession::CCryptoSession() = default;
CCryptoSession::~CCryptoSession() = default;

// Returns false so that callers can record the code and leave in one statement. Refusals that
// return a plain false leave the previous code in place.
bool CCryptoSession::Fail(uint32_t uiError)
{
    m_uiLastError = uiError;
    return false;
}

bool CCryptoSession::AcquireContext(const std::string& sContainer, uint32_t uiProviderType)
{
    if (uiProviderType != kProvRsaFull && uiProviderType != kProvRsaAes)
        return Fail(kNteBadType);
    auto pContainer = std::make_unique<CKeyContainer>();
    uint32_t uiError = 0;
    if (!pContainer->Open(sContainer, true, uiError))
        return Fail(uiError);
    if (m_pProvider)
        return false;
    m_pProvider = std::move(pContainer);
    ResetStreams();
    return true;
}

// Loads into a fresh object and swaps it in at the end, so a failure keeps the exchange key that
// was there.
bool CCryptoSession::LoadExchangeKey(const CKeyContainer& container, int iBits)
{
    auto pKey = std::make_unique<CRsaKey>();
    uint32_t uiError = 0;
    if (!container.GetOrCreateUserKey(EKeySpec::KeyExchange, iBits, *pKey, uiError))
        return Fail(uiError);
    m_pExchangeKey = std::move(pKey);
    return true;
}

// The media container wins when both are open, and the key is loaded again on each call.
bool CCryptoSession::EnsureExchangeKey()
{
    if (m_pProvider)
        return LoadExchangeKey(*m_pProvider, kMediaKeyBits);
    if (m_pTextProvider)
        return LoadExchangeKey(*m_pTextProvider, kTextKeyBits);
    return Fail(kNteBadKeyset);
}

bool CCryptoSession::EnsureExchangeKeyBlob()
{
    if (!EnsureExchangeKey())
        return false;
    m_publicKeyBlob.clear();
    if (uint32_t uiError = BuildPublicKeyBlob(*m_pExchangeKey, m_publicKeyBlob))
        return Fail(uiError);
    return true;
}

bool CCryptoSession::GetPublicKey(uint8_t* pBuffer, uint32_t uiCapacity, uint32_t& uiLength)
{
    if (!EnsureExchangeKeyBlob())
        return false;
    // Checked before the copy, so a short buffer is left untouched. A 512-bit key gives 84 bytes.
    if (m_publicKeyBlob.size() > uiCapacity)
        return false;
    std::memcpy(pBuffer, m_publicKeyBlob.data(), m_publicKeyBlob.size());
    uiLength = static_cast<uint32_t>(m_publicKeyBlob.size());
    return true;
}

bool CCryptoSession::GetPublicKeyHex(std::string& sText, uint32_t uiMaxLength)
{
    if (!EnsureExchangeKeyBlob())
        return false;
    for (uint8_t ucByte : m_publicKeyBlob) {
        AppendHex(sText, &ucByte, 1);
        // The limit applies to the whole string, including what the caller had put in it. A blob
        // of 84 bytes adds 168 digits.
        if (sText.size() > uiMaxLength)
            return false;
    }
    return true;
}

bool CCryptoSession::CreateSessionKey(const uint8_t* pPeerBlob, uint32_t uiPeerLength, uint8_t* pOut,
    uint32_t uiCapacity, uint32_t& uiOutLength)
{
    CRsaKey peer;
    if (ParsePublicKeyBlob(pPeerBlob, uiPeerLength, peer) != 0)
        return false;
    uint8_t key[kSessionKeyBytes];
    std::vector<uint8_t> blob;
    bool bOk = GetSecureRandomBytes(key, sizeof key) && m_sessionKey.SetKey(key, sizeof key)
        && BuildSimpleBlob(key, sizeof key, peer, blob) == 0 && blob.size() <= uiCapacity;
    std::memset(key, 0, sizeof key);
    if (!bOk)
        return false;
    std::memcpy(pOut, blob.data(), blob.size());
    uiOutLength = static_cast<uint32_t>(blob.size());
    return true;
}

bool CCryptoSession::ImportSessionKey(const uint8_t* pBlob, uint32_t uiLength)
{
    if (!m_pProvider)
        return false;
    // An exchange key that is already loaded is used as it is. Nothing is created here, since a
    // blob can only have been wrapped for a pair that existed before it.
    if (!m_pExchangeKey) {
        auto pKey = std::make_unique<CRsaKey>();
        uint32_t uiError = 0;
        if (!m_pProvider->GetUserKey(EKeySpec::KeyExchange, *pKey, uiError))
            return Fail(uiError);
        m_pExchangeKey = std::move(pKey);
    }
    std::vector<uint8_t> key;
    if (uint32_t uiError = ParseSimpleBlob(pBlob, uiLength, *m_pExchangeKey, key))
        return Fail(uiError);
    // Filled aside and moved in together once all three are set, which keeps the old keys on
    // failure. Three objects are needed because each cipher advances on its own.
    CRc4Key session, receive, send;
    bool bOk = session.SetKey(key.data(), key.size()) && receive.SetKey(key.data(), key.size())
        && send.SetKey(key.data(), key.size());
    std::fill(key.begin(), key.end(), 0);
    if (!bOk)
        return Fail(kNteFail);
    m_sessionKey = std::move(session);
    m_receiveKey = std::move(receive);
    m_sendKey = std::move(send);
    // The one place that clears the last error.
    m_uiLastError = 0;
    return true;
}

bool CCryptoSession::ApplyWholeBuffer(uint8_t* pData, uint32_t uiLength)
{
    // Every buffer starts the key stream afresh (RC4 is its own inverse).
    if (!m_sessionKey.Apply(pData, uiLength) || !m_sessionKey.Restart())
        return Fail(kNteBadKey);
    return true;
}

bool CCryptoSession::Encrypt(uint8_t* pData, uint32_t uiLength, bool bWholeBuffer, uint32_t uiPosition)
{
    if (bWholeBuffer)
        return ApplyWholeBuffer(pData, uiLength);
    if (!m_sendKey.IsSet())
        return Fail(kNteBadKey);
    if (uiLength == 0)
        return true; // nothing to encrypt, and no step to skip by
    // Rounds the gap up to whole packets of this length: from 160 to 480 with 160 bytes is (320 +
    // 159) / 160 = 2 packets. A position behind is not followed, so key stream already used is not
    // used again.
    if (uiPosition > m_uiSendPosition) {
        // Whole packets, as the receiver skips them.
        uint64_t uiPackets = (uint64_t(uiPosition - m_uiSendPosition) + uiLength - 1) / uiLength;
        if (!m_sendKey.Skip(uiPackets * uiLength))
            return Fail(kNteFail);
        m_uiSendPosition += static_cast<uint32_t>(uiPackets * uiLength);
    }
    m_uiSendPosition += uiLength;
    if (!m_sendKey.Apply(pData, uiLength))
        return Fail(kNteFail);
    return true;
}

bool CCryptoSession::Decrypt(uint8_t* pData, uint32_t uiLength, bool bWholeBuffer, uint32_t uiPosition)
{
    if (bWholeBuffer)
        return ApplyWholeBuffer(pData, uiLength);
    if (!m_receiveKey.IsSet())
        return Fail(kNteBadKey);
    if (uiLength == 0)
        return true;
    if (uiPosition != m_uiReceivePosition) {
        // Modulo 2^32 this also refuses every position behind.
        uint32_t uiAhead = uiPosition - m_uiReceivePosition;
        // Refused before anything moves, so the next packet in place still decrypts. A position
        // 320 behind appears here as 2^32 - 320.
        if (uiAhead >= kMaxStreamJump)
            return false;
        if (uiPosition > m_uiReceivePosition) {
            uint64_t uiPackets = (uint64_t(uiAhead) + uiLength - 1) / uiLength;
            if (!m_receiveKey.Skip(uiPackets * uiLength))
                return Fail(kNteFail);
            m_uiReceivePosition += static_cast<uint32_t>(uiPackets * uiLength);
        }
    }
    m_uiReceivePosition += uiLength;
    if (!m_receiveKey.Apply(pData, uiLength))
        return Fail(kNteFail);
    return true;
}

bool CCryptoSession::DecryptSequenced(
    uint8_t* pData, uint32_t uiLength, uint16_t usSequence, uint32_t uiTimestamp)
{
    if (!m_receiveKey.IsSet())
        return Fail(kNteBadKey);
    // Distance ahead of the last packet, modulo 2^16: 0 is a repeat, more
    // than 0x8000 is a late packet (or a jump too far); both are dropped
    // so they cannot pull the key stream out of step.
    uint16_t usAhead = static_cast<uint16_t>(usSequence - m_usLastSequence);
    if (m_bStarted && (usAhead == 0 || usAhead > kMaxSequenceJump))
        return false;

    uint64_t uiSkipPackets = 0;
    uint64_t uiMaxSkip = kMaxSequencedSkipBytes;
    if (!m_bSynchronised) {
        if (!m_bStarted) {
            // The stream is taken to begin at timestamp 0, so any other value means that packets
            // went by before this one. Its own key stream is skipped now; what lies before it is
            // worked out from the next usable packet.
            if (uiTimestamp != 0) {
                // The offset of a stream joined late needs a second packet.
                if (!m_receiveKey.Skip(uiLength))
                    return Fail(kNteFail);
                m_bStarted = true;
                m_usLastSequence = usSequence;
                m_uiLastTimestamp = uiTimestamp;
                return false;
            }
            m_bStarted = true;
            m_bSynchronised = true;
            m_usLastSequence = static_cast<uint16_t>(usSequence - 1);
            usAhead = 1;
        } else {
            // Timestamp units per packet, averaged over the sequence distance. With 100 at 1600
            // and 102 at 1920 this is 320 / 2 = 160.
            uint32_t uiStep = (uiTimestamp - m_uiLastTimestamp) / usAhead;
            if (uiStep == 0)
                return false; // timestamps that do not advance give no offset
            // Packets sent before the first one seen: 1600 / 160 = 10. It rests on timestamps that
            // grow by the same step for each packet.
            uiSkipPackets = m_uiLastTimestamp / uiStep;
            uiMaxSkip = kMaxSequencedStartBytes;
        }
    }
    uiSkipPackets += usAhead - 1u; // lost packets
    // The division comes first so that the product in the second test cannot overflow. A refusal
    // changes no state, so a later packet can still supply the offset.
    if (uiLength != 0
        && (uiSkipPackets > uiMaxSkip / uiLength
            || m_uiSkipBehind + uiSkipPackets * uiLength > kMaxSequencedStartBytes))
        return false;
    m_uiSkipBehind += uiSkipPackets * uiLength;
    const uint64_t uiSkipNow = std::min(m_uiSkipBehind, kMaxSequencedSkipPerPacket);
    if (!m_receiveKey.Skip(uiSkipNow))
        return Fail(kNteFail);
    m_uiSkipBehind -= uiSkipNow;
    // Set even while the key stream is behind: the offset is known from here on, and the rest is a
    // matter of working off m_uiSkipBehind.
    m_bSynchronised = true;
    m_usLastSequence = usSequence;
    m_uiLastTimestamp = uiTimestamp;
    // The packet stays encrypted, so its own bytes of key stream were not used up and join the
    // backlog.
    if (m_uiSkipBehind != 0) {
        m_uiSkipBehind += uiLength; // this packet's own key stream
        return false;
    }
    if (!m_receiveKey.Apply(pData, uiLength))
        return Fail(kNteFail);
    return true;
}

// The last sequence number and timestamp may keep old values, because they are not relied on until
// m_bStarted is set again, and that step overwrites them. The session key needs no restart here,
// as ApplyWholeBuffer restarts it after each buffer.
void CCryptoSession::ResetStreams()
{
    m_uiReceivePosition = 0;
    m_uiSendPosition = 0;
    if (m_receiveKey.IsSet())
        m_receiveKey.Restart();
    if (m_sendKey.IsSet())
        m_sendKey.Restart();
    m_bSynchronised = false;
    m_bStarted = false;
    m_uiSkipBehind = 0;
}

bool CCryptoSession::OpenTextEncryptionKey()
{
    auto pContainer = std::make_unique<CKeyContainer>();
    uint32_t uiError = 0;
    // Tried without creating first, so that a container which is merely missing stays quiet while
    // other failures are printed. Creation is attempted in both cases.
    if (!pContainer->Open(kTextContainer, false, uiError)) {
        if (uiError != kNteBadKeyset)
            std::fputs("Error opening default key container!\r\n", stdout);
        if (!pContainer->Open(kTextContainer, true, uiError)) {
            std::fputs("Error creating default key container!\n", stdout);
            return Fail(uiError);
        }
    }
    m_pTextProvider = std::move(pContainer);
    return LoadExchangeKey(*m_pTextProvider, kTextKeyBits);
}

bool CCryptoSession::EncryptText(const std::string& sText, std::vector<uint8_t>& out)
{
    if (!m_pExchangeKey)
        return false;
    std::vector<uint8_t> cipher;
    if (!m_pExchangeKey->Encrypt(reinterpret_cast<const uint8_t*>(sText.c_str()), sText.size() + 1, cipher))
        return false;
    // The stored form has the least significant byte first, as CryptoAPI writes it, so the
    // cipher's bytes are turned round here and turned back in DecryptText.
    out.assign(cipher.rbegin(), cipher.rend());
    return true;
}

bool CCryptoSession::DecryptText(const uint8_t* pData, uint32_t uiLength, std::string& sText)
{
    if (!m_pExchangeKey)
        return Fail(kNteNoKey);
    std::vector<uint8_t> cipher(std::reverse_iterator(pData + uiLength), std::reverse_iterator(pData));
    std::vector<uint8_t> plain;
    if (!m_pExchangeKey->Decrypt(cipher.data(), cipher.size(), plain))
        return Fail(kNteBadData);
    // The text ends at the first zero, or at the end of the data when there is none.
    auto itZero = std::find(plain.begin(), plain.end(), uint8_t(0));
    sText.assign(plain.begin(), itZero);
    std::fill(plain.begin(), plain.end(), 0);
    return true;
}

} // namespace Zeq::Ng
