/*
 * Sends each mail in a portal session of its own to the mail proxy and turns the end of that
 * session into the result. The portal gets the request's bare address as context, while m_pending
 * holds the shared pointer that keeps the request alive. Callbacks look the address up there
 * first, so one that comes after the request has ended is ignored. An answer, a failure, a cancel
 * or Stop takes the request off the list, and the empty list sets m_idle, on which Stop waits. One
 * message object, m_message, serves for both requests and answers.
 */
#include "framework/services/Mail.h"

#include "framework/core/FrameworkLock.h"

#include <algorithm>

namespace Zeq::Ng::Mail::_Private {

using Synchronization::CFrameworkLock;

constexpr const char* kUnableToStart = "Unable to start session to MailProxy";
constexpr const char* kStopped = "Mail service stopped before the proxy answered";

const char* CMailProxyMessage::MessageTypeName(IEMessageType::EMessageType eType)
{
    return eType == IEMessageType::eSendMail ? "SendMail" : "Unknown";
}

CMailProxyMessage::IEMessageType::IEMessageType()
{
    eType.SetName("Type");
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CMailProxyMessage::IEResult::IEResult()
{
    // The spaces are part of the name and bring the names of this element to equal width.
    bSuccess.SetName("bSuccess    ");
    sDescription.SetName("sDescription");
}

CMailProxyMessage::IEMailHeader::IEMailHeader()
{
    sFrom.SetName("From   ");
    sTo.SetName("To     ");
    sCc.SetName("Cc     ");
    sBcc.SetName("Bcc    ");
    sSubject.SetName("Subject");
}

CMailProxyMessage::IEMailBody::IEMailBody()
{
    bHtml.SetName("Html");
    sBody.SetName("Body");
}

class CMail::MailRequest final : public IAsyncMailRequest
{
public:
    // The mail is copied into the request, so the caller's object need not outlive the call.
    MailRequest(CMail& mail, const TMail& content, FMailCompletion completion)
        : m_mail(mail)
        , m_content(content)
        , m_completion(std::move(completion))
    {
    }

    bool Start()
    {
        CMailProxyMessage& message = m_mail.m_message;
        // The message is shared by all requests and still holds the last one sent or decoded, so
        // it is cleared before it is filled.
        message.Clear();
        message.messageType.SetPresent(true);
        message.messageType.eType.Set(CMailProxyMessage::IEMessageType::eSendMail);
        message.qevProductNumber.SetPresent(true);
        message.qevProductNumber.iValue.Set(CMailProxyMessage::kQevProductNumber);
        message.mailHeader.SetPresent(true);
        message.mailHeader.sFrom.Set(m_content.sFrom);
        message.mailHeader.sTo.Set(m_content.sTo);
        message.mailHeader.sCc.Set(m_content.sCc);
        message.mailHeader.sBcc.Set(m_content.sBcc);
        message.mailHeader.sSubject.Set(m_content.sSubject);
        message.mailBody.SetPresent(true);
        message.mailBody.bHtml.Set(m_content.bHtml);
        message.mailBody.sBody.Set(m_content.sBody);
        // The address of this request comes back as uiContext in OnStopSession and OnFailSession.
        if (PortalV2::CPortalV2::GetInstance().StartSession(m_mail.m_uiMailProxyPortal, message, &m_mail,
                reinterpret_cast<uintptr_t>(this), m_uiSession)) {
            m_bFailedToStart = false;
            return true;
        }
        // A request that cannot start is finished at once. It has no session and does not enter
        // the pending list, so no callback will follow.
        m_bFinished = true;
        m_bFailedToStart = true;
        m_bSuccess = false;
        m_sResultText = kUnableToStart;
        return false;
    }

    void Finish(bool bSuccess, const std::string& sText)
    {
        m_bFinished = true;
        m_bSuccess = bSuccess;
        m_sResultText = sText;
        // With the session number gone, neither Cancel nor Stop tries to close the session again.
        m_uiSession = 0;
    }

    bool IsFinished() const override { return m_bFinished; }
    bool HasFailedToStart() const override { return m_bFailedToStart; }
    void Cancel() override
    {
        CFrameworkLock lock;
        // Cancelling a finished request changes nothing, so its result stays as it was.
        if (m_bFinished) {
            return;
        }
        if (m_uiSession != 0) {
            PortalV2::CPortalV2::GetInstance().CloseSession(m_uiSession);
            m_uiSession = 0;
        }
        // Finish is called directly and not through Complete, so a cancelled request does not run
        // its completion.
        Finish(false, "Cancelled");
        // This may release the last reference to the request, so no member may be used after it.
        m_mail.RemovePending(this);
    }
    bool IsSuccessful() const override { return m_bSuccess; }
    std::string GetResultText() const override { return m_sResultText; }

    uint32_t GetSession() const { return m_uiSession; }
    const FMailCompletion& GetCompletion() const { return m_completion; }

private:
    CMail& m_mail;
    TMail m_content;
    FMailCompletion m_completion;
    uint32_t m_uiSession = 0;
    bool m_bFinished = false;
    bool m_bFailedToStart = false;
    bool m_bSuccess = false;
    std::string m_sResultText;
};

CMail& CMail::GetInstance()
{
    static CMail mail;
    return mail;
}

CMail::CMail() = default;
CMail::~CMail() = default;

std::shared_ptr<IAsyncMailRequest> CMail::FindPending(const MailRequest* pRequest) const
{
    // Only addresses are compared and the pointer is not followed, so it may belong to a request
    // that no longer exists.
    const auto it = std::find_if(
        m_pending.begin(), m_pending.end(), [pRequest](const auto& p) { return p.get() == pRequest; });
    return it == m_pending.end() ? nullptr : *it;
}

void CMail::RemovePending(const MailRequest* pRequest)
{
    m_pending.remove_if([pRequest](const auto& p) { return p.get() == pRequest; });
    // Set on each call that leaves the list empty, which lets a waiting Stop go on.
    if (m_pending.empty()) {
        m_idle.Set();
    }
}

void CMail::Complete(MailRequest& request, bool bSuccess, const std::string& sText)
{
    // The result is stored before the completion runs, so the completion can read it. The text is
    // copied here too, which matters when it comes from m_message and the completion sends another
    // mail that clears that message.
    request.Finish(bSuccess, sText);
    // The request is still on the list while its completion runs. The callers remove it
    // afterwards, so m_idle is not set before the completion has returned.
    if (const std::shared_ptr<IAsyncMailRequest> pShared = FindPending(&request)) {
        if (request.GetCompletion()) {
            request.GetCompletion()(pShared);
        }
    }
}

std::shared_ptr<IAsyncMailRequest> CMail::SendMailAsync(
    const TMail& mail, FMailCompletion completion, bool bNotifyAtOnce)
{
    CFrameworkLock lock;
    auto pRequest = std::make_shared<MailRequest>(*this, mail, std::move(completion));
    if (pRequest->Start()) {
        // Only the step from none to one resets the event. While others are pending it is already
        // reset.
        if (m_pending.empty()) {
            m_idle.Reset();
        }
        m_pending.push_back(pRequest);
    } else if (bNotifyAtOnce && pRequest->GetCompletion()) {
        pRequest->GetCompletion()(pRequest);
    }
    return pRequest;
}

bool CMail::SendMail(const TMail& mail, IMailListener* pListener, uintptr_t uiValue,
    std::shared_ptr<IAsyncMailRequest>& pRequest)
{
    // The listener is captured as a bare pointer, so it must live until the request has finished
    // or been cancelled.
    FMailCompletion completion = [pListener, uiValue](const std::shared_ptr<IAsyncMailRequest>& pDone) {
        if (pListener == nullptr) {
            return;
        }
        if (pDone->IsSuccessful()) {
            pListener->OnMailSent(pDone.get(), uiValue);
        } else {
            pListener->OnMailFailed(pDone.get(), uiValue, pDone->GetResultText());
        }
    };
    // With false, a failed start is told by the return value alone and the listener is not called.
    // The request is still handed out and carries the reason.
    pRequest = SendMailAsync(mail, std::move(completion), false);
    return !pRequest->HasFailedToStart();
}

void CMail::CancelMail(IAsyncMailRequest* pRequest)
{
    if (pRequest != nullptr) {
        pRequest->Cancel();
    }
}

void CMail::OnFailSession(uint32_t, uintptr_t uiContext, const std::string& sReason)
{
    auto* pRequest = reinterpret_cast<MailRequest*>(uiContext);
    // Found before it is used, and held so that the request survives its removal from the list
    // below.
    const std::shared_ptr<IAsyncMailRequest> pKeep = FindPending(pRequest);
    if (!pKeep) {
        return;
    }
    Complete(*pRequest, false, "MailProxy session failed: " + sReason);
    RemovePending(pRequest);
}

void CMail::OnStopSession(uint32_t, uintptr_t uiContext, const Messaging::CBinaryField* pLastMessage)
{
    auto* pRequest = reinterpret_cast<MailRequest*>(uiContext);
    const std::shared_ptr<IAsyncMailRequest> pKeep = FindPending(pRequest);
    if (!pKeep) {
        return;
    }
    // The checks build on each other: there must be a last message, it must decode, and it must
    // contain a result. Only then does bSuccess decide, and on failure the proxy's description
    // becomes the result text.
    if (pLastMessage == nullptr) {
        Complete(*pRequest, false, "No result message received from RuruVuzadUzovuv");
    } else if (!m_message.DecodeField(*pLastMessage)) {
        Complete(*pRequest, false, "MailProxy message decode failed");
    } else if (!m_message.result.IsPresent()) {
        Complete(*pRequest, false, "The Result IE is missing from the response");
    } else if (m_message.result.bSuccess.Get()) {
        Complete(*pRequest, true, "");
    } else {
        Complete(*pRequest, false, m_message.result.sDescription.Get());
    }
    RemovePending(pRequest);
}

void CMail::Stop(uint32_t uiWaitMs)
{
    // The wait runs without the framework lock, which SendMailAsync and Cancel need in the
    // meantime.
    if (!m_idle.Wait(uiWaitMs)) {
        // The proxy did not answer in time: what waits fails, its session ends here.
        CFrameworkLock lock;
        while (!m_pending.empty()) {
            // The front is read anew each time, because a completion may change the list. The copy
            // keeps the request alive past RemovePending.
            const std::shared_ptr<IAsyncMailRequest> pShared = m_pending.front();
            auto& request = static_cast<MailRequest&>(*pShared);
            // The session is closed before Complete, which sets the number to zero.
            if (request.GetSession() != 0) {
                PortalV2::CPortalV2::GetInstance().CloseSession(request.GetSession());
            }
            Complete(request, false, kStopped);
            RemovePending(&request);
        }
    }
    // Whoever emptied the list may still hold the lock after setting m_idle. Taking it once makes
    // Stop return only after that section has ended.
    CFrameworkLock passThrough;
}

} // namespace Zeq::Ng::Mail::_Private
