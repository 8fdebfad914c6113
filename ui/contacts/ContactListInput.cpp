// The contact list's keys, mouse and in-place editors.
#include <algorithm>
#include <cstdlib>

#include "client/kernel/TranslatedStrings.h"
#include "platform/TextCodec.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/ScrollBars.h"
#include "ui/app/base/DesktopFunctions.h"
#include "ui/contacts/ContactListCtrl.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

namespace {

// Turns keys, clicks, wheel and timers into changes of selection and open rows, and into messages
// to the owner. PreTranslateMessage sees keys first and offers them to the open editors, then to
// the search edit, before OnKeyDown or type-ahead gets them. StartEditing lays edit fields over
// the selected row and EndEditing hides them and sends the result; names and contact details are
// not changed here. A mouse press is remembered in m_bPressed, m_pressPoint and m_pPressItem, from
// which the release makes a click or a move makes a drag.
constexpr UINT VK_F2 = VK_F1 + 1;
constexpr int kWheelDelta = 120;

bool KeyDown(UINT uiKey)
{
    // The high bit tells that the key is down; the low bit is the toggle state and is left out.
    return (GetKeyState(uiKey) & 0x8000) != 0;
}

// Where each line of a multi-line edit's text starts, in characters.
std::vector<int> LineStarts(const std::string& sText)
{
    // Ends with one entry more than there are lines, as if a break followed the text, so line i
    // runs from starts[i] to starts[i + 1] - 1. "Anna\nM\nBerg" gives 0, 5, 7, 12, and an empty
    // text gives 0, 1: one empty line.
    std::vector<int> starts {0};
    int iChars = 0;
    for (size_t uiAt = 0; uiAt < sText.size();) {
        // Moves uiAt on by a whole code point, so a letter of several bytes counts as one
        // character, as the edit's positions need.
        const char32_t ch = NextUtf8CodePoint(sText, uiAt);
        ++iChars;
        if (ch == U'\n')
            starts.push_back(iChars);
    }
    starts.push_back(iChars + 1);
    return starts;
}

// Empty entries keep their line, so a line's number still tells which field it holds: "Anna", ""
// and "Berg" become "Anna\n\nBerg".
std::string JoinLines(const std::vector<std::string>& lines, std::string_view sBreak)
{
    std::string sText;
    for (size_t i = 0; i < lines.size(); ++i)
        sText += (i > 0 ? std::string(sBreak) : std::string()) + lines[i];
    return sText;
}

// Expects bare line feeds; text that already has "\r\n" would get a second carriage return.
std::string CrLfText(const std::string& sText)
{
    std::string sOut;
    for (const char c : sText) {
        if (c == '\n')
            sOut += '\r';
        sOut += c;
    }
    return sOut;
}

} // namespace

// ---- owner messages ----

void CContactListCtrl::SendOwner(EOwnerMessage eMessage, WPARAM wParam, LPARAM lParam)
{
    const UINT uiMessage = m_messages[static_cast<size_t>(eMessage)];
    if (m_hOwner != kNoWindow && uiMessage != 0)
        Platform::SendNotifyMessage(m_hOwner, uiMessage, wParam, lParam);
}

// The number goes in wParam, null for the marks, and the contact in lParam. Edits and drops
// differ: there the contact is in wParam.
void CContactListCtrl::SendClick(const TItem* pItem, EOwnerMessage eMessage, const std::string* psNumber)
{
    TContactRef contact {CContactListModel::GetUserName(pItem), CContactListModel::GetItemType(pItem)};
    SendOwner(eMessage, reinterpret_cast<WPARAM>(psNumber), reinterpret_cast<LPARAM>(&contact));
}

// ---- selection by keys ----

void CContactListCtrl::SelectAlone(TItem* pItem)
{
    m_model.SelectItem(pItem, true);
    m_model.SetFocusItem(pItem);
    if (CContactListModel::IsHeader(pItem))
        m_model.CollapseAllContacts();
    else
        m_model.ExpandItem(pItem, false, true);
    // Opening and closing rows has changed the list's height, so the scroll range is renewed
    // before the row is scrolled into view.
    UpdateScrollBar();
    EnsureVisible(pItem);
    Invalidate(false);
}

// At either end the selection stays as it is. With nothing selected the model is asked with null,
// and the focus does not go to the search edit even if no row comes back.
void CContactListCtrl::StepSelection(bool bDown)
{
    const TItem* pCurrent = m_model.GetFirstSelected();
    TItem* pNext = bDown ? m_model.GetNextItem(pCurrent) : m_model.GetPrevItem(pCurrent);
    if (pNext == nullptr) {
        // Past the first or last row: on to the search edit.
        if (m_bSearchBoxVisible && pCurrent != nullptr)
            m_editSearch.SetFocus();
        return;
    }
    SelectAlone(pNext);
}

void CContactListCtrl::TypeAhead(char32_t chTyped)
{
    // Setting the same timer again restarts it, so the pause counts from the last letter; when it
    // runs out, OnTimer has the model forget the typed text.
    SetTimer(kTypeAheadTimer, GetKeyboardDelay());
    if (TItem* pFound = m_model.TypeAhead(chTyped))
        SelectAlone(pFound);
}

void CContactListCtrl::OnKeyDown(UINT uiKey, UINT, UINT)
{
    switch (uiKey) {
    case VK_UP:
    case VK_DOWN:
        StepSelection(uiKey == VK_DOWN);
        break;
    case VK_LEFT:
        m_model.CollapseItem(m_model.GetFirstSelected());
        Refresh();
        break;
    case VK_RIGHT:
        m_model.ExpandItem(m_model.GetFirstSelected(), true, true);
        Refresh();
        break;
    case VK_PRIOR:
    case VK_NEXT:
        // Page, Home and End keys go through the scroll bar's own message, so they scroll the view
        // and leave the selection alone.
        SendMessage(WM_VSCROLL, uiKey == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
        break;
    case VK_HOME:
    case VK_END:
        SendMessage(WM_VSCROLL, uiKey == VK_HOME ? SB_TOP : SB_BOTTOM);
        break;
    case VK_F2:
        StartEditing();
        break;
    // Reached when the list itself has the focus while an editor is open, as after Tab past the
    // last line of the values.
    case VK_RETURN:
        EndEditing(true);
        break;
    case VK_ESCAPE:
        if (!m_model.SearchText().empty()) {
            m_editSearch.SetWindowText("");
            SetFilter("");
        }
        break;
    default:
        Default();
        break;
    }
}

bool CContactListCtrl::PreTranslateMessage(MSG* pMsg)
{
    // Comes first, as an open editor needs Enter, Tab and Esc for itself.
    if (HandleEditorKey(*pMsg))
        return true;
    if (pMsg->hwnd == m_editSearch.GetSafeHwnd() && pMsg->message == WM_KEYDOWN) {
        if (pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN) {
            // The focus moves before the step: at the first or last row StepSelection hands it
            // back to the search edit, and the other order would undo that.
            SetFocus();
            StepSelection(pMsg->wParam == VK_DOWN);
            return true;
        }
        if (pMsg->wParam == VK_ESCAPE) {
            m_editSearch.SetWindowText("");
            SetFilter("");
            return true;
        }
        return false;
    }
    if (pMsg->hwnd != m_hWnd || pMsg->message != WM_CHAR)
        return CWnd::PreTranslateMessage(pMsg);
    const auto chTyped = static_cast<char32_t>(pMsg->wParam);
    // Control characters such as Enter, Backspace and Esc are not text to search for.
    if (chTyped < 0x20 || chTyped == 0x7F)
        return false;
    if (m_bSearchBoxVisible) {
        // The letter was meant for the list, so it is put into the edit by hand, and the message
        // ends here. Later letters go straight to the edit, which now has the focus.
        m_editSearch.SetFocus();
        std::string sChar;
        AppendUtf8(sChar, chTyped);
        m_editSearch.ReplaceSel(sChar);
        return true;
    }
    TypeAhead(chTyped);
    return true;
}

// ---- in-place editors ----

void CContactListCtrl::StartEditing()
{
    // Applies an editor still open on another row before m_pEditItem is overwritten.
    EndEditing(true);
    TItem* pItem = m_model.GetFirstSelected();
    if (pItem == nullptr || pItem->pData == nullptr)
        return;
    // Scrolling moves the row, so its rectangles are taken only afterwards.
    EnsureVisible(pItem);
    const TRowRects rects = GetRowRects(pItem);
    m_pEditItem = pItem;
    if (CContactListModel::IsHeader(pItem)) {
        m_editGroupName.SetWindowText(CContactListModel::GetDisplayName(pItem));
        m_editGroupName.SetSel(0, -1);
        m_editGroupName.MoveWindow(rects.rcName);
        m_editGroupName.ShowWindow(SW_SHOW);
        m_editGroupName.SetFocus();
        return;
    }
    const bool bCompany = CContactListModel::GetItemType(pItem) == 2;
    std::string sLabels = LoadTranslatedString(bCompany ? 805 : 770);
    // Leaves "\n" as the only break, the same as in the values beside the labels.
    std::erase(sLabels, '\r');
    m_editLabels.SetWindowText(sLabels);
    std::vector<std::string> values;
    // Type 2 has a fourth line. The values follow the order of GetInfoText's index, and the owner
    // later gets them back in that order.
    for (int i = 0; i < (bCompany ? 4 : 3); ++i)
        values.push_back(CContactListModel::GetInfoText(pItem, i));
    m_editValues.SetWindowText(JoinLines(values, "\n"));
    // The two fields share one pixel column: with rcName.left at 40 the labels span 40 to 125 and
    // the values start at 124.
    m_editLabels.MoveWindow(RECT {rects.rcName.left, rects.rcRow.top, rects.rcName.left + 85, rects.rcName.bottom});
    m_editValues.MoveWindow(RECT {rects.rcName.left + 84, rects.rcRow.top, rects.rcName.right, rects.rcName.bottom});
    m_editLabels.ShowWindow(SW_SHOW);
    m_editValues.ShowWindow(SW_SHOW);
    m_editValues.SetFocus();
    SelectValuesLine(0);
}

// Can be called at any time, since it returns at once when no editor shows. Hiding the fields and
// clearing m_pEditItem come before any message, so a call made while the owner handles that
// message finds nothing left to end.
void CContactListCtrl::EndEditing(bool bApply)
{
    const bool bVisible = m_editGroupName.IsWindowVisible() || m_editLabels.IsWindowVisible()
        || m_editValues.IsWindowVisible();
    if (!bVisible)
        return;
    for (CEdit* pEdit : Editors())
        pEdit->ShowWindow(SW_HIDE);
    TItem* pItem = m_pEditItem;
    m_pEditItem = nullptr;
    // The row may have been removed while its editor was open, so the pointer is looked up in the
    // model before it is used.
    if (pItem == nullptr || !m_model.ContainsItem(pItem) || !bApply)
        return;
    SetFocus();
    if (pItem->eKind == CContactListModel::kGroup) {
        const std::string sName = m_editGroupName.GetWindowText();
        // An unchanged name is no rename.
        if (sName == CContactListModel::GetDisplayName(pItem))
            return;
        int32_t iGroupId = CContactListModel::GetGroupId(pItem);
        SendOwner(kGroupRenamed, reinterpret_cast<WPARAM>(&iGroupId), reinterpret_cast<LPARAM>(&sName));
    } else if (pItem->eKind == CContactListModel::kContact || pItem->eKind == CContactListModel::kMostUsed) {
        // Unlike a group's name, the values are sent even when nothing was changed.
        const std::string sText = CrLfText(m_editValues.GetWindowText());
        TContactRef contact {CContactListModel::GetUserName(pItem), CContactListModel::GetItemType(pItem)};
        SendOwner(kContactEdited, reinterpret_cast<WPARAM>(&contact), reinterpret_cast<LPARAM>(&sText));
    }
}

int CContactListCtrl::ValuesLine() const
{
    int iStart = 0;
    int iEnd = 0;
    m_editValues.GetSel(iStart, iEnd);
    const std::vector<int> starts = LineStarts(m_editValues.GetWindowText());
    int iLine = 0;
    while (iLine + 2 < static_cast<int>(starts.size()) && starts[static_cast<size_t>(iLine) + 1] <= iStart)
        ++iLine;
    return iLine;
}

void CContactListCtrl::SelectValuesLine(int iLine)
{
    const std::vector<int> starts = LineStarts(m_editValues.GetWindowText());
    const auto uiLine = static_cast<size_t>(iLine);
    if (iLine < 0 || uiLine + 1 >= starts.size())
        return;
    // Leaves out the line break, so typing over the selection cannot join two lines. A line number
    // out of range is ignored above.
    m_editValues.SetSel(starts[uiLine], starts[uiLine + 1] - 1);
}

void CContactListCtrl::OnValuesSelChange(NMHDR* pHeader, LRESULT* pResult)
{
    *pResult = 0;
    const CHARRANGE range = reinterpret_cast<const SELCHANGE*>(pHeader)->chrg;
    if (range.cpMin == range.cpMax)
        return;
    const std::vector<int> starts = LineStarts(m_editValues.GetWindowText());
    // The end of the line the selection starts on (before its line break).
    const auto next = std::upper_bound(starts.begin(), starts.end(), range.cpMin);
    const int iLineEnd = next == starts.end() ? range.cpMax : *next - 1;
    if (range.cpMax > iLineEnd)
        m_editValues.SetSel(range.cpMin, iLineEnd);
}

// Returns true when the key is used up and must not reach the edit. The checks keep the number of
// lines fixed, because a value is known only by its line.
bool CContactListCtrl::HandleValuesKey(UINT uiKey)
{
    const bool bShift = KeyDown(VK_SHIFT);
    const int iLine = ValuesLine();
    const int iLines = static_cast<int>(LineStarts(m_editValues.GetWindowText()).size()) - 1;
    switch (uiKey) {
    case VK_TAB:
    case VK_RETURN:
        if (bShift && iLine > 0) {
            SelectValuesLine(iLine - 1);
            return true;
        }
        if (!bShift && iLine + 1 < iLines) {
            SelectValuesLine(iLine + 1);
            return true;
        }
        // Past the last line: Enter applies, Tab leaves the field.
        if (uiKey == VK_RETURN && !bShift)
            EndEditing(true);
        else
            SetFocus();
        return true;
    case VK_BACK:
    case VK_DELETE: {
        int iStart = 0;
        int iEnd = 0;
        m_editValues.GetSel(iStart, iEnd);
        const std::vector<int> starts = LineStarts(m_editValues.GetWindowText());
        // On an empty line the next start is just one further, as with 5 and 6, and both keys are
        // swallowed there.
        const bool bEmptyLine = starts[static_cast<size_t>(iLine) + 1] - 1 == starts[static_cast<size_t>(iLine)];
        // Lines keep their places: a key that would join two is ignored.
        const bool bJoins = iStart == iEnd
            && ((uiKey == VK_BACK && iStart == starts[static_cast<size_t>(iLine)])
                || (uiKey == VK_DELETE && iStart == starts[static_cast<size_t>(iLine) + 1] - 1));
        return bEmptyLine || bJoins;
    }
    case VK_UP:
    case VK_DOWN:
        // With Shift these keys would stretch the selection over several lines.
        return bShift;
    default:
        return false;
    }
}

bool CContactListCtrl::HandleEditorKey(MSG& msg)
{
    const HWND hWnd = msg.hwnd;
    const bool bEditor = hWnd == m_editGroupName.GetSafeHwnd() || hWnd == m_editValues.GetSafeHwnd();
    if (hWnd == m_editLabels.GetSafeHwnd() && hWnd != kNoWindow) {
        // The labels only show.
        return msg.message == WM_KEYDOWN || msg.message == WM_CHAR || msg.message == WM_LBUTTONDOWN
            || msg.message == WM_RBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK;
    }
    // A window not yet created has no handle either, so a message without a window would otherwise
    // seem to belong to an editor.
    if (!bEditor || hWnd == kNoWindow)
        return false;
    if (msg.message == WM_CHAR)
        return msg.wParam == '\r' || msg.wParam == '\t' || msg.wParam == 0x1B;
    if (msg.message != WM_KEYDOWN)
        return false;
    const auto uiKey = static_cast<UINT>(msg.wParam);
    if (uiKey == VK_ESCAPE) {
        EndEditing(false);
        // EndEditing returns before its own SetFocus when nothing is applied, so the focus is
        // given back here.
        SetFocus();
        return true;
    }
    if (hWnd == m_editGroupName.GetSafeHwnd()) {
        if (uiKey != VK_RETURN)
            return false;
        EndEditing(true);
        return true;
    }
    return HandleValuesKey(uiKey);
}

// ---- mouse ----

void CContactListCtrl::OnLButtonDown(UINT uiFlags, POINT point)
{
    // Comes before the hit test, because the owner may change rows in answer to the edit.
    EndEditing(true);
    m_pressPoint = point;
    m_bPressed = true;
    TItem* pItem = HitTest(point);
    m_pPressItem = pItem;
    const bool bCtrl = (uiFlags & MK_CONTROL) != 0;
    const bool bShift = (uiFlags & MK_SHIFT) != 0;
    if (pItem == nullptr) {
        m_model.DeselectAll();
        m_model.CollapseAllContacts();
    } else if (bCtrl || bShift) {
        m_model.ClickSelect(pItem, bCtrl, bShift);
    } else if (m_model.GetSelectedCount() >= 2 && CContactListModel::IsHeader(pItem)) {
        if (pItem->bOpen)
            m_model.CollapseItem(pItem);
        else
            m_model.ExpandItem(pItem, true, false);
    } else if (!pItem->bSelected) {
        m_model.SelectItem(pItem, true);
        m_model.SetFocusItem(pItem);
    }
    SetFocus();
    Refresh();
}

void CContactListCtrl::OnLButtonUp(UINT uiFlags, POINT point)
{
    const bool bWasPressed = m_bPressed;
    m_bPressed = false;
    TItem* pItem = HitTest(point);
    // A click needs press and release on the same row. After a drag m_bPressed is false, so that
    // release ends here.
    if (!bWasPressed || pItem == nullptr || pItem != m_pPressItem || !m_model.ContainsItem(pItem))
        return;
    if (m_hOwner != kNoWindow && !CContactListModel::IsHeader(pItem)) {
        const TRowRects rects = GetRowRects(pItem);
        // Press and release must both lie in the same mark or number, so sliding off it before
        // letting go cancels the click.
        const auto both = [&](const RECT& rect) { return PtInRect(&rect, m_pressPoint) && PtInRect(&rect, point); };
        if (both(rects.rcSmsMark)) {
            SendClick(pItem, kSmsMarkClicked, nullptr);
            return;
        }
        if (both(rects.rcChatMark)) {
            SendClick(pItem, kChatMarkClicked, nullptr);
            return;
        }
        for (size_t i = 0; pItem->bOpen && i < rects.rcNumber.size(); ++i) {
            const std::string sNumber = CContactListModel::GetNumber(pItem, static_cast<int>(i));
            if (both(rects.rcNumber[i]) || both(rects.rcNumberIcon[i])) {
                SendClick(pItem, both(rects.rcNumber[i]) ? kNumberClicked : kGlobeClicked, &sNumber);
                return;
            }
        }
    }
    // Ctrl and Shift clicks have already changed the selection on the press.
    if ((uiFlags & (MK_CONTROL | MK_SHIFT)) != 0)
        return;
    m_model.SelectItem(pItem, true);
    m_model.SetFocusItem(pItem);
    // Only the row's top line opens and closes it; a click in the open panel below leaves it open.
    const RECT header {GetListRect().left, GetItemRect(pItem).top, GetListRect().right,
        GetItemRect(pItem).top + kLineHeight};
    if (PtInRect(&header, point)) {
        if (pItem->bOpen)
            m_model.CollapseItem(pItem);
        else
            m_model.ExpandItem(pItem, true, true);
    }
    UpdateScrollBar();
    EnsureVisible(pItem);
    Invalidate(false);
}

void CContactListCtrl::OnLButtonDblClk(UINT, POINT point)
{
    EndEditing(true);
    SetFocus();
    // The two clicks on a mark are messages of their own, so no double-click is reported as well.
    if (m_hOwner != kNoWindow && (IsOverSmsMark(point) || IsOverChatMark(point)))
        return;
    NMHDR notice;
    notice.hwndFrom = m_hWnd;
    notice.idFrom = GetDlgCtrlID();
    notice.code = NM_DBLCLK;
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_NOTIFY, notice.idFrom, reinterpret_cast<LPARAM>(&notice));
}

void CContactListCtrl::OnRButtonDown(UINT, POINT point)
{
    EndEditing(true);
    if (TItem* pItem = HitTest(point)) {
        // A right click on a selected row keeps the selection, even one of several rows.
        if (!pItem->bSelected) {
            m_model.SelectItem(pItem, true);
            m_model.SetFocusItem(pItem);
            if (!CContactListModel::IsHeader(pItem))
                m_model.ExpandItem(pItem, false, true);
        }
    } else {
        m_model.DeselectAll();
        m_model.CollapseAllContacts();
    }
    Refresh();
    Default();
    SetFocus();
}

LRESULT CContactListCtrl::OnMouseWheel(WPARAM wParam, LPARAM)
{
    const int iDelta = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(wParam)));
    const bool bPages = m_iWheelLines == -1;
    // Multiplies before dividing, so parts of a notch count: 40 with 3 lines per notch gives 1
    // step, and -240 gives 6 steps down. A setting of -1 scrolls by pages, one per notch.
    const int iSteps = std::abs(iDelta) * (bPages ? 1 : m_iWheelLines) / kWheelDelta;
    const UINT uiCode = iDelta > 0 ? (bPages ? SB_PAGEUP : SB_LINEUP) : (bPages ? SB_PAGEDOWN : SB_LINEDOWN);
    for (int i = 0; i < iSteps; ++i)
        SendMessage(WM_VSCROLL, uiCode);
    return 0;
}

void CContactListCtrl::OnMouseMove(UINT uiFlags, POINT point)
{
    const RECT list = GetListRect();
    const bool bInside = PtInRect(&list, point);
    if (bInside && !m_bMouseInside) {
        // Leave tracking ends once the leave message is sent, so it is asked for again at each
        // entry.
        TrackMouseEvent(TME_LEAVE);
        m_bMouseInside = true;
    } else if (!bInside && m_bMouseInside) {
        m_bMouseInside = false;
        Invalidate(false);
    }
    if (m_bPressed && (uiFlags & MK_LBUTTON) != 0 && !m_bDragging
        && (std::abs(point.x - m_pressPoint.x) > 2 || std::abs(point.y - m_pressPoint.y) > 2)) {
        StartDrag(point);
        return;
    }
    UpdateHover(point);
}

void CContactListCtrl::OnMouseLeave()
{
    m_bMouseInside = false;
    // A leave message carries no position, so the cursor is asked for it.
    POINT point = GetCursorPos();
    ScreenToClient(&point);
    UpdateHover(point);
}

void CContactListCtrl::UpdateHover(POINT point)
{
    // Kept for OnTimer, which has no point of its own when the hover time runs out.
    m_hoverPoint = point;
    TItem* pItem = HitTest(point);
    TItem* pHot = pItem != nullptr && CContactListModel::IsHeader(pItem) ? pItem : nullptr;
    if (pHot != m_pHot) {
        m_pHot = pHot;
        Invalidate(false);
    }
    if (m_bDragging)
        UpdateDropMarks(point);
}

bool CContactListCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    POINT point = GetCursorPos();
    ScreenToClient(&point);
    TRowRects rects;
    const TItem* pItem = ContactAt(point, rects);
    // The row being edited shows no hand, since the editors lie over its marks.
    const bool bHand = pItem != nullptr && pItem != m_pEditItem
        && (PtInRect(&rects.rcSmsMark, point) || PtInRect(&rects.rcChatMark, point) || NumberAt(point, false, nullptr)
            || NumberAt(point, true, nullptr));
    if (!bHand)
        return Default() != 0;
    SetCursor(LoadSystemCursor(IDC_HAND));
    return true;
}

void CContactListCtrl::OnTimer(UINT_PTR uiId)
{
    switch (uiId) {
    case kTypeAheadTimer:
        KillTimer(kTypeAheadTimer);
        m_model.ResetTypeAhead();
        break;
    case kHoverOpenTimer:
        // Timers repeat, so one meant to fire once is stopped here.
        KillTimer(kHoverOpenTimer);
        // The group may have been removed, opened or left since the timer started; ContainsItem
        // stands before bOpen so that a removed row is never read.
        if (m_bDragging && m_model.ContainsItem(m_pDropTarget) && !m_pDropTarget->bOpen
            && HitTest(m_hoverPoint) == m_pDropTarget) {
            m_model.ExpandItem(m_pDropTarget, true, false);
            Refresh();
        }
        break;
    case kAutoScrollTimer:
        if (!m_bDragging || m_iAutoScroll == 0)
            KillTimer(kAutoScrollTimer);
        else
            SendMessage(WM_VSCROLL, m_iAutoScroll < 0 ? SB_LINEUP : SB_LINEDOWN);
        break;
    default:
        break;
    }
}

// ---- what lies under a point ----

TItem* CContactListCtrl::ContactAt(POINT point, TRowRects& rects)
{
    // Headers count as no contact. rects is filled only when a row is returned, so callers test
    // the result before using it.
    TItem* pItem = HitTest(point);
    if (pItem == nullptr || CContactListModel::IsHeader(pItem))
        return nullptr;
    rects = GetRowRects(pItem);
    return pItem;
}

bool CContactListCtrl::IsOverSmsMark(POINT point)
{
    TRowRects rects;
    return ContactAt(point, rects) != nullptr && PtInRect(&rects.rcSmsMark, point);
}

bool CContactListCtrl::IsOverChatMark(POINT point)
{
    TRowRects rects;
    return ContactAt(point, rects) != nullptr && PtInRect(&rects.rcChatMark, point);
}

bool CContactListCtrl::NumberAt(POINT point, bool bIcon, std::string* psNumber)
{
    TRowRects rects;
    const TItem* pItem = ContactAt(point, rects);
    // Numbers and their icons count only while the row is open. Place i belongs to number i in
    // both lists, and psNumber is written only on a hit.
    if (pItem == nullptr || !pItem->bOpen)
        return false;
    const auto& places = bIcon ? rects.rcNumberIcon : rects.rcNumber;
    for (size_t i = 0; i < places.size(); ++i) {
        if (PtInRect(&places[i], point)) {
            if (psNumber != nullptr)
                *psNumber = CContactListModel::GetNumber(pItem, static_cast<int>(i));
            return true;
        }
    }
    return false;
}

bool CContactListCtrl::IsOverNumber(POINT point, std::string* psNumber)
{
    return NumberAt(point, false, psNumber);
}

bool CContactListCtrl::IsOverGlobe(POINT point, std::string* psNumber)
{
    return NumberAt(point, true, psNumber);
}

} // namespace Zeq::Ng
