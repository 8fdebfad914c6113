// The contacts pane's tooltips and the charge information of a number.
#include "client/kernel/KernelNotifications.h"
#include "client/stores/ContactStore.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/contacts/ChargeText.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/ContactTooltip.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

namespace {

// OnChargeAnswer drops an answer whose header carries another message type.
constexpr uint32_t kChargeAnswerType = 134;
constexpr int32_t kKindCall = 1;
constexpr int32_t kKindPhoneToPhone = 4;

} // namespace

// The host gets first refusal on key presses, and a key it takes goes no further. Mouse moves are
// only watched here and still pass on to the base class.
bool CChildDlgContacts::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && m_pPaneHost != nullptr && m_pPaneHost->TranslateShortcutKey(pMsg))
        return true;
    // The list still gets the move: its hover and drags need it.
    if (pMsg->message == WM_MOUSEMOVE && pMsg->hwnd == m_list.GetSafeHwnd() && pMsg->hwnd != kNoWindow)
        UpdateHover(POINT {GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)});
    return CSkinDialog::PreTranslateMessage(pMsg);
}

void CChildDlgContacts::UpdateHover(POINT point)
{
    THover hover;
    // No tip during a drag.
    hover.pItem = m_list.IsDragging() ? nullptr : m_list.HitTest(point);
    if (hover.pItem != nullptr) {
        hover.bOverSms = m_list.IsOverSmsMark(point);
        hover.bOverChat = m_list.IsOverChatMark(point);
        m_list.IsOverNumber(point, &hover.sNumber);
        m_list.IsOverGlobe(point, &hover.sGlobeNumber);
    }
    // The comparison must come before m_hover is overwritten. The tooltip is rebuilt only on a
    // change, while the charge check below runs on every move and filters repeats itself.
    const bool bChanged = !(hover == m_hover);
    m_hover = hover;
    // Forgetting the number along with the text lets a later hover over the same number ask again.
    if (m_pPaneHost == nullptr || !m_pPaneHost->WantsChargeInfo()) {
        m_sCharge.clear();
        m_sChargeNumber.clear();
    } else if (!hover.sNumber.empty()) {
        UpdateChargeRequest(hover.sNumber, kKindCall);
    } else if (!hover.sGlobeNumber.empty()) {
        UpdateChargeRequest(hover.sGlobeNumber, kKindPhoneToPhone);
    } else {
        m_sCharge.clear();
        m_sChargeNumber.clear();
    }
    if (bChanged)
        ShowTooltip();
}

// Keeps one question open at a time, with m_uiChargeQuery 0 meaning none. The old text is dropped
// at once, so a new number never shows the previous number's charge.
void CChildDlgContacts::UpdateChargeRequest(const std::string& sNumber, int32_t iKind)
{
    // The same number of the same kind was asked for already.
    if (sNumber == m_sChargeNumber && iKind == m_iChargeKind)
        return;
    m_sCharge.clear();
    m_sChargeNumber = sNumber;
    m_iChargeKind = iKind;
    // The old question must be cancelled before its id is lost, because the host writes the new id
    // into the same field.
    if (m_uiChargeQuery != 0)
        m_pPaneHost->CancelRequest(m_uiChargeQuery);
    m_uiChargeQuery = 0;
    if (!m_pPaneHost->RequestChargeInfo(m_hWnd, kChargeAnswer, m_uiChargeQuery, iKind, sNumber))
        m_uiChargeQuery = 0;
}

void CChildDlgContacts::ShowTooltip()
{
    m_sTooltip.clear();
    const TItem* pItem = m_hover.pItem;
    // The hover keeps a plain pointer from the last mouse move. A charge answer can arrive after
    // that row was deleted, so the model is asked before the pointer is read.
    if (pItem != nullptr && m_list.Model().ContainsItem(pItem)) {
        TTooltipRow row;
        row.iKind = CContactListModel::GetItemKind(pItem);
        row.sUserName = CContactListModel::GetUserName(pItem);
        row.sDestination = CContactListModel::GetDestination(pItem);
        bool bFirstFlag = false;
        CContactListModel::GetContactFlags(pItem, &row.bPresenceShown, &bFirstFlag);
        row.bOverSmsMark = m_hover.bOverSms;
        row.bOverChatMark = m_hover.bOverChat;
        row.bOverNumber = !m_hover.sNumber.empty();
        row.bOverGlobe = !m_hover.sGlobeNumber.empty();
        TContact contact;
        const bool bContact = (row.iKind == CContactListModel::kContact || row.iKind == CContactListModel::kMostUsed)
            && FindContact(row.sUserName, static_cast<uint32_t>(CContactListModel::GetItemType(pItem)), contact);
        m_sTooltip = BuildContactTooltip(row, bContact ? &contact : nullptr, m_sCharge, GetEchoTestUserName());
    }
    m_tooltip.Activate(false);
    m_tooltip.UpdateTipText(m_sTooltip, &m_list);
    m_tooltip.Activate(true);
}

// The high word of wParam is the query id and the low word the error. With query 41 open, an
// answer for 40 is dropped, and so is a second one for 41.
LRESULT CChildDlgContacts::OnChargeAnswer(WPARAM wParam, LPARAM)
{
    const auto uiQuery = static_cast<uint16_t>(HIWORD(static_cast<uintptr_t>(wParam)));
    const auto uiError = LOWORD(static_cast<uintptr_t>(wParam));
    // An answer to an older question.
    if (uiQuery != m_uiChargeQuery || m_uiChargeQuery == 0 || m_pPaneHost == nullptr)
        return 0;
    // Error 1 ends the question without a text. Another non-zero error leaves it open.
    if (uiError == 1) {
        m_pPaneHost->CancelRequest(m_uiChargeQuery);
        m_uiChargeQuery = 0;
        return 0;
    }
    const auto* pAnswer = dynamic_cast<const TKernelMessagePayload*>(GetPayload().get());
    if (uiError != 0 || pAnswer == nullptr || pAnswer->pMessage == nullptr
        || pAnswer->pMessage->Header.uiMessageType != kChargeAnswerType)
        return 0;
    // The question is closed before the result is judged, so a refused answer also ends it. Since
    // m_sChargeNumber stays set, moving within the same number doesn't ask again.
    m_pPaneHost->CancelRequest(m_uiChargeQuery);
    m_uiChargeQuery = 0;
    TChargeInfo info;
    const CVoipSignalingMessageV2& answer = *pAnswer->pMessage;
    if (!answer.HasResultV1 || answer.ResultV1.uiResultCode != 1 || !ReadChargeAnswer(answer, info))
        return 0;
    m_sCharge = BuildChargeText(info);
    ShowTooltip();
    return 0;
}

} // namespace Zeq::Ng
