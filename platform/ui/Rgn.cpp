// Regions over QRegion: rectangles, ellipses, round rectangles, polygons,
// their combinations and the rectangle lists of ExtCreateRegion.
#include <cstring>

#include <QPainterPath>
#include <QPolygon>

#include "platform/ui/GdiData.h"

namespace Zeq::Platform {
namespace {

// The empty region is tested first: it has no rectangles, so the count alone would class it as
// COMPLEXREGION.
int KindOf(const QRegion& region)
{
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Takes the corners in any order, with right and bottom exclusive, while QRect's corner
// constructor wants the last pixel inside, hence the - 1. (10, 20, 0, 5) becomes left 0, top 5,
// right 9, bottom 19: 10 wide and 15 high. Equal coordinates give a width or height of 0, thus an
// empty region.
QRect Normalised(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

// Rows of rectangles top to bottom, each row's sharing its top and bottom,
// left to right without overlap, and rows that do not overlap: the list
// QRegion::setRects takes as it is.
bool IsBanded(const QList<QRect>& rects)
{
    // Comparing neighbours is enough, since each step must move right within a band or below the
    // whole previous band. (0,0)-(9,9) followed by (5,5)-(14,14) fails: the bands differ and top 5
    // is not below bottom 9. Lists of none or one pass.
    for (qsizetype i = 1; i < rects.size(); ++i) {
        const QRect& previous = rects[i - 1];
        const QRect& rect = rects[i];
        const bool bSameBand = rect.top() == previous.top() && rect.bottom() == previous.bottom();
        if (bSameBand ? rect.left() <= previous.right() : rect.top() <= previous.bottom())
            return false;
    }
    return true;
}

// The region of a filled path, as the scan converter sees pixel centres.
QRegion FromPath(const QPainterPath& path)
{
    // Curves are flattened to line segments first, then their points are rounded to whole pixels,
    // because QRegion takes integer polygons only.
    return QRegion(path.toFillPolygon().toPolygon(), path.fillRule());
}

// The shared pointer holds the region's data for as long as the caller works on it; callers test
// it for nullptr before use.
std::shared_ptr<TRgnData> DataOf(HRGN hRgn)
{
    return FindGdiObject<TRgnData>(hRgn);
}

HRGN AddRegion(QRegion region)
{
    auto pData = std::make_shared<TRgnData>();
    pData->region = std::move(region);
    return AddGdiObject(std::move(pData));
}

// Refuses when a handle is already held, since overwriting it would lose the only reference the
// object has to its region.
bool Set(HGDIOBJ* phObject, QRegion region)
{
    if (*phObject != nullptr)
        return false;
    *phObject = AddRegion(std::move(region));
    return true;
}

QRegion Ellipse(const QRect& rect)
{
    return QRegion(rect, QRegion::Ellipse);
}

} // namespace

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    return AddRegion(QRegion(Normalised(x1, y1, x2, y2)));
}

HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    return AddRegion(Ellipse(Normalised(x1, y1, x2, y2)));
}

int CombineRgn(HRGN hDest, HRGN hSource1, HRGN hSource2, int iMode)
{
    auto pDest = DataOf(hDest);
    auto pSource1 = DataOf(hSource1);
    // RGN_COPY has no second source; standing in the first one lets the null test below serve all
    // modes.
    auto pSource2 = iMode == RGN_COPY ? pSource1 : DataOf(hSource2);
    if (pDest == nullptr || pSource1 == nullptr || pSource2 == nullptr)
        return RGN_ERROR;
    // The destination may also be a source: each operation builds a new QRegion from unchanged
    // operands before the assignment. An unknown mode leaves the destination as it was.
    switch (iMode) {
    case RGN_AND:
        pDest->region = pSource1->region.intersected(pSource2->region);
        break;
    case RGN_OR:
        pDest->region = pSource1->region.united(pSource2->region);
        break;
    case RGN_XOR:
        pDest->region = pSource1->region.xored(pSource2->region);
        break;
    case RGN_DIFF:
        pDest->region = pSource1->region.subtracted(pSource2->region);
        break;
    case RGN_COPY:
        pDest->region = pSource1->region;
        break;
    default:
        return RGN_ERROR;
    }
    return KindOf(pDest->region);
}

HRGN ExtCreateRegion(const XFORM* pXform, DWORD dwCount, const RGNDATA* pData)
{
    // The byte count is tested first, so the header is read only when the buffer is large enough
    // to hold it.
    if (pData == nullptr || dwCount < sizeof(RGNDATAHEADER) || pData->rdh.dwSize < sizeof(RGNDATAHEADER)
        || pData->rdh.iType != RDH_RECTANGLES)
        return nullptr;
    // Must precede the subtraction below, which is unsigned and would wrap to a huge size.
    if (pData->rdh.dwSize > dwCount)
        return nullptr;
    const size_t uiRects = pData->rdh.nCount;
    // Divides the remaining bytes instead of multiplying the count, which could overflow. With
    // 16-byte RECTs, dwCount 64 and dwSize 32 leave room for two, so an nCount of 3 is refused.
    if (uiRects > (dwCount - pData->rdh.dwSize) / sizeof(RECT))
        return nullptr;
    // The rectangles start where the header says it ends, which may be beyond
    // sizeof(RGNDATAHEADER).
    const auto* pBytes = reinterpret_cast<const char*>(pData) + pData->rdh.dwSize;
    QList<QRect> rects;
    rects.reserve(static_cast<qsizetype>(uiRects));
    for (size_t i = 0; i < uiRects; ++i) {
        RECT rect;
        // Copied out bytewise, as a header size of the caller's choosing need not leave the
        // rectangles aligned for RECT.
        std::memcpy(&rect, pBytes + i * sizeof(RECT), sizeof rect);
        if (pXform != nullptr) {
            // Scale and move only; a shear or rotation is refused.
            if (pXform->eM12 != 0 || pXform->eM21 != 0)
                return nullptr;
            // The casts cut towards zero: a left of 3 scaled by 1.5 is 4.5 and becomes 4.
            rect = {static_cast<int32_t>(rect.left * pXform->eM11 + pXform->eDx),
                static_cast<int32_t>(rect.top * pXform->eM22 + pXform->eDy),
                static_cast<int32_t>(rect.right * pXform->eM11 + pXform->eDx),
                static_cast<int32_t>(rect.bottom * pXform->eM22 + pXform->eDy)};
        }
        // Empty rectangles are dropped here, after the transform, which can shrink one to nothing;
        // IsBanded relies on each having an extent.
        if (rect.right > rect.left && rect.bottom > rect.top)
            rects.append(ToQRect(rect));
    }
    // With no rectangles left the list counts as banded and setRects makes an empty region, so the
    // caller gets a handle and not a failure.
    QRegion region;
    // setRects wants sorted, non-overlapping bands; a union accepts any list.
    if (IsBanded(rects)) {
        region.setRects(rects.constData(), static_cast<int>(rects.size()));
    } else {
        for (const QRect& rect : rects)
            region += rect;
    }
    return AddRegion(std::move(region));
}

// A handle without a region gives an empty list, just as an empty region does.
std::vector<RECT> GetRegionRects(HRGN hRgn)
{
    std::vector<RECT> rects;
    if (auto pData = DataOf(hRgn)) {
        for (const QRect& rect : pData->region)
            rects.push_back(FromQRect(rect));
    }
    return rects;
}

bool CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    return Set(&m_hObject, QRegion(Normalised(x1, y1, x2, y2)));
}

bool CRgn::CreateRectRgnIndirect(const RECT* pRect)
{
    return pRect != nullptr && CreateRectRgn(pRect->left, pRect->top, pRect->right, pRect->bottom);
}

bool CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    return Set(&m_hObject, Ellipse(Normalised(x1, y1, x2, y2)));
}

bool CRgn::CreateEllipticRgnIndirect(const RECT* pRect)
{
    return pRect != nullptr && CreateEllipticRgn(pRect->left, pRect->top, pRect->right, pRect->bottom);
}

bool CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
{
    const QRect rect = Normalised(x1, y1, x2, y2);
    QPainterPath path;
    // x3 and y3 are the full width and height of the corner ellipse while Qt takes radii; dividing
    // by 2.0 keeps halves, so 9 gives 4.5.
    path.addRoundedRect(QRectF(rect.left(), rect.top(), rect.width(), rect.height()), x3 / 2.0, y3 / 2.0);
    return Set(&m_hObject, FromPath(path));
}

bool CRgn::CreatePolygonRgn(const POINT* pPoints, int iCount, int iPolyFillMode)
{
    // Fewer than three points enclose no area.
    if (pPoints == nullptr || iCount < 3)
        return false;
    QPolygon polygon;
    for (int i = 0; i < iCount; ++i)
        polygon << QPoint(pPoints[i].x, pPoints[i].y);
    return Set(&m_hObject, QRegion(polygon, iPolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int iMode)
{
    // The object's own region is the destination, so it must have been created before. The
    // qualification is needed because the plain name would find this member instead of the free
    // function.
    return Platform::CombineRgn(m_hObject, pRgn1 != nullptr ? pRgn1->m_hObject : nullptr,
        pRgn2 != nullptr ? pRgn2->m_hObject : nullptr, iMode);
}

int CRgn::CopyRgn(const CRgn* pSource)
{
    return CombineRgn(pSource, nullptr, RGN_COPY);
}

bool CRgn::CreateFromData(const XFORM* pXform, int iCount, const RGNDATA* pData)
{
    // A negative count would turn into a huge DWORD and defeat the size checks of ExtCreateRegion.
    if (m_hObject != nullptr || iCount < 0)
        return false;
    m_hObject = ExtCreateRegion(pXform, static_cast<DWORD>(iCount), pData);
    return m_hObject != nullptr;
}

int CRgn::OffsetRgn(int x, int y)
{
    auto pData = DataOf(m_hObject);
    if (pData == nullptr)
        return RGN_ERROR;
    pData->region.translate(x, y);
    return KindOf(pData->region);
}

bool CRgn::PtInRegion(int x, int y) const
{
    auto pData = DataOf(m_hObject);
    return pData != nullptr && pData->region.contains(QPoint(x, y));
}

int CRgn::GetRgnBox(RECT* pRect) const
{
    auto pData = DataOf(m_hObject);
    // On RGN_ERROR the caller's rectangle stays untouched; an empty region sets it to a default
    // RECT and returns NULLREGION.
    if (pData == nullptr || pRect == nullptr)
        return RGN_ERROR;
    *pRect = pData->region.isEmpty() ? RECT {} : FromQRect(pData->region.boundingRect());
    return KindOf(pData->region);
}

bool CRgn::EqualRgn(const CRgn* pRgn) const
{
    // Both regions must exist: two objects without a region do not count as equal.
    auto pMine = DataOf(m_hObject);
    auto pOther = pRgn != nullptr ? DataOf(pRgn->m_hObject) : nullptr;
    return pMine != nullptr && pOther != nullptr && pMine->region == pOther->region;
}

} // namespace Zeq::Platform
