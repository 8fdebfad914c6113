#pragma once
// A device context in the shape the drawing code is written in: logical
// coordinates moved by window and viewport origins, the selected pen, brush,
// font and bitmap, colours and modes, a clip region, and the operations
// forwarded to a backend (QPainter on a widget or image, or the recording
// fake of the tests). Free of any toolkit.
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/DrawStyles.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

struct TBitmapData;
struct TRgnData;

// Raster operations of BitBlt and StretchBlt: copy, OR, AND and XOR of
// source and destination.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;

// Background modes, text alignment, stretch modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// GradientFill: 16-bit colour channels.
using COLOR16 = uint16_t;
struct TRIVERTEX
{
    LONG x = 0;
    LONG y = 0;
    COLOR16 Red = 0;
    COLOR16 Green = 0;
    COLOR16 Blue = 0;
    COLOR16 Alpha = 0;
};
// A corner of a gradient at (x, y) in an 8-bit colour, opaque.
inline TRIVERTEX MakeTriVertex(LONG x, LONG y, COLORREF colour)
{
    TRIVERTEX vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.Red = static_cast<COLOR16>(GetRValue(colour) << 8);
    vertex.Green = static_cast<COLOR16>(GetGValue(colour) << 8);
    vertex.Blue = static_cast<COLOR16>(GetBValue(colour) << 8);
    return vertex;
}
struct GRADIENT_RECT
{
    ULONG UpperLeft = 0;
    ULONG LowerRight = 0;
};
inline constexpr ULONG GRADIENT_FILL_RECT_H = 0;
inline constexpr ULONG GRADIENT_FILL_RECT_V = 1;

// Device-independent bitmaps: 24 or 32 bits, BI_RGB; a positive height
// stores the bottom row first.
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
struct BITMAPINFOHEADER
{
    DWORD biSize = sizeof(BITMAPINFOHEADER);
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 32;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
};

// AlphaBlend: the source's pixels over the destination, their alpha
// (AC_SRC_ALPHA) and the constant alpha applied.
inline constexpr BYTE AC_SRC_OVER = 0x00;
inline constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION
{
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = AC_SRC_ALPHA;
};

// DrawState.
inline constexpr UINT DST_TEXT = 0x0001;
inline constexpr UINT DST_ICON = 0x0003;
inline constexpr UINT DST_BITMAP = 0x0004;
inline constexpr UINT DSS_NORMAL = 0x0000;
inline constexpr UINT DSS_DISABLED = 0x0020;

struct TPenSpec
{
    int iStyle = PS_SOLID;
    int iWidth = 1;
    COLORREF colour = 0;
};

struct TBrushSpec
{
    bool bNull = false;
    COLORREF colour = RGB(255, 255, 255);
};

enum class EShape { Polyline, Polygon, Rectangle, Ellipse, RoundRect, Arc, Chord, Pie };

// A shape in device coordinates. Arcs, chords and pies run counter-clockwise
// from the radial through start to the radial through end.
struct TShape
{
    EShape kind = EShape::Rectangle;
    RECT rect;
    SIZE corner; // round rectangles: the corner ellipse
    POINT start;
    POINT end;
    std::vector<POINT> points;
    int iFillMode = ALTERNATE;
};

// What a backend draws, in device coordinates.
class IDcBackend
{
public:
    virtual ~IDcBackend() = default;
    virtual void FillRect(const RECT& rect, COLORREF colour) = 0;
    virtual void DrawShape(const TShape& shape, const TPenSpec& pen, const TBrushSpec& brush) = 0;
    // bk CLR_INVALID draws the text alone; otherwise its cells are filled first.
    virtual void DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour, COLORREF bk) = 0;
    // nullptr: the surface's own font (the window's).
    virtual void SelectFont(const LOGFONT* pLogFont) = 0;
    virtual const ITextMeasure& Measure() const = 0;
    virtual TEXTMETRIC GetTextMetrics() const = 0;
    // nullptr: no clip beyond the surface (and the invalid area of a paint).
    virtual void SetClip(const TRgnData* pClip) = 0;
    // The surface's own bounds: the invalid area of a paint, the bitmap's size.
    virtual RECT GetSurfaceBox() const = 0;
    // Told of every origin change, so a recording backend can log it.
    virtual void ViewportOrgChanged(POINT origin) = 0;
    // Copies the whole of another backend's surface with its top-left corner
    // at a device point; false when the two cannot meet.
    virtual bool CopyFrom(POINT at, IDcBackend& source) = 0;
    // dest and from in device coordinates; false, drawing nothing, for a
    // raster operation other than the four above or surfaces that cannot meet.
    virtual bool StretchBlt(const RECT& dest, IDcBackend& source, const RECT& from, DWORD dwRop, int iMode) = 0;
    virtual void DrawBitmap(const RECT& dest, const TBitmapData& bitmap, const RECT& from, bool bDisabled) = 0;
    virtual void FillGradient(const RECT& rect, COLORREF from, COLORREF to, bool bVertical) = 0;
    virtual void DrawStyled(const TStyledPart& part) = 0;
    virtual COLORREF GetPixel(POINT at) = 0;
    virtual COLORREF SetPixel(POINT at, COLORREF colour) = 0;
    // A memory surface: a 1 x 1 bitmap until one is selected.
    virtual std::unique_ptr<IDcBackend> CreateCompatible() = 0;
    virtual bool SelectBitmap(std::shared_ptr<TBitmapData> pBitmap) = 0;
};

class CDC;
// Device contexts travel in messages (WM_DRAWITEM, WM_CTLCOLOR...) as this.
using HDC = CDC*;

class CDC
{
public:
    static CDC* FromHandle(HDC hDC) { return hDC; }
    HDC GetSafeHdc() { return this; }

    // A DC without a surface until CreateCompatibleDC.
    CDC();
    explicit CDC(IDcBackend& backend);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory DC like pDC (or, for nullptr, like the screen), with a
    // 1 x 1 bitmap selected.
    bool CreateCompatibleDC(CDC* pDC);
    bool DeleteDC();
    bool HasSurface() const { return m_pBackend != nullptr; }

    // Each returns the previous origin.
    POINT SetViewportOrg(int32_t x, int32_t y);
    POINT OffsetViewportOrg(int32_t dx, int32_t dy);
    POINT GetViewportOrg() const { return m_state.viewportOrg; }
    POINT SetWindowOrg(int32_t x, int32_t y);
    POINT GetWindowOrg() const { return m_state.windowOrg; }
    void LPtoDP(POINT* pPoint) const;
    void LPtoDP(RECT* pRect) const;
    void DPtoLP(POINT* pPoint) const;
    void DPtoLP(RECT* pRect) const;

    // Selection: the previous object, to select back. Objects selected
    // stay alive with the DC even when their handles are deleted.
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    // The stock object's previous of the same kind.
    HGDIOBJ SelectStockObject(int iObject);
    // Selects a region as the clip (a copy; nullptr removes the clip); the
    // region's kind.
    int SelectClipRgn(const CRgn* pRgn);
    int IntersectClipRect(const RECT& rect);
    int ExcludeClipRect(const RECT& rect);
    // The clip's bounds in logical coordinates; the region's kind.
    int GetClipBox(RECT* pRect) const;
    // Returns the saved state's number; RestoreDC(-1) takes the newest.
    int SaveDC();
    bool RestoreDC(int iSavedDC);

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_state.textColor; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_state.bkColor; }
    int SetBkMode(int iMode);
    int GetBkMode() const { return m_state.iBkMode; }
    int SetPolyFillMode(int iMode);
    int SetStretchBltMode(int iMode);
    UINT SetTextAlign(UINT uiFlags);

    POINT MoveTo(int32_t x, int32_t y);
    bool LineTo(int32_t x, int32_t y);
    bool Polyline(const POINT* pPoints, int iCount);
    bool Polygon(const POINT* pPoints, int iCount);
    bool Rectangle(const RECT& rect);
    bool Ellipse(const RECT& rect);
    bool RoundRect(const RECT& rect, POINT corner);
    bool Arc(const RECT& rect, POINT start, POINT end);
    bool Chord(const RECT& rect, POINT start, POINT end);
    bool Pie(const RECT& rect, POINT start, POINT end);

    void FillSolidRect(const RECT& rect, COLORREF colour);
    void FillSolidRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF colour);
    void FillRect(const RECT& rect, CBrush* pBrush);
    void FrameRect(const RECT& rect, CBrush* pBrush);
    // A dotted frame in the text colour just inside the rectangle.
    void DrawFocusRect(const RECT& rect);
    void Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF topLeft, COLORREF bottomRight);
    bool GradientFill(const TRIVERTEX* pVertices, ULONG uiVertices, const GRADIENT_RECT* pRects, ULONG uiRects,
        ULONG uiMode);

    bool TextOut(int32_t x, int32_t y, std::string_view sText);
    // The text's height; with DT_CALCRECT only *pRect is set to the bounds.
    int32_t DrawText(std::string_view sText, RECT* pRect, UINT uiFormat);
    SIZE GetTextExtent(std::string_view sText) const;
    bool GetTextExtentPoint32(std::string_view sText, SIZE* pSize) const;
    bool GetTextMetrics(TEXTMETRIC* pMetrics) const;

    // The whole of another DC's surface, its top-left corner at (x, y).
    bool CopySurface(int32_t x, int32_t y, CDC& source);
    bool BitBlt(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, CDC* pSource, int32_t xSource,
        int32_t ySource, DWORD dwRop);
    bool StretchBlt(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, CDC* pSource, int32_t xSource,
        int32_t ySource, int32_t iSourceWidth, int32_t iSourceHeight, DWORD dwRop);
    // From the bitmap selected into pSource, scaled; false when pSource
    // holds no bitmap.
    bool AlphaBlend(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, CDC* pSource, int32_t xSource,
        int32_t ySource, int32_t iSourceWidth, int32_t iSourceHeight, BLENDFUNCTION blend);
    // DST_BITMAP (hData an HBITMAP), DST_ICON (an HICON) or DST_TEXT
    // (pszText), normal or disabled (embossed).
    bool DrawState(POINT at, SIZE size, HGDIOBJ hData, UINT uiFlags);
    bool DrawState(POINT at, SIZE size, std::string_view sText, UINT uiFlags);
    bool DrawIcon(int32_t x, int32_t y, HICON hIcon);
    // From a DIB's rows; the scan lines copied.
    int SetDIBitsToDevice(int32_t x, int32_t y, DWORD dwWidth, DWORD dwHeight, int32_t xSource,
        int32_t ySource, UINT uiStartScan, UINT uiScanLines, const void* pBits, const BITMAPINFO* pInfo,
        UINT uiColorUse);
    int StretchDIBits(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, int32_t xSource, int32_t ySource,
        int32_t iSourceWidth, int32_t iSourceHeight, const void* pBits, const BITMAPINFO* pInfo,
        UINT uiColorUse, DWORD dwRop);
    COLORREF GetPixel(int32_t x, int32_t y);
    COLORREF SetPixel(int32_t x, int32_t y, COLORREF colour);

    // From the style: frame controls, edges (BF_ADJUST shrinks *pRect to
    // the inside) and the themed parts of CUxTheme.
    bool DrawFrameControl(RECT* pRect, UINT uiType, UINT uiState);
    bool DrawEdge(RECT* pRect, UINT uiEdge, UINT uiFlags);
    bool DrawThemePart(EThemeClass themeClass, int iPart, int iState, const RECT& rect);

protected:
    IDcBackend* Backend() { return m_pBackend; }

private:
    struct TState
    {
        std::shared_ptr<TGdiData> pPen;
        std::shared_ptr<TGdiData> pBrush;
        std::shared_ptr<TGdiData> pFont;
        std::shared_ptr<TGdiData> pBitmap;
        std::shared_ptr<TRgnData> pClip; // device coordinates
        POINT viewportOrg;
        POINT windowOrg;
        POINT current;
        COLORREF textColor = 0;
        COLORREF bkColor = RGB(255, 255, 255);
        int iBkMode = OPAQUE;
        int iPolyFillMode = ALTERNATE;
        int iStretchMode = BLACKONWHITE;
        UINT uiTextAlign = TA_LEFT | TA_TOP;
    };

    void InitState();
    POINT ToDevice(int32_t x, int32_t y) const;
    RECT ToDevice(const RECT& rect) const;
    TPenSpec Pen() const;
    TBrushSpec Brush() const;
    bool Draw(TShape shape);
    // A shape given by its bounding rectangle.
    bool BoxShape(EShape kind, const RECT& rect, POINT start, POINT end, SIZE corner);
    void DrawRun(POINT at, std::u32string_view sText);
    HGDIOBJ Select(HGDIOBJ hObject, std::shared_ptr<TGdiData>& slot);
    void SetClip(std::shared_ptr<TRgnData> pClip);
    template<class T> T* Wrapped(HGDIOBJ hObject);
    int DrawDib(const RECT& dest, const RECT& from, const void* pBits, const BITMAPINFO* pInfo);

    IDcBackend* m_pBackend = nullptr;
    std::unique_ptr<IDcBackend> m_pOwnedBackend;
    TState m_state;
    std::vector<TState> m_saved;
    // The wrappers SelectObject hands back, alive as long as the DC.
    std::deque<std::unique_ptr<CGdiObject>> m_previous;
};

} // namespace Zeq::Platform
