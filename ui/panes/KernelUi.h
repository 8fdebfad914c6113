#pragma once
// What the main window and its panes ask of the kernel. CKernelUi is the
// program's, over the process-wide kernel or, in tests, a kernel of their
// own; the few things a kernel over fake services cannot do (start a call on
// the engine) a test overrides. User-interface thread, under the framework
// lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/stores/SmsRecord.h"
#include "platform/winmsg/WindowMessages.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class CContactGroupStore;
struct TContactGroup;
class IActiveCallKernel;
class IDashboardKernel;
class CKernelActiveCalls;
class CContactStore;
struct TContact;
class CKernel;
class CMostUsedStore;

// The call object of an incoming call: where it reports, its devices and
// the balance it starts with, and the refusal decided before it rings.
struct TIncomingCall
{
    Platform::HWND hOwnerWnd = Platform::kNoWindow;
    Platform::UINT uiUiMessage = 0;
    std::string sSpeaker;
    std::string sMicrophone;
    bool bAutoVolume = true;
    int64_t i64Balance = -1;
    int32_t iRefuseCause = 0;
    bool bRefused = false;
};

class IKernelUi
{
public:
    virtual ~IKernelUi() = default;

    virtual bool IsInitialized() = 0;
    virtual bool IsLoggedOn() = 0;
    // Empty while logged off.
    virtual std::string GetLoggedOnUserName() = 0;
    virtual std::string GetCallerIdForCalls() = 0;
    virtual CContactStore& GetContactStore() = 0;
    virtual CContactGroupStore& GetContactGroupStore() = 0;
    virtual CMostUsedStore& GetMostUsedStore() = 0;
    // The number of active calls, their ids into *pIds when given.
    virtual int32_t GetActiveCallIds(std::vector<int32_t>* pIds) = 0;
    // False when no call has that id; else the other party's display text.
    virtual bool GetCallDisplayName(int32_t iCallId, std::string& sName) = 0;
    virtual void SetCodecMode(int32_t iMode) = 0;
    // A removed contact as the contacts pane's delete sends it.
    virtual void RemoveContact(const std::string& sUserName, uint32_t uiKind) = 0;
    // The contacts pane's edits: names of the contact filed under
    // sUserName, its group mask, and groups added (answer to hWnd as uiMsg,
    // as AddContact's), changed (the stored group becomes the given one)
    // and deleted. Ignored while logged off.
    virtual void UpdateContactDetails(const std::string& sUserName, const TContact& contact) = 0;
    virtual void ChangeContactGroup(const TContact& contact) = 0;
    virtual bool AddContactGroup(
        Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContactGroup& group) = 0;
    virtual void ModifyContactGroup(const TContactGroup& group) = 0;
    virtual void DeleteContactGroup(const TContactGroup& group) = 0;
    // Asks the service to add the user; the answer comes to hWnd as uiMsg
    // with the query id in the high word of wParam.
    virtual bool AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact)
        = 0;
    // Approves the stored contact's request to see the user.
    virtual void AcceptContactRequest(const std::string& sUserName, uint32_t uiKind) = 0;
    virtual bool SendQueuedMessageAck(int32_t iMessageId) = 0;
    virtual bool SendOnlineContactsRequest() = 0;
    // Whether the web configuration asks for the online contacts, and how
    // often (ms).
    virtual bool GetShowOnlineContacts(int& iIntervalMs) = 0;
    // Which of the credit row's controls the web configuration shows.
    virtual void GetCreditControls(bool& bCredits, bool& bFreeDays, bool& bBuyButton) = 0;
    // The web configuration's contacts-import offers (the interval is the
    // first source's only) and the credit below which the low-balance
    // notice shows, in cents.
    struct TImportOffer
    {
        int iMode = 0;
        int iDelay = 0;
        int iTimeout = 0;
        int iInterval = 0;
    };
    struct TImportOffers
    {
        TImportOffer msn;
        TImportOffer skype;
        TImportOffer outlook;
    };
    virtual TImportOffers GetImportOffers() = 0;
    virtual int GetLowBalanceMessageCents() = 0;
    // The SMS records' way to the service.
    virtual ISmsContext& GetSmsContext() = 0;
    // Starts the call object of the set-up; its id, or -1 when it did not
    // start. The call then lives in the kernel's table and reports to its
    // window.
    virtual int32_t StartIncomingCall(const CVoipSignalingMessageV2& setup, const TIncomingCall& call) = 0;
    // The other party's name on a started call.
    virtual void SetCallName(int32_t iCallId, const std::string& sName) = 0;
    // What the active-calls rows read of the calls.
    virtual IActiveCallKernel& GetActiveCallKernel() = 0;
    // What the call dashboard reads of the connected call.
    virtual IDashboardKernel& GetDashboardKernel() = 0;
    // The automatic log-on: attempts so far, one attempt at once, giving up.
    virtual int32_t GetReconnectCount() = 0;
    virtual void Reconnect() = 0;
    virtual void Logoff(int32_t iCode, const std::string& sText) = 0;
    // Connection-state changes reach the window as uiMsg (wParam the state).
    virtual void RegisterStateListener(Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    // The own picture's byte sum to the service; false when it did not go.
    virtual bool SendDisplayPictureChecksum(int32_t iChecksum) = 0;
};

class CKernelUi : public IKernelUi
{
public:
    // The process-wide kernel.
    CKernelUi();
    explicit CKernelUi(CKernel& kernel);
    ~CKernelUi() override;

    bool IsInitialized() override;
    bool IsLoggedOn() override;
    std::string GetLoggedOnUserName() override;
    std::string GetCallerIdForCalls() override;
    CContactStore& GetContactStore() override;
    CContactGroupStore& GetContactGroupStore() override;
    CMostUsedStore& GetMostUsedStore() override;
    int32_t GetActiveCallIds(std::vector<int32_t>* pIds) override;
    bool GetCallDisplayName(int32_t iCallId, std::string& sName) override;
    void SetCodecMode(int32_t iMode) override;
    void RemoveContact(const std::string& sUserName, uint32_t uiKind) override;
    void UpdateContactDetails(const std::string& sUserName, const TContact& contact) override;
    void ChangeContactGroup(const TContact& contact) override;
    bool AddContactGroup(
        Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContactGroup& group) override;
    void ModifyContactGroup(const TContactGroup& group) override;
    void DeleteContactGroup(const TContactGroup& group) override;
    bool AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact) override;
    void AcceptContactRequest(const std::string& sUserName, uint32_t uiKind) override;
    bool SendQueuedMessageAck(int32_t iMessageId) override;
    bool SendOnlineContactsRequest() override;
    bool GetShowOnlineContacts(int& iIntervalMs) override;
    void GetCreditControls(bool& bCredits, bool& bFreeDays, bool& bBuyButton) override;
    TImportOffers GetImportOffers() override;
    int GetLowBalanceMessageCents() override;
    ISmsContext& GetSmsContext() override;
    int32_t StartIncomingCall(const CVoipSignalingMessageV2& setup, const TIncomingCall& call) override;
    void SetCallName(int32_t iCallId, const std::string& sName) override;
    IActiveCallKernel& GetActiveCallKernel() override;
    IDashboardKernel& GetDashboardKernel() override;
    int32_t GetReconnectCount() override;
    void Reconnect() override;
    void Logoff(int32_t iCode, const std::string& sText) override;
    void RegisterStateListener(Platform::HWND hWnd, Platform::UINT uiMsg) override;
    bool SendDisplayPictureChecksum(int32_t iChecksum) override;

protected:
    CKernel& Kernel() { return m_kernel; }

private:
    class CSmsContext;

    CKernel& m_kernel;
    std::unique_ptr<CSmsContext> m_pSmsContext;
    std::unique_ptr<CKernelActiveCalls> m_pActiveCalls;
};

} // namespace Zeq::Ng
