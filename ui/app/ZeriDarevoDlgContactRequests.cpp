// Contact requests both ways and the contact profile dialog: the outgoing
// request's personal message, the approval of an incoming request, the
// log-off that ends an open approval, and the one profile dialog every
// window shows contacts in.
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowContactDialogs.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/contacts/ApproveContactOutDlg.h"
#include "ui/contacts/ContactRequestTexts.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int32_t kCallNumber = 2;

} // namespace

// Stands between the profile dialog and the main window: what the user does in the dialog becomes
// a call on the window. It keeps a plain reference, so it must not outlive the window, which owns
// it through m_pProfileOwner.
class CZeriDarevoDlg::CProfileOwner final : public IProfileOwner
{
public:
    explicit CProfileOwner(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    void CallNumberFromProfile(const std::string& sNumber) override
    {
        CCallControl::TCallRequest request;
        request.iKind = kCallNumber;
        request.sDestination = sNumber;
        m_window.GetCallControl().StartCall(request);
    }
    void AskAddContact(const TContact& contact) override { m_window.AskAddContact(contact); }
    void RequestDisplayPicture(const std::string& sUserName) override { m_window.RequestDisplayPicture(sUserName); }

private:
    CZeriDarevoDlg& m_window;
};

// Makes the owner before the dialog, because the dialog gets it as a raw pointer. Until this has
// run, ShowContactProfile and CloseContactProfileDialog find a null pointer and do nothing.
void CZeriDarevoDlg::CreateProfileDialog()
{
    m_pProfileOwner = std::make_unique<CProfileOwner>(*this);
    m_pProfileDlg = std::make_unique<CProfileDlg>(m_pProfileOwner.get());
    // The lambda looks at m_today each time it is called, not once here, so a date source set
    // after the dialog was made still counts. Without one the local date is used.
    m_pProfileDlg->SetToday([this] { return m_today ? m_today() : LocalToday(); });
    m_pProfileDlg->Create(this);
}

void CZeriDarevoDlg::ShowContactProfile(const TContact& contact, bool bOfferAdd)
{
    if (m_pProfileDlg != nullptr)
        m_pProfileDlg->ShowContact(this, &contact, bOfferAdd);
}

void CZeriDarevoDlg::CloseContactProfileDialog()
{
    if (m_pProfileDlg != nullptr && m_pProfileDlg->GetSafeHwnd() != kNoWindow)
        m_pProfileDlg->EndDialog(IDCANCEL);
}

// Shows the outgoing request dialog modally and returns true only when the user confirmed it and
// SendContactRequest succeeded. A contact without a user name is turned down before any dialog
// shows.
bool CZeriDarevoDlg::AskAddContact(const TContact& contact)
{
    if (contact.userName.empty())
        return false;
    CApproveContactOutDlg dialog;
    dialog.SetContact(contact.displayName, contact.userName);
    {
        // The framework lock is given up only for this block: DoModal returns when the user
        // answers, and holding the lock that long would keep others waiting for it.
        Synchronization::CFrameworkLockRelease unlocked;
        // The dialog lives on the stack, so the pointer is valid only while DoModal runs and is
        // cleared before the result is looked at.
        m_pRequestDlg = &dialog;
        const INT_PTR iResult = dialog.DoModal();
        m_pRequestDlg = nullptr;
        if (iResult != IDOK)
            return false;
    }
    // The caller's contact is const, so the typed message goes into a copy. RequestTextToSend
    // decides what is sent: a default text left as it was goes out as no text at all.
    TContact request = contact;
    request.approvalText = RequestTextToSend(dialog.GetMessage());
    return SendContactRequest(request);
}

// Returns false when the request was accepted and true when it was refused or left open by a
// log-off. BroadcastLoggedOff reaches the dialog through m_pApprovalDlg while this method waits in
// DoModal.
bool CZeriDarevoDlg::AnswerContactRequest(const TContact& contact)
{
    BringToFront();
    CApproveContactInDlg dialog(this, m_pProfileDlg.get());
    dialog.SetContact(contact);
    // Declared outside the block so that the answer is acted on after the block's lock release has
    // ended.
    INT_PTR iResult = IDCANCEL;
    {
        Synchronization::CFrameworkLockRelease unlocked;
        m_pApprovalDlg = &dialog;
        iResult = dialog.DoModal();
        m_pApprovalDlg = nullptr;
    }
    if (iResult == IDOK) {
        GetKernelUi().AcceptContactRequest(contact.userName, contact.kind);
        return false;
    }
    // "No" refuses the request; after a log-off it stays unanswered.
    if (iResult != CApproveContactInDlg::kLoggedOffResult)
        GetKernelUi().RemoveContact(contact.userName, contact.kind);
    return true;
}

// Tells the open contact dialogs first, then the approval dialog if one shows.
// AnswerContactRequest, still waiting further up the stack, then gets kLoggedOffResult and sends
// the kernel nothing.
void CZeriDarevoDlg::BroadcastLoggedOff()
{
    if (m_pContactDialogs)
        m_pContactDialogs->BroadcastLoggedOff();
    // Posted and sent, as the dialogs watch for both.
    if (m_pApprovalDlg == nullptr || m_pApprovalDlg->GetSafeHwnd() == kNoWindow)
        return;
    // The post only queues the message, while the send runs the dialog's handler before it
    // returns. Posting first makes sure the window is still there to take it.
    m_pApprovalDlg->PostMessage(GetLoggedOffMessage(), 0, 0);
    m_pApprovalDlg->SendMessage(GetLoggedOffMessage(), 0, 0);
}

} // namespace Zeq::Ng
