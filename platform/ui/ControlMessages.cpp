// The standard and common controls' messages (BM_, EM_, CB_, LB_, TBM_,
// PBM_, SB_, TCM_, TTM_, LVM_, HDM_) as their default processing: each runs
// the member class's operation on a stand-in object carrying the handle.
// Texts go in as const char* (UTF-8) and come out into a std::string*.
#include "platform/ui/ControlMessages.h"

#include <strings.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"

namespace Zeq::Platform {
namespace {

// A member class's object for one message, let go before it ends.
template<class T> class CStandIn : public T
{
public:
    // Borrows the handle without creating or attaching a window, which makes the member class's
    // operations usable for the length of one message.
    explicit CStandIn(HWND hWnd) { this->m_hWnd = hWnd; }
    // This body runs before the destructor of T, so the base class finds no handle and leaves the
    // real window alone.
    ~CStandIn() override { this->m_hWnd = kNoWindow; }
};

// Turns a null text parameter into an empty text, so the string_view parameters of the operations
// are never built from a null pointer.
const char* TextIn(LPARAM lParam)
{
    const auto* pszText = reinterpret_cast<const char*>(lParam);
    return pszText != nullptr ? pszText : "";
}

// Passes iResult through whether or not there is a string to fill, so a caller may ask for the
// length alone. An error code passes through too, and the string then receives whatever sText
// holds.
LRESULT TextOut(std::string* psOut, const std::string& sText, int iResult)
{
    if (psOut != nullptr)
        *psOut = sText;
    return iResult;
}

// BM_SETCHECK writes no result of its own and relies on StandardControlMessage having set it to 0.
// The same holds for the other helpers wherever a case returns true without a result.
bool ButtonMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LRESULT* pResult)
{
    CStandIn<CButton> button(hWnd);
    if (uiMsg == BM_GETCHECK)
        *pResult = button.GetCheck();
    else if (uiMsg == BM_SETCHECK)
        button.SetCheck(static_cast<int>(wParam));
    else
        return false;
    return true;
}

bool EditMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CStandIn<CEdit> edit(hWnd);
    switch (uiMsg) {
    // Both pointers are optional. The packed result keeps only 16 bits of each position, so past
    // 65535 just the values written through the pointers are complete.
    case EM_GETSEL: {
        int iStart = 0;
        int iEnd = 0;
        edit.GetSel(iStart, iEnd);
        if (auto* pStart = reinterpret_cast<DWORD*>(wParam))
            *pStart = static_cast<DWORD>(iStart);
        if (auto* pEnd = reinterpret_cast<DWORD*>(lParam))
            *pEnd = static_cast<DWORD>(iEnd);
        *pResult = MAKELPARAM(iStart, iEnd);
        return true;
    }
    // A negative end reaches CEdit::SetSel unchanged and stands for the end of the text there.
    case EM_SETSEL:
        edit.SetSel(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    // A null rectangle is passed over, yet the message still counts as handled.
    case EM_GETRECT:
        if (auto* pRect = reinterpret_cast<RECT*>(lParam))
            edit.GetRect(pRect);
        return true;
    case EM_REPLACESEL:
        edit.ReplaceSel(TextIn(lParam));
        return true;
    case EM_LIMITTEXT:
        edit.LimitText(static_cast<int>(wParam));
        return true;
    case EM_GETLIMITTEXT:
        *pResult = edit.GetLimitText();
        return true;
    // The coordinates are taken as signed 16-bit halves, so a point left of or above the control
    // stays negative instead of turning into a large number.
    case EM_CHARFROMPOS:
        *pResult = edit.CharFromPos({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return true;
    // A character index past the text comes back as the point (-1, -1), packed like any other, so
    // both halves read as -1 when taken as signed.
    case EM_POSFROMCHAR: {
        const POINT corner = edit.PosFromChar(static_cast<UINT>(wParam));
        *pResult = MAKELPARAM(corner.x, corner.y);
        return true;
    }
    case EM_SETREADONLY:
        *pResult = edit.SetReadOnly(wParam != 0) ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// A multi-line edit's scroll requests by SB_ code, as the bar's own moves.
bool EditScrollMessage(QPlainTextEdit& text, WPARAM wParam)
{
    // Indexed by the SB_ code: line up and down are 0 and 1, page up and down 2 and 3, top and
    // bottom 6 and 7. The two thumb codes, 4 and 5, hold places in the table so that the later
    // entries keep their positions.
    static constexpr QAbstractSlider::SliderAction kActions[] = {QAbstractSlider::SliderSingleStepSub,
        QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepSub, QAbstractSlider::SliderPageStepAdd,
        QAbstractSlider::SliderNoAction, QAbstractSlider::SliderNoAction, QAbstractSlider::SliderToMinimum,
        QAbstractSlider::SliderToMaximum};
    const UINT uiCode = LOWORD(wParam);
    // The size test comes first because it guards the table access. End of scroll, code 8, stops
    // here, and the thumb codes stop at the second test; both are left to the widget's own
    // behaviour.
    if (uiCode >= std::size(kActions) || kActions[uiCode] == QAbstractSlider::SliderNoAction)
        return false;
    text.verticalScrollBar()->triggerAction(kActions[uiCode]);
    return true;
}

// The messages both boxes take, by family: combo box, list box.
struct TItemMessage
{
    // One row joins the two codes of the same operation; iOperation is the case label in
    // ItemMessage.
    UINT uiCombo;
    UINT uiList;
    int iOperation;
};
// The third number must match a case in ItemMessage. A row added with a number that has no case
// there is answered with false, as if the box did not take the message.
constexpr TItemMessage kItemMessages[] = {
    {CB_ADDSTRING, LB_ADDSTRING, 0},
    {CB_INSERTSTRING, LB_INSERTSTRING, 1},
    {CB_DELETESTRING, LB_DELETESTRING, 2},
    {CB_RESETCONTENT, LB_RESETCONTENT, 3},
    {CB_GETCOUNT, LB_GETCOUNT, 4},
    {CB_GETCURSEL, LB_GETCURSEL, 5},
    {CB_SETCURSEL, LB_SETCURSEL, 6},
    {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT, 7},
    {CB_SELECTSTRING, LB_SELECTSTRING, 8},
    {CB_GETITEMDATA, LB_GETITEMDATA, 9},
    {CB_SETITEMDATA, LB_SETITEMDATA, 10},
    {CB_GETLBTEXT, LB_GETTEXT, 11},
    {CB_GETLBTEXTLEN, LB_GETTEXTLEN, 12},
};

// Looks the message up in the column of the box's own family and runs the operation through
// CListItems, which serves both kinds of box. A message without a row returns false with the
// result untouched.
bool ItemMessage(CListItems& items, bool bCombo, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A start or index of -1 arrives as a WPARAM with all bits set, and the narrowing to int
    // brings it back to -1.
    const int iIndex = static_cast<int>(wParam);
    for (const TItemMessage& message : kItemMessages) {
        if ((bCombo ? message.uiCombo : message.uiList) != uiMsg)
            continue;
        std::string sText;
        switch (message.iOperation) {
        case 0:
            *pResult = items.AddString(TextIn(lParam));
            break;
        case 1:
            *pResult = items.InsertString(iIndex, TextIn(lParam));
            break;
        case 2:
            *pResult = items.DeleteString(iIndex);
            break;
        case 3:
            items.ResetContent();
            break;
        case 4:
            *pResult = items.GetCount();
            break;
        case 5:
            *pResult = items.GetCurSel();
            break;
        case 6:
            *pResult = items.SetCurSel(iIndex);
            break;
        case 7:
            *pResult = items.FindStringExact(iIndex, TextIn(lParam));
            break;
        case 8:
            *pResult = items.SelectString(iIndex, TextIn(lParam));
            break;
        case 9:
            *pResult = static_cast<LRESULT>(items.GetItemData(iIndex));
            break;
        case 10:
            *pResult = items.SetItemData(iIndex, static_cast<uintptr_t>(lParam));
            break;
        case 11:
        // Text and length share one lookup. The length counts UTF-8 bytes, not characters: "apple"
        // gives 5, while a single accented letter such as é counts 2. For a bad index sText stays
        // empty, so the caller's string is emptied and the result is CB_ERR.
        case 12: {
            const int iLength = items.ItemText(iIndex, sText) ? static_cast<int>(sText.size()) : CB_ERR;
            *pResult = message.iOperation == 12 ? iLength
                                                : TextOut(reinterpret_cast<std::string*>(lParam), sText, iLength);
            break;
        }
        default:
            return false;
        }
        return true;
    }
    return false;
}

// Takes the messages that only a list box has, and hands the rest to ItemMessage with the list
// column chosen.
bool ListBoxMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CStandIn<CListBox> list(hWnd);
    if (uiMsg == LB_GETSEL)
        *pResult = list.GetSel(static_cast<int>(wParam));
    else if (uiMsg == LB_SETSEL)
        *pResult = list.SetSel(static_cast<int>(lParam), wParam != 0);
    else if (uiMsg == LB_GETSELCOUNT)
        *pResult = list.GetSelCount();
    else if (uiMsg == LB_ITEMFROMPOINT) {
        // The result carries the item in its low word and the outside flag in its high word. A
        // point below two items gives item 1 with flag 1, so a caller must test the high word
        // before trusting the item as a hit.
        bool bOutside = true;
        const int iItem = list.ItemFromPoint({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, bOutside);
        *pResult = MAKELPARAM(iItem, bOutside ? 1 : 0);
    }
    else
        return ItemMessage(list, false, uiMsg, wParam, lParam, pResult);
    return true;
}

// The text limit is the one message handled apart, since a list box has no counterpart for it. Its
// result is 1 even for a box without an edit part, where CComboBox::LimitText changes nothing.
bool ComboBoxMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CStandIn<CComboBox> combo(hWnd);
    if (uiMsg == CB_LIMITTEXT) {
        combo.LimitText(static_cast<int>(wParam));
        *pResult = 1;
        return true;
    }
    return ItemMessage(combo, true, uiMsg, wParam, lParam, pResult);
}

bool TrackbarMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CStandIn<CSliderCtrl> slider(hWnd);
    int iMin = 0;
    int iMax = 0;
    switch (uiMsg) {
    case TBM_GETPOS:
        *pResult = slider.GetPos();
        return true;
    // The position is in lParam and is used as a full int, so it may be negative.
    case TBM_SETPOS:
        slider.SetPos(static_cast<int>(lParam));
        return true;
    // Both ends travel in one parameter as signed 16-bit halves: MAKELPARAM(-70, 0) sets -70 to 0.
    // Ends outside -32768 to 32767 cannot be sent this way.
    case TBM_SETRANGE:
        slider.SetRange(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam != 0);
        return true;
    case TBM_GETRANGEMIN:
    case TBM_GETRANGEMAX:
        // The operation yields both ends at once, so the two messages share it and differ only in
        // the end they return.
        slider.GetRange(iMin, iMax);
        *pResult = uiMsg == TBM_GETRANGEMIN ? iMin : iMax;
        return true;
    default:
        return false;
    }
}

bool ProgressMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CStandIn<CProgressCtrl> progress(hWnd);
    switch (uiMsg) {
    case PBM_SETPOS:
        *pResult = progress.SetPos(static_cast<int>(wParam));
        return true;
    // Each end has a parameter to itself, so the range is not held to the 16 bits of TBM_SETRANGE.
    case PBM_SETRANGE32:
        progress.SetRange32(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    case PBM_SETSTEP:
        *pResult = progress.SetStep(static_cast<int>(wParam));
        return true;
    case PBM_STEPIT:
        *pResult = progress.StepIt();
        return true;
    case PBM_GETPOS:
        *pResult = progress.GetPos();
        return true;
    default:
        return false;
    }
}

bool StatusBarMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CStandIn<CStatusBarCtrl> status(hWnd);
    switch (uiMsg) {
    // The low byte of wParam is the part, and the byte above it the drawing type, which is passed
    // in place and not shifted down. With 0x0102 the part is 2 and the type 0x100.
    case SB_SETTEXT:
        *pResult = status.SetText(TextIn(lParam), static_cast<int>(wParam & 0xFF), static_cast<int>(wParam & 0xFF00))
            ? 1
            : 0;
        return true;
    case SB_GETTEXT:
    // Both messages fetch the text and return its length in bytes; only SB_GETTEXT also writes it
    // to the caller's string.
    case SB_GETTEXTLENGTH: {
        const std::string sText = status.GetText(static_cast<int>(wParam));
        *pResult = uiMsg == SB_GETTEXTLENGTH
            ? static_cast<LRESULT>(sText.size())
            : TextOut(reinterpret_cast<std::string*>(lParam), sText, static_cast<int>(sText.size()));
        return true;
    }
    // lParam points to as many right edges as wParam says, so the caller's array must hold at
    // least that many.
    case SB_SETPARTS:
        *pResult = status.SetParts(static_cast<int>(wParam), reinterpret_cast<const int*>(lParam)) ? 1 : 0;
        return true;
    // Here wParam is the room in the caller's array, which lParam points to.
    case SB_GETPARTS:
        *pResult = status.GetParts(static_cast<int>(wParam), reinterpret_cast<int*>(lParam));
        return true;
    default:
        return false;
    }
}

// The setters answer 0. Colours travel in wParam, while the width limit travels in lParam, with
// the former value coming back from the operation as the result.
bool ToolTipMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CStandIn<CToolTipCtrl> tips(hWnd);
    *pResult = 0;
    switch (uiMsg) {
    case TTM_ACTIVATE:
        tips.Activate(wParam != 0);
        return true;
    case TTM_RELAYEVENT:
        tips.RelayEvent(reinterpret_cast<const MSG*>(lParam));
        return true;
    case TTM_SETTIPBKCOLOR:
        tips.SetTipBkColor(static_cast<COLORREF>(wParam));
        return true;
    case TTM_SETTIPTEXTCOLOR:
        tips.SetTipTextColor(static_cast<COLORREF>(wParam));
        return true;
    case TTM_GETTIPBKCOLOR:
        *pResult = tips.GetTipBkColor();
        return true;
    case TTM_GETTIPTEXTCOLOR:
        *pResult = tips.GetTipTextColor();
        return true;
    case TTM_SETMAXTIPWIDTH:
        *pResult = tips.SetMaxTipWidth(static_cast<int>(lParam));
        return true;
    default:
        return false;
    }
}

bool ListViewMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CStandIn<CListCtrl> list(hWnd);
    switch (uiMsg) {
    case LVM_GETITEMCOUNT:
        *pResult = list.GetItemCount();
        return true;
    // Only the low word of lParam carries the search flags; wParam is the item to start after,
    // with -1 for a search from the top.
    case LVM_GETNEXTITEM:
        *pResult = list.GetNextItem(static_cast<int>(wParam), static_cast<UINT>(LOWORD(static_cast<uintptr_t>(lParam))));
        return true;
    case LVM_DELETEITEM:
        *pResult = list.DeleteItem(static_cast<int>(wParam)) ? 1 : 0;
        return true;
    case LVM_DELETEALLITEMS:
        *pResult = list.DeleteAllItems() ? 1 : 0;
        return true;
    // The structure is both question and answer: the point is read from it, and the item and flags
    // are written back. Without one there is nothing to ask, and the message counts as not taken.
    case LVM_HITTEST: {
        auto* pInfo = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (pInfo == nullptr)
            return false;
        pInfo->iItem = list.HitTest(pInfo->pt, &pInfo->flags);
        *pResult = pInfo->iItem;
        return true;
    }
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
        // The code comes in the rectangle's left, the sub-item in its top.
        auto* pRect = reinterpret_cast<RECT*>(lParam);
        if (pRect == nullptr)
            return false;
        // Copied out before the call because the same rectangle receives the answer and would
        // overwrite the code.
        const int iCode = pRect->left;
        const bool bDone = uiMsg == LVM_GETITEMRECT
            ? list.GetItemRect(static_cast<int>(wParam), pRect, iCode)
            : list.GetSubItemRect(static_cast<int>(wParam), pRect->top, iCode, *pRect);
        *pResult = bDone ? 1 : 0;
        return true;
    }
    case LVM_GETSELECTEDCOUNT:
        *pResult = list.GetSelectedCount();
        return true;
    // lParam is the comparison function, and wParam the value handed on to it with each pair of
    // items.
    case LVM_SORTITEMS:
        *pResult = list.SortItems(reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam)) ? 1 : 0;
        return true;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A mask of 0 means that all bits are to be replaced. Otherwise only the masked bits
        // change: with an old style of 0x21, a mask of 0x20 and a value of 0, the new style is
        // 0x01.
        const DWORD dwMask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        const DWORD dwOld = list.GetExtendedStyle();
        *pResult = list.SetExtendedStyle((dwOld & ~dwMask) | (static_cast<DWORD>(lParam) & dwMask));
        return true;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        *pResult = list.GetExtendedStyle();
        return true;
    default:
        return false;
    }
}

} // namespace

// Picks the helper by the Qt type of the widget, and by class name for the two kinds not told
// apart that way. The result is set to 0 first, so a helper needs to write it only when it has
// something to say. A null widget fails each cast and can be matched by class name alone.
bool StandardControlMessage(CWindowRecord& record, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    const HWND hWnd = record.m_hWnd;
    QWidget* pWidget = record.m_pWidget;
    if (qobject_cast<QAbstractButton*>(pWidget) != nullptr)
        return ButtonMessage(hWnd, uiMsg, wParam, pResult);
    // Must come before the general edit branch, which would return false for WM_VSCROLL and end
    // the search there. A single-line edit has no vertical bar and is not caught here.
    if (auto* pText = qobject_cast<QPlainTextEdit*>(pWidget); pText != nullptr && uiMsg == WM_VSCROLL)
        return EditScrollMessage(*pText, wParam);
    if (qobject_cast<QLineEdit*>(pWidget) != nullptr || qobject_cast<QPlainTextEdit*>(pWidget) != nullptr)
        return EditMessage(hWnd, uiMsg, wParam, lParam, pResult);
    // A combo box's edit part and a date field shut their ways in too:
    // typing, paste, drops, the wheel and the arrow buttons.
    if (uiMsg == EM_SETREADONLY) {
        // A box without an edit part fails this test and goes on to ComboBoxMessage, which turns
        // the message down.
        if (auto* pCombo = qobject_cast<QComboBox*>(pWidget); pCombo != nullptr && pCombo->lineEdit() != nullptr) {
            pCombo->lineEdit()->setReadOnly(wParam != 0);
            *pResult = 1;
            return true;
        }
        if (auto* pSpin = qobject_cast<QAbstractSpinBox*>(pWidget)) {
            pSpin->setReadOnly(wParam != 0);
            *pResult = 1;
            return true;
        }
    }
    if (qobject_cast<QComboBox*>(pWidget) != nullptr)
        return ComboBoxMessage(hWnd, uiMsg, wParam, lParam, pResult);
    if (qobject_cast<QListWidget*>(pWidget) != nullptr)
        return ListBoxMessage(hWnd, uiMsg, wParam, lParam, pResult);
    if (qobject_cast<QTreeWidget*>(pWidget) != nullptr)
        return ListViewMessage(hWnd, uiMsg, wParam, lParam, pResult);
    if (qobject_cast<QSlider*>(pWidget) != nullptr)
        return TrackbarMessage(hWnd, uiMsg, wParam, lParam, pResult);
    if (qobject_cast<QProgressBar*>(pWidget) != nullptr)
        return ProgressMessage(hWnd, uiMsg, wParam, lParam, pResult);
    if (qobject_cast<QTabBar*>(pWidget) != nullptr) {
        CStandIn<CTabCtrl> tabs(hWnd);
        if (uiMsg == TCM_GETCURSEL)
            *pResult = tabs.GetCurSel();
        else if (uiMsg == TCM_SETCURSEL)
            *pResult = tabs.SetCurSel(static_cast<int>(wParam));
        else if (uiMsg == TCM_GETITEMCOUNT)
            *pResult = tabs.GetItemCount();
        else
            return false;
        return true;
    }
    if (qobject_cast<QHeaderView*>(pWidget) != nullptr) {
        CStandIn<CHeaderCtrl> header(hWnd);
        const int iItem = static_cast<int>(wParam);
        if (uiMsg == HDM_GETITEMCOUNT)
            *pResult = header.GetItemCount();
        else if (std::string sText; uiMsg == HDM_GETITEM)
            *pResult = header.GetItemText(iItem, sText) ? TextOut(reinterpret_cast<std::string*>(lParam), sText, 1) : 0;
        else if (uiMsg == HDM_SETITEM)
            *pResult = header.SetItemText(iItem, TextIn(lParam)) ? 1 : 0;
        else
            return false;
        return true;
    }
    // These two are known by the name they were created with. Window class names do not depend on
    // case, hence the comparison that ignores it.
    if (strcasecmp(record.m_sClassName.c_str(), "msctls_statusbar32") == 0)
        return StatusBarMessage(hWnd, uiMsg, wParam, lParam, pResult);
    if (strcasecmp(record.m_sClassName.c_str(), "tooltips_class32") == 0)
        return ToolTipMessage(hWnd, uiMsg, wParam, lParam, pResult);
    return false;
}

} // namespace Zeq::Platform
