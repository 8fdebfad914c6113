#pragma once
// Drawing objects in the shape the drawing code is written in: pens,
// brushes, fonts, bitmaps, regions, icons and cursors behind handles, with
// the class-library wrappers that own them. A handle names an object of a
// process-wide table, so a stale or foreign handle is refused, never used.
// Free of any toolkit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

using COLORREF = uint32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using LONG = int32_t;
using ULONG = uint32_t;

// 0x00BBGGRR, as the colours of the skins and settings are stored.
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF colour)
{
    return static_cast<uint8_t>(colour & 0xFF);
}
constexpr uint8_t GetGValue(COLORREF colour)
{
    return static_cast<uint8_t>((colour >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(COLORREF colour)
{
    return static_cast<uint8_t>((colour >> 16) & 0xFF);
}
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct TGdiData;
// Every drawing object's handle; nullptr is no object.
using HGDIOBJ = TGdiData*;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HRGN = HGDIOBJ;
using HICON = HGDIOBJ;
using HCURSOR = HGDIOBJ;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

// Brush styles.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

// Font weights and the face-name size.
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr int LF_FACESIZE = 32;

struct LOGFONT
{
    LONG lfHeight = 0; // negative: the character height in pixels; positive: the cell height
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0; // 0 is FW_NORMAL
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

struct TEXTMETRIC
{
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
};

// What GetObject tells of a bitmap: always 32 bits per pixel here.
struct BITMAP
{
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 32;
};

// Regions: CombineRgn modes and the kinds of result.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// Polygon fill modes.
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

// ExtCreateRegion's buffer: this header, then nCount RECTs.
inline constexpr DWORD RDH_RECTANGLES = 1;
struct RGNDATAHEADER
{
    DWORD dwSize = sizeof(RGNDATAHEADER);
    DWORD iType = RDH_RECTANGLES;
    DWORD nCount = 0;
    DWORD nRgnSize = 0;
    RECT rcBound;
};
struct RGNDATA
{
    RGNDATAHEADER rdh;
    char Buffer[1];
};
struct XFORM
{
    float eM11 = 1;
    float eM12 = 0;
    float eM21 = 0;
    float eM22 = 1;
    float eDx = 0;
    float eDy = 0;
};

// Deletes an object the table holds; false for a handle it does not know.
bool DeleteObject(HGDIOBJ hObject);
HGDIOBJ GetStockObject(int iObject);
// BITMAP for a bitmap, LOGFONT for a font; the bytes written, 0 on failure.
int GetObject(HGDIOBJ hObject, int iSize, void* pBuffer);

// Makes the font families of a font file in memory available by their
// names (a skin's fonts); how many families it added, 0 when the data is no
// font. GUI thread only.
int AddFontMemResource(const void* pData, size_t uiSize);

// The owner of one handle. Stock objects are never deleted.
class CGdiObject
{
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }

    bool Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    bool DeleteObject();
    bool CreateStockObject(int iObject);
};

class CPen : public CGdiObject
{
public:
    CPen() = default;
    CPen(int iStyle, int iWidth, COLORREF colour) { CreatePen(iStyle, iWidth, colour); }
    bool CreatePen(int iStyle, int iWidth, COLORREF colour);
};

class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    bool CreateSolidBrush(COLORREF colour);
};

class CFont : public CGdiObject
{
public:
    bool CreateFontIndirect(const LOGFONT* pLogFont);
    // Tenths of a point at 96 DPI.
    bool CreatePointFont(int iPointSize, std::string_view sFaceName);
    bool CreateFont(int iHeight, int iWidth, int iEscapement, int iOrientation, int iWeight, BYTE bItalic,
        BYTE bUnderline, BYTE bStrikeOut, BYTE bCharSet, BYTE bOutPrecision, BYTE bClipPrecision,
        BYTE bQuality, BYTE bPitchAndFamily, std::string_view sFaceName);
    bool GetLogFont(LOGFONT* pLogFont) const;
};

class CDC;

// A 32-bit ARGB image.
class CBitmap : public CGdiObject
{
public:
    // iBitsPixel 32 reads BGRA rows, 24 BGR rows padded to four bytes,
    // 1 a monochrome mask with rows padded to two bytes; pBits may be null
    // (black). Other depths fail.
    bool CreateBitmap(int iWidth, int iHeight, UINT uiPlanes, UINT uiBitsPixel, const void* pBits);
    bool CreateCompatibleBitmap(CDC* pDC, int iWidth, int iHeight);
    int GetBitmap(BITMAP* pBitmap) const;
    SIZE SetBitmapDimension(int iWidth, int iHeight);
    SIZE GetBitmapDimension() const;
};

// A bitmap from 32-bit BGRA rows with straight alpha, top row first, its
// alpha kept; nullptr for a side that is not positive. The caller owns it.
HBITMAP CreateBitmapFromBgra(int iWidth, int iHeight, const void* pBgra);
// A bitmap's pixels as such rows; false for a handle that is no bitmap.
bool GetBitmapBgra(HBITMAP hBitmap, int* piWidth, int* piHeight, std::vector<uint8_t>& bgra);

class CRgn : public CGdiObject
{
public:
    operator HRGN() const { return m_hObject; }
    bool CreateRectRgn(int x1, int y1, int x2, int y2);
    bool CreateRectRgnIndirect(const RECT* pRect);
    bool CreateEllipticRgn(int x1, int y1, int x2, int y2);
    bool CreateEllipticRgnIndirect(const RECT* pRect);
    bool CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3);
    // bWinding: the winding fill rule, else alternate.
    bool CreatePolygonRgn(const POINT* pPoints, int iCount, int iPolyFillMode);
    // This region becomes the combination of the two; a kind of result.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int iMode);
    int CopyRgn(const CRgn* pSource);
    // A region from a rectangle list (RDH_RECTANGLES); a transform may
    // scale and move it. False for a buffer shorter than its header says.
    bool CreateFromData(const XFORM* pXform, int iCount, const RGNDATA* pData);
    int OffsetRgn(int x, int y);
    bool PtInRegion(int x, int y) const;
    int GetRgnBox(RECT* pRect) const;
    bool EqualRgn(const CRgn* pRgn) const;
};

// The region functions on handles, as the skin code calls them.
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
int CombineRgn(HRGN hDest, HRGN hSource1, HRGN hSource2, int iMode);
HRGN ExtCreateRegion(const XFORM* pXform, DWORD dwCount, const RGNDATA* pData);
// The rectangles of a region, top to bottom.
std::vector<RECT> GetRegionRects(HRGN hRgn);

// Icons and cursors: an image with a hot spot, or a cursor of the system.
inline constexpr UINT_PTR IDC_ARROW = 32512;
inline constexpr UINT_PTR IDC_IBEAM = 32513;
inline constexpr UINT_PTR IDC_WAIT = 32514;
inline constexpr UINT_PTR IDC_CROSS = 32515;
inline constexpr UINT_PTR IDC_SIZENWSE = 32642;
inline constexpr UINT_PTR IDC_SIZENESW = 32643;
inline constexpr UINT_PTR IDC_SIZEWE = 32644;
inline constexpr UINT_PTR IDC_SIZENS = 32645;
inline constexpr UINT_PTR IDC_SIZEALL = 32646;
inline constexpr UINT_PTR IDC_NO = 32648;
inline constexpr UINT_PTR IDC_HAND = 32649;
inline constexpr UINT_PTR IDC_APPSTARTING = 32650;

// A system cursor by its IDC_ number; nullptr for another number.
HCURSOR LoadSystemCursor(UINT_PTR uiId);

// The system's message icons, 32 x 32, shared: destroying one does nothing.
// nullptr for another number, or without an application object. GUI thread.
inline constexpr UINT_PTR IDI_ERROR = 32513;
inline constexpr UINT_PTR IDI_QUESTION = 32514;
inline constexpr UINT_PTR IDI_WARNING = 32515;
inline constexpr UINT_PTR IDI_INFORMATION = 32516;
HICON LoadSystemIcon(UINT_PTR uiId);
// An icon's size; false for a handle that is no icon with a picture.
bool GetIconSize(HICON hIcon, SIZE* pSize);
// An icon (or, with bCursor, a cursor) from BGRA rows, top row first.
HICON CreateIconFromBgra(int iWidth, int iHeight, const void* pBgra, POINT hotSpot, bool bCursor);
// An icon or cursor from a mask and a colour bitmap of one size: where the
// mask is white the screen shows through, where it is black the colour
// shows. nullptr when a bitmap is missing or the sizes differ.
struct ICONINFO
{
    bool fIcon = true;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    HBITMAP hbmMask = nullptr;
    HBITMAP hbmColor = nullptr;
};
HICON CreateIconIndirect(const ICONINFO* pInfo);
bool DestroyIcon(HICON hIcon);
bool DestroyCursor(HCURSOR hCursor);

} // namespace Zeq::Platform
