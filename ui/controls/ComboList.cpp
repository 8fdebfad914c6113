/*
 * Makes a list box act as a drop-down: moving the pointer selects, a click or Enter reports to the
 * owner, and picks, Escape or lost focus hide the list. The selection itself carries the choice,
 * so it must be current when TellOwner sends its message.
 */
#include "ui/controls/ComboList.h"

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CComboList, CListBox)
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

bool CComboList::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd) {
        if (pMsg->wParam == VK_RETURN) {
            TellOwner();
            ShowWindow(SW_HIDE);
        } else if (pMsg->wParam == VK_ESCAPE) {
            ShowWindow(SW_HIDE);
        }
    }
    return CListBox::PreTranslateMessage(pMsg);
}

void CComboList::OnLButtonUp(UINT, POINT)
{
    ShowWindow(SW_HIDE);
    Default();
    TellOwner();
}

void CComboList::OnMouseMove(UINT, POINT point)
{
    RECT client;
    GetClientRect(&client);
    if (PtInRect(&client, point)) {
        m_bTracking = true;
        TrackMouseEvent(TME_LEAVE);
        bool bOutside = false;
        const int iItem = ItemFromPoint(point, bOutside);
        // The selection is set only when the pointer reaches another item, not on each move within
        // one.
        if (iItem != m_nHotItem) {
            m_nHotItem = iItem;
            SetCurSel(iItem);
        }
    } else if (m_bTracking) {
        m_bTracking = false;
    }
    Default();
}

void CComboList::OnKillFocus(CWnd*)
{
    Default();
    ShowWindow(SW_HIDE);
}

void CComboList::TellOwner()
{
    if (m_pOwner != nullptr)
        m_pOwner->SendMessage(WM_APP, 0, 0);
}

} // namespace Zeq::Ng
