#pragma once
// The media keys of one call: session key and salt derived from a master key
// and salt with the RFC 3711 labels (0 key, 2 salt; no authentication key),
// and one cipher per direction that encrypts RTP payloads in place.
//
// What this does not protect, kept because peers decrypt exactly this wire:
// there is no authentication tag, so payloads can be altered or replayed
// unnoticed; with the callers' zero salt, t = 0 and one key pair for both
// directions, two streams that use the same SSRC and sequence numbers share
// key stream.
//
// Protect runs in the call's frame path, Unprotect in the engine's receive
// path, both under the framework lock, so one session's operations never
// overlap.
#include <array>
#include <cstdint>

#include "client/calls/p2p/SrtpCipher.h"

namespace Zeq::Ng {

class CSrtpSession
{
public:
    static constexpr uint32_t kKeySize = CSrtpCipher::kKeySize;
    static constexpr uint32_t kSaltSize = CSrtpCipher::kSaltSize;

    // Stores the master key (16 bytes), master salt (14 bytes) and t, the
    // base-2 logarithm of the key-derivation rate (0: derive once), and
    // derives the keys of index 0 for both directions. 0, or -1 when a
    // cipher cannot be set up.
    int32_t Init(const uint8_t* pMasterKey, const uint8_t* pMasterSalt, uint32_t uiRate);

    // Drops both ciphers' keys; the master key stays. 0.
    int32_t Clear();

    // Encrypts an outgoing payload in place. 0, or -1 (payload untouched)
    // when the session has no keys.
    int32_t Protect(uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc);

    // Decrypts a received payload in place; as Protect.
    int32_t Unprotect(uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence, uint32_t uiSsrc);

    // The session key (16 bytes) and salt (14 bytes) of derivation index r. 0,
    // or -1 when no cipher can be set up.
    int32_t DeriveSessionKeys(uint32_t uiIndex, uint8_t* pKey, uint8_t* pSalt) const;

private:
    struct TDirection
    {
        std::array<uint8_t, kKeySize> key {};
        std::array<uint8_t, kSaltSize> salt {};
        uint32_t uiLastIndex = 0;
    };

    // Derives again when the index's r has moved on; false when that fails.
    bool Rekey(TDirection& direction, CSrtpCipher& cipher, uint32_t uiRoc, uint16_t uiSequence);

    uint64_t m_uiRate = 0;
    std::array<uint8_t, kKeySize> m_masterKey {};
    std::array<uint8_t, kSaltSize> m_masterSalt {};
    TDirection m_send;
    TDirection m_receive;
    CSrtpCipher m_sendCipher;
    CSrtpCipher m_receiveCipher;
};

} // namespace Zeq::Ng
