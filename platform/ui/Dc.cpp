/*
 * Implements a device context with GDI-style calls: m_state holds the selected objects, colours,
 * modes, origins, clip and current point, and an IDcBackend does the drawing. Logical coordinates
 * pass through ToDevice on their way to the backend, while the clip region is kept in device
 * coordinates. The backend is either borrowed through the constructor or owned after
 * CreateCompatibleDC, and only an owned one takes a bitmap or can be released by DeleteDC. The
 * backend must also hear of a new font, clip or viewport origin, so RestoreDC repeats those calls.
 * Without a backend the state can still be set, but nothing is drawn.
 */
#include "platform/ui/Dc.h"

#include <algorithm>

#include "platform/ui/GdiData.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Platform {

// The memory surface of CreateCompatibleDC(nullptr): an image.
std::unique_ptr<IDcBackend> MakeImageBackend();

namespace {

// A TRIVERTEX channel has 16 bits and a COLORREF channel 8, so the high byte is kept: 0x8000
// becomes 0x80.
COLORREF FromColor16(const TRIVERTEX& vertex)
{
    return RGB(static_cast<uint8_t>(vertex.Red >> 8), static_cast<uint8_t>(vertex.Green >> 8),
        static_cast<uint8_t>(vertex.Blue >> 8));
}

} // namespace

CDC::CDC()
{
    InitState();
}

// The backend is borrowed: m_pOwnedBackend stays empty, so DeleteDC and the selection of a bitmap
// both refuse this DC. The backend must outlive it.
CDC::CDC(IDcBackend& backend)
    : m_pBackend(&backend)
{
    InitState();
}

CDC::~CDC()
{
    // The wrappers handed back name objects the DC does not own.
    for (std::unique_ptr<CGdiObject>& pWrapper : m_previous)
        pWrapper->Detach();
}

// Puts back the defaults of TState and selects the stock black pen and white brush. The font and
// bitmap slots stay empty, which Select and SelectObject(CBitmap*) treat as special cases.
void CDC::InitState()
{
    m_state = TState();
    m_state.pPen = FindGdiData(GetStockObject(BLACK_PEN));
    m_state.pBrush = FindGdiData(GetStockObject(WHITE_BRUSH));
}

// Gives an empty DC a surface of its own. It fails on a DC that already has a backend, so a memory
// DC must go through DeleteDC before it can be created again.
bool CDC::CreateCompatibleDC(CDC* pDC)
{
    if (m_pBackend != nullptr)
        return false;
    // A source DC that has no backend itself is treated like a null one and leads to an image
    // surface.
    m_pOwnedBackend = pDC != nullptr && pDC->m_pBackend != nullptr ? pDC->m_pBackend->CreateCompatible()
                                                                    : MakeImageBackend();
    m_pBackend = m_pOwnedBackend.get();
    InitState();
    return m_pBackend != nullptr;
}

// Only a DC that owns its surface can be deleted; for a borrowed backend this returns false and
// changes nothing. Saved states go too, so no earlier SaveDC level can be restored afterwards.
bool CDC::DeleteDC()
{
    if (m_pOwnedBackend == nullptr)
        return false;
    m_pBackend = nullptr;
    m_pOwnedBackend.reset();
    m_saved.clear();
    InitState();
    return true;
}

// Unlike the window origin, which only enters the arithmetic of ToDevice, the viewport origin is
// also reported to the backend.
POINT CDC::SetViewportOrg(int32_t x, int32_t y)
{
    const POINT previous = m_state.viewportOrg;
    m_state.viewportOrg = {x, y};
    if (m_pBackend != nullptr)
        m_pBackend->ViewportOrgChanged(m_state.viewportOrg);
    return previous;
}

POINT CDC::OffsetViewportOrg(int32_t dx, int32_t dy)
{
    return SetViewportOrg(m_state.viewportOrg.x + dx, m_state.viewportOrg.y + dy);
}

// Changes only the logical side of the mapping; raising the window origin moves later drawing left
// and up.
POINT CDC::SetWindowOrg(int32_t x, int32_t y)
{
    return std::exchange(m_state.windowOrg, POINT {x, y});
}

// Takes the window origin off and adds the viewport origin, with no scaling. With window origin 10
// and viewport origin 25, logical x 12 becomes 12 - 10 + 25 = 27.
POINT CDC::ToDevice(int32_t x, int32_t y) const
{
    return {x - m_state.windowOrg.x + m_state.viewportOrg.x, y - m_state.windowOrg.y + m_state.viewportOrg.y};
}

RECT CDC::ToDevice(const RECT& rect) const
{
    const POINT topLeft = ToDevice(rect.left, rect.top);
    const POINT bottomRight = ToDevice(rect.right, rect.bottom);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CDC::LPtoDP(POINT* pPoint) const
{
    if (pPoint != nullptr)
        *pPoint = ToDevice(pPoint->x, pPoint->y);
}

void CDC::LPtoDP(RECT* pRect) const
{
    if (pRect != nullptr)
        *pRect = ToDevice(*pRect);
}

// The inverse of ToDevice: with window origin 10 and viewport origin 25, device x 27 becomes 27 +
// 10 - 25 = 12.
void CDC::DPtoLP(POINT* pPoint) const
{
    if (pPoint != nullptr) {
        pPoint->x += m_state.windowOrg.x - m_state.viewportOrg.x;
        pPoint->y += m_state.windowOrg.y - m_state.viewportOrg.y;
    }
}

void CDC::DPtoLP(RECT* pRect) const
{
    if (pRect == nullptr)
        return;
    POINT topLeft {pRect->left, pRect->top};
    POINT bottomRight {pRect->right, pRect->bottom};
    DPtoLP(&topLeft);
    DPtoLP(&bottomRight);
    *pRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Puts the object into one slot of the state and returns the handle that was there. The slot holds
// a shared reference, so the data stays alive while selected or while a saved state refers to it.
// An unknown handle leaves the slot alone.
HGDIOBJ CDC::Select(HGDIOBJ hObject, std::shared_ptr<TGdiData>& slot)
{
    std::shared_ptr<TGdiData> pData = FindGdiData(hObject);
    if (pData == nullptr)
        return nullptr;
    // The previous handle has to be read before the slot is overwritten. An empty slot is reported
    // as the stock GUI font, so that a caller can select the result back.
    const HGDIOBJ hPrevious = slot != nullptr ? slot.get() : GetStockObject(DEFAULT_GUI_FONT);
    slot = std::move(pData);
    return hPrevious;
}

// Finds the slot from the dynamic type of the object's data: pen, brush, font or bitmap. Other
// kinds, such as a region, return nullptr, as does an unknown handle. The typed overloads and
// SelectStockObject all end here.
HGDIOBJ CDC::SelectObject(HGDIOBJ hObject)
{
    std::shared_ptr<TGdiData> pData = FindGdiData(hObject);
    if (pData == nullptr)
        return nullptr;
    if (dynamic_cast<TPenData*>(pData.get()) != nullptr)
        return Select(hObject, m_state.pPen);
    if (dynamic_cast<TBrushData*>(pData.get()) != nullptr)
        return Select(hObject, m_state.pBrush);
    if (auto* pFont = dynamic_cast<TFontData*>(pData.get())) {
        // Text is measured and drawn by the backend, so it needs the new font as well as the
        // state.
        if (m_pBackend != nullptr)
            m_pBackend->SelectFont(&pFont->logFont);
        return Select(hObject, m_state.pFont);
    }
    if (auto pBitmap = std::dynamic_pointer_cast<TBitmapData>(pData)) {
        // Only a memory DC holds a bitmap; its first one is its own 1 x 1.
        if (m_pOwnedBackend == nullptr || !m_pBackend->SelectBitmap(pBitmap))
            return nullptr;
        // This is null for the first bitmap selected, so through this overload a first success
        // looks the same as a refusal. SelectObject(CBitmap*) tells them apart by looking at the
        // slot.
        const HGDIOBJ hPrevious = m_state.pBitmap.get();
        m_state.pBitmap = std::move(pData);
        return hPrevious;
    }
    return nullptr;
}

// Wraps a previous handle in an object so that the pointer overloads can return one. The wrapper
// stays in m_previous until the DC is destroyed, so the pointer remains valid for selecting back,
// also when the vector grows. The destructor detaches it first, which keeps the named object from
// being deleted with it.
template<class T> T* CDC::Wrapped(HGDIOBJ hObject)
{
    if (hObject == nullptr)
        return nullptr;
    auto pWrapper = std::make_unique<T>();
    pWrapper->m_hObject = hObject;
    T* pResult = pWrapper.get();
    m_previous.push_back(std::move(pWrapper));
    return pResult;
}

CPen* CDC::SelectObject(CPen* pPen)
{
    return pPen != nullptr ? Wrapped<CPen>(SelectObject(pPen->m_hObject)) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return pBrush != nullptr ? Wrapped<CBrush>(SelectObject(pBrush->m_hObject)) : nullptr;
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return pFont != nullptr ? Wrapped<CFont>(SelectObject(pFont->m_hObject)) : nullptr;
}

// Returns nullptr only when the bitmap was not taken; a first selection gets an empty wrapper
// instead of a null result.
CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    if (pBitmap == nullptr)
        return nullptr;
    // Must be noted before the selection, which fills the slot.
    const bool bFirst = m_state.pBitmap == nullptr;
    const HGDIOBJ hPrevious = SelectObject(pBitmap->m_hObject);
    // The handle returned above cannot show failure, so success is judged by whether the slot now
    // holds the requested bitmap.
    if (m_state.pBitmap == nullptr || m_state.pBitmap.get() != pBitmap->m_hObject)
        return nullptr;
    if (bFirst) {
        // The DC's own first bitmap has no handle; an empty wrapper stands
        // for it, and selecting that back changes nothing.
        m_previous.push_back(std::make_unique<CBitmap>());
        return static_cast<CBitmap*>(m_previous.back().get());
    }
    return Wrapped<CBitmap>(hPrevious);
}

HGDIOBJ CDC::SelectStockObject(int iObject)
{
    return SelectObject(GetStockObject(iObject));
}

// All clip changes, apart from the state swap in RestoreDC, pass through here so that state and
// backend agree. A null clip means no limit beyond the surface itself.
void CDC::SetClip(std::shared_ptr<TRgnData> pClip)
{
    m_state.pClip = std::move(pClip);
    if (m_pBackend != nullptr)
        m_pBackend->SetClip(m_state.pClip.get());
}

// The region is taken in device coordinates, without ToDevice, unlike the rectangles of
// IntersectClipRect and ExcludeClipRect. A null region removes the clip.
int CDC::SelectClipRgn(const CRgn* pRgn)
{
    if (pRgn == nullptr) {
        SetClip(nullptr);
        return SIMPLEREGION;
    }
    auto pSource = FindGdiObject<TRgnData>(pRgn->m_hObject);
    if (pSource == nullptr)
        return RGN_ERROR;
    // The clip gets its own copy, so later changes to the caller's region do not alter it.
    auto pClip = std::make_shared<TRgnData>();
    pClip->region = pSource->region;
    SetClip(std::move(pClip));
    RECT box;
    return GetClipBox(&box);
}

int CDC::IntersectClipRect(const RECT& rect)
{
    // A new region is built instead of changing the current one, because saved states and the
    // outer clip kept by DrawText may share the old object.
    auto pClip = std::make_shared<TRgnData>();
    const QRegion area(ToQRect(ToDevice(rect)));
    pClip->region = m_state.pClip != nullptr ? m_state.pClip->region.intersected(area) : area;
    SetClip(std::move(pClip));
    RECT box;
    return GetClipBox(&box);
}

// Something must exist to cut the rectangle out of, so without a clip the whole surface box is the
// starting region. That is why this call needs a backend, while IntersectClipRect can start from
// the rectangle alone.
int CDC::ExcludeClipRect(const RECT& rect)
{
    if (m_pBackend == nullptr)
        return RGN_ERROR;
    auto pClip = std::make_shared<TRgnData>();
    const QRegion base
        = m_state.pClip != nullptr ? m_state.pClip->region : QRegion(ToQRect(m_pBackend->GetSurfaceBox()));
    pClip->region = base.subtracted(QRegion(ToQRect(ToDevice(rect))));
    SetClip(std::move(pClip));
    RECT box;
    return GetClipBox(&box);
}

// Intersects the surface with the clip and reports the bounding box in logical coordinates. The
// return value tells the shape: empty, one rectangle, or several, in which case the box also
// covers points outside the clip.
int CDC::GetClipBox(RECT* pRect) const
{
    if (pRect == nullptr || m_pBackend == nullptr)
        return RGN_ERROR;
    QRegion region(ToQRect(m_pBackend->GetSurfaceBox()));
    if (m_state.pClip != nullptr)
        region = region.intersected(m_state.pClip->region);
    *pRect = region.isEmpty() ? RECT {} : FromQRect(region.boundingRect());
    DPtoLP(pRect);
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The returned level counts from 1 and can be passed to RestoreDC.
int CDC::SaveDC()
{
    m_saved.push_back(m_state);
    return static_cast<int>(m_saved.size());
}

// A positive argument is a level from SaveDC, a negative one counts back from the latest. With
// three saved states, -1 gives index 2 and level 1 gives index 0. Zero and levels outside the
// stack fail and change nothing.
bool CDC::RestoreDC(int iSavedDC)
{
    const int iCount = static_cast<int>(m_saved.size());
    const int iIndex = iSavedDC < 0 ? iCount + iSavedDC : iSavedDC - 1;
    if (iIndex < 0 || iIndex >= iCount)
        return false;
    const POINT origin = m_state.viewportOrg;
    m_state = m_saved[static_cast<size_t>(iIndex)];
    // Drops the restored level and all those saved after it, so each level can be restored once.
    m_saved.resize(static_cast<size_t>(iIndex));
    if (m_pBackend == nullptr)
        return true;
    // The backend has its own font and clip, so they are sent again. An empty font slot is passed
    // on as nullptr.
    auto* pFont = dynamic_cast<TFontData*>(m_state.pFont.get());
    m_pBackend->SelectFont(pFont != nullptr ? &pFont->logFont : nullptr);
    m_pBackend->SetClip(m_state.pClip.get());
    if (m_state.viewportOrg != origin)
        m_pBackend->ViewportOrgChanged(m_state.viewportOrg);
    return true;
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    return std::exchange(m_state.textColor, colour);
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    return std::exchange(m_state.bkColor, colour);
}

// An unknown mode is refused with 0 and the current one stays, as in SetPolyFillMode.
int CDC::SetBkMode(int iMode)
{
    if (iMode != TRANSPARENT && iMode != OPAQUE)
        return 0;
    return std::exchange(m_state.iBkMode, iMode);
}

int CDC::SetPolyFillMode(int iMode)
{
    if (iMode != ALTERNATE && iMode != WINDING)
        return 0;
    return std::exchange(m_state.iPolyFillMode, iMode);
}

int CDC::SetStretchBltMode(int iMode)
{
    return std::exchange(m_state.iStretchMode, iMode);
}

UINT CDC::SetTextAlign(UINT uiFlags)
{
    return std::exchange(m_state.uiTextAlign, uiFlags);
}

// Turns the selected pen into the plain values the backend takes; without pen data it is a default
// TPenSpec.
TPenSpec CDC::Pen() const
{
    const auto* pPen = dynamic_cast<const TPenData*>(m_state.pPen.get());
    if (pPen == nullptr)
        return {};
    return {pPen->iStyle, pPen->iWidth, pPen->colour};
}

// The first value marks a hollow brush, which is how NULL_BRUSH leaves the inside of a shape
// unpainted.
TBrushSpec CDC::Brush() const
{
    const auto* pBrush = dynamic_cast<const TBrushData*>(m_state.pBrush.get());
    if (pBrush == nullptr)
        return {};
    return {pBrush->uiStyle == BS_NULL, pBrush->colour};
}

// The common end of lines, polygons and box shapes. The shape is taken by value because its points
// are turned into device coordinates in place; the corner is a size, so the origins do not apply
// to it.
bool CDC::Draw(TShape shape)
{
    if (m_pBackend == nullptr)
        return false;
    shape.rect = ToDevice(shape.rect);
    shape.start = ToDevice(shape.start.x, shape.start.y);
    shape.end = ToDevice(shape.end.x, shape.end.y);
    for (POINT& point : shape.points)
        point = ToDevice(point.x, point.y);
    shape.iFillMode = m_state.iPolyFillMode;
    m_pBackend->DrawShape(shape, Pen(), Brush());
    return true;
}

POINT CDC::MoveTo(int32_t x, int32_t y)
{
    return std::exchange(m_state.current, POINT {x, y});
}

// Draws from the current point and moves it to the end, so successive calls form a connected path.
// The point moves even when there is no backend and the call returns false.
bool CDC::LineTo(int32_t x, int32_t y)
{
    TShape shape;
    shape.kind = EShape::Polyline;
    shape.points = {m_state.current, {x, y}};
    m_state.current = {x, y};
    return Draw(std::move(shape));
}

bool CDC::Polyline(const POINT* pPoints, int iCount)
{
    if (pPoints == nullptr || iCount < 2)
        return false;
    TShape shape;
    shape.kind = EShape::Polyline;
    shape.points.assign(pPoints, pPoints + iCount);
    return Draw(std::move(shape));
}

// Takes two points or more, like Polyline; the shape kind tells the backend to treat them as a
// closed figure, filled by the current fill mode.
bool CDC::Polygon(const POINT* pPoints, int iCount)
{
    if (pPoints == nullptr || iCount < 2)
        return false;
    TShape shape;
    shape.kind = EShape::Polygon;
    shape.points.assign(pPoints, pPoints + iCount);
    return Draw(std::move(shape));
}

// Shared by the shapes that are defined by a rectangle. Start and end matter to arcs, chords and
// pies, the corner to rounded rectangles; the callers leave the others at zero.
bool CDC::BoxShape(EShape kind, const RECT& rect, POINT start, POINT end, SIZE corner)
{
    TShape shape;
    shape.kind = kind;
    shape.rect = rect;
    shape.start = start;
    shape.end = end;
    shape.corner = corner;
    return Draw(std::move(shape));
}

bool CDC::Rectangle(const RECT& rect)
{
    return BoxShape(EShape::Rectangle, rect, {}, {}, {});
}

bool CDC::Ellipse(const RECT& rect)
{
    return BoxShape(EShape::Ellipse, rect, {}, {}, {});
}

bool CDC::RoundRect(const RECT& rect, POINT corner)
{
    return BoxShape(EShape::RoundRect, rect, {}, {}, {corner.x, corner.y});
}

bool CDC::Arc(const RECT& rect, POINT start, POINT end)
{
    return BoxShape(EShape::Arc, rect, start, end, {});
}

bool CDC::Chord(const RECT& rect, POINT start, POINT end)
{
    return BoxShape(EShape::Chord, rect, start, end, {});
}

bool CDC::Pie(const RECT& rect, POINT start, POINT end)
{
    return BoxShape(EShape::Pie, rect, start, end, {});
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour)
{
    if (m_pBackend != nullptr)
        m_pBackend->FillRect(ToDevice(rect), colour);
}

void CDC::FillSolidRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF colour)
{
    FillSolidRect(RECT {x, y, x + cx, y + cy}, colour);
}

// Paints with the brush's colour only. A null pointer, a handle without brush data or a hollow
// brush paints nothing.
void CDC::FillRect(const RECT& rect, CBrush* pBrush)
{
    auto pData = pBrush != nullptr ? FindGdiObject<TBrushData>(pBrush->m_hObject) : nullptr;
    if (pData != nullptr && pData->uiStyle != BS_NULL)
        FillSolidRect(rect, pData->colour);
}

// Draws a dotted outline in the text colour. The null brush keeps the inside untouched, and both
// old objects must be selected back before the local pen is destroyed.
void CDC::DrawFocusRect(const RECT& rect)
{
    CPen dotted(PS_DOT, 1, GetTextColor());
    CPen* pOldPen = SelectObject(&dotted);
    const HGDIOBJ hOldBrush = SelectStockObject(NULL_BRUSH);
    Rectangle(rect);
    SelectObject(hOldBrush);
    SelectObject(pOldPen);
}

// Draws a frame one pixel wide inside the rectangle. Right and bottom are exclusive, so those
// edges lie at right - 1 and bottom - 1. An empty or inverted rectangle draws nothing.
void CDC::FrameRect(const RECT& rect, CBrush* pBrush)
{
    auto pData = pBrush != nullptr ? FindGdiObject<TBrushData>(pBrush->m_hObject) : nullptr;
    if (pData == nullptr || pData->uiStyle == BS_NULL || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    FillSolidRect(rect.left, rect.top, rect.Width(), 1, pData->colour);
    FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, pData->colour);
    FillSolidRect(rect.left, rect.top, 1, rect.Height(), pData->colour);
    FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), pData->colour);
}

void CDC::Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(rect.left, rect.top, rect.Width(), rect.Height(), topLeft, bottomRight);
}

// The top and left lines stop one pixel short, which gives the top-right and bottom-left corners
// to the second colour. With x 0 and cx 10 the top line covers 0 to 8 and the right line stands at
// 9.
void CDC::Draw3dRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF topLeft, COLORREF bottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

bool CDC::GradientFill(const TRIVERTEX* pVertices, ULONG uiVertices, const GRADIENT_RECT* pRects, ULONG uiRects,
    ULONG uiMode)
{
    if (m_pBackend == nullptr || pVertices == nullptr || pRects == nullptr
        || (uiMode != GRADIENT_FILL_RECT_H && uiMode != GRADIENT_FILL_RECT_V))
        return false;
    // All indices are checked before anything is painted, so a bad one cannot leave some of the
    // rectangles drawn.
    for (ULONG i = 0; i < uiRects; ++i) {
        if (pRects[i].UpperLeft >= uiVertices || pRects[i].LowerRight >= uiVertices)
            return false;
    }
    for (ULONG i = 0; i < uiRects; ++i) {
        const TRIVERTEX& from = pVertices[pRects[i].UpperLeft];
        const TRIVERTEX& to = pVertices[pRects[i].LowerRight];
        RECT rect {std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
        // The colours follow the vertices, whichever corner each one is.
        const bool bVertical = uiMode == GRADIENT_FILL_RECT_V;
        // The rectangle was put in order with min and max, so the colours must be swapped when the
        // first vertex is the right or lower one. For a horizontal fill from x 50 to x 10, the
        // colour of the vertex at 10 becomes the starting colour.
        const bool bSwap = bVertical ? from.y > to.y : from.x > to.x;
        m_pBackend->FillGradient(ToDevice(rect), FromColor16(bSwap ? to : from), FromColor16(bSwap ? from : to),
            bVertical);
    }
    return true;
}

// Callers must have checked that there is a backend. CLR_INVALID as background stands for
// transparent text.
void CDC::DrawRun(POINT at, std::u32string_view sText)
{
    m_pBackend->DrawTextRun(
        ToDevice(at.x, at.y), sText, m_state.textColor, m_state.iBkMode == OPAQUE ? m_state.bkColor : CLR_INVALID);
}

// The point is the reference point named by the text alignment; it is moved to the top-left corner
// of the text, which DrawRun expects.
bool CDC::TextOut(int32_t x, int32_t y, std::string_view sText)
{
    if (m_pBackend == nullptr)
        return false;
    const std::u32string sWide = Utf8ToUtf32(sText);
    const UINT uiAlign = m_state.uiTextAlign;
    // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider
    // value is compared in full and tested first. Otherwise centred text would be taken for
    // right-aligned.
    if ((uiAlign & TA_CENTER) == TA_CENTER)
        x -= m_pBackend->Measure().TextWidth(sWide) / 2;
    else if ((uiAlign & TA_RIGHT) != 0)
        x -= m_pBackend->Measure().TextWidth(sWide);
    if ((uiAlign & TA_BASELINE) == TA_BASELINE)
        y -= m_pBackend->GetTextMetrics().tmAscent;
    else if ((uiAlign & TA_BOTTOM) != 0)
        y -= m_pBackend->Measure().LineHeight();
    DrawRun({x, y}, sWide);
    return true;
}

// LayOutText splits and places the lines, then each is drawn as a run. The result is the height of
// the laid-out text, whether it was drawn or only measured.
int32_t CDC::DrawText(std::string_view sText, RECT* pRect, UINT uiFormat)
{
    if (pRect == nullptr || m_pBackend == nullptr)
        return 0;
    const TTextLayout layout = LayOutText(m_pBackend->Measure(), sText, *pRect, uiFormat);
    // With DT_CALCRECT the rectangle is only replaced by the measured bounds; nothing is painted.
    if ((uiFormat & DT_CALCRECT) != 0) {
        *pRect = layout.bounds;
        return layout.bounds.Height();
    }
    const bool bClip = (uiFormat & DT_NOCLIP) == 0;
    // Holding the old clip is enough to undo the change, since IntersectClipRect creates a new
    // region and leaves this one as it was.
    const std::shared_ptr<TRgnData> pOuterClip = m_state.pClip;
    if (bClip)
        IntersectClipRect(*pRect);
    for (const TTextLine& line : layout.lines) {
        DrawRun({line.x, line.y}, line.sText);
        // Underlines the prefix character. The width of the text before it gives the left end, its
        // own width the length, and the line lies one pixel below the ascent. An index that is
        // negative or past the line's end draws none.
        if (line.iPrefixIndex >= 0 && static_cast<size_t>(line.iPrefixIndex) < line.sText.size()) {
            const std::u32string_view sLine(line.sText);
            const ITextMeasure& measure = m_pBackend->Measure();
            const int32_t x = line.x + measure.TextWidth(sLine.substr(0, static_cast<size_t>(line.iPrefixIndex)));
            const int32_t iWidth = measure.TextWidth(sLine.substr(static_cast<size_t>(line.iPrefixIndex), 1));
            const int32_t y = line.y + m_pBackend->GetTextMetrics().tmAscent + 1;
            FillSolidRect(x, y, iWidth, 1, m_state.textColor);
        }
    }
    if (bClip)
        SetClip(pOuterClip);
    return layout.bounds.Height();
}

// Measures the text as a single line: the height is one line height, whatever the text holds.
SIZE CDC::GetTextExtent(std::string_view sText) const
{
    if (m_pBackend == nullptr)
        return {};
    const ITextMeasure& measure = m_pBackend->Measure();
    return {measure.TextWidth(Utf8ToUtf32(sText)), measure.LineHeight()};
}

bool CDC::GetTextExtentPoint32(std::string_view sText, SIZE* pSize) const
{
    if (pSize == nullptr || m_pBackend == nullptr)
        return false;
    *pSize = GetTextExtent(sText);
    return true;
}

bool CDC::GetTextMetrics(TEXTMETRIC* pMetrics) const
{
    if (pMetrics == nullptr || m_pBackend == nullptr)
        return false;
    *pMetrics = m_pBackend->GetTextMetrics();
    return true;
}

bool CDC::CopySurface(int32_t x, int32_t y, CDC& source)
{
    if (m_pBackend == nullptr || source.m_pBackend == nullptr)
        return false;
    return m_pBackend->CopyFrom(ToDevice(x, y), *source.m_pBackend);
}

bool CDC::BitBlt(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, CDC* pSource, int32_t xSource,
    int32_t ySource, DWORD dwRop)
{
    return StretchBlt(x, y, iWidth, iHeight, pSource, xSource, ySource, iWidth, iHeight, dwRop);
}

// Each rectangle is mapped with the origins of its own DC, so source and destination may have
// different ones. BitBlt is the case of equal sizes.
bool CDC::StretchBlt(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, CDC* pSource, int32_t xSource,
    int32_t ySource, int32_t iSourceWidth, int32_t iSourceHeight, DWORD dwRop)
{
    if (m_pBackend == nullptr || pSource == nullptr || pSource->m_pBackend == nullptr)
        return false;
    const RECT dest = ToDevice(RECT {x, y, x + iWidth, y + iHeight});
    const RECT from = pSource->ToDevice(RECT {xSource, ySource, xSource + iSourceWidth, ySource + iSourceHeight});
    return m_pBackend->StretchBlt(dest, *pSource->m_pBackend, from, dwRop, m_state.iStretchMode);
}

// Blends from the bitmap selected into the source DC, not from its backend, so a source without a
// selected bitmap fails.
bool CDC::AlphaBlend(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, CDC* pSource, int32_t xSource,
    int32_t ySource, int32_t iSourceWidth, int32_t iSourceHeight, BLENDFUNCTION blend)
{
    if (m_pBackend == nullptr || pSource == nullptr)
        return false;
    const auto pBitmap = std::dynamic_pointer_cast<TBitmapData>(pSource->m_state.pBitmap);
    if (pBitmap == nullptr)
        return false;
    TBitmapData source;
    source.image = pBitmap->image;
    // Pixels with their own alpha and a constant of 255 need no change and skip the loop.
    if ((blend.AlphaFormat & AC_SRC_ALPHA) == 0 || blend.SourceConstantAlpha != 255) {
        // Premultiplied pixels scale as a whole; without source alpha every
        // pixel counts as opaque first.
        QImage scaled = source.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int row = 0; row < scaled.height(); ++row) {
            // A writable scanLine detaches the QImage, so the selected bitmap keeps its pixels.
            auto* pRow = reinterpret_cast<QRgb*>(scaled.scanLine(row));
            for (int column = 0; column < scaled.width(); ++column) {
                QRgb pixel = pRow[column];
                if ((blend.AlphaFormat & AC_SRC_ALPHA) == 0)
                    pixel = qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
                const uint32_t uiScale = blend.SourceConstantAlpha;
                // With premultiplied pixels the colours must shrink together with the alpha. A
                // constant of 128 turns an opaque channel of 200 into 200 * 128 / 255 = 100 and
                // its alpha of 255 into 128.
                pRow[column] = qRgba(static_cast<int>(qRed(pixel) * uiScale / 255),
                    static_cast<int>(qGreen(pixel) * uiScale / 255), static_cast<int>(qBlue(pixel) * uiScale / 255),
                    static_cast<int>(qAlpha(pixel) * uiScale / 255));
            }
        }
        source.image = std::move(scaled);
    }
    const RECT dest = ToDevice(RECT {x, y, x + iWidth, y + iHeight});
    const RECT from = pSource->ToDevice(RECT {xSource, ySource, xSource + iSourceWidth, ySource + iSourceHeight});
    m_pBackend->DrawBitmap(dest, source, from, false);
    return true;
}

bool CDC::DrawState(POINT at, SIZE size, HGDIOBJ hData, UINT uiFlags)
{
    if (m_pBackend == nullptr)
        return false;
    TBitmapData bitmap;
    // The low four bits select the kind of data; the higher ones hold state flags such as
    // DSS_DISABLED.
    const UINT uiType = uiFlags & 0x000F;
    if (uiType == DST_BITMAP) {
        auto pBitmap = FindGdiObject<TBitmapData>(hData);
        if (pBitmap == nullptr)
            return false;
        bitmap.image = pBitmap->image;
    } else if (uiType == DST_ICON) {
        auto pIcon = FindGdiObject<TIconData>(hData);
        if (pIcon == nullptr || pIcon->image.isNull())
            return false;
        bitmap.image = pIcon->image;
    } else {
        return false;
    }
    // If either side is zero, both are taken from the image; DrawIcon relies on this by passing an
    // empty size.
    if (size.cx == 0 || size.cy == 0)
        size = {bitmap.image.width(), bitmap.image.height()};
    const RECT dest = ToDevice(RECT {at.x, at.y, at.x + size.cx, at.y + size.cy});
    m_pBackend->DrawBitmap(dest, bitmap, RECT {0, 0, size.cx, size.cy}, (uiFlags & DSS_DISABLED) != 0);
    return true;
}

bool CDC::DrawState(POINT at, SIZE, std::string_view sText, UINT uiFlags)
{
    if (m_pBackend == nullptr || (uiFlags & 0x000F) != DST_TEXT)
        return false;
    const std::u32string sWide = Utf8ToUtf32(sText);
    if ((uiFlags & DSS_DISABLED) == 0) {
        // The background is left alone here even when the background mode is OPAQUE.
        m_pBackend->DrawTextRun(ToDevice(at.x, at.y), sWide, m_state.textColor, CLR_INVALID);
        return true;
    }
    // Embossed: a highlight one pixel down and right, the shadow over it.
    m_pBackend->DrawTextRun(ToDevice(at.x + 1, at.y + 1), sWide, GetSysColor(COLOR_3DHILIGHT), CLR_INVALID);
    m_pBackend->DrawTextRun(ToDevice(at.x, at.y), sWide, GetSysColor(COLOR_3DSHADOW), CLR_INVALID);
    return true;
}

bool CDC::DrawIcon(int32_t x, int32_t y, HICON hIcon)
{
    return DrawState({x, y}, {}, hIcon, DST_ICON);
}

// Converts an uncompressed 24- or 32-bit DIB into an image and draws it. It returns the bitmap's
// height in rows, or 0 when the header is not supported or the image cannot be created.
int CDC::DrawDib(const RECT& dest, const RECT& from, const void* pBits, const BITMAPINFO* pInfo)
{
    if (m_pBackend == nullptr || pBits == nullptr || pInfo == nullptr)
        return 0;
    const BITMAPINFOHEADER& header = pInfo->bmiHeader;
    if (header.biCompression != BI_RGB || (header.biBitCount != 32 && header.biBitCount != 24)
        || header.biWidth <= 0 || header.biHeight == 0 || header.biPlanes != 1)
        return 0;
    const int iWidth = header.biWidth;
    // The sign of biHeight gives the row order: positive is stored bottom-up, negative top-down.
    const int iHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const bool bBottomUp = header.biHeight > 0;
    const int iBytes = header.biBitCount / 8;
    // DIB rows are padded to a multiple of four bytes: five 24-bit pixels take 15 bytes and are
    // stored in 16.
    const size_t uiStride = (static_cast<size_t>(iWidth) * static_cast<size_t>(iBytes) + 3) / 4 * 4;
    TBitmapData bitmap;
    bitmap.image = QImage(iWidth, iHeight, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.image.isNull())
        return 0;
    const auto* pBytes = static_cast<const uint8_t*>(pBits);
    for (int y = 0; y < iHeight; ++y) {
        // The image is always built top-down, so its first row comes from the last stored row of a
        // bottom-up DIB. The bytes of a pixel are in blue, green, red order.
        const uint8_t* pRow = pBytes + uiStride * static_cast<size_t>(bBottomUp ? iHeight - 1 - y : y);
        auto* pOut = reinterpret_cast<QRgb*>(bitmap.image.scanLine(y));
        for (int x = 0; x < iWidth; ++x)
            pOut[x] = qRgb(pRow[x * iBytes + 2], pRow[x * iBytes + 1], pRow[x * iBytes]);
    }
    // A bottom-up DIB counts its source rows from the bottom.
    RECT source = from;
    // For a height of 10, source rows 2 to 5 counted from the bottom become rows 5 to 8 of the
    // image.
    if (bBottomUp) {
        source.top = iHeight - from.bottom;
        source.bottom = iHeight - from.top;
    }
    m_pBackend->DrawBitmap(ToDevice(dest), bitmap, source, false);
    return iHeight;
}

int CDC::SetDIBitsToDevice(int32_t x, int32_t y, DWORD dwWidth, DWORD dwHeight, int32_t xSource, int32_t ySource,
    UINT uiStartScan, UINT uiScanLines, const void* pBits, const BITMAPINFO* pInfo, UINT)
{
    if (pInfo == nullptr || uiStartScan != 0)
        return 0;
    const int32_t iWidth = static_cast<int32_t>(dwWidth);
    const int32_t iHeight = static_cast<int32_t>(dwHeight);
    const int iCopied = DrawDib(RECT {x, y, x + iWidth, y + iHeight},
        RECT {xSource, ySource, xSource + iWidth, ySource + iHeight}, pBits, pInfo);
    return std::min(iCopied, static_cast<int>(uiScanLines));
}

int CDC::StretchDIBits(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, int32_t xSource, int32_t ySource,
    int32_t iSourceWidth, int32_t iSourceHeight, const void* pBits, const BITMAPINFO* pInfo, UINT, DWORD dwRop)
{
    // Other raster operations are refused, since DrawDib only draws the pixels as they are.
    if (dwRop != SRCCOPY)
        return 0;
    return DrawDib(RECT {x, y, x + iWidth, y + iHeight},
        RECT {xSource, ySource, xSource + iSourceWidth, ySource + iSourceHeight}, pBits, pInfo);
}

COLORREF CDC::GetPixel(int32_t x, int32_t y)
{
    return m_pBackend != nullptr ? m_pBackend->GetPixel(ToDevice(x, y)) : CLR_INVALID;
}

COLORREF CDC::SetPixel(int32_t x, int32_t y, COLORREF colour)
{
    return m_pBackend != nullptr ? m_pBackend->SetPixel(ToDevice(x, y), colour) : CLR_INVALID;
}

bool CDC::DrawFrameControl(RECT* pRect, UINT uiType, UINT uiState)
{
    if (m_pBackend == nullptr || pRect == nullptr
        || (uiType != DFC_CAPTION && uiType != DFC_SCROLL && uiType != DFC_BUTTON))
        return false;
    TStyledPart part;
    part.kind = EStyledKind::FrameControl;
    part.rect = ToDevice(*pRect);
    part.uiType = uiType;
    part.uiState = uiState;
    m_pBackend->DrawStyled(part);
    return true;
}

// Uses the same TStyledPart as DrawFrameControl: the theme class travels in uiType and the state
// in uiState, and the kind tells the backend how to read them.
bool CDC::DrawThemePart(EThemeClass themeClass, int iPart, int iState, const RECT& rect)
{
    if (m_pBackend == nullptr)
        return false;
    TStyledPart part;
    part.kind = EStyledKind::Theme;
    part.rect = ToDevice(rect);
    part.uiType = static_cast<UINT>(themeClass);
    part.uiState = static_cast<UINT>(iState);
    part.iPart = iPart;
    m_pBackend->DrawStyled(part);
    return true;
}

// Draws up to two nested rings, each raised or sunken by the bits in uiEdge, and only on the sides
// named in uiFlags.
bool CDC::DrawEdge(RECT* pRect, UINT uiEdge, UINT uiFlags)
{
    if (pRect == nullptr || m_pBackend == nullptr)
        return false;
    // Two rings at most, outer first: top-left colour, bottom-right colour.
    struct TRing
    {
        UINT uiRaised;
        UINT uiSunken;
        COLORREF raised[2];
        COLORREF sunken[2];
    };
    const TRing rings[] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, {GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)},
            {GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT)}},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, {GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW)},
            {GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)}},
    };
    RECT rect = *pRect;
    for (const TRing& ring : rings) {
        // If both bits of a ring are set, raised wins; if neither is, the ring is skipped and
        // takes no room.
        const COLORREF* pColours = (uiEdge & ring.uiRaised) != 0 ? ring.raised
            : (uiEdge & ring.uiSunken) != 0                       ? ring.sunken
                                                                  : nullptr;
        if (pColours == nullptr)
            continue;
        if ((uiFlags & BF_TOP) != 0)
            FillSolidRect(rect.left, rect.top, rect.Width(), 1, pColours[0]);
        if ((uiFlags & BF_LEFT) != 0)
            FillSolidRect(rect.left, rect.top, 1, rect.Height(), pColours[0]);
        if ((uiFlags & BF_BOTTOM) != 0)
            FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, pColours[1]);
        if ((uiFlags & BF_RIGHT) != 0)
            FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), pColours[1]);
        // Moves in only on the sides that were drawn, so the next ring lies inside this one. With
        // both rings on all sides, a rectangle from 0, 0 to 20, 10 shrinks to 1, 1, 19, 9 and then
        // to 2, 2, 18, 8.
        rect.left += (uiFlags & BF_LEFT) != 0 ? 1 : 0;
        rect.top += (uiFlags & BF_TOP) != 0 ? 1 : 0;
        rect.right -= (uiFlags & BF_RIGHT) != 0 ? 1 : 0;
        rect.bottom -= (uiFlags & BF_BOTTOM) != 0 ? 1 : 0;
    }
    // BF_ADJUST hands the caller the area left inside the edge.
    if ((uiFlags & BF_ADJUST) != 0)
        *pRect = rect;
    return true;
}

} // namespace Zeq::Platform
