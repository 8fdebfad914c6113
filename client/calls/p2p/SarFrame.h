#pragma once
// Frames of the segmentation layer and the 16-bit id arithmetic both of its
// sides share. A frame sits at the layer's header offset inside a datagram:
// flags (1 byte), message or acknowledged id (16-bit big-endian), then in
// data frames the piggy-backed group acknowledgement or, in a Reset and its
// ResetAck, the restart id (16-bit big-endian), then the payload.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

enum ESarFlags : uint8_t {
    sarFragment = 0x01, // not the last fragment of its message
    sarCompleteData = 0x02, // the last (or only) fragment
    sarDataAck = 0x04,
    sarGroupAck = 0x08,
    sarReset = 0x10,
    sarResetAck = 0x20,
    sarV2 = 0x40, // the sender speaks the second version of the layer
};

enum ESarCloseReason : uint32_t {
    sarTooManyRetransmissions = 0,
    sarMaxOutstandingMessages = 1,
    sarNotInitialized = 2,
    sarNormalClose = 3,
    sarEnforcedClose = 4,
};

// Roles by connection: who spoke first, and whether the peer speaks V2.
enum ESarRole : uint32_t {
    sarServerCompatibility = 0,
    sarClientV2 = 1,
    sarServerV2 = 2,
};

inline constexpr uint32_t kSarHeaderSize = 5;
inline constexpr uint32_t kSarAckSize = 3;
// V2 datagrams shorter than this, user bytes included, are padded with zeros.
inline constexpr uint32_t kSarV2MinimumDatagram = 18;

const char* SarCloseReasonText(uint32_t uiReason);

// "Fragment CompleteData (V2) ": the flags as the traces list them.
std::string SarFlagsText(uint8_t uiFlags, bool bReceived);

// How far uiId lies after uiReference on the 16-bit circle, as a signed
// number: negative when it lies before.
inline int32_t SarIdDistance(uint16_t uiId, uint16_t uiReference)
{
    return static_cast<int16_t>(static_cast<uint16_t>(uiId - uiReference));
}

// A 16-bit id with the high bits of a 64-bit one.
inline uint64_t WidenSarId(uint64_t uiReference, uint16_t uiId)
{
    return (uiReference & ~uint64_t {0xFFFF}) | uiId;
}

// A received group acknowledgement widened against the outstanding range
// [uiLowest, uiHighest]; false when it lies outside that range modulo 65536.
bool WidenSarGroupAck(uint64_t uiLowest, uint64_t uiHighest, uint16_t uiAck, uint64_t& uiWidened);

} // namespace Zeq::Ng
