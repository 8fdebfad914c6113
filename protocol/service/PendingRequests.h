#pragma once
// The kernel's bookkeeping of requests whose answers come back under a query
// id: the query table (answers go to a window), the verification table
// (answers go to an answer interface) and the result window that gets copies
// of the answers to registration, password change and mail request. Windows
// are reached through a notifier that the window-message layer implements.
// Callers hold the framework lock.
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"
#include "framework/messaging/Message.h"

#include <cstdint>
#include <memory>

class CVoipSignalingMessageV2;

namespace Kernel {

// The windows of the user interface, by their 32-bit handles.
class IWindowNotifier
{
public:
    virtual ~IWindowNotifier() = default;
    virtual bool IsWindow(uint32_t hWindow) = 0;
    virtual bool IsWindowVisible(uint32_t hWindow) = 0;
    // Hands the message to the window, which then owns it; false when it
    // could not be sent (the message is then destroyed here).
    virtual bool SendNotify(uint32_t hWindow, uint32_t uiMessage, uint32_t uiWParam,
        std::unique_ptr<CVoipSignalingMessageV2> pMessage)
        = 0;
};

// The answer interface of a verification request.
class IVerificationServer
{
public:
    virtual ~IVerificationServer() = default;
    // The decoded answer: a CVerificationServerV2Message for type 806, a
    // CUserServerMessageNG for type 40; valid during the call only.
    virtual void OnAnswer(const Zeq::Ng::Messaging::CMessage& answer) = 0;
    virtual void OnFailure() = 0;
};

struct TPendingQuery
{
    uint16_t uiQueryId = 0;
    uint32_t hWindow = 0;
    uint32_t uiMessage = 0;
    // 0 or less: waits for its answers until cancelled.
    int32_t iTimeoutMs = 30000;
    // -1: every answer, until cancelled; n: removed after the n-th delivered answer.
    int32_t iAnswersLeft = -1;
    uint64_t ui64RegisteredMs = 0; // or of the last answer
};

struct TPendingVerification
{
    uint16_t uiQueryId = 0;
    IVerificationServer* pHandler = nullptr;
    uint64_t ui64RegisteredMs = 0;
};

struct TResultWindow
{
    bool bPasswordChangePending = false;
    bool bMailRequestPending = false;
    uint32_t hWindow = 0;
    uint32_t uiMessage = 0;
    // The password change that the pending flag waits for.
    uint16_t uiPasswordChangeQueryId = 0;
    uint64_t ui64PasswordChangeMs = 0;

    // A copy of the message to the window, when it exists and is visible.
    void SendCopy(IWindowNotifier& notifier, const CVoipSignalingMessageV2& message) const;
};

// A verification request without an answer fails after this long; a
// password change stops waiting for its answer likewise.
inline constexpr int32_t kVerificationTimeoutMs = 120000;

class CPendingRequests
{
public:
    explicit CPendingRequests(IWindowNotifier& notifier);
    CPendingRequests(const CPendingRequests&) = delete;
    CPendingRequests& operator=(const CPendingRequests&) = delete;

    // Registers the query under the next free id (1 to 59999) and marks the
    // message's QueryIdV1 with it; false when every id is taken.
    [[nodiscard]] bool RegisterQuery(CVoipSignalingMessageV2& message, uint32_t hWindow, uint32_t uiMessage,
        int32_t iTimeoutMs, int32_t iAnswersLeft, uint64_t ui64NowMs, uint16_t& uiQueryId);
    bool IsRequestPending(uint16_t uiQueryId);
    void CancelRequest(uint16_t uiQueryId);
    // Gives an answer carrying QueryIdV1 to its query's window; the query's
    // time-out runs again from ui64NowMs.
    void DeliverQueryAnswer(const CVoipSignalingMessageV2& message, uint64_t ui64NowMs);

    // Registers a verification request under the next free 16-bit id and
    // marks the message's QueryIdV1 with it; false when every id is taken.
    [[nodiscard]] bool RegisterVerification(CVoipSignalingMessageV2& message, IVerificationServer* pHandler,
        uint64_t ui64NowMs, uint16_t& uiQueryId);
    void CancelVerification(uint16_t uiQueryId);
    // An answer of type 806 (verification server) or 40 (user server).
    void DeliverVerificationAnswer(const CVoipSignalingMessageV2& message);

    // Removes queries past their time-out and fails verification requests and
    // the password change that waited too long.
    void Expire(uint64_t ui64NowMs);
    // At log-off: no request of the session survives; waiting verification
    // requests fail.
    void Clear();

    TResultWindow& GetResultWindow() { return m_resultWindow; }
    // A password change answer (type 114) counts only with the change's own
    // query id; then a copy goes to the result window and true is returned.
    // False means a notice that the password was changed elsewhere.
    bool TakePasswordChangeAnswer(const CVoipSignalingMessageV2& message);

private:
    IWindowNotifier& m_notifier;
    Zeq::Ng::CMemDbsTable<Zeq::Ng::CMemDbsDWORD, TPendingQuery> m_queries;
    Zeq::Ng::CMemDbsTable<Zeq::Ng::CMemDbsDWORD, TPendingVerification> m_verifications;
    uint16_t m_uiNextQueryId = 1;
    uint16_t m_uiNextVerificationId = 1;
    TResultWindow m_resultWindow;
};

} // namespace Kernel
