// The main window's handling of the kernel's contact, presence and profile
// notifications: rows of the contacts view, presence notices, the own
// profile.
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactMessage.h"
#include "client/stores/ContactStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/EditProfileDlg.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// The "is online" notice's button calls the contact.
constexpr int32_t kCallContactButton = 2;
// Changes that can affect the most-used list start a timer with this delay instead of rebuilding
// it at once.
constexpr UINT kMostUsedRebuildMs = 2000;

constexpr uint32_t IDS_AUTHORIZED_YOU = 810;
constexpr uint32_t IDS_IS_ONLINE = 811;

// Both states count as offline, so a change between them isn't a coming online.
bool IsOffline(int32_t iStatus)
{
    return iStatus == TContact::kStatusOffline || iStatus == TContact::kStatusAppearOffline;
}

} // namespace

// Finds the contact named by the kernel, settles a pending approval with the user, then refreshes
// its row. A name that the store doesn't know ends the method before any row, timer or caller name
// is touched.
void CZeriDarevoDlg::OnContactReceived(const std::string& sUserName, uint32_t uiKind)
{
    CContactStore& store = GetKernelUi().GetContactStore();
    // The given kind first, then a phone, an account and any contact.
    TContact contact;
    bool bFound = false;
    bool bPhoneHit = false;
    // Zero accepts any kind, so it comes last. If "bob" is reported as a phone but stored as an
    // account, the first two tries fail and the third finds him.
    for (const uint32_t uiTry : {uiKind, TContact::kPhone, TContact::kAccount, 0u}) {
        // A fresh copy for each try, since Find takes the kind by reference.
        uint32_t uiFound = uiTry;
        if (store.Find(sUserName, uiFound, contact)) {
            bFound = true;
            bPhoneHit = uiTry == TContact::kPhone;
            break;
        }
    }
    if (!bFound)
        return;
    // A phone contact may have an account contact of the same name.
    TContact account;
    uint32_t uiAccount = TContact::kAccount;
    // Only a phone hit looks for a second contact; an account hit is already the account. The
    // lookup comes before the user is asked anything.
    const bool bAccountToo = bPhoneHit && store.Find(sUserName, uiAccount, account);
    // A request to approve asks the user first; a refused one gets no row.
    const bool bRefused = contact.status == TContact::kStatusAsksForApproval && AnswerContactRequest(contact);
    if (!bRefused)
        m_pContactsView->RefreshContact(sUserName, contact.kind, "");
    // Judged apart from the phone contact, so refusing one doesn't hold back the other's row.
    if (bAccountToo && !(account.status == TContact::kStatusAsksForApproval && AnswerContactRequest(account)))
        m_pContactsView->RefreshContact(sUserName, account.kind, "");
    StartTimer(kMostUsedTimer, kMostUsedRebuildMs);
    // A new contact may name a caller shown only by number.
    m_pCalls->UpdateCallerNames();
}

// Shows at most one notice, then updates the offline mark, the row and the chat windows, in that
// order. An approval notice takes precedence over the online one, and each can be switched off in
// the profile.
void CZeriDarevoDlg::OnContactStatusChange(const TKernelStatusPayload& change)
{
    CContactStore& store = GetKernelUi().GetContactStore();
    uint32_t uiKind = change.uiKind;
    if (change.iPreviousStatus == TContact::kStatusWaitingForApproval
        && m_profile.GetProfileInt("Notifications", "AuthorizesMe", 1) != 0) {
        ShowNotice(FormatPopupText(LoadTranslatedString(IDS_AUTHORIZED_YOU), change.sUserName), nullptr);
    } else if (!change.bSecondStatusByte && change.iNewStatus == TContact::kStatusOnline
        && IsOffline(change.iPreviousStatus)
        && m_profile.GetProfileInt("Notifications", "ComesOnline", 1) != 0
        && store.WasOfflineLongerThan5Min(change.sUserName, uiKind)) {
        TContact contact;
        uint32_t uiFound = change.uiKind;
        // The notice falls back to the user name when the contact is unknown or has no display
        // name.
        std::string sName = change.sUserName;
        if (store.Find(change.sUserName, uiFound, contact) && !contact.displayName.empty())
            sName = contact.displayName;
        TTaskbarButton button;
        button.iCommand = kCallContactButton;
        button.sCaption = "C";
        // The button carries the user name even when the notice shows a display name, so pressing
        // it still identifies the contact.
        button.sText = change.sUserName;
        button.hBitmap = GetCallBackImage();
        ShowNotice(FormatPopupText(LoadTranslatedString(IDS_IS_ONLINE), sName), &button);
    }
    if (IsOffline(change.iNewStatus)) {
        // Set anew because the variable was handed to the store in the condition above.
        uiKind = change.uiKind;
        store.MarkWentOffline(change.sUserName, uiKind);
    }
    m_pContactsView->RefreshContact(change.sUserName, change.uiKind, "");
    // Sent, not posted: the chat windows read the payload while it lives.
    GetChatWindows().Broadcast(kKernelMsg, msgCONTACT_STATUS_CHANGE, reinterpret_cast<LPARAM>(&change));
}

// Takes over only the parts the message contains and leaves the others of the own contact as they
// were. The contact is updated first because the phone list is filled from it, and the list is
// filled before the panes refresh their caller ids.
void CZeriDarevoDlg::OnProfileChange(const CVoipSignalingMessageV2* pMessage)
{
    if (pMessage == nullptr)
        return;
    if (pMessage->HasUserInfoV2)
        UserInfoToContact(*pMessage, m_ownContact, nullptr);
    if (pMessage->HasForwardInfoV1)
        m_ownContact.SetForwardInfo(&pMessage->ForwardInfoV1);
    if (pMessage->HasVerificationInfoV1)
        m_ownContact.numberVerified = pMessage->VerificationInfoV1.aFlags;
    CPhoneInfoList::GetInstance().FillFromContact(m_ownContact, GetKernelUi().GetCallerIdForCalls());
    GetDirectCallPane().RefreshCallerIds();
    UpdateWindowTitle();
    GetSmsPane().RefreshCallerIdList();
    // Sent rather than posted, so an open editor has refreshed before this returns.
    if (CEditProfileDlg* pEditor = CEditProfileDlg::GetRunning())
        pEditor->SendMessage(CEditProfileDlg::kRefreshMsg);
}

// Sends each notification to its handler or straight to the contacts view. Each payload is checked
// by its dynamic type, so a null or unexpected one skips the work for that code without failing.
LRESULT CZeriDarevoDlg::OnContactEvent(WPARAM wParam, LPARAM lParam, const TPayload* pPayload)
{
    switch (wParam) {
    case msgCONTACT_RECEIVED:
        if (const auto* pName = dynamic_cast<const TKernelTextAndValuePayload*>(pPayload)) {
            OnContactReceived(pName->sText, uint32_t(pName->iValue));
            RequestDisplayPicture(pName->sText);
        }
        break;
    case msgCONTACTGROUP_RECEIVED:
        // The one case that reads lParam: the group's number comes there and not in the payload.
        if (TContactGroup group; GetKernelUi().GetContactGroupStore().Find(int32_t(lParam), group))
            m_pContactsView->RefreshGroup(group.number);
        break;
    case msgCONTACT_STATUS_CHANGE:
        if (const auto* pChange = dynamic_cast<const TKernelStatusPayload*>(pPayload)) {
            OnContactStatusChange(*pChange);
            RequestDisplayPicture(pChange->sUserName);
        }
        break;
    case msgCONTACT_DISPLAYPICTURE_CHANGE:
        if (const auto* pName = dynamic_cast<const TKernelTextPayload*>(pPayload))
            RequestDisplayPicture(pName->sText);
        break;
    case msgCONTACT_PROFILE_CHANGE:
        if (const auto* pChange = dynamic_cast<const TKernelProfileChangePayload*>(pPayload)) {
            // The former name goes along so that a renamed contact's existing row can be matched.
            m_pContactsView->RefreshContact(pChange->sUserName, pChange->contact.kind, pChange->sPreviousName);
            StartTimer(kMostUsedTimer, kMostUsedRebuildMs);
        }
        break;
    case msgCONTACTGROUP_CHANGE:
        if (const auto* pGroup = dynamic_cast<const TKernelGroupPayload*>(pPayload))
            m_pContactsView->RefreshGroup(pGroup->group.number);
        break;
    case msgCONTACT_NAME_CHANGE:
    case msgCONTACT_GROUP_CHANGE:
        if (const CVoipSignalingMessageV2* pMessage = KernelMessageOf(pPayload); pMessage && pMessage->HasUsernameV1)
            m_pContactsView->RefreshContact(pMessage->UsernameV1.sUsername,
                pMessage->HasContactTypeV1 ? uint32_t(pMessage->ContactTypeV1.eContactType) : 0, "");
        break;
    case msgCONTACT_DELETED:
        if (const auto* pContact = dynamic_cast<const TKernelContactPayload*>(pPayload)) {
            m_pContactsView->RemoveContact(pContact->contact.userName, pContact->contact.kind);
            StartTimer(kMostUsedTimer, kMostUsedRebuildMs);
        }
        break;
    case msgCONTACTGROUP_DELETED:
        if (const auto* pGroup = dynamic_cast<const TKernelGroupPayload*>(pPayload))
            m_pContactsView->RemoveGroup(pGroup->group.number);
        break;
    case msgPROFILE_CHANGE:
        OnProfileChange(KernelMessageOf(pPayload));
        break;
    default:
        break;
    }
    // Runs for every code, including unknown ones and those whose payload didn't fit.
    UpdateStartPaneContactCount();
    return 0;
}

} // namespace Zeq::Ng
