#pragma once
// The key exchange and RC4 ciphers of the service's connection, calls and
// peer links, compatible with the CryptoAPI forms the peers speak: an RSA
// key pair kept in a named key container, its PUBLICKEYBLOB, an RC4 session
// key wrapped in a SIMPLEBLOB, and two RC4 stream keys for media.
//
// What this protects: RC4 keys under 512-bit RSA keep traffic from a casual
// listener only; whole-buffer messages all reuse the start of one key
// stream, and nothing is authenticated. The peers need exactly this.
//
// Whole-buffer mode encrypts every buffer from the start of the session
// key's stream. Stream mode runs one key stream across consecutive media
// packets and keeps it in step with packet positions, skipping lost ones.
// A session is not locked: one thread at a time (its owner serialises).
#include "util/KeyContainer.h"
#include "util/Rc4Key.h"
#include "util/RsaKey.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng {

inline constexpr uint32_t kProvRsaFull = 1;
inline constexpr uint32_t kProvRsaAes = 24;

class CCryptoSession
{
public:
    // Stream mode refuses a packet further ahead than this many bytes.
    static constexpr uint32_t kMaxStreamJump = 4'800'000;
    // A sequenced packet of a synchronised stream may move the key stream on
    // by at most this much; a receiver that joins a stream late may find its
    // first position up to kMaxSequencedStartBytes into the key stream.
    static constexpr uint64_t kMaxSequencedSkipBytes = 16 * 1024 * 1024;
    static constexpr uint64_t kMaxSequencedStartBytes = 1024 * 1024 * 1024;
    // The receive key catches up by at most this much per packet, so no
    // packet costs more; packets that arrive before it has caught up stay
    // undecrypted.
    static constexpr uint64_t kMaxSequencedSkipPerPacket = 1024 * 1024;
    // Media key containers hold 512-bit keys, the text container 1024-bit.
    static constexpr int kMediaKeyBits = 512;
    static constexpr int kTextKeyBits = 1024;

    CCryptoSession();
    ~CCryptoSession();
    CCryptoSession(const CCryptoSession&) = delete;
    CCryptoSession& operator=(const CCryptoSession&) = delete;

    // Opens (creating when missing) the named container; false when the
    // session already has one. Resets the streams.
    bool AcquireContext(const std::string& sContainer, uint32_t uiProviderType = kProvRsaFull);

    // The PUBLICKEYBLOB of the container's exchange key (made when missing).
    bool GetPublicKey(uint8_t* pBuffer, uint32_t uiCapacity, uint32_t& uiLength);
    // Appends the blob as lower-case hex; false once the text is longer than
    // uiMaxLength (the digits so far stay).
    bool GetPublicKeyHex(std::string& sText, uint32_t uiMaxLength);
    // The exchange key only, loaded or made.
    bool EnsureExchangeKey();

    // Makes a new 128-bit session key and wraps it for the peer's
    // PUBLICKEYBLOB as a SIMPLEBLOB. The stream keys stay as they are.
    bool CreateSessionKey(const uint8_t* pPeerBlob, uint32_t uiPeerLength, uint8_t* pOut, uint32_t uiCapacity,
        uint32_t& uiOutLength);
    // Unwraps a SIMPLEBLOB for our key pair into the session key and both
    // stream keys. All or nothing: on failure every key stays as it was.
    bool ImportSessionKey(const uint8_t* pBlob, uint32_t uiLength);

    // In place. Stream mode: uiPosition is the packet's place in the stream.
    bool Encrypt(uint8_t* pData, uint32_t uiLength, bool bWholeBuffer, uint32_t uiPosition);
    bool Decrypt(uint8_t* pData, uint32_t uiLength, bool bWholeBuffer, uint32_t uiPosition);
    // One packet of a sequenced media stream (RTP sequence number and
    // timestamp); false leaves the packet undecrypted.
    bool DecryptSequenced(uint8_t* pData, uint32_t uiLength, uint16_t usSequence, uint32_t uiTimestamp);
    // Both stream keys back to their start, positions 0, sequence state clear.
    void ResetStreams();

    uint32_t GetLastErrorCode() const { return m_uiLastError; }

    // Opens the text container and loads or makes its key pair.
    bool OpenTextEncryptionKey();
    // RSA-encrypts the text and its terminating zero.
    bool EncryptText(const std::string& sText, std::vector<uint8_t>& out);
    // False, and sText unchanged, when the data does not decrypt.
    bool DecryptText(const uint8_t* pData, uint32_t uiLength, std::string& sText);

    uint32_t GetReceivePosition() const { return m_uiReceivePosition; }
    uint32_t GetSendPosition() const { return m_uiSendPosition; }

private:
    bool EnsureExchangeKeyBlob();
    bool LoadExchangeKey(const CKeyContainer& container, int iBits);
    bool Fail(uint32_t uiError);
    bool ApplyWholeBuffer(uint8_t* pData, uint32_t uiLength);

    std::vector<uint8_t> m_publicKeyBlob;
    std::unique_ptr<CKeyContainer> m_pProvider;
    std::unique_ptr<CKeyContainer> m_pTextProvider;
    CRc4Key m_sessionKey;
    std::unique_ptr<CRsaKey> m_pExchangeKey;
    uint32_t m_uiLastError = 0;
    CRc4Key m_receiveKey;
    CRc4Key m_sendKey;
    uint32_t m_uiReceivePosition = 0;
    uint32_t m_uiSendPosition = 0;
    bool m_bSynchronised = false;
    bool m_bStarted = false;
    uint16_t m_usLastSequence = 0;
    uint32_t m_uiLastTimestamp = 0;
    uint64_t m_uiSkipBehind = 0; // key stream still to skip before the next packet
};

} // namespace Zeq::Ng
