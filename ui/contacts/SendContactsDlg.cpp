/*
 * Sends chosen contacts to other users, over one session per recipient. Show fills the lists, the
 * user moves rows to the send list, and OnSend copies the chosen names into a record for each
 * recipient and starts its session. Session events come back as window messages; once a session is
 * up, SendNext sends one contact per timer tick and ends the session when no names are left. The
 * records in m_recipients, found by session id, tie events and timers together. Cancelling just
 * hides the window, so running sessions go on.
 */
#include "ui/contacts/SendContactsDlg.h"

#include <algorithm>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "client/stores/ContactMessage.h"
#include "client/calls/P2PSession.h"
#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Screen.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/WindowPositions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_NOT_LOGGED_ON = 211;
constexpr uint32_t IDS_PEER_TOO_OLD = 578;
constexpr uint32_t IDS_NO_SUCH_USER = 579;
constexpr uint32_t IDS_NOT_ON_LINE = 580;
constexpr uint32_t IDS_PEER_BUSY = 585;
constexpr const char* kPositionName = "SendContacts";
constexpr uint16_t kResultNoSuchUser = 3;
constexpr uint16_t kResultNotLoggedOn = 7;
constexpr uint16_t kResultUnsupported = 13;
// The other side was receiving contacts from someone else.
constexpr uint32_t kEndReasonBusy = 2;
constexpr uint32_t kEndSidePeer = 5;
constexpr uint32_t kEndReason = 1;
constexpr int32_t kStatusOffline = 2;
constexpr const char* kBlanks = " \t";

// Cuts blanks and tabs at both ends and keeps those inside. For " bob" the first other character
// is at 1 and the last at 3, so 3 characters are taken. A text of blanks alone gives an empty
// string.
std::string TrimBlanks(const std::string& sText)
{
    const size_t uiFirst = sText.find_first_not_of(kBlanks);
    if (uiFirst == std::string::npos)
        return {};
    return sText.substr(uiFirst, sText.find_last_not_of(kBlanks) - uiFirst + 1);
}

} // namespace

// A double-click in either list runs the same handler as the Add or Remove button, so it moves the
// selected rows.
BEGIN_MESSAGE_MAP(CSendContactsDlg, CCaptionDialog)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_BN_CLICKED(CSendContactsDlg::kAddButton, OnAdd)
ON_BN_CLICKED(CSendContactsDlg::kRemoveButton, OnRemove)
ON_BN_CLICKED(CSendContactsDlg::kSendButton, OnSend)
ON_LBN_DBLCLK(CSendContactsDlg::kAllListId, OnAdd)
ON_LBN_DBLCLK(CSendContactsDlg::kSendListId, OnRemove)
ON_EN_CHANGE(CSendContactsDlg::kRecipientsId, OnRecipientsChanged)
ON_MESSAGE(CSendContactsDlg::kSessionMsg, OnSessionEvent)
END_MESSAGE_MAP()

CSendContactsDlg::CSendContactsDlg(ISendContactsKernel& kernel, CWnd* pOwnerWindow)
    : CCaptionDialog(IDD, pOwnerWindow)
    , m_kernel(kernel)
    , m_pOwnerWindow(pOwnerWindow)
{
}

// Sessions still on record are ended first, as nobody will receive their events. The window is
// destroyed here, while the members that OnDestroy uses still exist.
CSendContactsDlg::~CSendContactsDlg()
{
    for (const auto& pRecipient : m_recipients) {
        if (pRecipient->iSessionId != kNoSession)
            m_kernel.EndSession(pRecipient->iSessionId, kEndReason);
    }
    DestroyWindow();
}

// The display name comes first, then the description built from the other names, then the bare
// user name. The user name follows in brackets unless it is the whole text: "Bobby" for user bob
// gives "Bobby (bob)".
std::string CSendContactsDlg::RowText(const TContact& contact)
{
    if (!contact.displayName.empty())
        return contact.displayName + " (" + contact.userName + ")";
    if (contact.firstName.empty() && contact.middleName.empty() && contact.lastName.empty() && contact.company.empty())
        return contact.userName;
    std::string sDescription;
    FormatContactDescription(sDescription, contact, "FMLC");
    return sDescription != contact.userName ? sDescription + " (" + contact.userName + ")" : sDescription;
}

// Splits at semicolons and drops empty pieces: "ann; bob;;" gives "ann" and "bob". Duplicates
// stay, so a name entered twice gets two sessions.
std::vector<std::string> CSendContactsDlg::SplitRecipients(const std::string& sText)
{
    std::vector<std::string> names;
    size_t uiStart = 0;
    while (uiStart <= sText.size()) {
        // Without a further semicolon, find returns npos and min turns that into the text's end;
        // uiStart then passes the end and the loop stops.
        const size_t uiEnd = std::min(sText.find(';', uiStart), sText.size());
        std::string sName = TrimBlanks(sText.substr(uiStart, uiEnd - uiStart));
        if (!sName.empty())
            names.push_back(std::move(sName));
        uiStart = uiEnd + 1;
    }
    return names;
}

void CSendContactsDlg::BuildMessage(
    const TContact& contact, const std::string& sRecipient, CVoipSignalingMessageV2& message)
{
    message.HasHeader = true;
    message.Header.sUsername = sRecipient;
    message.HasUserInfoV2 = true;
    ContactToUserInfo(contact, &message, nullptr);
    // The receiver learns who the contact is, not how the sender reaches it.
    CVoipSignalingMessageV2::IEUserInfoV2& info = message.UserInfoV2;
    // This and the clearing below must follow ContactToUserInfo, or the conversion could write the
    // contact's values back. Phone entries keep their places and lose just type and number.
    info.eStatus = static_cast<CVoipSignalingMessageV2::EUserStatus>(kStatusOffline);
    info.sLastText.clear();
    for (auto& number : info.aPhoneNumbers) {
        number.eType = static_cast<CVoipSignalingMessageV2::EPhoneNrType>(0);
        number.sNumber.clear();
    }
}

void CSendContactsDlg::DoDataExchange(CDataExchange* pDX)
{
    CCaptionDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kAllListId, m_all);
    DDX_Control(pDX, kSendListId, m_send);
    DDX_Control(pDX, kRecipientsId, m_recipientsEdit);
    // Works both ways: UpdateData(true) in OnSend reads the field into m_sRecipients.
    DDX_Text(pDX, kRecipientsId, m_sRecipients);
}

bool CSendContactsDlg::OnInitDialog()
{
    CCaptionDialog::OnInitDialog();
    if (IApplicationServices* pServices = GetApplicationServices())
        pServices->SetDialogIcons(*this);
    // With no stored position the window is centred in the work area: one 400 wide in an area 1920
    // wide starts 760 from its left edge. SWP_NOSIZE makes the two zero sizes count for nothing.
    if (!RestoreWindowPosition(this, kPositionName, false)) {
        const RECT area = GetScreen().GetWorkArea();
        RECT window {};
        GetWindowRect(&window);
        SetWindowPos(nullptr, area.left + (area.Width() - window.Width()) / 2,
            area.top + (area.Height() - window.Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    GetTranslator().TranslateWindow(this, false);
    FillLists();
    return true;
}

void CSendContactsDlg::Show(const std::string& sRecipients)
{
    // Set before Create, because OnInitDialog already fills the recipients field from it.
    m_sRecipients = sRecipients;
    if (GetSafeHwnd() == kNoWindow && !Create(IDD, m_pOwnerWindow))
        return;
    // An existing window is reused and starts over with fresh lists. Sessions under way are not
    // affected, as each record has its own copy of the names.
    FillLists();
    ShowWindow(SW_SHOW);
}

void CSendContactsDlg::FillLists()
{
    // Both lists are emptied before m_rowNames, because their rows hold pointers to the strings it
    // owns.
    m_all.ResetContent();
    m_send.ResetContent();
    m_rowNames.clear();
    m_recipientsEdit.SetFocus();
    GetDlgItem(kSendButton)->EnableWindow(false);
    for (const TContact& contact : m_kernel.GetContacts())
        AddRow(m_all, RowText(contact), contact.userName);
    SetDlgItemText(kRecipientsId, m_sRecipients);
    // The whole text is selected, so typing replaces the suggested recipients.
    if (!m_sRecipients.empty())
        m_recipientsEdit.SetSel(0, -1);
}

void CSendContactsDlg::AddRow(CListBox& list, const std::string& sText, const std::string& sUserName)
{
    // The row's data is a plain pointer to this string. Holding each string through its own
    // unique_ptr keeps its address fixed while the vector grows; it lives until the next
    // FillLists.
    m_rowNames.push_back(std::make_unique<std::string>(sUserName));
    const int iRow = list.AddString(sText);
    if (iRow >= 0)
        list.SetItemData(iRow, reinterpret_cast<uintptr_t>(m_rowNames.back().get()));
}

void CSendContactsDlg::MoveRows(CListBox& from, CListBox& to)
{
    // Runs from the bottom up, so that deleting a row does not shift those still to be visited.
    // With rows 1 and 3 selected, 3 goes first and 1 is still row 1.
    for (int i = from.GetCount() - 1; i >= 0; --i) {
        if (from.GetSel(i) <= 0)
            continue;
        std::string sText;
        from.GetText(i, sText);
        // The pointer to the user name moves along with the row; m_rowNames stays the owner,
        // whichever list shows it.
        const uintptr_t uiData = from.GetItemData(i);
        const int iRow = to.AddString(sText);
        if (iRow >= 0)
            to.SetItemData(iRow, uiData);
        from.DeleteString(i);
    }
    UpdateSendButton();
}

void CSendContactsDlg::UpdateSendButton()
{
    // Also refreshes m_sRecipients from the field, so the test below uses the current text.
    m_sRecipients = GetDlgItemText(kRecipientsId);
    GetDlgItem(kSendButton)->EnableWindow(m_send.GetCount() > 0 && !m_sRecipients.empty());
}

void CSendContactsDlg::OnCancel()
{
    // Hiding keeps the window handle, which running sessions and their timers need for their
    // messages.
    ShowWindow(SW_HIDE);
}

void CSendContactsDlg::OnDestroy()
{
    // The timers belong to this window, so they are stopped while the session ids that make up
    // their numbers are still known.
    for (const auto& pRecipient : m_recipients) {
        if (pRecipient->iSessionId != kNoSession)
            KillTimer(kPaceTimerBase + static_cast<UINT_PTR>(pRecipient->iSessionId));
    }
    SaveWindowPosition(this, kPositionName, false);
    CCaptionDialog::OnDestroy();
}

void CSendContactsDlg::OnSend()
{
    if (!m_kernel.IsLoggedOn()) {
        AppMessageBox(this, LoadTranslatedString(IDS_NOT_LOGGED_ON), nullptr, MB_OK);
        return;
    }
    UpdateData(true);
    // What is chosen now goes, whatever the lists show when a session is up.
    std::vector<std::string> chosen;
    for (int i = 0; i < m_send.GetCount(); ++i) {
        if (const auto* psName = reinterpret_cast<const std::string*>(m_send.GetItemData(i)))
            chosen.push_back(*psName);
    }
    for (const std::string& sName : SplitRecipients(m_sRecipients)) {
        uint32_t uiKind = 0;
        // Names that are not contacts, or are contacts of another kind, are passed over without a
        // message.
        if (!m_kernel.ContactExists(sName, uiKind) || uiKind != TContact::kAccount)
            continue;
        auto pRecipient = std::make_unique<TSessionInfo>();
        pRecipient->sUserName = sName;
        pRecipient->pending = chosen;
        // The session reports to this window with kSessionMsg, and its events carry the id kept
        // here.
        pRecipient->iSessionId = m_kernel.StartSession(sName, GetSafeHwnd(), kSessionMsg);
        // A session that did not start leaves nothing to wait for.
        if (pRecipient->iSessionId != kNoSession)
            m_recipients.push_back(std::move(pRecipient));
    }
}

// The pointer stays good while other records come and go, since each is held by its own
// unique_ptr; it ends when ForgetRecipient erases this one.
CSendContactsDlg::TSessionInfo* CSendContactsDlg::FindRecipient(int32_t iSessionId)
{
    if (iSessionId == kNoSession)
        return nullptr;
    for (const auto& pRecipient : m_recipients) {
        if (pRecipient->iSessionId == iSessionId)
            return pRecipient.get();
    }
    return nullptr;
}

LRESULT CSendContactsDlg::OnSessionEvent(WPARAM wParam, LPARAM)
{
    // Takes over the payload for the length of this call; pMessage points into it and must not be
    // kept.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto* pNotification = dynamic_cast<const CP2PSession::TNotification*>(pPayload.get());
    if (pNotification == nullptr)
        return 0;
    const int32_t iSessionId = pNotification->iCallId;
    const CVoipSignalingMessageV2* pMessage = pNotification->pMessage.get();
    switch (static_cast<uint32_t>(wParam)) {
    // More than one of these can arrive for a session; StartSending ignores the later ones.
    case CP2PSession::ntfConnected:
    case CP2PSession::ntfActive:
    case CP2PSession::ntfDirectTimedOut:
        StartSending(iSessionId);
        break;
    case CP2PSession::ntfFailed: {
        // A failure without a result code shows nothing. The recipient's record is not removed
        // here; that happens on ntfEnded.
        if (pMessage == nullptr || !pMessage->HasResultV1)
            break;
        const TSessionInfo* pRecipient = FindRecipient(iSessionId);
        const uint16_t uiResult = pMessage->ResultV1.uiResultCode;
        if ((uiResult == kResultNoSuchUser || uiResult == kResultNotLoggedOn) && pRecipient != nullptr) {
            const uint32_t uiText = uiResult == kResultNoSuchUser ? IDS_NO_SUCH_USER : IDS_NOT_ON_LINE;
            AppMessageBox(this, FormatTranslatedString(uiText, pRecipient->sUserName.c_str()), nullptr,
                MB_OK | MB_ICONERROR);
        } else if (uiResult == kResultUnsupported) {
            AppMessageBox(this, LoadTranslatedString(IDS_PEER_TOO_OLD), nullptr, MB_OK);
        }
        break;
    }
    case CP2PSession::ntfEnded: {
        // Both start at 0, which matches neither constant compared below.
        uint32_t uiReason = 0;
        uint32_t uiSide = 0;
        m_kernel.GetSessionEndInfo(iSessionId, uiReason, uiSide);
        const TSessionInfo* pRecipient = FindRecipient(iSessionId);
        // The text needs the recipient's name, so the message comes before ForgetRecipient erases
        // the record.
        if (uiReason == kEndReasonBusy && uiSide == kEndSidePeer && pRecipient != nullptr)
            AppMessageBox(this, FormatTranslatedString(IDS_PEER_BUSY, pRecipient->sUserName.c_str()), nullptr,
                MB_OK | MB_ICONWARNING);
        ForgetRecipient(iSessionId);
        break;
    }
    default:
        break;
    }
    return 0;
}

void CSendContactsDlg::StartSending(int32_t iSessionId)
{
    TSessionInfo* pRecipient = FindRecipient(iSessionId);
    // Connected, then active: the contacts go once.
    if (pRecipient == nullptr || pRecipient->bStarted || iSessionId < 0)
        return;
    pRecipient->bStarted = true;
    SendNext(*pRecipient);
    // The window hides as soon as the first recipient's transfer begins; the timers go on driving
    // it and the others.
    ShowWindow(SW_HIDE);
}

void CSendContactsDlg::SendNext(TSessionInfo& recipient)
{
    const UINT_PTR uiTimer = kPaceTimerBase + static_cast<UINT_PTR>(recipient.iSessionId);
    // The timer is stopped on entry and set again only if names remain, so a pause runs from the
    // end of one send to the next.
    KillTimer(uiTimer);
    // Names no longer stored are skipped without a pause.
    while (!recipient.pending.empty()) {
        // A copy, because the erase below would destroy a string held by reference.
        const std::string sName = recipient.pending.front();
        recipient.pending.erase(recipient.pending.begin());
        TContact contact;
        if (!m_kernel.FindContact(sName, TContact::kNone, contact))
            continue;
        CVoipSignalingMessageV2 message;
        BuildMessage(contact, recipient.sUserName, message);
        m_kernel.SendSessionMessage(recipient.iSessionId, message);
        break;
    }
    // Ends the session right after the last contact, or when the remaining names were all skipped.
    // With ann, bob and carol queued and bob no longer stored, the first call sends ann and sets
    // the timer; the next skips bob, sends carol and ends the session.
    if (recipient.pending.empty())
        m_kernel.EndSession(recipient.iSessionId, kEndReason);
    else
        SetTimer(uiTimer, kPaceMs);
}

void CSendContactsDlg::OnTimer(UINT_PTR uiIdEvent)
{
    if (uiIdEvent < kPaceTimerBase)
        return;
    // Reverses the sum made in SendNext: timer kPaceTimerBase + 7 belongs to session 7. A timer
    // whose session is no longer on record is stopped.
    TSessionInfo* pRecipient = FindRecipient(static_cast<int32_t>(uiIdEvent - kPaceTimerBase));
    if (pRecipient != nullptr && pRecipient->bStarted)
        SendNext(*pRecipient);
    else
        KillTimer(uiIdEvent);
}

void CSendContactsDlg::ForgetRecipient(int32_t iSessionId)
{
    // The timer goes with the record, so no tick is left for a session that has ended. An unknown
    // id erases nothing.
    if (iSessionId != kNoSession)
        KillTimer(kPaceTimerBase + static_cast<UINT_PTR>(iSessionId));
    std::erase_if(m_recipients, [&](const auto& pRecipient) { return pRecipient->iSessionId == iSessionId; });
}

} // namespace Zeq::Ng
