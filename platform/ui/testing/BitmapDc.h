#pragma once
// For tests: a memory DC with a 32-bit bitmap of its own selected, filled
// with one colour.
#include <cstdint>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Platform {

class CBitmapDc : public CDC
{
public:
    CBitmapDc(int32_t iWidth, int32_t iHeight, COLORREF fill)
    {
        CreateCompatibleDC(nullptr);
        m_bitmap.CreateBitmap(iWidth, iHeight, 1, 32, nullptr);
        SelectObject(&m_bitmap);
        FillSolidRect({0, 0, iWidth, iHeight}, fill);
    }
    CBitmap& Bitmap() { return m_bitmap; }

private:
    CBitmap m_bitmap;
};

} // namespace Zeq::Platform
