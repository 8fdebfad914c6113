/*
 * Manages a fixed table of server sessions whose slots serve both as the caller's handle and as
 * the context of the channel's events. Open and OpenWellKnown claim a slot and ask the transport
 * for a channel; writes wait in the slot until OnConnected sends them. Each event passes through
 * SlotOf, which drops those of a channel the slot no longer holds. A failed connection goes to
 * Fail, which ends a session opened by address but sends a named one through Retry to another
 * resolve. Wherever a slot is released before a listener call, listener and cookie are copied
 * first, because Release clears them.
 */
#include "vtp/VtpTcpServerSession.h"

#include "framework/core/FormatText.h"
#include "vtp/VtpSslTransport.h"

namespace Zav::VtpTcpServerSession {
namespace Private {

namespace {

constexpr const char* kRefuses = "Server refuses connection";

} // namespace

void CVtpTcpServerSessionPriv::SetLinks(CVtpSslTransport* pTransport, IOs_Configuration* pConfiguration)
{
    m_pTransport = pTransport;
    m_pConfiguration = pConfiguration;
}

TServerSessionSlot* CVtpTcpServerSessionPriv::FindFreeSlot(std::string& sError)
{
    // 255 slots are looked at, from the allocation index on.
    for (unsigned i = 0; i < kSlots - 1; ++i) {
        TServerSessionSlot& slot = m_slots[m_uiAllocationIndex];
        if (slot.bFree) {
            // The index stays on the slot handed out. If slot 10 is taken now, the next search
            // starts at 10, finds it busy and goes on to 11; if 10 was released meanwhile, it is
            // used again at once, so a caller must forget a handle when its session ends.
            return &slot;
        }
        m_uiAllocationIndex = (m_uiAllocationIndex + 1) % kSlots;
    }
    sError = "No free sessions available";
    return nullptr;
}

void CVtpTcpServerSessionPriv::Release(TServerSessionSlot& slot)
{
    // Assigning a default slot sets bFree and also discards the pointers, the names and any writes
    // still waiting.
    slot = TServerSessionSlot {};
}

bool CVtpTcpServerSessionPriv::OpenChannel(
    TServerSessionSlot& slot, const std::string& sAddress, int iPort, std::string& sError)
{
    TVtpChannel* pChannel = nullptr;
    if (m_pTransport == nullptr) {
        sError = "Transport not up";
        return false;
    }
    // The slot's address travels as the context and comes back with each event. The channel is
    // stored only after success, and until then SlotOf matches no event to this slot.
    if (!m_pTransport->StartTcpServerSession(&slot, sAddress, iPort, this, &pChannel, sError)) {
        return false;
    }
    slot.pChannel = pChannel;
    return true;
}

bool CVtpTcpServerSessionPriv::Open(void* pCookie, const std::string& sAddress, int iPort,
    IVtpTcpServerSession* pListener, TServerSessionSlot** ppSession, std::string& sError)
{
    sError.clear();
    TServerSessionSlot* pSlot = FindFreeSlot(sError);
    if (pSlot == nullptr) {
        return false;
    }
    // Claimed before the channel is opened, so that an Open made during that call cannot be given
    // the same slot.
    pSlot->bFree = false;
    pSlot->pCookie = pCookie;
    pSlot->pListener = pListener;
    pSlot->sWellKnownName.clear();
    if (!OpenChannel(*pSlot, sAddress, iPort, sError)) {
        Release(*pSlot);
        return false;
    }
    *ppSession = pSlot;
    return true;
}

bool CVtpTcpServerSessionPriv::OpenWellKnown(void* pCookie, const std::string& sName,
    IVtpTcpServerSession* pListener, TServerSessionSlot** ppSession, std::string& sError)
{
    sError.clear();
    if (m_pConfiguration == nullptr) {
        sError = "Config vector not set, init not called";
        return false;
    }
    TServerSessionSlot* pSlot = FindFreeSlot(sError);
    if (pSlot == nullptr) {
        return false;
    }
    pSlot->bFree = false;
    // Address and port are resolved straight into the slot, where Retry later overwrites them with
    // the next result.
    if (!m_cache.Resolve(*m_pConfiguration, sName, pSlot->sAddress, pSlot->iPort)) {
        Release(*pSlot);
        sError = Zeq::Ng::FormatText(
            "Wellknown server [%s] could not be resolved or max retries exceeded", sName.c_str());
        return false;
    }
    pSlot->pCookie = pCookie;
    pSlot->pListener = pListener;
    if (!OpenChannel(*pSlot, pSlot->sAddress, pSlot->iPort, sError)) {
        // The failure is recorded in the cache, but no other address is tried within this call;
        // the caller gets false and the transport's error text.
        m_cache.MarkFailed(sName);
        Release(*pSlot);
        return false;
    }
    // A non-empty name is what marks the session as well-known: it makes Fail retry and
    // OnConnected report success to the cache.
    pSlot->sWellKnownName = sName;
    *ppSession = pSlot;
    return true;
}

void CVtpTcpServerSessionPriv::Send(
    TServerSessionSlot& slot, const uint8_t* pData, unsigned uiLength, bool bEncryptionRequired)
{
    // An operational proxy implies a successful Start, so GetControl() is not null here. When the
    // condition fails, the bytes are dropped without notice.
    if (m_pTransport != nullptr && m_pTransport->IsProxyOperational() && slot.pChannel != nullptr) {
        m_pTransport->GetControl()->GetProtocol().Tx_VtpTcpSendData(
            slot.pChannel, pData, uiLength, bEncryptionRequired);
    }
}

void CVtpTcpServerSessionPriv::Write(
    TServerSessionSlot* pSession, const uint8_t* pData, unsigned uiLength, bool bEncryptionRequired)
{
    if (pSession == nullptr || pSession->bFree) {
        return;
    }
    if (pSession->bConnected) {
        Send(*pSession, pData, uiLength, bEncryptionRequired);
        return;
    }
    // The bytes are copied, so the caller may reuse its buffer at once, and the encryption flag is
    // kept for each write.
    pSession->pendingWrites.push_back({std::vector<uint8_t>(pData, pData + uiLength), bEncryptionRequired});
}

void CVtpTcpServerSessionPriv::Write(TServerSessionSlot* pSession, Zeq::Ng::Messaging::CMessage& message)
{
    message.Encode();
    // The encoded bytes are taken from the end of the buffer: with a total length of 100 and an
    // encoded length of 30, they start at offset 70.
    const uint8_t* pEncoded = message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength();
    Write(pSession, pEncoded, message.GetEncodedLength(), false);
}

void CVtpTcpServerSessionPriv::Close(TServerSessionSlot* pSession)
{
    if (pSession == nullptr || pSession->bFree) {
        return;
    }
    // CanStopSessions also holds while the proxy waits for sessions to clear, a phase in which
    // Send no longer passes data.
    if (m_pTransport != nullptr && m_pTransport->CanStopSessions() && pSession->pChannel != nullptr) {
        m_pTransport->GetControl()->GetProtocol().Tx_StopSession(pSession->pChannel, true);
    }
    Release(*pSession);
}

size_t CVtpTcpServerSessionPriv::GetUnsentBytes(const TServerSessionSlot* pSession)
{
    if (pSession == nullptr || pSession->bFree) {
        return 0;
    }
    if (pSession->bConnected) {
        // This figure covers the whole transport, so it can be above zero for a session that has
        // written nothing.
        return m_pTransport != nullptr && m_pTransport->GetControl() != nullptr
            ? m_pTransport->GetControl()->GetUnsentBytes()
            : 0;
    }
    // Before the connection is up only this slot's own writes count: two waiting writes of 100 and
    // 50 bytes give 150.
    size_t uiWaiting = 0;
    for (const auto& pending : pSession->pendingWrites) {
        uiWaiting += pending.bytes.size();
    }
    return uiWaiting;
}

TServerSessionSlot* CVtpTcpServerSessionPriv::SlotOf(TVtpChannel* pChannel, void* pContext)
{
    auto* pSlot = static_cast<TServerSessionSlot*>(pContext);
    // The slots live in the manager's array, so the context can be read even after a release. A
    // slot since given to another session fails the channel comparison.
    return pSlot != nullptr && !pSlot->bFree && pSlot->pChannel == pChannel ? pSlot : nullptr;
}

void CVtpTcpServerSessionPriv::OnSessionEnded(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason)
{
    TServerSessionSlot* pSlot = SlotOf(pChannel, pContext);
    if (pSlot == nullptr) {
        return;
    }
    IVtpTcpServerSession* pListener = pSlot->pListener;
    void* pCookie = pSlot->pCookie;
    // Released before the call, so the listener may open a new session from OnClosed and may even
    // get this slot; the pointer passed on only identifies the old session.
    Release(*pSlot);
    if (pListener != nullptr) {
        pListener->OnClosed(pSlot, pCookie, iCode, sReason);
    }
}

void CVtpTcpServerSessionPriv::OnData(TVtpChannel* pChannel, void* pContext, const uint8_t* pData, unsigned uiLength)
{
    TServerSessionSlot* pSlot = SlotOf(pChannel, pContext);
    if (pSlot != nullptr && pSlot->pListener != nullptr) {
        pSlot->pListener->OnData(pSlot, pSlot->pCookie, pData, uiLength);
    }
}

void CVtpTcpServerSessionPriv::OnConnected(TVtpChannel* pChannel, void* pContext)
{
    TServerSessionSlot* pSlot = SlotOf(pChannel, pContext);
    if (pSlot == nullptr) {
        return;
    }
    pSlot->bConnected = true;
    for (const auto& pending : pSlot->pendingWrites) {
        Send(*pSlot, pending.bytes.data(), static_cast<unsigned>(pending.bytes.size()), pending.bEncryptionRequired);
    }
    // Sessions opened by address have an empty name and leave the cache alone.
    if (!pSlot->sWellKnownName.empty()) {
        m_cache.MarkConnected(pSlot->sWellKnownName);
    }
}

void CVtpTcpServerSessionPriv::Retry(TServerSessionSlot& slot, int iCode, const std::string& sReason)
{
    IVtpTcpServerSession* pListener = slot.pListener;
    void* pCookie = slot.pCookie;
    std::string sError;
    // The null check comes first because Resolve is given the dereferenced configuration.
    if (m_pConfiguration == nullptr
        || !m_cache.Resolve(*m_pConfiguration, slot.sWellKnownName, slot.sAddress, slot.iPort)) {
        Release(slot);
        if (pListener != nullptr) {
            pListener->OnClosed(&slot, pCookie, iCode, sReason);
        }
        return;
    }
    // Forgetting the old channel makes SlotOf drop its late events. The handle, the cookie and the
    // waiting writes carry over, and the listener is not told of the change.
    slot.pChannel = nullptr;
    if (!OpenChannel(slot, slot.sAddress, slot.iPort, sError)) {
        Release(slot);
        if (pListener != nullptr) {
            // The code is still that of the first failure, while the text is that of the failed
            // reopening. A named session ends with OnClosed here, not OnOpenFailed.
            pListener->OnClosed(&slot, pCookie, iCode, sError);
        }
    }
}

void CVtpTcpServerSessionPriv::Fail(TServerSessionSlot& slot, int iCode, const std::string& sReason)
{
    if (slot.sWellKnownName.empty()) {
        IVtpTcpServerSession* pListener = slot.pListener;
        void* pCookie = slot.pCookie;
        Release(slot);
        if (pListener != nullptr) {
            pListener->OnOpenFailed(&slot, pCookie, iCode, sReason);
        }
        return;
    }
    // The failure is recorded before Retry resolves the name again, so the cache knows of it when
    // it picks an address.
    m_cache.MarkFailed(slot.sWellKnownName);
    Retry(slot, iCode, sReason);
}

void CVtpTcpServerSessionPriv::OnConnectFailed(
    TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason)
{
    TServerSessionSlot* pSlot = SlotOf(pChannel, pContext);
    if (pSlot == nullptr) {
        return;
    }
    Fail(*pSlot, iCode, sReason);
}

void CVtpTcpServerSessionPriv::OnRefused(TVtpChannel* pChannel, void* pContext)
{
    TServerSessionSlot* pSlot = SlotOf(pChannel, pContext);
    if (pSlot == nullptr) {
        return;
    }
    // A named session may go on to another server, so Write has to queue again until the next
    // OnConnected.
    pSlot->bConnected = false;
    Fail(*pSlot, -1, kRefuses);
}

void CVtpTcpServerSessionPriv::OnStopRequest(TVtpChannel* pChannel, void* pContext)
{
    TServerSessionSlot* pSlot = SlotOf(pChannel, pContext);
    if (pSlot != nullptr && pSlot->pListener != nullptr) {
        pSlot->pListener->OnServerGoingDown(pSlot, pSlot->pCookie);
    }
}

CVtpTcpServerSessionPriv& GetManager()
{
    // Built on the first call and kept until the process ends, which keeps slot pointers valid
    // throughout.
    static CVtpTcpServerSessionPriv manager;
    return manager;
}

} // namespace Private

// The handle is written to ppSession only on success; after false it is unchanged and sError tells
// why.
bool Open(void* pCookie, const std::string& sAddress, int iPort, IVtpTcpServerSession* pListener,
    TServerSessionSlot** ppSession, std::string& sError)
{
    return Private::GetManager().Open(pCookie, sAddress, iPort, pListener, ppSession, sError);
}

bool OpenWellKnown(void* pCookie, const std::string& sName, IVtpTcpServerSession* pListener,
    TServerSessionSlot** ppSession, std::string& sError)
{
    return Private::GetManager().OpenWellKnown(pCookie, sName, pListener, ppSession, sError);
}

void Write(TServerSessionSlot* pSession, const uint8_t* pData, unsigned uiLength, bool bEncryptionRequired)
{
    Private::GetManager().Write(pSession, pData, uiLength, bEncryptionRequired);
}

void Write(TServerSessionSlot* pSession, Zeq::Ng::Messaging::CMessage& message)
{
    Private::GetManager().Write(pSession, message);
}

void Close(TServerSessionSlot* pSession)
{
    Private::GetManager().Close(pSession);
}

size_t GetUnsentBytes(const TServerSessionSlot* pSession)
{
    return Private::GetManager().GetUnsentBytes(pSession);
}

} // namespace Zav::VtpTcpServerSession
