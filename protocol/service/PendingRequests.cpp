/*
 * Matches incoming answers to outstanding requests by a query id that is written into the request
 * at registration. Queries and verifications have separate tables and id counters, so the same
 * number can be in use in both. A query answer goes as a copy to a window and may leave the entry
 * in place for more answers, while a verification answer removes its entry and ends in one call to
 * the handler. Time is passed in by the caller, and time-outs take effect when Expire is called.
 */
#include "protocol/service/PendingRequests.h"

#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/VerificationServerV2Message.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <vector>

namespace Kernel {
namespace {

constexpr uint16_t kMaxQueryId = 59999;
constexpr uint32_t kTypeVerification = 806;
constexpr uint32_t kTypeUserServerAnswer = 40;

// SendNotify takes ownership of what it is given, while the caller keeps its own message, so each
// notification needs a separate object.
std::unique_ptr<CVoipSignalingMessageV2> CopyOf(const CVoipSignalingMessageV2& message)
{
    auto pCopy = std::make_unique<CVoipSignalingMessageV2>();
    pCopy->CopyFrom(message);
    return pCopy;
}

// The request carries its id, and the caller learns it.
void HandOut(uint16_t uiId, CVoipSignalingMessageV2& message, uint16_t& uiQueryId)
{
    message.HasQueryIdV1 = true;
    message.QueryIdV1.iQueryId = uiId;
    uiQueryId = uiId;
}

} // namespace

void TResultWindow::SendCopy(IWindowNotifier& notifier, const CVoipSignalingMessageV2& message) const
{
    // A hidden window gets no copy, unlike in DeliverQueryAnswer, where existence is enough.
    if (!notifier.IsWindow(hWindow) || !notifier.IsWindowVisible(hWindow)) {
        return;
    }
    notifier.SendNotify(hWindow, uiMessage, 0, CopyOf(message));
}

CPendingRequests::CPendingRequests(IWindowNotifier& notifier)
    : m_notifier(notifier)
    , m_queries(Zeq::Ng::eMemDbsReplace)
    , m_verifications(Zeq::Ng::eMemDbsReplace)
{
}

bool CPendingRequests::RegisterQuery(CVoipSignalingMessageV2& message, uint32_t hWindow, uint32_t uiMessage,
    int32_t iTimeoutMs, int32_t iAnswersLeft, uint64_t ui64NowMs, uint16_t& uiQueryId)
{
    // Each id is tried at most once: a full table refuses instead of looping.
    uint16_t uiId = m_uiNextQueryId;
    TPendingQuery* pTaken = nullptr;
    uint32_t uiTried = 0;
    while (m_queries.Get(uiId, pTaken) != 0) {
        // After 59999 occupied ids the whole range has been looked up once. The refusal comes
        // before HandOut, so the message, uiQueryId and the counter stay as they were.
        if (++uiTried == kMaxQueryId) {
            return false;
        }
        // Id 0 is left out: 59999 is followed by 1.
        uiId = uiId >= kMaxQueryId ? 1 : static_cast<uint16_t>(uiId + 1);
    }
    m_queries.Insert(uiId, TPendingQuery {uiId, hWindow, uiMessage, iTimeoutMs, iAnswersLeft, ui64NowMs},
        Zeq::Ng::eMemDbsTail);
    HandOut(uiId, message, uiQueryId);
    m_uiNextQueryId = uiId >= kMaxQueryId ? 1 : static_cast<uint16_t>(uiId + 1);
    return true;
}

bool CPendingRequests::IsRequestPending(uint16_t uiQueryId)
{
    TPendingQuery* pQuery = nullptr;
    return m_queries.Get(uiQueryId, pQuery) != 0;
}

void CPendingRequests::CancelRequest(uint16_t uiQueryId)
{
    m_queries.Delete(uiQueryId);
}

void CPendingRequests::DeliverQueryAnswer(const CVoipSignalingMessageV2& message, uint64_t ui64NowMs)
{
    if (!message.HasQueryIdV1) {
        return;
    }
    // All 32 bits name the query: 65537 is not query 1.
    const auto uiKey = static_cast<uint32_t>(message.QueryIdV1.iQueryId);
    TPendingQuery* pQuery = nullptr;
    if (m_queries.Get(uiKey, pQuery) == 0) {
        return;
    }
    // The query stays registered here: the answer is not counted and the time-out is not
    // restarted.
    if (pQuery->hWindow == 0 || !m_notifier.IsWindow(pQuery->hWindow)) {
        return;
    }
    // The id goes into the upper 16 bits of the parameter, so query 3 arrives as 196608.
    // Registered ids end at 59999, so the shift loses no bits.
    m_notifier.SendNotify(pQuery->hWindow, pQuery->uiMessage, uiKey << 16, CopyOf(message));
    // A window of this thread may have cancelled the query meanwhile.
    if (m_queries.Get(uiKey, pQuery) == 0) {
        return;
    }
    // With 2 answers left, the first delivery leaves 1 and restarts the time-out, and the second
    // reaches 0 and removes the query. The -1 is tested first so that it is never counted down.
    if (pQuery->iAnswersLeft != -1 && --pQuery->iAnswersLeft == 0) {
        m_queries.Delete(uiKey);
        return;
    }
    pQuery->ui64RegisteredMs = ui64NowMs;
}

bool CPendingRequests::RegisterVerification(
    CVoipSignalingMessageV2& message, IVerificationServer* pHandler, uint64_t ui64NowMs, uint16_t& uiQueryId)
{
    uint16_t uiId = m_uiNextVerificationId;
    TPendingVerification* pTaken = nullptr;
    uint32_t uiTried = 0;
    while (m_verifications.Get(uiId, pTaken) != 0) {
        // Gives up after 65536 occupied ids, the whole 16-bit range.
        if (++uiTried > UINT16_MAX) {
            return false;
        }
        // Wraps from 65535 to 0, so 0 is a valid id here, unlike for queries.
        ++uiId;
    }
    m_verifications.Insert(uiId, TPendingVerification {uiId, pHandler, ui64NowMs}, Zeq::Ng::eMemDbsTail);
    HandOut(uiId, message, uiQueryId);
    m_uiNextVerificationId = static_cast<uint16_t>(uiId + 1);
    return true;
}

void CPendingRequests::CancelVerification(uint16_t uiQueryId)
{
    m_verifications.Delete(uiQueryId);
}

void CPendingRequests::DeliverVerificationAnswer(const CVoipSignalingMessageV2& message)
{
    const uint32_t uiType = message.Header.uiMessageType;
    if (!message.HasQueryIdV1 || (uiType != kTypeVerification && uiType != kTypeUserServerAnswer)) {
        return;
    }
    const auto uiKey = static_cast<uint32_t>(message.QueryIdV1.iQueryId);
    // Fetched by value, because the entry is deleted before its handler is used.
    TPendingVerification verification;
    if (m_verifications.Get(uiKey, verification) == 0) {
        return;
    }
    // Gone before the handler runs: a second answer finds nothing.
    m_verifications.Delete(uiKey);
    IVerificationServer* pHandler = verification.pHandler;
    if (pHandler == nullptr) {
        return;
    }
    // Result code 1 is the one that lets the payload be decoded; an absent result, another code or
    // absent data fails the request.
    if (!message.HasResultV1 || message.ResultV1.uiResultCode != 1 || !message.HasBinaryDataV1) {
        pHandler->OnFailure();
        return;
    }
    const uint8_t* pData = message.BinaryDataV1.GetData();
    const uint32_t uiLength = message.BinaryDataV1.GetLength();
    if (uiType == kTypeVerification) {
        // One object serves every answer of this type and is overwritten by the next, which relies
        // on the framework lock that callers hold.
        static CVerificationServerV2Message answer;
        if (answer.Decode(pData, uiLength) && answer.m_cResult.IsPresent()) {
            pHandler->OnAnswer(answer);
        } else {
            pHandler->OnFailure();
        }
        return;
    }
    static CUserServerMessageNG answer;
    if (answer.Decode(pData, uiLength) && answer.m_cResult.IsPresent()) {
        pHandler->OnAnswer(answer);
    } else {
        pHandler->OnFailure();
    }
}

void CPendingRequests::Expire(uint64_t ui64NowMs)
{
    // Keys are collected first and deleted afterwards, so the table does not change while it is
    // being walked.
    std::vector<uint32_t> expired;
    uint32_t uiKey = 0;
    TPendingQuery* pQuery = nullptr;
    for (int32_t found = m_queries.GetFirst(uiKey, pQuery); found != 0;
         found = m_queries.GetNext(uiKey, pQuery)) {
        // The limit itself counts as expired: registered at 5000 with a time-out of 5000, a query
        // goes at 10000 but not at 9999. The difference is unsigned, so ui64NowMs must not lie
        // before the registration time.
        if (pQuery->iTimeoutMs > 0
            && ui64NowMs - pQuery->ui64RegisteredMs >= static_cast<uint64_t>(pQuery->iTimeoutMs)) {
            expired.push_back(uiKey);
        }
    }
    for (const uint32_t uiId : expired) {
        m_queries.Delete(uiId);
    }

    expired.clear();
    TPendingVerification* pVerification = nullptr;
    for (int32_t found = m_verifications.GetFirst(uiKey, pVerification); found != 0;
         found = m_verifications.GetNext(uiKey, pVerification)) {
        if (ui64NowMs - pVerification->ui64RegisteredMs >= static_cast<uint64_t>(kVerificationTimeoutMs)) {
            expired.push_back(uiKey);
        }
    }
    // A handler may cancel other requests: each is looked up again before it fails.
    for (const uint32_t uiId : expired) {
        TPendingVerification verification;
        if (m_verifications.Get(uiId, verification) != 0) {
            m_verifications.Delete(uiId);
            if (verification.pHandler != nullptr) {
                verification.pHandler->OnFailure();
            }
        }
    }

    // Only the flag is dropped and no window is told; a later answer is then refused by
    // TakePasswordChangeAnswer.
    if (m_resultWindow.bPasswordChangePending
        && ui64NowMs - m_resultWindow.ui64PasswordChangeMs >= static_cast<uint64_t>(kVerificationTimeoutMs)) {
        m_resultWindow.bPasswordChangePending = false;
    }
}

void CPendingRequests::Clear()
{
    m_queries.Clear();
    // Handlers are set aside and called only after both tables are empty, so a request that a
    // handler registers from OnFailure is not wiped by this call. The handlers must stay alive
    // until the last loop ends.
    std::vector<IVerificationServer*> waiting;
    uint32_t uiKey = 0;
    TPendingVerification* pVerification = nullptr;
    for (int32_t found = m_verifications.GetFirst(uiKey, pVerification); found != 0;
         found = m_verifications.GetNext(uiKey, pVerification)) {
        waiting.push_back(pVerification->pHandler);
    }
    m_verifications.Clear();
    m_resultWindow.bPasswordChangePending = false;
    m_resultWindow.bMailRequestPending = false;
    for (IVerificationServer* pHandler : waiting) {
        if (pHandler != nullptr) {
            pHandler->OnFailure();
        }
    }
}

bool CPendingRequests::TakePasswordChangeAnswer(const CVoipSignalingMessageV2& message)
{
    if (!m_resultWindow.bPasswordChangePending || !message.HasQueryIdV1
        || static_cast<uint32_t>(message.QueryIdV1.iQueryId) != m_resultWindow.uiPasswordChangeQueryId) {
        return false;
    }
    // Cleared before the copy is sent, so a repeated answer with the same id returns false. The
    // result is true even when the window is hidden and gets nothing.
    m_resultWindow.bPasswordChangePending = false;
    m_resultWindow.SendCopy(m_notifier, message);
    return true;
}

} // namespace Kernel
