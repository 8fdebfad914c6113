#pragma once
// The framework's mail service: one e-mail per request travels to the mail
// proxy as the first message of a PortalV2 session on the proxy's portal,
// and the session's last message carries the outcome. Requests are shared
// between the service and the caller. This client never sets the proxy's
// portal, so every request ends at its start with "Unable to start session
// to MailProxy".
//
// Requests start and callbacks arrive with the framework lock held; Stop is
// called without it.
#include "framework/core/FrameworkServices.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"
#include "framework/services/PortalV2.h"
#include "platform/Event.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace Zeq::Ng::Mail {

class IAsyncMailRequest
{
public:
    virtual ~IAsyncMailRequest() = default;
    virtual bool IsFinished() const = 0;
    virtual bool HasFailedToStart() const = 0;
    // Ends a running request without telling its completion; nothing goes to the proxy.
    virtual void Cancel() = 0;
    virtual bool IsSuccessful() const = 0;
    virtual std::string GetResultText() const = 0;
};

class IMailListener
{
public:
    virtual void OnMailSent(IAsyncMailRequest* pRequest, uintptr_t uiValue) = 0;
    virtual void OnMailFailed(IAsyncMailRequest* pRequest, uintptr_t uiValue, const std::string& sText) = 0;

protected:
    ~IMailListener() = default;
};

struct TMail
{
    std::string sFrom;
    std::string sTo;
    std::string sCc;
    std::string sBcc;
    std::string sSubject;
    bool bHtml = false;
    std::string sBody;
};

using FMailCompletion = std::function<void(const std::shared_ptr<IAsyncMailRequest>&)>;

class IMail
{
public:
    // True when the request started; the listener hears its end. The caller
    // gets a share of the request, so one that failed to start stays readable.
    virtual bool SendMail(const TMail& mail, IMailListener* pListener, uintptr_t uiValue,
        std::shared_ptr<IAsyncMailRequest>& pRequest)
        = 0;
    virtual void CancelMail(IAsyncMailRequest* pRequest) = 0;
    virtual std::shared_ptr<IAsyncMailRequest> SendMailAsync(
        const TMail& mail, FMailCompletion completion, bool bNotifyAtOnce)
        = 0;

protected:
    ~IMail() = default;
};

namespace _Private {

class CMailProxyMessage : public Messaging::CMessage
{
public:
    static constexpr int32_t kQevProductNumber = 193;

    class IEMessageType : public Messaging::CIE
    {
    public:
        enum EMessageType : int32_t { eSendMail = 1 };
        IEMessageType();
        const char* GetName() const override { return "MessageType"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eType;
    };
    class IEResult : public Messaging::CIE
    {
    public:
        IEResult();
        const char* GetName() const override { return "Result"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CBoolField bSuccess;
        Messaging::CStringField sDescription;
    };
    class IEQevProductNumber : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "QevProductNumber"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CIntField iValue;
    };
    class IEMailHeader : public Messaging::CIE
    {
    public:
        IEMailHeader();
        const char* GetName() const override { return "MailHeader"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sFrom;
        Messaging::CStringField sTo;
        Messaging::CStringField sCc;
        Messaging::CStringField sBcc;
        Messaging::CStringField sSubject;
    };
    class IEMailBody : public Messaging::CIE
    {
    public:
        IEMailBody();
        const char* GetName() const override { return "MailBody"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CBoolField bHtml;
        Messaging::CStringField sBody;
    };

    static const char* MessageTypeName(IEMessageType::EMessageType eType);

    IEMessageType messageType;
    IEResult result;
    IEQevProductNumber qevProductNumber;
    IEMailHeader mailHeader;
    IEMailBody mailBody;
};

class CMail final : public IMail, public PortalV2::ISession, public IExitOnlyService
{
public:
    // Stop waits this long for the proxy's answers, then fails what is left.
    static constexpr uint32_t kStopWaitMs = 10000;

    static CMail& GetInstance();

    CMail();
    ~CMail();

    // The portal of the mail proxy; 0 (none) unless set.
    void SetMailProxyPortal(uint32_t uiPortal) { m_uiMailProxyPortal = uiPortal; }

    bool SendMail(const TMail& mail, IMailListener* pListener, uintptr_t uiValue,
        std::shared_ptr<IAsyncMailRequest>& pRequest) override;
    void CancelMail(IAsyncMailRequest* pRequest) override;
    std::shared_ptr<IAsyncMailRequest> SendMailAsync(
        const TMail& mail, FMailCompletion completion, bool bNotifyAtOnce) override;

    // Without the framework lock.
    void Stop(uint32_t uiWaitMs = kStopWaitMs);
    void Exit() override { Stop(); }
    size_t GetPendingCount() const { return m_pending.size(); }

    void OnFailSession(uint32_t uiSession, uintptr_t uiContext, const std::string& sReason) override;
    void OnStopSession(uint32_t uiSession, uintptr_t uiContext, const Messaging::CBinaryField* pLastMessage) override;
    void OnSessionMessage(uint32_t, uintptr_t, const Messaging::CBinaryField&) override { }

    class MailRequest;

private:
    friend class MailRequest;
    std::shared_ptr<IAsyncMailRequest> FindPending(const MailRequest* pRequest) const;
    void Complete(MailRequest& request, bool bSuccess, const std::string& sText);
    void RemovePending(const MailRequest* pRequest);

    std::list<std::shared_ptr<IAsyncMailRequest>> m_pending;
    uint32_t m_uiMailProxyPortal = 0;
    Platform::CEvent m_idle {Platform::EEventReset::Manual, true};
    CMailProxyMessage m_message;
};

} // namespace _Private
} // namespace Zeq::Ng::Mail
