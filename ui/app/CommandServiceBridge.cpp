/*
 * Carries requests from the service's threads to the window's thread and their answers back. A
 * waiting call fills a TRequest, posts it with kRunMsg and sleeps in RunOnWindowThread; Run takes
 * the request out on the other side, calls the window and finishes the TAnswer. One mutex and one
 * condition in TShared serve all requests and the closed flag. A guard shared by the request and a
 * pending confirmation answers false when its last holder goes, so a dropped request still wakes
 * its waiter.
 */
#include "ui/app/CommandServiceBridge.h"

#include "framework/core/FrameworkLock.h"
#include "ui/app/MainWindowCommands.h"

#include <condition_variable>
#include <mutex>

namespace Zeq::Ng {

// Held by shared pointer from the bridge, the answers and the waiters, so the mutex and condition
// outlive the bridge when a waiter wakes or a confirmation ends late.
struct CCommandServiceBridge::TShared
{
    std::mutex lock;
    std::condition_variable changed;
    bool bClosed = false;
};

// The waiting thread's answer: given once, false when nobody gave it
// before the last holder went (the window dropped the request).
struct CCommandServiceBridge::TAnswer
{
    std::shared_ptr<TShared> pShared;
    bool bDone = false;
    bool bResult = false;
    uint32_t uiCallId = 0;
    std::string sOut;

    // The first answer stands. After Finish(true, 7, {}) the guard's later Finish(false, 0, {})
    // changes nothing. All waiters are woken because they share one condition; each then looks at
    // its own bDone.
    void Finish(bool bWith, uint32_t uiWithCallId, std::string sWithOut)
    {
        std::lock_guard lock(pShared->lock);
        if (bDone)
            return;
        bDone = true;
        bResult = bWith;
        uiCallId = uiWithCallId;
        sOut = std::move(sWithOut);
        pShared->changed.notify_all();
    }
};

namespace {

// Answers false unless the answer was given: held by the request and by a
// call waiting for its confirmation.
struct TAnswerGuard
{
    TAnswerGuard() = default;
    // Not copyable: the end of a copy would answer false while the original is still in use.
    TAnswerGuard(const TAnswerGuard&) = delete;
    TAnswerGuard& operator=(const TAnswerGuard&) = delete;
    std::shared_ptr<CCommandServiceBridge::TAnswer> pAnswer;
    ~TAnswerGuard()
    {
        if (pAnswer != nullptr)
            pAnswer->Finish(false, 0, {});
    }
};

} // namespace

// The warning is meant for headers: in a batch of sources (zd_batches)
// this file's own types count as a header's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct CCommandServiceBridge::TRequest : Platform::TPayload
{
    enum class EKind { UiAction, Call, IsApproved, AskApproval };
    // UiAction relies on this default; the other senders set their kind.
    EKind eKind = EKind::UiAction;
    // PlaceCall
    bool bKnownContact = false;
    bool bFlag = false;
    bool bDirectCall = false;
    uint32_t uiKind = 0;
    std::string sUserName;
    // UiAction
    VoipApi::EVoipApiUiAction eAction = VoipApi::eUiFocus;
    std::string sText; // the call's target, the action's parameter or the executable

    // Null for a request nobody waits for.
    std::shared_ptr<TAnswerGuard> pGuard;
};
#pragma GCC diagnostic pop

CCommandServiceBridge::CCommandServiceBridge(Platform::HWND hWnd, CMainWindowCommands& windowSide)
    : m_hWnd(hWnd)
    , m_windowSide(windowSide)
    , m_pShared(std::make_shared<TShared>())
{
}

CCommandServiceBridge::~CCommandServiceBridge()
{
    Close();
}

// The flag is set under the mutex, so a waiter cannot miss it between testing its condition and
// falling asleep. May run more than once, as the destructor calls it again.
void CCommandServiceBridge::Close()
{
    std::lock_guard lock(m_pShared->lock);
    m_pShared->bClosed = true;
    m_pShared->changed.notify_all();
}

// Blocks until the answer is there or the bridge closes. uiCallId and sOut are written only when
// an answer was given. Must not run on the window's own thread, which would wait for a message
// that it has to handle itself.
bool CCommandServiceBridge::RunOnWindowThread(std::unique_ptr<TRequest> pRequest, uint32_t& uiCallId, std::string& sOut)
{
    // A copy of its own, so that nothing after the wait touches the bridge, which may be gone by
    // then.
    const std::shared_ptr<TShared> pShared = m_pShared;
    auto pAnswer = std::make_shared<TAnswer>();
    pAnswer->pShared = pShared;
    // Only the request gets the guard; this function keeps just the answer. A guard held here
    // would live through the wait, and a dropped request would never be answered.
    pRequest->pGuard = std::make_shared<TAnswerGuard>();
    pRequest->pGuard->pAnswer = pAnswer;
    {
        std::lock_guard lock(pShared->lock);
        if (pShared->bClosed)
            return false;
    }
    // A failed post frees the request, which answers false.
    Platform::PostMessage(m_hWnd, kRunMsg, 0, 0, std::move(pRequest));
    // The window's thread may need the framework lock to answer.
    Synchronization::CFrameworkLockRelease release;
    // Locked after the framework lock was released and unlocked before the release object ends, so
    // this mutex is not held while the framework lock is taken back. The window's thread needs the
    // mutex in Finish.
    std::unique_lock lock(pShared->lock);
    // The condition is tested before sleeping and after each wake-up, which covers an answer or a
    // Close that came early and wake-ups meant for other requests.
    pShared->changed.wait(lock, [&] { return pAnswer->bDone || pShared->bClosed; });
    // An answer given before the bridge closed still counts.
    if (!pAnswer->bDone)
        return false;
    uiCallId = pAnswer->uiCallId;
    sOut = pAnswer->sOut;
    return pAnswer->bResult;
}

void CCommandServiceBridge::Run(Platform::TPayloadPtr& pPayload)
{
    auto* pRequest = dynamic_cast<TRequest*>(pPayload.get());
    if (pRequest == nullptr)
        return;
    {
        // Locked for the check alone: Finish locks the same mutex further down, and std::mutex is
        // not recursive.
        std::lock_guard lock(m_pShared->lock);
        if (m_pShared->bClosed)
            return;
    }
    // Holds the guard by value, so a copy stored with a call's confirmation keeps the answer open
    // after the request is freed. If that copy is dropped without being called, the guard answers
    // false.
    const auto finish = [pGuard = pRequest->pGuard](bool bResult, uint32_t uiCallId, std::string sOut) {
        if (pGuard != nullptr)
            pGuard->pAnswer->Finish(bResult, uiCallId, std::move(sOut));
    };
    std::string sOut;
    switch (pRequest->eKind) {
    case TRequest::EKind::Call:
        // Answered once the user answered the call's confirmation; the
        // guard travels with it.
        m_windowSide.PlaceCall(pRequest->bKnownContact, pRequest->sText, pRequest->bFlag, pRequest->bDirectCall,
            pRequest->sUserName, pRequest->uiKind,
            [finish](bool bStarted, uint32_t uiCallId) { finish(bStarted, uiCallId, {}); });
        break;
    case TRequest::EKind::UiAction: {
        const bool bResult = m_windowSide.UiAction(pRequest->eAction, pRequest->sText, sOut);
        finish(bResult, 0, std::move(sOut));
        break;
    }
    // The answer's result is the approval itself, so for the waiter "not approved" and "no answer"
    // are both false.
    case TRequest::EKind::IsApproved: finish(m_windowSide.IsApproved(pRequest->sText), 0, {}); break;
    case TRequest::EKind::AskApproval: m_windowSide.AskApproval(pRequest->sText); break;
    }
}

bool CCommandServiceBridge::GetContacts(int nKind, const std::string& sText, std::vector<TContact>& contacts)
{
    return m_windowSide.GetContacts(nKind, sText, contacts);
}

bool CCommandServiceBridge::GetCallRecords(std::vector<VoipApi::TVoipApiCallRecord>& records)
{
    return m_windowSide.GetCallRecords(records);
}

bool CCommandServiceBridge::AudioDevice(int nOperation, std::string& sName)
{
    return m_windowSide.AudioDevice(nOperation, sName);
}

// Waits as long as the user leaves the confirmation open. False can mean that the call was not
// started, that the request was dropped or that the bridge is closed.
bool CCommandServiceBridge::PlaceCall(bool bKnownContact, const std::string& sTarget, uint32_t& uiCallId, bool bFlag,
    bool bDirectCall, const std::string& sUserName, uint32_t uiKind)
{
    auto pRequest = std::make_unique<TRequest>();
    pRequest->eKind = TRequest::EKind::Call;
    pRequest->bKnownContact = bKnownContact;
    pRequest->sText = sTarget;
    pRequest->bFlag = bFlag;
    pRequest->bDirectCall = bDirectCall;
    pRequest->sUserName = sUserName;
    pRequest->uiKind = uiKind;
    std::string sUnused;
    return RunOnWindowThread(std::move(pRequest), uiCallId, sUnused);
}

// The result says nothing about the operation's success, since the message is handled later on the
// window's thread.
bool CCommandServiceBridge::CallControl(uint32_t uiCallId, VoipApi::EVoipApiCallControl eOperation)
{
    Platform::PostMessage(m_hWnd, kCallControlMsg, uiCallId, static_cast<Platform::LPARAM>(eOperation));
    return true;
}

bool CCommandServiceBridge::UiAction(VoipApi::EVoipApiUiAction eAction, const std::string& sParameter, std::string& sOut)
{
    auto pRequest = std::make_unique<TRequest>();
    pRequest->eAction = eAction;
    pRequest->sText = sParameter;
    uint32_t uiUnused = 0;
    return RunOnWindowThread(std::move(pRequest), uiUnused, sOut);
}

bool CCommandServiceBridge::IsApproved(const std::string& sExecutable)
{
    auto pRequest = std::make_unique<TRequest>();
    pRequest->eKind = TRequest::EKind::IsApproved;
    pRequest->sText = sExecutable;
    uint32_t uiUnused = 0;
    std::string sUnused;
    return RunOnWindowThread(std::move(pRequest), uiUnused, sUnused);
}

void CCommandServiceBridge::AskApproval(const std::string& sExecutable)
{
    // Not waited for: the question may stay open while the service serves
    // the programs approved before.
    auto pRequest = std::make_unique<TRequest>();
    // Without a guard Run has nobody to answer, and the kind's branch there calls no finish.
    pRequest->eKind = TRequest::EKind::AskApproval;
    pRequest->sText = sExecutable;
    Platform::PostMessage(m_hWnd, kRunMsg, 0, 0, std::move(pRequest));
}

} // namespace Zeq::Ng
