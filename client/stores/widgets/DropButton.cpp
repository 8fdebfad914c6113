/*
 * Runs the mouse, paint and drop behaviour shared by the small drop-down buttons. The handlers
 * feed mouse events to m_model, which keeps the hover, pressed and locked state and reports
 * whether something changed; only then is the button repainted. A release that the model accepts
 * as a drop places and shows the derived class's list. The list's WM_APP message later reaches
 * that class through OnListChoice.
 */
#include "client/stores/widgets/DropButton.h"

#include "client/stores/widgets/DropButtonImages.h"
#include "platform/ui/PaintDc.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CDropButton, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_MOVE, OnMove)
ON_MESSAGE(WM_APP, OnAppMessage)
END_MESSAGE_MAP()

CDropButton::CDropButton()
    : CPaintBackground(this)
{
}

CDropButton::~CDropButton() = default;

void CDropButton::LoadPictures(const unsigned char* pFrame, size_t uiFrameSize)
{
    m_hoverImage.LoadFromMemory(pFrame, uiFrameSize);
    m_hoverImage.SetTransparency(80);
    const TPngBytes arrow = GetDropArrowPng();
    m_arrowImage.LoadFromMemory(arrow.pBytes, arrow.uiSize);
}

void CDropButton::SetLocked(bool bLocked)
{
    if (m_model.SetReadOnly(bLocked))
        Invalidate();
}

// The frame is drawn first so that the arrow stays on top of it.
void CDropButton::PaintBackground(CDC& dc)
{
    RECT client;
    GetClientRect(&client);
    if (m_model.DrawsHover())
        m_hoverImage.DrawStretched(&dc, client);
    if (!m_model.DrawsArrow())
        return;
    const TListRect arrow
        = CHistoryBtnModel::GetArrowRect(TListRect {client.left, client.top, client.right, client.bottom});
    m_arrowImage.DrawInRect(&dc, arrow.left, arrow.top, arrow.right - arrow.left, arrow.bottom - arrow.top,
        GDIIMAGE_HCENTER | GDIIMAGE_VCENTER);
}

void CDropButton::OnPaint()
{
    CPaintDC paint(this);
    CMemDC dc(paint, this);
    // The parent's background goes in first, because the frame and arrow do not fill the whole
    // button.
    PaintParentBackgrounds(dc);
    PaintBackground(dc);
}

void CDropButton::OnMouseMove(UINT, POINT point)
{
    RECT client;
    GetClientRect(&client);
    // Right and bottom are exclusive: in a button 13 pixels wide, x = 12 is inside and 13 is not.
    // The test is needed because captured moves arrive from outside too.
    const bool bInside
        = point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
    const bool bWasHover = m_model.IsHover();
    if (m_model.OnMouseMove(bInside)) {
        // A leave request is used up by one WM_MOUSELEAVE, so a new one is made on each entry.
        if (!bWasHover)
            TrackMouseEvent(TME_LEAVE);
        Invalidate();
    }
    Default();
}

void CDropButton::OnMouseLeave()
{
    if (m_model.OnMouseLeave())
        Invalidate();
}

void CDropButton::OnLButtonDown(UINT, POINT)
{
    if (m_model.OnLButtonDown()) {
        SetCapture();
        Invalidate();
    }
    Default();
}

void CDropButton::OnLButtonUp(UINT, POINT)
{
    bool bDropList = false;
    if (m_model.OnLButtonUp(bDropList)) {
        // Capture is given back before the list opens, so that the list can receive the mouse.
        ReleaseCapture();
        Invalidate();
    }
    CComboList* pList = GetDropList();
    if (bDropList && pList != nullptr) {
        RECT button;
        GetWindowRect(&button);
        pList->MoveWindow(GetDropRect(button), true);
        pList->SetFocus();
        pList->ShowWindow(SW_SHOW);
        OnDropped();
    }
    Default();
}

LRESULT CDropButton::OnMove(WPARAM, LPARAM)
{
    // The button shows its parent's background, so a new position needs a new picture.
    const LRESULT lResult = Default();
    Invalidate();
    return lResult;
}

void CDropButton::NotifyParent()
{
    // SendMessage returns only after the parent has handled the command, so anything the parent
    // reads must be stored beforehand.
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_COMMAND,
            CHistoryBtnModel::GetCommandWParam(static_cast<uint16_t>(GetDlgCtrlID())), static_cast<LPARAM>(m_hWnd));
}

} // namespace Zeq::Ng
