// Sending: signaling records, media framings, keep-alives and the timer entry.
#include <cstring>

#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/RtpHeader.h"
#include "client/calls/p2p/SrtpSession.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TraceSuspender.h"
#include "framework/core/ZeqBase.h"
#include "util/CryptoSession.h"

namespace Zeq::Ng {

namespace {

// The kind sits in the top two bits, where Receive finds it by shifting right by six: 0x40 gives
// 1, 0x80 gives 2. The low six bits stay free for the call id.
constexpr uint32_t kLeadMedia = 0x40;
constexpr uint32_t kLeadKeepAlive = 0x80;
constexpr uint32_t kFramesPerHeaderOnlyPacket = 50;
constexpr uint32_t kProbingIntervalMs = 250;
// The peer chooses how many predicted ports we probe; one step sends at most this many.
constexpr uint32_t kMaxPredictedPorts = 200;

void PutU16(uint8_t* p, uint16_t uiValue)
{
    p[0] = static_cast<uint8_t>(uiValue >> 8);
    p[1] = static_cast<uint8_t>(uiValue);
}

// The lead byte has to name the receiver's call id, not ours: a StreamId of 0x45 gives slot 5.
uint8_t PeerSlot(const CallIdEntry& entry)
{
    return static_cast<uint8_t>(entry.peerMedia.StreamId & 0x3F);
}

// The framing of an entry's media: ZeqCustom2, then RTP (ZeqCustom3 or Rtp), else ZeqCustom1.
enum EFraming {
    fmCustom2,
    fmRtp,
    fmCustom1,
};

// Keeps the same precedence as IsRtpFraming in the receiving code; if the two differed, each side
// would read the other's packets wrongly.
EFraming FramingOf(const MediaInfo& media)
{
    if (media.ZeqCustom2 != 0)
        return fmCustom2;
    if (media.ZeqCustom3 != 0 || media.Rtp != 0)
        return fmRtp;
    return fmCustom1;
}

} // namespace

// The buffer holds kP2PHeadRoom free bytes, then the flag byte, then the message. uiMode is both
// input and output: smAutomatic is replaced by the mode used. Encryption works in place, so the
// same buffer must not be sent twice. Bit 0 of the flag byte is not set here; a caller that asks
// for encryption must set it, or the receiver will not decrypt.
bool P2PEngine::SendRecord(uint8_t* pBuffer, uint32_t uiLength, bool bEncrypt, uint32_t& uiMode, int32_t iCallId)
{
    CallIdEntry* pEntry = nullptr;
    if (iCallId == -1) {
        // MAX_CALLID is one past the last valid call id and stands for the server in the
        // connection layer.
        iCallId = MAX_CALLID;
        uiMode = smServer;
    } else if (iCallId == -2) {
        iCallId = MAX_CALLID;
        uiMode = smServerRaw;
        CZeqBase::GetInstance().Trace("CallID -2 changed to MAX_CALLID");
    } else if ((pEntry = EntryInUse(iCallId)) == nullptr) {
        return false;
    }
    // Raw mode sends the buffer from its first byte, head room included, and ignores bEncrypt.
    if (uiMode == smServerRaw)
        return m_connection.SendRecord(MAX_CALLID, m_server, pBuffer, uiLength, 0, trUdp);
    if (uiLength < kP2PHeadRoom)
        return false;
    // The peer is chosen only for a direct call with a confirmed path; until then records take the
    // way through the server.
    if (uiMode == smAutomatic)
        uiMode = pEntry != nullptr && pEntry->bDirect && pEntry->bPeerReachable ? smPeer : smServer;
    // Counts the bytes after the flag byte: a 23-byte buffer with 18 bytes of head room covers 23
    // - 18 - 1 = 4. A message of only the flag byte gives 0 and is not encrypted.
    const uint32_t uiCovered = uiLength > kP2PHeadRoom + 1 ? uiLength - kP2PHeadRoom - 1 : 0;
    if (uiMode == smPeer) {
        if (pEntry == nullptr || !pEntry->bDirect || !pEntry->bPeerReachable)
            return false;
        // The last byte of head room becomes the lead byte, so the record sent is one byte longer
        // than the message.
        pBuffer[kP2PHeadRoom - 1] = PeerSlot(*pEntry);
        if (bEncrypt && pEntry->pMediaCipher != nullptr && uiCovered != 0)
            pEntry->pMediaCipher->Encrypt(pBuffer + kP2PHeadRoom + 1, uiCovered, true, 0);
        return m_connection.SendRecord(iCallId, pEntry->peerAddress, pBuffer + kP2PHeadRoom - 1,
            uiLength - kP2PHeadRoom + 1, PeerSlot(*pEntry), pEntry->uiConfirmedTransport);
    }
    if (uiMode != smServer)
        return false;
    if (bEncrypt && m_pServerCipher != nullptr && uiCovered != 0)
        m_pServerCipher->Encrypt(pBuffer + kP2PHeadRoom + 1, uiCovered, true, 0);
    if (m_connection.GetConnectionMethod() == cmVtp) {
        m_connection.SendToServerSession(pBuffer + kP2PHeadRoom, uiLength - kP2PHeadRoom);
        return true;
    }
    return m_connection.SendRecord(
        MAX_CALLID, m_server, pBuffer + kP2PHeadRoom, uiLength - kP2PHeadRoom, 0, trUdp);
}

// Builds the packet backwards from the payload into the head room, so the frame is never copied.
// uiLength includes the head room. True does not prove that a packet left: frames held back before
// the relay's media arrives also return true.
bool P2PEngine::SendMedia(int32_t iCallId, uint16_t uiSequence, uint32_t uiTimestamp, uint8_t* pFrame,
    uint32_t uiLength)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr || uiLength < kP2PHeadRoom || !pEntry->bPeerReachable)
        return false;
    CallIdEntry& entry = *pEntry;
    uint32_t uiPayload = uiLength - kP2PHeadRoom;
    if (!entry.bDirect && !entry.bMediaSeen) {
        // Until the relay's media arrives only a header now and then keeps the path open.
        if (entry.uiFrameCounter++ % kFramesPerHeaderOnlyPacket != 0)
            return true;
        uiPayload = 0;
    }
    // Reached only by frames that are really sent; from then on the media takes over from the
    // call's repeating probes.
    if (m_timers.IsTimerSet(0, static_cast<uint32_t>(iCallId), 0, 0))
        KillTimers(iCallId);

    uint8_t* const pPayload = pFrame + kP2PHeadRoom;
    const uint8_t uiCodec = static_cast<uint8_t>(entry.peerMedia.Codec[0]);
    const uint8_t uiLead = static_cast<uint8_t>(PeerSlot(entry) | kLeadMedia);
    const bool bTcpChannel = entry.bViaProxy && m_connection.GetConnectionMethod() == cmTcp;
    CCryptoSession* pCipher = entry.pMediaCipher;
    uint8_t* pStart = pPayload;
    switch (FramingOf(entry.peerMedia)) {
    // Codec and sequence are encrypted together with the payload. The lead byte and the proxy
    // channel are added afterwards, because they must be readable before decryption.
    case fmCustom2:
        pStart -= 3;
        pStart[0] = uiCodec;
        PutU16(pStart + 1, uiSequence);
        if (pCipher != nullptr)
            pCipher->Encrypt(pStart, 3 + uiPayload, true, 0);
        if (entry.bDirect) {
            *--pStart = uiLead;
            if (bTcpChannel) {
                pStart -= 2;
                PutU16(pStart, entry.uiProxyChannel);
            }
        }
        break;
    case fmCustom1:
        pStart -= 2;
        PutU16(pStart, uiSequence);
        if (pCipher != nullptr)
            pCipher->Encrypt(pStart, 2 + uiPayload, true, 0);
        if (entry.bDirect) {
            *--pStart = uiLead;
            if (bTcpChannel) {
                pStart -= 2;
                PutU16(pStart, entry.uiProxyChannel);
            }
        } else {
            // A relayed packet starts with the whole StreamId instead of a lead byte: 0x45 becomes
            // 00 45.
            pStart -= 2;
            PutU16(pStart, static_cast<uint16_t>(entry.peerMedia.StreamId));
        }
        break;
    case fmRtp: {
        RtpHeader header;
        header.uiPayloadType = static_cast<uint32_t>(CodecToRtpPayloadType(entry.peerMedia.Codec[0])) & 0x7F;
        header.uiSequenceNumber = uiSequence;
        header.uiTimestamp = uiTimestamp;
        if (entry.bDirect && entry.bViaProxy)
            header.uiSsrc = static_cast<uint32_t>(iCallId) | 0x40;
        pStart -= RtpHeader::kSize;
        header.Write(pStart);
        // Overwrites the RTP version byte, because Receive finds a direct call by the lead byte.
        // This must follow header.Write, which fills that byte.
        if (entry.bDirect)
            pStart[0] = uiLead;
        if (uiPayload != 0) {
            if (!entry.bDirect && entry.uiCipherKind == 1 && entry.pSrtpSession != nullptr)
                entry.pSrtpSession->Protect(pPayload, uiPayload, uiSequence, header.uiSsrc);
            else if ((entry.bDirect || entry.uiCipherKind == 3) && pCipher != nullptr)
                pCipher->Encrypt(pPayload, uiPayload, false, uiTimestamp);
        }
        // The address is copied as stored, in network order, but the port goes low byte first:
        // 8080 (0x1F90) becomes 90 1F. With the 12-byte RTP header these 6 bytes use up all 18
        // bytes of head room, so a longer prefix would need a larger kP2PHeadRoom.
        if (!entry.bDirect && entry.bRelayPrefix) {
            pStart -= 6;
            std::memcpy(pStart, &entry.peerMedia.PublicAddress.uiAddressNet, 4);
            pStart[4] = static_cast<uint8_t>(entry.peerMedia.PublicAddress.uiPort);
            pStart[5] = static_cast<uint8_t>(entry.peerMedia.PublicAddress.uiPort >> 8);
        }
        break;
    }
    }
    // A direct peer is answered over the transport its own packet arrived on; relayed and proxied
    // calls follow the connection to the server.
    const uint32_t uiTransport = entry.bDirect && !entry.bViaProxy
        ? entry.uiConfirmedTransport
        : (m_connection.GetConnectionMethod() == cmTcp ? trTcp : trUdp);
    return m_connection.SendPacket(iCallId, entry.peerAddress, pStart,
        static_cast<uint32_t>(pPayload + uiPayload - pStart), uiTransport);
}

void P2PEngine::SendKeepAlive(int32_t iCallId, const TP2PAddress& to, uint32_t uiTransport)
{
    const CallIdEntry& entry = m_entries[iCallId];
    const uint8_t packet[2] = {static_cast<uint8_t>(PeerSlot(entry) | kLeadKeepAlive), entry.uiKeepAliveValue};
    m_connection.SendPacket(iCallId, to, packet, sizeof packet, uiTransport);
}

// Sends one round of keep-alives with the entry's current value: through the proxy, to the
// confirmed peer, or to every address where the peer might be. The first round also starts the
// probing timer, which calls this again through OnTimersDue.
void P2PEngine::SendKeepAlives(int32_t iCallId)
{
    CallIdEntry& entry = m_entries[iCallId];
    const MediaInfo& peer = entry.peerMedia;
    if (entry.bViaProxy) {
        const uint32_t uiMethod = m_connection.GetConnectionMethod();
        if (uiMethod == cmUdp) {
            SendKeepAlive(iCallId, entry.peerAddress, trUdp);
        } else if (uiMethod == cmTcp) {
            uint8_t packet[4];
            PutU16(packet, entry.uiProxyChannel);
            packet[2] = static_cast<uint8_t>(PeerSlot(entry) | kLeadKeepAlive);
            packet[3] = entry.uiKeepAliveValue;
            m_connection.SendPacket(iCallId, entry.peerAddress, packet, sizeof packet, trTcp);
        }
    } else if (entry.bPeerReachable) {
        SendKeepAlive(iCallId, entry.peerAddress, entry.uiConfirmedTransport);
    } else if (peer.PublicPortInfoType >= pptExact && peer.PublicPortInfoType <= pptPredicted) {
        SendKeepAlive(iCallId, MakeP2PAddress(peer.PrivateAddress.uiAddressNet, peer.PrivateAddress.uiPort), trUdp);
        const uint32_t uiPublic = peer.PublicAddress.uiAddressNet;
        if (peer.PublicPortInfoType == pptExact) {
            SendKeepAlive(iCallId, MakeP2PAddress(uiPublic, peer.PublicAddress.uiPort), trUdp);
        } else if (peer.PublicPortInfoType == pptUnknown) {
            // Without a known public port, the guess is that the peer's NAT kept the private one.
            SendKeepAlive(iCallId, MakeP2PAddress(uiPublic, peer.PrivateAddress.uiPort), trUdp);
        } else {
            uint32_t uiPorts = entry.bSingleProbe ? 1 : std::min(peer.NrOfPublicPorts, kMaxPredictedPorts);
            // Held in 64 bits so that adding the peer's step cannot overflow. The step is added
            // before the first send: from 65530 with step 4 only 65534 is probed, since 65538 ends
            // the loop.
            int64_t iPort = peer.PublicAddress.uiPort;
            for (; uiPorts != 0; --uiPorts) {
                iPort += peer.PublicPortStep;
                if (iPort < 0 || iPort > 65535)
                    break;
                SendKeepAlive(iCallId, MakeP2PAddress(uiPublic, static_cast<uint16_t>(iPort)), trUdp);
            }
        }
    }
    if (!entry.bProbingTimer && !entry.bKeepAliveTimer) {
        entry.bProbingTimer = true;
        m_timers.SetTimer(0, static_cast<uint32_t>(iCallId), 0, 0, kProbingIntervalMs, true);
        // Timer 1 fires once and ends the probing; with -1 there is no such limit.
        if (entry.iGiveUpMs != -1)
            m_timers.SetTimer(1, static_cast<uint32_t>(iCallId), 0, 0, static_cast<uint32_t>(entry.iGiveUpMs), false);
    }
}

void P2PEngine::OnTimersDue()
{
    Synchronization::CFrameworkLock lock;
    uint32_t uiTimer = 0;
    uint32_t uiCallId = 0;
    uint32_t uiUnused2 = 0;
    uint32_t uiUnused3 = 0;
    while (m_timers.GetExpiredTimer(uiTimer, uiCallId, uiUnused2, uiUnused3)) {
        const auto iCallId = static_cast<int32_t>(uiCallId);
        // A timer may come due after its call id was released; such an expiry is skipped.
        if (EntryInUse(iCallId) == nullptr)
            continue;
        if (uiTimer == 0) {
            CTraceSuspender suspended;
            SendKeepAlives(iCallId);
        } else {
            // Stops the probing before reporting TIMEOUT. The entry itself stays, so releasing the
            // call id is left to the callback's side.
            m_timers.KillTimer(0, uiCallId, 0, 0);
            if (m_onCallData != nullptr)
                m_onCallData(m_pUser, TIMEOUT, iCallId, m_entries[iCallId].peerMedia);
        }
    }
}

} // namespace Zeq::Ng
