/*
 * Implements the user interface's access to the kernel, mostly by passing calls straight on. It
 * owns two helpers over the same kernel: one through which SMS records send, and one that answers
 * both the active-calls pane and the dashboard. Web settings and the host of an incoming call come
 * from free functions and not from the kernel held here. Some methods do more than forward: they
 * build the record the kernel expects, check that a call exists, or update a store before the
 * kernel is told.
 */
#include "ui/panes/KernelUi.h"

#include "client/calls/Call.h"
#include "client/calls/IncomingCall.h"
#include "client/calls/KernelCallHost.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebConfig.h"
#include "ui/panes/KernelActiveCalls.h"

namespace Zeq::Ng {

// The SMS records send through the kernel as the logged-on user.
class CKernelUi::CSmsContext final : public CSystemSmsContext
{
public:
    explicit CSmsContext(CKernel& kernel)
        : m_kernel(kernel)
    {
    }
    bool SendToServer(CVoipSignalingMessageV2& message) override
    {
        // The kernel needs a place for the mode, but the SMS records learn only whether the send
        // succeeded.
        uint32_t uiMode = 0;
        return m_kernel.SendToServer(message, uiMode);
    }
    // Asked for on each call and not stored, so the name follows a later logon as another user.
    std::string GetUserName() const override { return m_kernel.GetLoggedOnUserName(); }

private:
    CKernel& m_kernel;
};

// Uses the program's own kernel; the other constructor takes the kernel to use.
CKernelUi::CKernelUi()
    : CKernelUi(GetKernel())
{
}

// The helpers are built from the parameter and not from m_kernel, so they don't depend on the
// order in which the members are declared.
CKernelUi::CKernelUi(CKernel& kernel)
    : m_kernel(kernel)
    , m_pSmsContext(std::make_unique<CSmsContext>(kernel))
    , m_pActiveCalls(std::make_unique<CKernelActiveCalls>(kernel))
{
}

// Defaulted here and not in the header, because deleting the SMS context needs its complete type,
// which exists only in this file.
CKernelUi::~CKernelUi() = default;

bool CKernelUi::IsInitialized()
{
    return m_kernel.IsInitialized();
}

bool CKernelUi::IsLoggedOn()
{
    return m_kernel.IsLoggedOn();
}

std::string CKernelUi::GetLoggedOnUserName()
{
    return m_kernel.GetLoggedOnUserName();
}

std::string CKernelUi::GetCallerIdForCalls()
{
    return m_kernel.GetCallerIdForCalls();
}

CContactStore& CKernelUi::GetContactStore()
{
    return m_kernel.GetContactStore();
}

CContactGroupStore& CKernelUi::GetContactGroupStore()
{
    return m_kernel.GetContactGroupStore();
}

CMostUsedStore& CKernelUi::GetMostUsedStore()
{
    return m_kernel.GetMostUsedStore();
}

int32_t CKernelUi::GetActiveCallIds(std::vector<int32_t>* pIds)
{
    return m_kernel.GetActiveCallIds(pIds);
}

bool CKernelUi::GetCallDisplayName(int32_t iCallId, std::string& sName)
{
    // Without this check the caller could not tell a missing call from whatever name the kernel
    // gives for it. On false, sName is left as it was.
    if (m_kernel.GetCall(iCallId) == nullptr)
        return false;
    sName = m_kernel.GetCallDisplayName(iCallId);
    return true;
}

void CKernelUi::SetCodecMode(int32_t iMode)
{
    m_kernel.SetCodecMode(iMode);
}

void CKernelUi::RemoveContact(const std::string& sUserName, uint32_t uiKind)
{
    // Only the user name and kind are filled in to identify the contact; the other fields keep
    // their defaults.
    TContact contact;
    contact.userName = sUserName;
    contact.kind = uiKind;
    m_kernel.DeleteContact(contact);
}

void CKernelUi::UpdateContactDetails(const std::string& sUserName, const TContact& contact)
{
    m_kernel.UpdateContactDetails(sUserName, contact);
}

void CKernelUi::ChangeContactGroup(const TContact& contact)
{
    m_kernel.ChangeContactGroup(contact);
}

bool CKernelUi::AddContactGroup(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContactGroup& group)
{
    return m_kernel.AddContactGroup(hWnd, uiMsg, uiQueryId, group);
}

void CKernelUi::ModifyContactGroup(const TContactGroup& group)
{
    // Held until the method returns, so the store update and the kernel call happen under the same
    // lock.
    Synchronization::CFrameworkLock lock;
    // Has to come first: the kernel call below gets only the group's number, so the new values are
    // not in its arguments but in the store.
    m_kernel.GetContactGroupStore().Update(group.number, group);
    m_kernel.ModifyContactGroup(group.number);
}

void CKernelUi::DeleteContactGroup(const TContactGroup& group)
{
    m_kernel.DeleteContactGroup(group);
}

bool CKernelUi::AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact)
{
    return m_kernel.AddContact(hWnd, uiMsg, uiQueryId, contact);
}

void CKernelUi::AcceptContactRequest(const std::string& sUserName, uint32_t uiKind)
{
    m_kernel.AcceptContactRequest(sUserName, uiKind);
}

bool CKernelUi::SendQueuedMessageAck(int32_t iMessageId)
{
    return m_kernel.SendQueuedMessageAck(iMessageId);
}

bool CKernelUi::SendOnlineContactsRequest()
{
    return m_kernel.SendType133();
}

bool CKernelUi::GetShowOnlineContacts(int& iIntervalMs)
{
    return GetWebConfig()->GetShowOnlineContacts(iIntervalMs);
}

void CKernelUi::GetCreditControls(bool& bCredits, bool& bFreeDays, bool& bBuyButton)
{
    const CWebConfig& config = *GetWebConfig();
    bCredits = config.GetShowCredits();
    bFreeDays = config.GetShowFreeDays();
    bBuyButton = config.GetShowBuyButton();
}

IKernelUi::TImportOffers CKernelUi::GetImportOffers()
{
    const CWebConfig& config = *GetWebConfig();
    TImportOffers offers;
    // The settings are written straight into the result. Only the MSN import reads an interval as
    // well; the other two read mode, delay and timeout.
    config.GetMsnImportSettings(offers.msn.iMode, offers.msn.iDelay, offers.msn.iTimeout, offers.msn.iInterval);
    config.GetSkypeImportSettings(offers.skype.iMode, offers.skype.iDelay, offers.skype.iTimeout);
    config.GetOutlookImportSettings(offers.outlook.iMode, offers.outlook.iDelay, offers.outlook.iTimeout);
    return offers;
}

int CKernelUi::GetLowBalanceMessageCents()
{
    return GetWebConfig()->GetLowBalanceMessageCents();
}

ISmsContext& CKernelUi::GetSmsContext()
{
    // The caller gets a reference to a helper owned here and must not use it after this object is
    // gone.
    return *m_pSmsContext;
}

int32_t CKernelUi::StartIncomingCall(const CVoipSignalingMessageV2& setup, const TIncomingCall& call)
{
    // Collects what the call needs when it is constructed. The refusal cause and flag are not part
    // of it and go to the start function separately, together with the setup message.
    CCall::TCallInfo info;
    info.hOwnerWnd = call.hOwnerWnd;
    info.uiUiMessage = call.uiUiMessage;
    info.sSpeaker = call.sSpeaker;
    info.sMicrophone = call.sMicrophone;
    info.bWaveOutMixer = call.bAutoVolume;
    info.i64Balance = call.i64Balance;
    // The Ng:: is needed: inside this method the plain name would find the member function and
    // hide the free one. The new call is handed over as a unique_ptr, so this class keeps no hold
    // on it and the caller continues with the returned number.
    return Ng::StartIncomingCall(
        std::make_unique<CCall>(GetKernelCallHost(), info), setup, call.iRefuseCause, call.bRefused);
}

void CKernelUi::SetCallName(int32_t iCallId, const std::string& sName)
{
    m_kernel.SetCallName(iCallId, sName);
}

IActiveCallKernel& CKernelUi::GetActiveCallKernel()
{
    return *m_pActiveCalls;
}

IDashboardKernel& CKernelUi::GetDashboardKernel()
{
    // The same object as the active-calls pane gets, seen through its other interface.
    return *m_pActiveCalls;
}

int32_t CKernelUi::GetReconnectCount()
{
    return m_kernel.GetReconnectCount();
}

void CKernelUi::Reconnect()
{
    m_kernel.Reconnect();
}

void CKernelUi::Logoff(int32_t iCode, const std::string& sText)
{
    m_kernel.Logoff(iCode, sText);
}

void CKernelUi::RegisterStateListener(Platform::HWND hWnd, Platform::UINT uiMsg)
{
    // The first argument is fixed to true, so callers of this interface can't pass the other
    // value.
    m_kernel.RegisterStateListener(true, hWnd, uiMsg);
}

bool CKernelUi::SendDisplayPictureChecksum(int32_t iChecksum)
{
    return m_kernel.SendDisplayPictureChecksum(iChecksum);
}

} // namespace Zeq::Ng
