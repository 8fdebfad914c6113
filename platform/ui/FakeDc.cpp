/*
 * Turns drawing calls into lines of text that a test can compare with what it expects. The drawing
 * methods build a line with Format and RectText and pass it to Add, which puts the surface's
 * prefix before it and appends it to a log shared with the memory surfaces created from this one.
 * No pixels are kept: text widths and metrics follow from the current font height alone.
 */
#include "platform/ui/FakeDc.h"

#include <cstdarg>
#include <cstdio>

#include "platform/TextCodec.h"
#include "platform/ui/GdiData.h"

namespace Zeq::Platform {
namespace {

// A result longer than 159 characters is cut off there, so callers append point lists and text
// runs, whose length has no bound, outside this function. The attribute lets the compiler check
// the arguments against the format.
__attribute__((format(printf, 1, 2))) std::string Format(const char* pszFormat, ...)
{
    char szLine[160];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szLine, sizeof szLine, pszFormat, args);
    va_end(args);
    return szLine;
}

std::string RectText(const RECT& rect)
{
    return Format("%d,%d,%d,%d", rect.left, rect.top, rect.right, rect.bottom);
}

const char* ShapeName(EShape kind)
{
    switch (kind) {
    case EShape::Polyline:
        return "Polyline";
    case EShape::Polygon:
        return "Polygon";
    case EShape::Rectangle:
        return "Rectangle";
    case EShape::Ellipse:
        return "Ellipse";
    case EShape::RoundRect:
        return "RoundRect";
    case EShape::Arc:
        return "Arc";
    case EShape::Chord:
        return "Chord";
    case EShape::Pie:
        return "Pie";
    }
    return "Unknown";
}

} // namespace

CFakeDcBackend::CFakeDcBackend(int32_t iFontHeight, RECT surface)
    : m_iFontHeight(iFontHeight)
    , m_iSurfaceFontHeight(iFontHeight)
    , m_surface(surface)
{
}

void CFakeDcBackend::Add(std::string sLine)
{
    m_pLog->push_back(m_sPrefix + std::move(sLine));
}

void CFakeDcBackend::FillRect(const RECT& rect, COLORREF colour)
{
    Add(Format("FillRect %s #%06X", RectText(rect).c_str(), colour));
}

// The order is fixed: name, points or box, corner, arc ends, pen as style/width/colour, brush. A
// rectangle may read "Rectangle 0,0,10,20 pen 0/1/#000000 brush #FFFFFF".
void CFakeDcBackend::DrawShape(const TShape& shape, const TPenSpec& pen, const TBrushSpec& brush)
{
    std::string sLine = ShapeName(shape.kind);
    if (shape.kind == EShape::Polyline || shape.kind == EShape::Polygon) {
        for (const POINT& point : shape.points)
            sLine += Format(" %d,%d", point.x, point.y);
    } else {
        sLine += " " + RectText(shape.rect);
    }
    if (shape.kind == EShape::RoundRect)
        sLine += Format(" corner %d,%d", shape.corner.cx, shape.corner.cy);
    if (shape.kind == EShape::Arc || shape.kind == EShape::Chord || shape.kind == EShape::Pie)
        sLine += Format(" from %d,%d to %d,%d", shape.start.x, shape.start.y, shape.end.x, shape.end.y);
    sLine += Format(" pen %d/%d/#%06X", pen.iStyle, pen.iWidth, pen.colour);
    // Polylines and arcs are open, so no brush fills them and none is logged.
    if (shape.kind != EShape::Polyline && shape.kind != EShape::Arc)
        sLine += brush.bNull ? std::string(" brush null") : Format(" brush #%06X", brush.colour);
    Add(std::move(sLine));
}

void CFakeDcBackend::DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour, COLORREF bk)
{
    std::string sUtf8;
    for (const char32_t c : sText)
        AppendUtf8(sUtf8, c);
    std::string sLine = Format("Text %d,%d #%06X ", at.x, at.y, colour);
    // CLR_INVALID means the text has no background of its own; the line then leaves out the "on"
    // part.
    if (bk != CLR_INVALID)
        sLine = Format("Text %d,%d #%06X on #%06X ", at.x, at.y, colour, bk);
    Add(sLine + sUtf8);
}

void CFakeDcBackend::SelectFont(const LOGFONT* pLogFont)
{
    // No font, or one of height 0, restores the height given at construction, and leaves no line
    // in the log.
    if (pLogFont == nullptr || pLogFont->lfHeight == 0) {
        m_iFontHeight = m_iSurfaceFontHeight;
        return;
    }
    // Character heights (negative) and cell heights (positive) measure alike here: -11 and 11 both
    // give 11. The logged line keeps the sign.
    m_iFontHeight = pLogFont->lfHeight < 0 ? -pLogFont->lfHeight : pLogFont->lfHeight;
    Add(Format("Font %s %d", pLogFont->lfFaceName, pLogFont->lfHeight));
}

TEXTMETRIC CFakeDcBackend::GetTextMetrics() const
{
    TEXTMETRIC metrics;
    metrics.tmHeight = m_iFontHeight;
    // The descent is rounded down and the ascent takes the rest, so the two add up to the height:
    // 11 gives 2 and 9.
    metrics.tmDescent = m_iFontHeight / 4;
    metrics.tmAscent = m_iFontHeight - metrics.tmDescent;
    metrics.tmAveCharWidth = m_iFontHeight / 2;
    metrics.tmMaxCharWidth = m_iFontHeight / 2;
    metrics.tmWeight = FW_NORMAL;
    return metrics;
}

void CFakeDcBackend::ViewportOrgChanged(POINT origin)
{
    Add(Format("ViewportOrg %d,%d", origin.x, origin.y));
}

bool CFakeDcBackend::CopyFrom(POINT at, IDcBackend&)
{
    Add(Format("Copy %d,%d", at.x, at.y));
    return true;
}

bool CFakeDcBackend::StretchBlt(const RECT& dest, IDcBackend&, const RECT& from, DWORD dwRop, int)
{
    if (dest.Width() == from.Width() && dest.Height() == from.Height())
        Add(Format("BitBlt %s from %d,%d rop %08X", RectText(dest).c_str(), from.left, from.top, dwRop));
    else
        Add(Format("StretchBlt %s from %s rop %08X", RectText(dest).c_str(), RectText(from).c_str(), dwRop));
    return true;
}

void CFakeDcBackend::DrawBitmap(const RECT& dest, const TBitmapData& bitmap, const RECT& from, bool bDisabled)
{
    Add(Format("Bitmap %dx%d %s from %s%s", bitmap.image.width(), bitmap.image.height(), RectText(dest).c_str(),
        RectText(from).c_str(), bDisabled ? " disabled" : ""));
}

void CFakeDcBackend::FillGradient(const RECT& rect, COLORREF from, COLORREF to, bool bVertical)
{
    Add(Format("Gradient%s %s #%06X #%06X", bVertical ? "V" : "H", RectText(rect).c_str(), from, to));
}

void CFakeDcBackend::DrawStyled(const TStyledPart& part)
{
    if (part.kind == EStyledKind::FrameControl)
        Add(Format("FrameControl %s type %u state %04X", RectText(part.rect).c_str(), part.uiType, part.uiState));
    else
        Add(Format("ThemePart %s class %u part %d state %u", RectText(part.rect).c_str(), part.uiType, part.iPart,
            part.uiState));
}

COLORREF CFakeDcBackend::SetPixel(POINT at, COLORREF colour)
{
    Add(Format("SetPixel %d,%d #%06X", at.x, at.y, colour));
    return colour;
}

std::unique_ptr<IDcBackend> CFakeDcBackend::CreateCompatible()
{
    // The new surface starts with the construction font height, not the selected one, and a 1 x 1
    // box until SelectBitmap sizes it. Sharing the log keeps lines in call order; nested surfaces
    // repeat the mark.
    auto pMemory = std::make_unique<CFakeDcBackend>(m_iSurfaceFontHeight, RECT {0, 0, 1, 1});
    pMemory->m_pLog = m_pLog;
    pMemory->m_sPrefix = m_sPrefix + "[mem] ";
    return pMemory;
}

bool CFakeDcBackend::SelectBitmap(std::shared_ptr<TBitmapData> pBitmap)
{
    // pBitmap must not be null. Only its size is taken over.
    m_surface = {0, 0, pBitmap->image.width(), pBitmap->image.height()};
    Add(Format("SelectBitmap %dx%d", m_surface.right, m_surface.bottom));
    return true;
}

int32_t CFakeDcBackend::TextWidth(std::u32string_view sText) const
{
    // Counts code points, and halves the height before multiplying: 3 characters at height 11 are
    // 3 * 5 = 15 wide.
    return static_cast<int32_t>(sText.size()) * (m_iFontHeight / 2);
}

} // namespace Zeq::Platform
