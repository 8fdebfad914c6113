#pragma once
// The fixed 12-byte RTP header of the peer-to-peer media path and the WAN
// test, unpacked, with a view of the payload. No CSRC list and no header
// extension: the payload always starts 12 bytes in, whatever the CSRC count
// or the extension bit say, because the media path overwrites byte 0 with its
// lead byte and the receiver parses such packets unchanged.
#include <cstdint>

namespace Zeq::Ng {

struct RtpHeader
{
    static constexpr uint32_t kSize = 12;

    RtpHeader() { Reset(); }

    // Version 2, payload type 8, SSRC 1, everything else zero, no payload.
    void Reset();

    // Packs the fields into 12 bytes at pDestination.
    void Write(uint8_t* pDestination) const;

    // Header and payload into the destination; false when they do not fit.
    bool Build(uint8_t* pDestination, uint32_t uiCapacity, uint32_t& uiWritten) const;

    // Unpacks a received packet; false, fields untouched, below 12 bytes.
    // The payload view points into the packet.
    bool Parse(const uint8_t* pPacket, uint32_t uiLength);

    uint32_t uiVersion;
    bool bPadding;
    bool bExtension;
    uint32_t uiCsrcCount;
    bool bMarker;
    uint32_t uiPayloadType;
    uint16_t uiSequenceNumber;
    uint32_t uiTimestamp;
    uint32_t uiSsrc;
    const uint8_t* pPayload; // not owned
    uint32_t uiPayloadLength;
};

// The payload type to send for a voice-engine codec id, or -1 when RTP
// cannot carry the codec.
int32_t CodecToRtpPayloadType(uint32_t uiCodec);

// The codec id of a received payload type, or 0 when the type is unknown.
uint32_t RtpPayloadTypeToCodec(uint32_t uiPayloadType);

} // namespace Zeq::Ng
