#pragma once
// Off-screen drawing for owner-drawn controls that are not CZeqWnd windows:
// everything drawn into this DC lands in a bitmap over an area of the
// target (by default its clip box, which in a partial repaint is only the
// invalid area), copied to the target when the object ends. It lives on the
// stack of a WM_PAINT handler, over the handler's CPaintDC.
#include "platform/ui/Dc.h"

namespace Zeq::Ng {

class CMemDCOld : public Platform::CDC
{
public:
    // pRect in the target's logical coordinates; nullptr for its clip box.
    // bCopyBackground starts from what the window already shows beneath;
    // otherwise the area is filled with the target's background colour.
    explicit CMemDCOld(Platform::CDC* pDC, const Platform::RECT* pRect = nullptr, bool bCopyBackground = false);
    ~CMemDCOld() override;
    CMemDCOld(const CMemDCOld&) = delete;
    CMemDCOld& operator=(const CMemDCOld&) = delete;

private:
    Platform::CBitmap m_bitmap;
    Platform::CBitmap* m_oldBitmap = nullptr;
    Platform::CDC* m_pDC;
    Platform::RECT m_rect;
    // There are no printer DCs here: the memory DC is always used.
    bool m_bMemDC = true;
};

} // namespace Zeq::Ng
