/*
 * Rearranges a dialog's children when its size changes and runs a sizing grip in the client
 * corner. Init comes first and stores the dialog's window rectangle and each child's client
 * rectangle as the reference. Resize computes placements from that reference and not from the
 * previous placement, so rounding does not build up and the original size brings back the original
 * layout. Painting, cursor and button handling share the grip rectangle, which PaintGrip
 * recomputes. Windows are kept as handles and looked up again at each use.
 */
#include "ui/controls/DialogResizer.h"

#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// One axis of a child: its new near and far edges.
std::pair<int32_t, int32_t> Place(int32_t iNear, int32_t iFar, int iAnchor, double dRatio, int32_t iDelta)
{
    // The near edge stays, moves by the size change, or scales. For edges 20 and 60 in a dialog
    // growing from 200 to 300, KEEP_SIZE with FAR gives 120 and 160, and no flags give 30 and 90.
    int32_t iNewNear = 0;
    if ((iAnchor & CDialogResizer::ANCHOR_NEAR) != 0)
        iNewNear = iNear;
    else if ((iAnchor & CDialogResizer::ANCHOR_KEEP_SIZE) != 0 && (iAnchor & CDialogResizer::ANCHOR_FAR) != 0)
        iNewNear = iNear + iDelta;
    else
        iNewNear = static_cast<int32_t>(iNear * dRatio);
    // FAR is tested before KEEP_SIZE, so NEAR with FAR stretches the child even if KEEP_SIZE is
    // set too. KEEP_SIZE alone scales the near edge and keeps the length: 20 and 60 at ratio 1.5
    // become 30 and 70.
    int32_t iNewFar = 0;
    if ((iAnchor & CDialogResizer::ANCHOR_FAR) != 0)
        iNewFar = iFar + iDelta;
    else if ((iAnchor & CDialogResizer::ANCHOR_KEEP_SIZE) != 0)
        iNewFar = iNewNear + (iFar - iNear);
    else
        iNewFar = static_cast<int32_t>(iFar * dRatio);
    return {iNewNear, iNewFar};
}

} // namespace

// Looks the handle up on each call, so callers must be ready for null.
CWnd* CDialogResizer::Dialog() const
{
    return m_hDialog != kNoWindow ? CWnd::FromHandle(m_hDialog) : nullptr;
}

// Takes the child's present place as its reference; the anchors keep the defaults of TChild.
CDialogResizer::TChild CDialogResizer::Entry(CWnd& child) const
{
    TChild entry;
    entry.hWnd = child.m_hWnd;
    child.GetWindowRect(&entry.rcReference);
    if (CWnd* pDialog = Dialog())
        pDialog->ScreenToClient(&entry.rcReference);
    return entry;
}

void CDialogResizer::Init(CWnd* pDialog)
{
    // Calling Init again starts over, dropping the earlier children with their anchors. A null
    // dialog leaves the list empty and Dialog() null, so the other methods have nothing to work
    // on.
    m_hDialog = pDialog != nullptr ? pDialog->m_hWnd : kNoWindow;
    m_rcGrip = {};
    m_children.clear();
    m_hSizeCursor = LoadSystemCursor(IDC_SIZENWSE);
    if (Dialog() == nullptr)
        return;
    pDialog->GetWindowRect(&m_rcReference);
    // Walks the direct children only; windows nested deeper move with their parents.
    for (CWnd* pChild = pDialog->GetWindow(GW_CHILD); pChild != nullptr; pChild = pChild->GetWindow(GW_HWNDNEXT))
        m_children.push_back(Entry(*pChild));
    // Without a DC this only places the grip, so that hit tests work before the first paint.
    PaintGrip();
}

// The child's present place is later measured against the dialog size in m_rcReference, so add it
// while the dialog has that size or call UpdateReference afterwards.
void CDialogResizer::AddChild(CWnd* pChild)
{
    if (Dialog() != nullptr && pChild != nullptr && pChild->m_hWnd != kNoWindow)
        m_children.push_back(Entry(*pChild));
}

// Makes the present layout the new reference. Only the rectangles are replaced, so anchors and
// repaint flags survive.
void CDialogResizer::UpdateReference()
{
    CWnd* pDialog = Dialog();
    if (pDialog == nullptr)
        return;
    pDialog->GetWindowRect(&m_rcReference);
    for (TChild& child : m_children) {
        if (CWnd* pChild = CWnd::FromHandle(child.hWnd)) {
            TChild entry = Entry(*pChild);
            child.rcReference = entry.rcReference;
        }
    }
}

// Finds the child by its handle and returns false for one that was not recorded. The new anchors
// take effect at the next Resize.
bool CDialogResizer::SetAnchor(CWnd* pChild, int iAnchorH, int iAnchorV, bool bRepaint)
{
    if (pChild == nullptr)
        return false;
    for (TChild& child : m_children) {
        if (child.hWnd == pChild->m_hWnd) {
            child.iAnchorH = iAnchorH;
            child.iAnchorV = iAnchorV;
            child.bRepaint = bRepaint;
            return true;
        }
    }
    return false;
}

bool CDialogResizer::SetAnchorById(UINT uiId, int iAnchorH, int iAnchorV, bool bRepaint)
{
    CWnd* pDialog = Dialog();
    return pDialog != nullptr && SetAnchor(pDialog->GetDlgItem(uiId), iAnchorH, iAnchorV, bRepaint);
}

// Covers the children recorded so far; one added later starts with the default anchors.
bool CDialogResizer::SetAnchorAll(int iAnchorH, int iAnchorV, bool bRepaint)
{
    for (TChild& child : m_children) {
        child.iAnchorH = iAnchorH;
        child.iAnchorV = iAnchorV;
        child.bRepaint = bRepaint;
    }
    return true;
}

int CDialogResizer::SetAnchorByClass(std::string_view sClassName, int iAnchorH, int iAnchorV, bool bRepaint)
{
    int iSet = 0;
    for (TChild& child : m_children) {
        // The class name as a 200-character buffer holds it.
        const std::string sClass = GetClassName(child.hWnd).substr(0, 199);
        if (sClass == sClassName) {
            child.iAnchorH = iAnchorH;
            child.iAnchorV = iAnchorV;
            child.bRepaint = bRepaint;
            ++iSet;
        }
    }
    return iSet;
}

void CDialogResizer::Resize()
{
    CWnd* pDialog = Dialog();
    // A zero reference size would make the ratios below divide by zero.
    if (pDialog == nullptr || m_rcReference.Width() == 0 || m_rcReference.Height() == 0)
        return;
    RECT current;
    pDialog->GetWindowRect(&current);
    const double dRatioX = static_cast<double>(current.Width()) / m_rcReference.Width();
    const double dRatioY = static_cast<double>(current.Height()) / m_rcReference.Height();
    const int32_t iDeltaX = current.Width() - m_rcReference.Width();
    const int32_t iDeltaY = current.Height() - m_rcReference.Height();
    for (const TChild& child : m_children) {
        CWnd* pChild = CWnd::FromHandle(child.hWnd);
        // A recorded child whose handle no longer leads to a window is passed over.
        if (pChild == nullptr)
            continue;
        const RECT& ref = child.rcReference;
        const auto [iLeft, iRight] = Place(ref.left, ref.right, child.iAnchorH, dRatioX, iDeltaX);
        const auto [iTop, iBottom] = Place(ref.top, ref.bottom, child.iAnchorV, dRatioY, iDeltaY);
        pChild->MoveWindow(iLeft, iTop, iRight - iLeft, iBottom - iTop, true);
        if (child.bRepaint)
            pChild->Invalidate(true);
    }
    // The grip moves with the corner: where it was and the whole client
    // are painted again.
    pDialog->Invalidate(true);
}

void CDialogResizer::OnPaint(CDC& dc)
{
    PaintGrip(&dc);
}

// Recomputes the grip rectangle and draws only when given a DC; the invalidating is done in
// Resize.
void CDialogResizer::PaintGrip(CDC* pDC)
{
    CWnd* pDialog = Dialog();
    if (pDialog == nullptr)
        return;
    RECT client;
    pDialog->GetClientRect(&client);
    // An empty client leaves the previous grip rectangle in place.
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    m_rcGrip = {client.right - GetSystemMetrics(SM_CXHSCROLL), client.bottom - GetSystemMetrics(SM_CYHSCROLL),
        client.right, client.bottom};
    if (pDC != nullptr)
        pDC->DrawFrameControl(&m_rcGrip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

bool CDialogResizer::InGrip(POINT point) const
{
    // The right and bottom edges are outside, so the empty rectangle set by Init contains no
    // point.
    return point.x >= m_rcGrip.left && point.x < m_rcGrip.right && point.y >= m_rcGrip.top
        && point.y < m_rcGrip.bottom;
}

bool CDialogResizer::OnSetCursor()
{
    CWnd* pDialog = Dialog();
    if (pDialog == nullptr)
        return false;
    // The cursor position is in screen coordinates, while the grip is in client coordinates.
    POINT point = CWnd::GetCursorPos();
    pDialog->ScreenToClient(&point);
    if (!InGrip(point))
        return false;
    SetCursor(m_hSizeCursor);
    return true;
}

void CDialogResizer::OnLButtonDown(int x, int y)
{
    CWnd* pDialog = Dialog();
    // HTBOTTOMRIGHT presents the press as one on the window's corner, which starts sizing. It is
    // posted, so it is handled after the current message.
    if (pDialog != nullptr && InGrip({x, y}))
        pDialog->PostMessage(WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(x, y));
}

} // namespace Zeq::Ng
