/*
 * Creates the send-contacts and modify-contact dialogs at their first use, keeps them for reuse,
 * and answers what they ask by passing it on to the kernel, the contact store or the main window.
 * Reads of the contact store take the framework lock here, so the dialogs need not hold it. A
 * session begins in StartSession with the window and message for its notifications; after that,
 * sending, ending and the end information go by its integer id alone.
 */
#include "ui/app/MainWindowContactDialogs.h"

#include "client/calls/KernelSessionHost.h"
#include "client/calls/P2PSession.h"
#include "client/kernel/Kernel.h"
#include "client/stores/ContactStore.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

namespace {

// How long a session of ours stays in the kernel's table after its end.
constexpr uint32_t kSessionCleanupMs = 3000;

} // namespace

CMainWindowContactDialogs::CMainWindowContactDialogs(CZeriDarevoDlg& window)
    : m_window(window)
{
}

// Both dialogs were built with a reference to this object, so they go while its members and
// overrides are still in place. The explicit resets fix the order, whatever the order of the
// member declarations.
CMainWindowContactDialogs::~CMainWindowContactDialogs()
{
    // The send dialog ends its sessions through this object.
    m_pSend.reset();
    m_pModify.reset();
}

void CMainWindowContactDialogs::ShowSendContacts(const std::string& sRecipients)
{
    if (!m_pSend)
        m_pSend = std::make_unique<CSendContactsDlg>(*this, &m_window);
    m_pSend->Show(sRecipients);
}

bool CMainWindowContactDialogs::IsLoggedOn()
{
    return m_window.GetKernelUi().IsLoggedOn();
}

// The lock spans the whole walk, so no other holder of it can change the store between two steps.
// The caller gets copies that it can use without the lock; if GetFirst returns false, the list is
// empty.
std::vector<TContact> CMainWindowContactDialogs::GetContacts()
{
    Synchronization::CFrameworkLock lock;
    std::vector<TContact> contacts;
    CContactStore& store = m_window.GetKernelUi().GetContactStore();
    TContact contact;
    for (bool bMore = store.GetFirst(contact); bMore; bMore = store.GetNext(contact))
        contacts.push_back(contact);
    return contacts;
}

bool CMainWindowContactDialogs::ContactExists(const std::string& sUserName, uint32_t& uiKind)
{
    Synchronization::CFrameworkLock lock;
    // Cleared first, so that a value left over from the caller neither reaches the lookup nor
    // passes for a found kind.
    uiKind = TContact::kNone;
    return m_window.GetKernelUi().GetContactStore().Exists(sUserName, uiKind);
}

// Returns the new session's id, or -1 when it did not start. Until StartOutbound succeeds the
// unique_ptr owns the session, so the failure path deletes it; after success a delete here would
// destroy an object the kernel still uses.
int32_t CMainWindowContactDialogs::StartSession(
    const std::string& sUserName, Platform::HWND hWnd, Platform::UINT uiMsg)
{
    Synchronization::CFrameworkLock lock;
    auto pSession = std::make_unique<CP2PSession>(StartKernelSessions(), hWnd, uiMsg);
    int32_t iSessionId = -1;
    if (!pSession->StartOutbound(CSendContactsDlg::kSessionKind, sUserName, "", iSessionId, kSessionCleanupMs))
        return -1;
    // The session lives in the kernel's table until its cleanup.
    (void)pSession.release();
    return iSessionId;
}

bool CMainWindowContactDialogs::SendSessionMessage(int32_t iSessionId, CVoipSignalingMessageV2& message)
{
    return GetKernel().SendP2PSessionMessage(iSessionId, message);
}

void CMainWindowContactDialogs::EndSession(int32_t iSessionId, uint32_t uiReason)
{
    GetKernel().EndP2PSession(iSessionId, uiReason);
}

void CMainWindowContactDialogs::GetSessionEndInfo(int32_t iSessionId, uint32_t& uiReason, uint32_t& uiSide)
{
    GetKernel().GetP2PSessionEndInfo(iSessionId, uiReason, uiSide);
}

void CMainWindowContactDialogs::ShowModifyContact(const TContact& contact)
{
    if (!m_pModify)
        m_pModify = std::make_unique<CModifyContactDlg>(*this, &m_window);
    m_pModify->ShowContact(contact, false);
}

// The modify dialog translates itself and is asked whenever it exists. The send dialog is
// translated from outside, which needs a window, so its handle is tested as well.
void CMainWindowContactDialogs::Retranslate()
{
    if (m_pModify)
        m_pModify->Retranslate();
    if (m_pSend && m_pSend->GetSafeHwnd() != Platform::kNoWindow)
        GetTranslator().TranslateWindow(m_pSend.get(), true);
}

// SendMessage returns only after the dialog has handled the message, so the log-off has been dealt
// with there when this returns.
void CMainWindowContactDialogs::BroadcastLoggedOff()
{
    if (m_pModify && m_pModify->GetSafeHwnd() != Platform::kNoWindow)
        m_pModify->SendMessage(GetLoggedOffMessage(), 0, 0);
}

CVoipCommonTypes::ECountry CMainWindowContactDialogs::GetHomeCountry()
{
    return static_cast<CVoipCommonTypes::ECountry>(m_window.GetOwnContact().country);
}

// Unlike in ContactExists, the caller's kind goes into the lookup. Whatever Find leaves in uiFound
// is dropped; the caller gets the result and the contact.
bool CMainWindowContactDialogs::FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact)
{
    Synchronization::CFrameworkLock lock;
    uint32_t uiFound = uiKind;
    return m_window.GetKernelUi().GetContactStore().Find(sUserName, uiFound, contact);
}

void CMainWindowContactDialogs::UpdateContactDetails(const std::string& sPreviousName, const TContact& contact)
{
    GetKernel().UpdateContactDetails(sPreviousName, contact);
}

void CMainWindowContactDialogs::SendClientStats(const CVoipSignalingMessageV2::IEAutoModifyContactStatsV1& stats)
{
    Synchronization::CFrameworkLock lock;
    GetKernel().SendClientStats(stats);
}

} // namespace Zeq::Ng
