/*
 * Converts between the RtpHeader fields and the fixed RTP header in network byte order, and maps
 * codec numbers to RTP payload types and back. Build puts the header from Write in front of the
 * payload, and Parse takes a packet apart again without copying it.
 */
#include "client/calls/p2p/RtpHeader.h"

#include <cstring>

namespace Zeq::Ng {

namespace {

void PutU32(uint8_t* p, uint32_t uiValue)
{
    p[0] = static_cast<uint8_t>(uiValue >> 24);
    p[1] = static_cast<uint8_t>(uiValue >> 16);
    p[2] = static_cast<uint8_t>(uiValue >> 8);
    p[3] = static_cast<uint8_t>(uiValue);
}

uint32_t GetU32(const uint8_t* p)
{
    // Widened before shifting, because a top byte of 0x80 or more would overflow a signed int.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8
        | p[3];
}

} // namespace

// The defaults describe an empty A-law packet: version 2, payload type 8, no payload.
void RtpHeader::Reset()
{
    uiVersion = 2;
    bPadding = false;
    bExtension = false;
    uiCsrcCount = 0;
    bMarker = false;
    uiPayloadType = 8;
    uiSequenceNumber = 0;
    uiTimestamp = 0;
    uiSsrc = 1;
    pPayload = nullptr;
    uiPayloadLength = 0;
}

// The destination must have room for kSize bytes. Version 2 without flags gives a first byte of
// 0x80; marker plus type 8 gives 0x88 in the second.
void RtpHeader::Write(uint8_t* pDestination) const
{
    std::memset(pDestination, 0, kSize);
    pDestination[0] = static_cast<uint8_t>(uiVersion << 6 | (bPadding ? 0x20 : 0) | (bExtension ? 0x10 : 0)
        | (uiCsrcCount & 0x0F));
    pDestination[1] = static_cast<uint8_t>((bMarker ? 0x80 : 0) | (uiPayloadType & 0x7F));
    pDestination[2] = static_cast<uint8_t>(uiSequenceNumber >> 8);
    pDestination[3] = static_cast<uint8_t>(uiSequenceNumber);
    PutU32(pDestination + 4, uiTimestamp);
    PutU32(pDestination + 8, uiSsrc);
}

bool RtpHeader::Build(uint8_t* pDestination, uint32_t uiCapacity, uint32_t& uiWritten) const
{
    // Testing the header size first keeps the subtraction from wrapping, and subtracting avoids an
    // overflowing sum. On failure uiWritten is left untouched.
    if (uiCapacity < kSize || uiCapacity - kSize < uiPayloadLength)
        return false;
    Write(pDestination);
    // An empty payload may have a null pointer, which must not reach memcpy.
    if (uiPayloadLength != 0)
        std::memcpy(pDestination + kSize, pPayload, uiPayloadLength);
    uiWritten = uiPayloadLength + kSize;
    return true;
}

bool RtpHeader::Parse(const uint8_t* pPacket, uint32_t uiLength)
{
    if (uiLength < kSize)
        return false;
    uiVersion = pPacket[0] >> 6;
    bPadding = (pPacket[0] & 0x20) != 0;
    bExtension = (pPacket[0] & 0x10) != 0;
    uiCsrcCount = pPacket[0] & 0x0F;
    bMarker = (pPacket[1] & 0x80) != 0;
    uiPayloadType = pPacket[1] & 0x7F;
    uiSequenceNumber = static_cast<uint16_t>(pPacket[2] << 8 | pPacket[3]);
    uiTimestamp = GetU32(pPacket + 4);
    uiSsrc = GetU32(pPacket + 8);
    uiPayloadLength = uiLength - kSize;
    // Points into the caller's packet, so it is valid only as long as that buffer.
    pPayload = uiPayloadLength != 0 ? pPacket + kSize : nullptr;
    return true;
}

// Returns -1 for an unknown codec, since 0 is a real payload type (mu-law).
int32_t CodecToRtpPayloadType(uint32_t uiCodec)
{
    switch (uiCodec) {
    case 1: // G.711 A-law
        return 8;
    case 2: // G.726 32 kbit/s
        return 2;
    case 4: // G.711 mu-law
        return 0;
    case 5: // iLBC
    case 18: // iLBC, second mode
        return 97;
    case 16: // G.729A
        return 118;
    default:
        return -1;
    }
}

// Returns 0 for an unknown type. The mapping isn't a full inverse: codec 18 is sent as 97 and
// comes back as 5.
uint32_t RtpPayloadTypeToCodec(uint32_t uiPayloadType)
{
    switch (uiPayloadType) {
    case 0:
        return 4;
    case 2:
        return 2;
    case 8:
        return 1;
    case 18: // the standard G.729 type, accepted though only 118 is sent
    case 118:
        return 16;
    case 97:
        return 5;
    default:
        return 0;
    }
}

} // namespace Zeq::Ng
