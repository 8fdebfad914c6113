#pragma once
// A pixel buffer owned by the caller, described as a top-down
// device-independent bitmap: solid and anti-aliased lines and translucent
// rectangles into 32-bit buffers, and copies of the buffer to a device
// context. Colours are 0xAARRGGBB; every pixel index is checked, and a
// buffer smaller than width x height x bytes per pixel is never drawn.
#include <cstddef>
#include <cstdint>

#include "platform/ui/Dc.h"

namespace Zeq::Ng {

class winDIB
{
public:
    // Compression of the 16-bit formats, whose colour masks follow the header.
    static constexpr Platform::DWORD BI_BITFIELDS = 3;

    explicit winDIB(Platform::CDC* pDC);
    virtual ~winDIB() = default;

    virtual void SetFormat(int iBitsPerPixel);
    virtual void* Attach(void* pBuffer, size_t uiSize, int iWidth, int iHeight, int iBitsPerPixel);
    virtual void StretchToDevice();
    virtual void CopyToDevice();
    // Cuts the segment to the source rectangle (less 2 pixels at the right
    // and bottom); false when nothing of it lies inside.
    virtual bool ClipLine(float* pX1, float* pY1, float* pX2, float* pY2);
    virtual void DrawLine(float x1, float y1, float x2, float y2, uint32_t uiColour);
    virtual void DrawLineAA(float x1, float y1, float x2, float y2, uint32_t uiColour);
    // Corners inclusive; an alpha below 0xFF blends and leaves alpha 0.
    virtual void FillRect(int x1, int y1, int x2, int y2, uint32_t uiColour);

    int GetWidth() const { return m_header.biWidth; }
    int GetHeight() const { return -m_header.biHeight; }
    Platform::CDC* GetDC() const { return m_pDC; }
    const Platform::BITMAPINFOHEADER& GetHeader() const { return m_header; }
    const Platform::DWORD* GetMasks() const { return m_masks; }
    int GetBytesPerPixel() const { return m_iBytesPerPixel; }

    static uint32_t ScaleAlpha(uint32_t uiColour, uint32_t uiFactor);
    static uint32_t BlendPixel(uint32_t uiPixel, uint32_t uiColour);
    // (i x j) >> 8.
    static uint8_t Coverage(uint32_t i, uint32_t j);

    Platform::RECT m_rcSource {};
    Platform::RECT m_rcDest {};

private:
    // The 32-bit pixel at (x, y), or nullptr outside the buffer.
    uint32_t* Pixel(int64_t x, int64_t y) const;
    bool HasDrawableBuffer() const;
    void Blend(int64_t x, int64_t y, uint32_t uiColour, uint32_t uiFactor);

    Platform::CDC* m_pDC;
    uint8_t* m_pBuffer = nullptr;
    size_t m_uiSize = 0;
    int m_iBytesPerPixel = 0;
    Platform::BITMAPINFOHEADER m_header;
    Platform::DWORD m_masks[3] {};
};

} // namespace Zeq::Ng
