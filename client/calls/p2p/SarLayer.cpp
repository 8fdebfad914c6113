/*
 * Ties the sending and receiving halves of the segmentation layer to the user's callbacks. A
 * message passes from Send, which settles the connection's role, to the retransmitter, and frames
 * leave through Transmit; acknowledgements are built in SendAck and take the same way out. Both
 * halves share the settings, the pages and the role table held here. Init must succeed before Send
 * or RetransmitCycle does anything, and a finished connection is torn down in ReportClosed.
 */
#include "client/calls/p2p/SarLayer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "client/calls/p2p/SarReceiver.h"
#include "client/calls/p2p/SarRetransmitter.h"
#include "framework/core/ZeqBase.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t kMinimumIntervalMs = 200;
// Staying below half of the 65536 ids keeps the signed 16-bit distance between two outstanding ids
// unambiguous.
constexpr uint32_t kMaximumOutstanding = 32766;
constexpr uint32_t kMaximumHeaderOffset = 32;

} // namespace

// Both halves get a reference to this object while it is still being built. The page pool and the
// role table are declared before them, so they exist first and are destroyed last.
CSarLayer::CSarLayer()
    : m_pRetransmitter(std::make_unique<CRetransmitter>(*this))
    , m_pReceiver(std::make_unique<SarReceiver>(*this))
{
}

CSarLayer::~CSarLayer()
{
    Reset();
}

bool CSarLayer::Init(CZeqBase* pTracer, void* pUser, TTransportSend transportSend, TClosed closed, TDeliver deliver,
    uint32_t uiMaxDatagram, uint32_t uiIntervalMs, uint32_t uiMaxRetransmissions, uint32_t uiMaxOutstanding,
    uint32_t uiHeaderOffset)
{
    // There must be room for the 5-byte header and at least one payload byte: with offset 0 the
    // smallest accepted datagram is 6 bytes. A refusal leaves the earlier settings in place.
    if (uiHeaderOffset > kMaximumHeaderOffset || uiMaxDatagram <= uiHeaderOffset + kSarHeaderSize
        || transportSend == nullptr || closed == nullptr || deliver == nullptr)
        return false;
    m_pTracer = pTracer;
    m_pUser = pUser;
    m_transportSend = transportSend;
    m_closed = closed;
    m_deliver = deliver;
    m_uiMaxDatagram = uiMaxDatagram;
    m_uiIntervalMs = std::max(uiIntervalMs, kMinimumIntervalMs);
    m_uiMaxRetransmissions = uiMaxRetransmissions;
    m_uiMaxOutstanding = std::min(uiMaxOutstanding, kMaximumOutstanding);
    m_uiHeaderOffset = uiHeaderOffset;
    // The receiver tells a repeated Reset from a new start by its restart id. Seeding the counter
    // with the low 16 bits of the clock makes it unlikely that a restarted program repeats the id
    // it used before.
    m_pRetransmitter->SetRestartCounter(static_cast<uint16_t>(std::time(nullptr)));
    m_bInitialised = true;
    return true;
}

bool CSarLayer::IsTraceOn() const
{
    return m_pTracer != nullptr && m_pTracer->IsTraceOn();
}

void CSarLayer::Trace(const char* pszFormat, ...)
{
    if (!IsTraceOn())
        return;
    // Longer text is cut at 511 characters. It is passed on through "%s" so that a percent sign in
    // it is not read as a format again.
    char szText[512];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    m_pTracer->Trace("%s", szText);
}

// Sending before anything was received makes this side the V2 client. A stored role wins from then
// on, whichever direction later frames take.
uint32_t CSarLayer::RoleForSending(uint64_t uiConnection)
{
    uint32_t uiRole = 0;
    if (m_roles.Get(uiConnection, uiRole) != 0)
        return uiRole;
    m_roles.Insert(uiConnection, sarClientV2);
    Trace("[SAR %" PRIu64 "] My role for this connection is being a client (V2)", uiConnection);
    return sarClientV2;
}

uint32_t CSarLayer::RoleForReceiving(uint64_t uiConnection, bool bV2)
{
    uint32_t uiRole = 0;
    if (m_roles.Get(uiConnection, uiRole) != 0)
        return uiRole;
    // The V2 bit of the first received frame settles the role; later frames with another bit do
    // not change it.
    uiRole = bV2 ? sarServerV2 : sarServerCompatibility;
    m_roles.Insert(uiConnection, uiRole);
    if (bV2)
        Trace("[SAR %" PRIu64 "] My role for this connection is being a server V2", uiConnection);
    else
        Trace("[SAR %" PRIu64 "] My role for this connection is being a server (compatibility mode)", uiConnection);
    return uiRole;
}

bool CSarLayer::Send(uint64_t uiConnection, const uint8_t* pMessage, uint32_t uiLength, bool bRestarted)
{
    if (!m_bInitialised)
        return false;
    const uint32_t uiRole = RoleForSending(uiConnection);
    // A server's restarted send drops the old sending state, so the message starts again at id 1
    // with a new Reset. For a client the flag has no effect, and the message queues behind what is
    // pending.
    if (bRestarted && uiRole != sarClientV2)
        m_pRetransmitter->Cleanup(uiConnection);
    return m_pRetransmitter->Offer(uiConnection, pMessage, uiLength, uiRole != sarServerCompatibility, false);
}

bool CSarLayer::Transmit(uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength)
{
    if (IsTraceOn()) {
        const uint8_t* pHeader = pDatagram + m_uiHeaderOffset;
        const auto uiId = static_cast<uint16_t>(pHeader[1] << 8 | pHeader[2]);
        const std::string sFlags = SarFlagsText(pHeader[0], false);
        // Acknowledgements may be just 3 bytes long, so bytes 3 and 4 are read only in the other
        // branch, where frames carry the full 5-byte header.
        if ((pHeader[0] & (sarDataAck | sarGroupAck)) != 0) {
            Trace("[SAR %" PRIu64 "] TransportTx() size %3d           AckId=%3hu Flags[%s]", uiConnection,
                static_cast<int>(uiLength), uiId, sFlags.c_str());
        } else {
            Trace("[SAR %" PRIu64 "] TransportTx() size %3d MesId=%3hu AckId=%3hu Flags[%s]", uiConnection,
                static_cast<int>(uiLength), uiId, static_cast<uint16_t>(pHeader[3] << 8 | pHeader[4]),
                sFlags.c_str());
        }
    }
    return m_transportSend(m_pUser, uiConnection, pDatagram, uiLength);
}

void CSarLayer::SendAck(uint64_t uiConnection, uint8_t uiFlags, uint16_t uiId, const uint16_t* puiRestartId)
{
    // 32 + 18 = 50 bytes hold the largest offset with either header size. The zero filling
    // supplies the padding and clears the bytes in front of the header, which belong to the
    // transport callback.
    uint8_t datagram[kMaximumHeaderOffset + kSarV2MinimumDatagram] = {};
    uint8_t* pHeader = datagram + m_uiHeaderOffset;
    pHeader[0] = uiFlags;
    pHeader[1] = static_cast<uint8_t>(uiId >> 8);
    pHeader[2] = static_cast<uint8_t>(uiId);
    uint32_t uiLength = m_uiHeaderOffset + kSarAckSize;
    if (puiRestartId != nullptr) {
        pHeader[3] = static_cast<uint8_t>(*puiRestartId >> 8);
        pHeader[4] = static_cast<uint8_t>(*puiRestartId);
        uiLength = m_uiHeaderOffset + kSarHeaderSize;
    }
    // The minimum counts the offset too: with offset 1 an acknowledgement of 1 + 3 = 4 bytes grows
    // to 18. Without V2 it stays at 4.
    if ((uiFlags & sarV2) != 0)
        uiLength = std::max(uiLength, kSarV2MinimumDatagram);
    // The result is dropped because acknowledgements are not kept for retransmission; when one is
    // lost, the peer repeats its frame and is answered again.
    Transmit(uiConnection, datagram, uiLength);
}

void CSarLayer::ReportClosed(uint64_t uiConnection, uint32_t uiReason)
{
    switch (uiReason) {
    case sarTooManyRetransmissions:
        Trace("[SAR %" PRIu64 "] ConnectionDown() Too many retransmissions", uiConnection);
        break;
    case sarMaxOutstandingMessages:
        Trace("[SAR %" PRIu64 "] ConnectionDown() Max outstanding packets exceeded", uiConnection);
        break;
    case sarNormalClose:
        Trace("[SAR %" PRIu64 "] Normal close (all delivered)", uiConnection);
        break;
    case sarEnforcedClose:
        Trace("[SAR %" PRIu64 "] Closed (not all delivered)", uiConnection);
        break;
    // Other reasons get no trace line here but are still reported to the user below.
    default:
        break;
    }
    // The receiving side is gone before the user hears of the close, and the role is forgotten
    // after the callback, so a later first frame in either direction settles a new one.
    m_pReceiver->Close(uiConnection);
    m_closed(m_pUser, uiConnection, uiReason);
    m_roles.Delete(uiConnection);
    Trace("[SAR %" PRIu64 "] Role closed", uiConnection);
}

void CSarLayer::Close(uint64_t uiConnection, bool bTerminate)
{
    Trace("[SAR %" PRIu64 "] ::Close (%s)", uiConnection, bTerminate ? "Terminate" : "Normal close");
    // Without a sending side there is nothing to wait for: the receiving side is dropped at once
    // and the closed callback is not called from here.
    if (!m_pRetransmitter->HasTxBlock(uiConnection)) {
        m_pReceiver->Close(uiConnection);
        Trace("[SAR %" PRIu64 "] SarReceiver::Close() still %d 4k pages in use", uiConnection,
            static_cast<int>(m_pages.GetPagesInUse()));
        return;
    }
    // The retransmitter picks the moment and the reason: a normal close with fragments pending is
    // reported after the last acknowledgement, a terminate with fragments pending as an enforced
    // close.
    m_pRetransmitter->Close(uiConnection, bTerminate);
}

void CSarLayer::RetransmitCycle()
{
    if (m_bInitialised)
        m_pRetransmitter->RetransmitCycle();
}

// Callbacks and settings stay, so the layer can be used again without another Init.
void CSarLayer::Reset()
{
    m_pRetransmitter->Reset();
    m_pReceiver->Reset();
    m_roles.Clear();
}

} // namespace Zeq::Ng
