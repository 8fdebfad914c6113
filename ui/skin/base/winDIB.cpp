/*
 * Draws into a caller's pixel buffer and hands that buffer to a device context. Attach and
 * SetFormat describe the buffer in m_header, and until HasDrawableBuffer accepts that description
 * the drawing and copying methods have no effect. Lines are cut to m_rcSource by ClipLine, turned
 * into 16.16 fixed point and walked pixel by pixel along their longer axis, while FillRect is cut
 * to the buffer alone. Anti-aliasing turns coverage into alpha through a shared table of byte
 * products and mixes it in with BlendPixel.
 */
#include "ui/skin/base/winDIB.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Zeq::Ng {
namespace {

using Platform::BITMAPINFO;

const std::array<uint8_t, 256 * 256>& CoverageTable()
{
    // Built on the first call and shared by all instances. The shift divides by 256, not 255, so
    // full times full is 255 * 255 >> 8 = 254.
    static const std::array<uint8_t, 256 * 256> table = [] {
        std::array<uint8_t, 256 * 256> t {};
        for (uint32_t i = 0; i < 256; ++i)
            for (uint32_t j = 0; j < 256; ++j)
                t[i * 256 + j] = static_cast<uint8_t>((i * j) >> 8);
        return t;
    }();
    return table;
}

int64_t Fixed(float value)
{
    // 16.16 fixed point, cut toward zero: 0.25 becomes 16384. The value must be finite, because
    // converting NaN or infinity to an integer is undefined.
    return static_cast<int64_t>(static_cast<double>(value) * 65536.0);
}

// Moves the end (*pA, *pB) along the line to where its first coordinate is at.
void CutAt(float* pA, float* pB, float aOther, float bOther, float at)
{
    // Ends that share the first coordinate have no slope to divide by, so b stays as it is. pB is
    // updated before pA because the formula needs the old *pA.
    if (aOther != *pA)
        *pB += (at - *pA) * (bOther - *pB) / (aOther - *pA);
    *pA = at;
}

// Orders the ends along a, then cuts the segment to low..high on that axis;
// false when it lies wholly outside.
bool ClipAxis(float* pA1, float* pB1, float* pA2, float* pB2, float low, float high)
{
    // Both coordinates swap together, so the caller may get its ends back in reverse order.
    if (*pA1 > *pA2) {
        std::swap(*pA1, *pA2);
        std::swap(*pB1, *pB2);
    }
    if (*pA2 < low || *pA1 > high)
        return false;
    if (*pA1 < low)
        CutAt(pA1, pB1, *pA2, *pB2, low);
    // Measures from the first end as already cut; that point is still on the same line, so the
    // slope holds.
    if (*pA2 > high)
        CutAt(pA2, pB2, *pA1, *pB1, high);
    return true;
}

} // namespace

winDIB::winDIB(Platform::CDC* pDC)
    : m_pDC(pDC)
{
    m_header.biSize = 40;
    m_header.biPlanes = 1;
    m_header.biBitCount = 0;
    m_header.biXPelsPerMeter = 72;
    m_header.biYPelsPerMeter = 72;
    // Builds the table on the first construction rather than in the middle of a draw.
    CoverageTable();
}

uint8_t winDIB::Coverage(uint32_t i, uint32_t j)
{
    // Both factors wrap to a byte: 256 would count as 0, not as full coverage.
    return CoverageTable()[(i & 0xFF) * 256 + (j & 0xFF)];
}

void winDIB::SetFormat(int iBitsPerPixel)
{
    switch (iBitsPerPixel) {
    case 8:
        m_iBytesPerPixel = 1;
        break;
    case 15:
    case 16:
        m_header.biCompression = BI_BITFIELDS;
        m_header.biBitCount = 16;
        // 15 bits means 5-5-5 and 16 bits 5-6-5; both are stored in 16-bit pixels, so the masks
        // alone tell them apart.
        m_masks[0] = iBitsPerPixel == 15 ? 0x7C00 : 0xF800;
        m_masks[1] = iBitsPerPixel == 15 ? 0x03E0 : 0x07E0;
        m_masks[2] = 0x001F;
        m_iBytesPerPixel = 2;
        break;
    case 24:
    case 32:
        m_header.biCompression = Platform::BI_RGB;
        m_header.biBitCount = static_cast<Platform::WORD>(iBitsPerPixel);
        m_iBytesPerPixel = iBitsPerPixel / 8;
        break;
    default:
        m_header.biBitCount = 0;
        // Zero bytes per pixel makes HasDrawableBuffer fail, so an unsupported depth turns drawing
        // and copying off.
        m_iBytesPerPixel = 0;
        break;
    }
    m_header.biSizeImage = static_cast<Platform::DWORD>(
        static_cast<uint64_t>(GetWidth()) * static_cast<uint64_t>(GetHeight()) * static_cast<uint64_t>(m_iBytesPerPixel));
}

// Keeps the pointer without copying, so the buffer must outlive its use here. The height is stored
// negated, which marks the rows as top-down; a width or height of zero or less becomes 0 and
// leaves nothing drawable.
void* winDIB::Attach(void* pBuffer, size_t uiSize, int iWidth, int iHeight, int iBitsPerPixel)
{
    m_pBuffer = static_cast<uint8_t*>(pBuffer);
    m_uiSize = uiSize;
    m_header.biWidth = iWidth > 0 ? iWidth : 0;
    m_header.biHeight = iHeight > 0 ? -iHeight : 0;
    // Comes after the dimensions because SetFormat multiplies them into biSizeImage. Zero bits
    // keeps the format of an earlier call.
    if (iBitsPerPixel != 0)
        SetFormat(iBitsPerPixel);
    return pBuffer;
}

bool winDIB::HasDrawableBuffer() const
{
    // Multiplied in 64 bits: 50000 x 50000 x 4 is 10 billion bytes, too many for a 32-bit product.
    const uint64_t uiNeeded = static_cast<uint64_t>(GetWidth()) * static_cast<uint64_t>(GetHeight())
        * static_cast<uint64_t>(m_iBytesPerPixel);
    return m_pBuffer != nullptr && m_iBytesPerPixel > 0 && uiNeeded > 0 && uiNeeded <= m_uiSize;
}

void winDIB::StretchToDevice()
{
    if (m_pDC == nullptr || !HasDrawableBuffer())
        return;
    BITMAPINFO info {m_header};
    m_pDC->StretchDIBits(m_rcDest.left, m_rcDest.top, m_rcDest.right - m_rcDest.left,
        m_rcDest.bottom - m_rcDest.top, m_rcSource.left, m_rcSource.top, m_rcSource.right - m_rcSource.left,
        m_rcSource.bottom - m_rcSource.top, m_pBuffer, &info, Platform::DIB_RGB_COLORS, Platform::SRCCOPY);
}

// Copies without scaling: the size comes from m_rcDest, and m_rcSource supplies just its left and
// top.
void winDIB::CopyToDevice()
{
    if (m_pDC == nullptr || !HasDrawableBuffer())
        return;
    BITMAPINFO info {m_header};
    const int32_t iHeight = m_rcDest.bottom - m_rcDest.top;
    m_pDC->SetDIBitsToDevice(m_rcDest.left, m_rcDest.top, static_cast<Platform::DWORD>(m_rcDest.right - m_rcDest.left),
        static_cast<Platform::DWORD>(iHeight), m_rcSource.left, m_rcSource.top, 0,
        static_cast<Platform::UINT>(iHeight), m_pBuffer, &info, Platform::DIB_RGB_COLORS);
}

uint32_t winDIB::ScaleAlpha(uint32_t uiColour, uint32_t uiFactor)
{
    // Scales the alpha and leaves the colour channels alone: alpha 255 with factor 191 gives 190.
    const uint32_t uiAlpha = Coverage(uiColour >> 24, uiFactor);
    return (uiColour & 0x00FFFFFF) | (uiAlpha << 24);
}

uint32_t winDIB::BlendPixel(uint32_t uiPixel, uint32_t uiColour)
{
    const uint32_t a = uiColour >> 24;
    uint32_t uiResult = a << 24;
    for (int iShift = 0; iShift < 24; iShift += 8) {
        const uint32_t c = (uiColour >> iShift) & 0xFF;
        const uint32_t p = (uiPixel >> iShift) & 0xFF;
        // The weights add up to 255, so the sum is at most 65025 and cannot spill into the next
        // channel. For c = 0x60, a = 128 and p = 255 it is 44673 >> 8 = 174. The top byte of the
        // result is the colour's alpha, not the old pixel's.
        uiResult |= (((c * a + p * (255 - a)) >> 8) & 0xFF) << iShift;
    }
    return uiResult;
}

uint32_t* winDIB::Pixel(int64_t x, int64_t y) const
{
    // Lines rely on this check, since m_rcSource may reach past the buffer and the format may not
    // be 32-bit.
    if (m_iBytesPerPixel != 4 || !HasDrawableBuffer() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return nullptr;
    return reinterpret_cast<uint32_t*>(m_pBuffer) + (y * GetWidth() + x);
}

void winDIB::Blend(int64_t x, int64_t y, uint32_t uiColour, uint32_t uiFactor)
{
    if (uint32_t* pPixel = Pixel(x, y))
        *pPixel = BlendPixel(*pPixel, ScaleAlpha(uiColour, uiFactor));
}

bool winDIB::ClipLine(float* pX1, float* pY1, float* pX2, float* pY2)
{
    // NaN compares false with everything, so it would pass through ClipAxis uncut and reach Fixed.
    if (!std::isfinite(*pX1) || !std::isfinite(*pY1) || !std::isfinite(*pX2) || !std::isfinite(*pY2))
        return false;
    const float top = static_cast<float>(m_rcSource.top);
    const float bottom = static_cast<float>(m_rcSource.bottom - 2);
    const float left = static_cast<float>(m_rcSource.left);
    const float right = static_cast<float>(m_rcSource.right - 2);
    // Cutting along x may swap the ends again, so the result is not ordered by y. The arguments
    // are changed in place, possibly even when the answer is false.
    return ClipAxis(pY1, pX1, pY2, pX2, top, bottom) && ClipAxis(pX1, pY1, pX2, pY2, left, right);
}

void winDIB::DrawLine(float x1, float y1, float x2, float y2, uint32_t uiColour)
{
    if (m_pBuffer == nullptr || !ClipLine(&x1, &y1, &x2, &y2))
        return;
    int64_t X1 = Fixed(x1), Y1 = Fixed(y1), X2 = Fixed(x2), Y2 = Fixed(y2);
    // ClipLine promises no order, so sort here; from now on y grows and only x needs a step
    // direction.
    if (Y1 > Y2) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    const int64_t iStepX = X2 >= X1 ? 1 : -1;
    const int64_t dx = std::llabs(X2 - X1);
    const int64_t dy = Y2 - Y1;
    // The major axis advances one pixel per step; the minor one moves
    // when its fraction passes a whole pixel.
    const bool bXMajor = dx > dy;
    const int64_t iLength = bXMajor ? dx : dy;
    // A single point has no major axis and would divide by zero below.
    if (iLength == 0)
        return;
    int64_t iMajor = bXMajor ? X1 >> 16 : Y1 >> 16;
    int64_t iMinor = bXMajor ? Y1 >> 16 : X1 >> 16;
    const int64_t iMajorStep = bXMajor ? iStepX : 1;
    const int64_t iMinorStep = bXMajor ? 1 : iStepX;
    // The fraction measures progress toward the next minor step. Walking left it is mirrored: x =
    // 5.25 starts at 0.75.
    int64_t iFraction = bXMajor ? (Y1 & 0xFFFF) : iStepX > 0 ? (X1 & 0xFFFF) : 0x10000 - (X1 & 0xFFFF);
    // Minor movement per major pixel, at most 0x10000, so one subtraction per step is enough. From
    // (0,0) to (10,4) it is 26214; the fraction reaches 78642 at x = 3, where y becomes 1.
    const int64_t iIncrement = (bXMajor ? dy : dx) * 65536 / iLength;
    // Counts whole pixels of length, so the end pixel is left out and a line shorter than one
    // pixel draws nothing.
    for (int64_t i = 0; i < (iLength >> 16); ++i) {
        if (iFraction > 0x10000) {
            iFraction -= 0x10000;
            iMinor += iMinorStep;
        }
        if (uint32_t* pPixel = bXMajor ? Pixel(iMajor, iMinor) : Pixel(iMinor, iMajor))
            *pPixel = uiColour;
        iMajor += iMajorStep;
        iFraction += iIncrement;
    }
}

void winDIB::DrawLineAA(float x1, float y1, float x2, float y2, uint32_t uiColour)
{
    if (m_pBuffer == nullptr || !ClipLine(&x1, &y1, &x2, &y2))
        return;
    int64_t X1 = Fixed(x1), Y1 = Fixed(y1), X2 = Fixed(x2), Y2 = Fixed(y2);
    // Walk along the major axis: a is the major coordinate, b the minor one.
    const bool bXMajor = std::llabs(X2 - X1) > std::llabs(Y2 - Y1);
    int64_t A1 = bXMajor ? X1 : Y1, B1 = bXMajor ? Y1 : X1;
    int64_t A2 = bXMajor ? X2 : Y2, B2 = bXMajor ? Y2 : X2;
    // The minor coordinates travel with their ends, so the gradient may be negative.
    if (A1 > A2) {
        std::swap(A1, A2);
        std::swap(B1, B2);
    }
    const int64_t dA = A2 - A1;
    const int64_t iGradient = dA > 0 ? (B2 - B1) * 65536 / dA : 0;
    const int64_t iSteps = (A2 >> 16) - (A1 >> 16);
    for (int64_t i = 0; i <= iSteps; ++i) {
        // Computed from the start each time, so b does not depend on earlier iterations.
        const int64_t b = B1 + i * iGradient;
        const uint32_t uiFraction = static_cast<uint32_t>((b & 0xFFFF) >> 8);
        uint32_t uiNear = 255 - uiFraction;
        uint32_t uiFar = uiFraction;
        // The two end pixels count only their covered share.
        uint32_t uiEnd = 256;
        if (i == 0)
            uiEnd = 255 - static_cast<uint32_t>((A1 & 0xFFFF) >> 8);
        else if (i == iSteps)
            uiEnd = static_cast<uint32_t>((A2 & 0xFFFF) >> 8);
        // 256 marks an inner pixel, which skips the weighting; Coverage would wrap it to 0.
        if (uiEnd < 256) {
            uiNear = Coverage(uiEnd, uiNear);
            uiFar = Coverage(uiEnd, uiFar);
        }
        const int64_t a = (A1 >> 16) + i;
        const int64_t bPixel = b >> 16;
        if (bXMajor) {
            // The colour is shared between the two pixels that straddle the exact position across
            // the major axis.
            Blend(a, bPixel, uiColour, uiNear);
            Blend(a, bPixel + 1, uiColour, uiFar);
        } else {
            Blend(bPixel, a, uiColour, uiNear);
            Blend(bPixel + 1, a, uiColour, uiFar);
        }
    }
}

void winDIB::FillRect(int x1, int y1, int x2, int y2, uint32_t uiColour)
{
    if (m_iBytesPerPixel != 4 || !HasDrawableBuffer())
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 < 0 || y2 < 0 || x1 >= GetWidth() || y1 >= GetHeight())
        return;
    // The test above left some overlap, so after clamping x1 <= x2 and y1 <= y2, and Pixel cannot
    // return nullptr in the loop.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, GetWidth() - 1);
    y2 = std::min(y2, GetHeight() - 1);
    const uint32_t a = uiColour >> 24;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            uint32_t* pPixel = Pixel(x, y);
            // Opaque colours skip the blend, whose division by 256 would turn a channel of 255
            // into 254.
            if (a == 0xFF)
                *pPixel = uiColour;
            else
                *pPixel = BlendPixel(*pPixel, uiColour) & 0x00FFFFFF;
        }
    }
}

} // namespace Zeq::Ng
