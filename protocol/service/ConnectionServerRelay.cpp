/*
 * Relays messages through the connection server and matches the answers to the requests that wait
 * for them. Send wraps the message in a V2 signaling envelope under a fresh query id and leaves a
 * request in the registry's pending list; HandleAnswer or ExpireRequests later ends it through its
 * handler. The free functions at the end take the framework lock around the shared port and
 * registry, so handlers run with that lock held. A port must be set before anything can be sent.
 */
#include "protocol/service/ConnectionServerRelay.h"

#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "protocol/service/V2BinaryData.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <algorithm>
#include <vector>

namespace Session::Outbound::ConnectionServer {
namespace {

using Zeq::Ng::Synchronization::CFrameworkLock;

// The first type goes out with a request; the other two come back and are the only ones
// HandleAnswer accepts.
constexpr uint32_t kTypeRelay = 1000;
constexpr uint32_t kTypeRelayAnswer = 1001;
constexpr uint32_t kTypeRelayFailed = 1002;

// Not owned: the port has to outlive its use here, or be replaced through SetKernelPort first.
IKernelPort* g_pKernelPort = nullptr;

} // namespace

void SetKernelPort(IKernelPort* pPort)
{
    const CFrameworkLock lock;
    g_pKernelPort = pPort;
}

IKernelPort* GetKernelPort()
{
    return g_pKernelPort;
}

namespace _Private {

// A request joins the pending list as it is built and takes the counter's current value: at 7 it
// gets id 7 and the next one 8.
CConnectionServer::CConnectionServer(CRelayRegistry& registry, uint64_t ui64StartMs)
    : m_registry(registry)
    , m_iQueryId(registry.m_iNextQueryId++)
    , m_ui64StartMs(ui64StartMs)
{
    registry.m_pending.push_back(this);
}

// Leaving the list here means that deleting a request at any time also cancels it; a late answer
// then finds no match.
CConnectionServer::~CConnectionServer()
{
    m_registry.m_pending.remove(this);
}

bool CRelayRegistry::Send(IKernelPort& port, IConnectionServer* pHandler, int32_t iContext,
    CConnectionServer*& pRequest, CConnectionServerMessage& message)
{
    static CVoipSignalingMessageV2 relay;
    auto* pNew = new CConnectionServer(*this, port.GetTickCountMs());
    // The envelope is static and reused, so fields of the previous send must be cleared first.
    relay.Clear();
    relay.HasHeader = true;
    relay.Header.uiMessageType = kTypeRelay;
    relay.HasQueryIdV1 = true;
    relay.QueryIdV1.iQueryId = pNew->GetQueryId();
    // A message too long for the V2 data fails rather than go out cut.
    if (!Zeq::Ng::Messaging::Catalogue::SetBinaryData(relay, message) || !port.SendServerMessage(relay)) {
        // The handler is not yet attached and pRequest is untouched, so the caller learns of this
        // failure only from the return value.
        delete pNew;
        return false;
    }
    pNew->m_pHandler = pHandler;
    pNew->m_iContext = iContext;
    pRequest = pNew;
    return true;
}

void CRelayRegistry::HandleAnswer(const CVoipSignalingMessageV2& message)
{
    const uint32_t uiType = message.Header.uiMessageType;
    if (!message.HasQueryIdV1 || (uiType != kTypeRelayAnswer && uiType != kTypeRelayFailed)) {
        return;
    }
    // The query id alone ties an answer to its request. An answer to one that has expired or been
    // cancelled matches nothing and is dropped.
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const CConnectionServer* pRequest) {
        return pRequest->m_iQueryId == message.QueryIdV1.iQueryId;
    });
    if (it == m_pending.end()) {
        return;
    }
    CConnectionServer* pRequest = *it;
    if (uiType == kTypeRelayFailed) {
        Fail(pRequest, "Session failed");
        return;
    }
    if (!message.HasBinaryDataV1) {
        Fail(pRequest, "Missing IE BinaryDataV1");
        return;
    }
    static CConnectionServerMessage answer;
    if (!answer.Decode(message.BinaryDataV1.GetData(), message.BinaryDataV1.GetLength())) {
        Fail(pRequest,
            Zeq::Ng::FormatText(
                "Unable to decode ConnectionServerMessage (%s)", answer.GetLastError().c_str()));
        return;
    }
    // Presence is checked before Success is read, so a missing result is reported differently from
    // a negative one.
    if (!answer.m_cResult.IsPresent()) {
        Fail(pRequest, "Missing IE Result in ConnectionServerMessage");
        return;
    }
    if (!answer.m_cResult.Success.Get()) {
        Fail(pRequest,
            Zeq::Ng::FormatText(
                "ConnectionServer result is not success (%s)", answer.m_cResult.Description.Get().c_str()));
        return;
    }
    Complete(pRequest, answer);
}

void CRelayRegistry::ExpireRequests(uint64_t ui64NowMs)
{
    // A handler may cancel other requests: collect first, then fail those still pending.
    std::vector<CConnectionServer*> expired;
    for (CConnectionServer* pRequest : m_pending) {
        // The limit is inclusive: a request started at 1000 expires once the clock reads 1000 +
        // kRelayTimeoutMs.
        if (ui64NowMs - pRequest->m_ui64StartMs >= kRelayTimeoutMs) {
            expired.push_back(pRequest);
        }
    }
    for (CConnectionServer* pRequest : expired) {
        // Only the pointer value is compared, so an entry already deleted by an earlier handler is
        // skipped without being dereferenced.
        if (std::find(m_pending.begin(), m_pending.end(), pRequest) != m_pending.end()) {
            Fail(pRequest, kTimeoutText);
        }
    }
}

// Ends the request: the handler, if any, is told first, while the request still exists, and then
// it is deleted. Callers must not touch pRequest afterwards, and the handler must not delete it
// itself.
void CRelayRegistry::Fail(CConnectionServer* pRequest, const std::string& sText)
{
    if (pRequest->m_pHandler != nullptr) {
        pRequest->m_pHandler->OnFailure(pRequest, pRequest->m_iContext, sText);
    }
    delete pRequest;
}

// Same ending as Fail. The answer is the decoder's static object, which the next answer
// overwrites, so a handler should copy what it wants to keep.
void CRelayRegistry::Complete(CConnectionServer* pRequest, const CConnectionServerMessage& answer)
{
    if (pRequest->m_pHandler != nullptr) {
        pRequest->m_pHandler->OnAnswer(pRequest, pRequest->m_iContext, answer);
    }
    delete pRequest;
}

CRelayRegistry& GetRelayRegistry()
{
    static CRelayRegistry registry;
    return registry;
}

} // namespace _Private

bool Send(IConnectionServer* pHandler, int32_t iContext, _Private::CConnectionServer*& pRequest,
    CConnectionServerMessage& message)
{
    const CFrameworkLock lock;
    // Without a port no request is created and pRequest stays as it was.
    if (g_pKernelPort == nullptr) {
        return false;
    }
    return _Private::GetRelayRegistry().Send(*g_pKernelPort, pHandler, iContext, pRequest, message);
}

void HandleAnswer(const CVoipSignalingMessageV2& message)
{
    const CFrameworkLock lock;
    _Private::GetRelayRegistry().HandleAnswer(message);
}

void ExpireRequests()
{
    const CFrameworkLock lock;
    // The port supplies the clock, so nothing expires while none is set.
    if (g_pKernelPort != nullptr) {
        _Private::GetRelayRegistry().ExpireRequests(g_pKernelPort->GetTickCountMs());
    }
}

} // namespace Session::Outbound::ConnectionServer
