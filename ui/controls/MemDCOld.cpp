/*
 * Draws into a bitmap that shares the target's logical coordinates, so the destructor can copy it
 * back with the same origin for source and destination. The target DC must outlive the object.
 */
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Platform;

CMemDCOld::CMemDCOld(CDC* pDC, const RECT* pRect, bool bCopyBackground)
    : m_pDC(pDC)
{
    if (m_pDC == nullptr) {
        m_bMemDC = false;
        return;
    }
    if (pRect != nullptr)
        m_rect = *pRect;
    else
        m_pDC->GetClipBox(&m_rect);
    if (!CreateCompatibleDC(m_pDC)) {
        m_bMemDC = false;
        return;
    }
    // A bitmap is measured in device pixels, which can differ from logical units under the
    // target's mapping.
    RECT device = m_rect;
    m_pDC->LPtoDP(&device);
    m_bitmap.CreateCompatibleBitmap(m_pDC, device.Width(), device.Height());
    m_oldBitmap = SelectObject(&m_bitmap);
    SetWindowOrg(m_rect.left, m_rect.top);
    if (bCopyBackground) {
        SetBkMode(TRANSPARENT);
        BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_pDC, m_rect.left, m_rect.top, SRCCOPY);
    } else {
        SetBkMode(OPAQUE);
        FillSolidRect(m_rect, m_pDC->GetBkColor());
    }
}

CMemDCOld::~CMemDCOld()
{
    if (!m_bMemDC)
        return;
    m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
    // Frees m_bitmap from the DC before the members are destroyed.
    if (m_oldBitmap != nullptr)
        SelectObject(m_oldBitmap);
}

} // namespace Zeq::Ng
