#pragma once
// A device context in the shape the drawing code is written in: logical
// coordinates moved by a viewport origin, a text colour, and the operations
// forwarded to a backend (QPainter on a widget or image, or the recording
// fake of the tests). Free of any toolkit.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ui/TextLayout.h"
#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

using COLORREF = uint32_t;

// 0x00BBGGRR, as the colours of the skins and settings are stored.
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

// Raster operations of BitBlt: copy, OR, AND and XOR of source and
// destination.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// What a backend draws, in device coordinates (the viewport origin applied).
class IDcBackend
{
public:
    virtual ~IDcBackend() = default;
    virtual void FillRect(const RECT& rect, COLORREF colour) = 0;
    virtual void DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour) = 0;
    // Told of every origin change, so a recording backend can log it.
    virtual void ViewportOrgChanged(POINT origin) = 0;
    virtual const ITextMeasure& Measure() const = 0;
    // Copies the whole of another backend's surface with its top-left corner
    // at a device point; false when the two cannot meet.
    virtual bool CopyFrom(POINT at, IDcBackend& source) = 0;
    // dest and from in device coordinates; false, drawing nothing, for a
    // raster operation other than the four above or surfaces that cannot meet.
    virtual bool BitBlt(const RECT& dest, IDcBackend& source, POINT from, DWORD dwRop) = 0;
    virtual COLORREF GetPixel(POINT at) = 0;
};

class CDC
{
public:
    explicit CDC(IDcBackend& backend);
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Each returns the previous origin.
    POINT SetViewportOrg(int32_t x, int32_t y);
    POINT OffsetViewportOrg(int32_t dx, int32_t dy);
    POINT GetViewportOrg() const { return m_viewportOrg; }

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColor; }

    void FillSolidRect(const RECT& rect, COLORREF colour);
    bool TextOut(int32_t x, int32_t y, std::string_view sText);
    // The whole of another DC's surface, its top-left corner at (x, y).
    bool CopySurface(int32_t x, int32_t y, CDC& source);
    bool BitBlt(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, CDC& source, int32_t xSource,
        int32_t ySource, DWORD dwRop);
    COLORREF GetPixel(int32_t x, int32_t y);
    // The text's height; with DT_CALCRECT only *pRect is set to the bounds.
    int32_t DrawText(std::string_view sText, RECT* pRect, UINT uiFormat);

protected:
    IDcBackend& Backend() { return m_backend; }

private:
    RECT ToDevice(const RECT& rect) const;

    IDcBackend& m_backend;
    POINT m_viewportOrg {};
    COLORREF m_textColor = 0;
};

} // namespace Zeq::Platform
