// Receiving: classification of datagrams and records, media payloads,
// keep-alives, and the connection layer's event records.
#include <netinet/in.h>

#include <cinttypes>

#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/RtpHeader.h"
#include "client/calls/p2p/SrtpSession.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/net/Ipv4.h"
#include "util/CryptoSession.h"

namespace Zeq::Ng {

namespace {

// Reads two bytes high byte first, whatever the host's byte order: 12 34 gives 0x1234. PutU16 on
// the sending side writes the same order.
uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// ZeqCustom2 outranks the RTP flags, and a peer with none of the three set falls through to the
// ZeqCustom1 layout. FramingOf in the sending code ranks them the same way, so the two must change
// together.
bool IsRtpFraming(const MediaInfo& media)
{
    return media.ZeqCustom2 == 0 && (media.ZeqCustom3 != 0 || media.Rtp != 0);
}

} // namespace

// Sorts input by source first and by content last: the server, then the discovery server, then
// known relays, and only then the lead byte. A uiDeliveredBy of 0 marks a raw datagram that still
// has to pass through ReceiveSignaling, 1 a finished record. The lock stays held while the
// callbacks run, and decryption happens in place in the caller's buffer.
void P2PEngine::Receive(uintptr_t uiLink, const TP2PAddress& source, uint8_t* pData, uint32_t uiLength,
    uint32_t uiDeliveredBy, uint32_t uiTransport)
{
    if (uiDeliveredBy > 1)
        return;
    Synchronization::CFrameworkLock lock;
    const bool bFromServer = uiTransport == trTcp ? m_connection.IsServerLink(uiLink) : source == m_server;
    if (bFromServer) {
        if (uiDeliveredBy == 0 && uiTransport == trUdp) {
            m_connection.ReceiveSignaling(MAX_CALLID, uiLink, source, pData, uiLength, 0);
            return;
        }
        if (uiLength == 0)
            return;
        // Bit 0 of the flag byte says that the bytes after it are encrypted, so the flag byte
        // itself stays readable. With 03 10 20 30, bytes 1 to 3 are decrypted and bit 1 reaches
        // the callback as 1.
        if ((pData[0] & 0x01) != 0 && m_pServerCipher != nullptr && uiLength > 1)
            m_pServerCipher->Decrypt(pData + 1, uiLength - 1, true, 0);
        if (m_onUserNotification != nullptr)
            m_onUserNotification(m_pUser, pnSignaling, -1, pData, uiLength, false, 0, 0, (pData[0] >> 1) & 1);
        return;
    }
    if (m_detector.IsDiscoveryServer(source)) {
        m_detector.Receive(uiLink, source, pData, uiLength);
        return;
    }
    if (uiLength == 0)
        return;
    // Must come before the lead byte is split up, because data from a relay need not start with
    // one.
    const int32_t iRelayed = FindRelayedSource(uiLink, source, uiTransport, pData[0]);
    if (iRelayed >= 0) {
        ReceiveMedia(iRelayed, source, uiTransport, pData, uiLength);
        return;
    }
    // The low six bits are our own call id and the top two the kind: 0x45 is media (1) for call id
    // 5.
    const int32_t iCallId = pData[0] & 0x3F;
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr)
        return;
    switch (pData[0] >> 6) {
    case 0: // signaling
        if (uiDeliveredBy == 0) {
            m_connection.ReceiveSignaling(iCallId, uiLink, source, pData, uiLength,
                static_cast<uint8_t>(pEntry->peerMedia.StreamId & 0x3F));
            return;
        }
        if (!pEntry->bPeerReachable) {
            if (!MayBecomeReachable(*pEntry, source))
                return;
            MarkReachable(*pEntry, source, uiTransport);
        }
        // A record of just the lead byte has no flag byte to read. It may still have marked the
        // peer reachable above.
        if (uiLength < 2)
            return;
        if ((pData[1] & 0x01) != 0 && pEntry->pMediaCipher != nullptr && uiLength > 2)
            pEntry->pMediaCipher->Decrypt(pData + 2, uiLength - 2, true, 0);
        // The lead byte is dropped, so the callback sees the flag byte first, as it does in a
        // record from the server.
        if (m_onUserNotification != nullptr)
            m_onUserNotification(m_pUser, pnSignaling, iCallId, pData + 1, uiLength - 1,
                pEntry->bDirect && pEntry->bPeerReachable, 0, 0, 0);
        return;
    case 1:
        ReceiveMedia(iCallId, source, uiTransport, pData, uiLength);
        return;
    case 2:
        ReceiveKeepAlive(iCallId, source, uiTransport, pData, uiLength);
        return;
    default:
        return;
    }
}

// Returns the relayed call whose relay sent this data, or -1 when none matches and the lead byte
// has to decide. TCP sources are compared by link, others by address.
int32_t P2PEngine::FindRelayedSource(uintptr_t uiLink, const TP2PAddress& source, uint32_t uiTransport,
    uint8_t uiLead)
{
    int32_t iFirst = -1;
    bool bLeadMatches = false;
    bool bSeveral = false;
    for (int32_t i = 0; i < MAX_CALLID; ++i) {
        const CallIdEntry& entry = m_entries[i];
        // An ended call keeps its entry until cleanup; bLinkReleased takes it out of the search so
        // that it cannot claim packets meant for a newer call on the same relay.
        if (!entry.bInUse || entry.bDirect || !entry.bPeerReachable || entry.bLinkReleased)
            continue;
        if (uiTransport == trTcp ? entry.uiPeerTcpLink != uiLink : !(entry.peerAddress == source))
            continue;
        if (iFirst < 0)
            iFirst = i;
        else
            bSeveral = true;
        if (i == (uiLead & 0x3F))
            bLeadMatches = true;
    }
    if (!bSeveral)
        return iFirst;
    // Calls relayed through one relay address: the lead byte tells them
    // apart, except in RTP where the first byte is the RTP version.
    if (IsRtpFraming(m_entries[iFirst].peerMedia)) {
        CZeqBase::GetInstance().Trace("P2PEngine: several relayed calls share %s, RTP goes to call id %d",
            FormatP2PAddress(source).c_str(), static_cast<int>(iFirst));
        return iFirst;
    }
    // The lead byte counts only if it names one of the calls that matched this source, otherwise
    // the first match gets the data.
    return bLeadMatches ? (uiLead & 0x3F) : iFirst;
}

// Asked while a peer is not yet reachable, before MarkReachable stores the source. A refusal is
// counted in m_uiDroppedStrangers.
bool P2PEngine::MayBecomeReachable(const CallIdEntry& entry, const TP2PAddress& source)
{
    // A direct peer is taken only at an address it advertised (or through the proxy),
    // so a stranger cannot redirect a call's media to itself.
    if (!entry.bDirect || entry.bViaProxy)
        return true;
    // Only the addresses are compared, not the ports, since a NAT may send from a port other than
    // the advertised one.
    if (source.uiAddressNet == entry.peerMedia.PrivateAddress.uiAddressNet
        || source.uiAddressNet == entry.peerMedia.PublicAddress.uiAddressNet)
        return true;
    ++m_uiDroppedStrangers;
    return false;
}

// Sets the flag, address and transport together, because SendRecord and SendMedia use the stored
// address and transport as soon as the flag is set.
void P2PEngine::MarkReachable(CallIdEntry& entry, const TP2PAddress& source, uint32_t uiTransport)
{
    entry.bPeerReachable = true;
    entry.peerAddress = source;
    entry.uiConfirmedTransport = uiTransport;
}

// Strips the framing the peer's media description calls for and passes on payload, codec and
// sequence number. The payload pointer points into pData, so it is good only as long as the
// caller's buffer.
void P2PEngine::ReceiveMedia(int32_t iCallId, const TP2PAddress& source, uint32_t uiTransport, uint8_t* pData,
    uint32_t uiLength)
{
    CallIdEntry& entry = m_entries[iCallId];
    if (!entry.bPeerReachable) {
        if (!MayBecomeReachable(entry, source))
            return;
        MarkReachable(entry, source, uiTransport);
    }
    // This ends the header-only phase in SendMedia. It is set before the framing is read, so it
    // does not depend on the packet's content.
    if (!entry.bDirect)
        entry.bMediaSeen = true;
    CCryptoSession* pCipher = entry.pMediaCipher;
    uint8_t* pPayload = nullptr;
    uint32_t uiPayload = 0;
    uint16_t uiSequence = 0;
    uint32_t uiCodec = entry.peerMedia.Codec[0];
    // Layout: lead byte, codec, two sequence bytes, payload. 40 01 00 07 CC gives codec 1,
    // sequence 7 and payload CC; below five bytes no payload would be left.
    if (entry.peerMedia.ZeqCustom2 != 0) {
        if (uiLength < 5)
            return;
        if (pCipher != nullptr)
            pCipher->Decrypt(pData + 1, uiLength - 1, true, 0);
        uiCodec = pData[1];
        uiSequence = GetU16(pData + 2);
        pPayload = pData + 4;
        uiPayload = uiLength - 4;
    } else if (IsRtpFraming(entry.peerMedia)) {
        RtpHeader header;
        if (uiLength < RtpHeader::kSize + 1 || !header.Parse(pData, uiLength)) {
            CZeqBase::GetInstance().Log("Error decoding RTP header");
            return;
        }
        pPayload = pData + RtpHeader::kSize;
        uiPayload = uiLength - RtpHeader::kSize;
        if (entry.uiCipherKind == 1) {
            if (entry.pSrtpSession == nullptr
                || entry.pSrtpSession->Unprotect(pPayload, uiPayload, header.uiSequenceNumber, header.uiSsrc) != 0)
                return;
        } else if ((entry.bDirect || entry.uiCipherKind == 3) && pCipher != nullptr) {
            // A direct call's sender encrypts RTP payloads with the media cipher, so its receiver decrypts them.
            if (!pCipher->Decrypt(pPayload, uiPayload, false, header.uiTimestamp))
                return;
        }
        // The codec comes from this packet's payload type, not from the description: type 8
        // becomes codec 1.
        uiCodec = RtpPayloadTypeToCodec(header.uiPayloadType);
        uiSequence = header.uiSequenceNumber;
    } else {
        // This layout carries no codec byte, so uiCodec keeps the first codec of the peer's
        // description. 00 12 34 AA gives sequence 0x1234 and payload AA.
        if (uiLength < 4)
            return;
        if (pCipher != nullptr)
            pCipher->Decrypt(pData + 1, uiLength - 1, true, 0);
        uiSequence = GetU16(pData + 1);
        pPayload = pData + 3;
        uiPayload = uiLength - 3;
    }
    if (m_onUserNotification != nullptr)
        m_onUserNotification(m_pUser, pnMedia, iCallId, pPayload, uiPayload, entry.bDirect && entry.bPeerReachable,
            uiCodec, uiSequence, 0);
}

// A two-byte packet carries a handshake value. 0 is answered with 1 and proves nothing yet; 1 is
// answered with 2 and confirms the path; 2 confirms it without an answer; higher values do
// neither. A packet of another length confirms a peer that is still unreachable.
void P2PEngine::ReceiveKeepAlive(int32_t iCallId, const TP2PAddress& source, uint32_t uiTransport,
    const uint8_t* pData, uint32_t uiLength)
{
    CallIdEntry& entry = m_entries[iCallId];
    if (uiLength == 2) {
        const uint8_t uiValue = pData[1];
        if (uiValue <= 2 && !entry.bPeerReachable && !MayBecomeReachable(entry, source))
            return;
        if (uiValue <= 1) {
            entry.uiKeepAliveValue = static_cast<uint8_t>(uiValue + 1);
            // Sent before MarkReachable, so the answer to a first 1 still goes to all probing
            // targets rather than only to the source.
            SendKeepAlives(iCallId);
        }
        if (uiValue == 1 || uiValue == 2)
            MarkReachable(entry, source, uiTransport);
    } else if (!entry.bPeerReachable) {
        if (!MayBecomeReachable(entry, source))
            return;
        MarkReachable(entry, source, uiTransport);
    }
    if (entry.bDirect && entry.bPeerReachable && m_onUserNotification != nullptr)
        m_onUserNotification(m_pUser, pnKeepAlive, iCallId, pData, uiLength, true, 0, 0, 0);
}

// Passes each record type to its own callback; NAT results are stored first, so that the callback
// already finds the new state.
void P2PEngine::OnRecord(const P2PRecord& record)
{
    Synchronization::CFrameworkLock lock;
    CZeqBase& base = CZeqBase::GetInstance();
    if (base.IsTraceOn()) {
        CZeqBase::CTraceIndentScope indent1;
        CZeqBase::CTraceIndentScope indent2;
        base.Trace("%s", FormatP2PRecord(record).c_str());
    }
    switch (record.uiType) {
    case RT_CALLSETUP:
        if (m_onCallData != nullptr)
            m_onCallData(m_pUser, record.uiMessage, record.callSetup.iCallId, record.callSetup.media);
        break;
    case RT_NAT:
        // Messages other than these two and ERROR leave the stored address alone but still reach
        // the network state callback.
        if (record.uiMessage == OK || record.uiMessage == OK_SWITCH_SOCKET) {
            m_sPublicAddress = Platform::Net::FormatIpv4(record.nat.publicAddress.uiAddressNet);
            m_uiPublicPort = PortOf(record.nat.publicAddress);
            m_uiNatType = record.nat.uiNatType;
            m_iPortProphecy = record.nat.iPortProphecy;
            m_bPublicAddressKnown = true;
        } else if (record.uiMessage == ERROR) {
            m_sPublicAddress.clear();
            m_bPublicAddressKnown = false;
        }
        if (m_onNetworkState != nullptr)
            m_onNetworkState(m_pUser, record.uiMessage, record.nat.sDescription.c_str(),
                static_cast<uint32_t>(record.nat.sDescription.size()));
        break;
    case RT_HEARTBEAT:
        if (m_onHeartbeat != nullptr)
            m_onHeartbeat(m_pUser, record.uiMessage, record.heartbeat.uiHeartbeatMs);
        break;
    case RT_CONNECTION:
    case RT_SAR:
        if (m_onCallEvent != nullptr)
            m_onCallEvent(m_pUser, record);
        break;
    default:
        break;
    }
}

} // namespace Zeq::Ng
