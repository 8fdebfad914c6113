#include "platform/ui/Dc.h"

namespace Zeq::Platform {

CDC::CDC(IDcBackend& backend)
    : m_backend(backend)
{
}

POINT CDC::SetViewportOrg(int32_t x, int32_t y)
{
    const POINT previous = m_viewportOrg;
    m_viewportOrg = {x, y};
    m_backend.ViewportOrgChanged(m_viewportOrg);
    return previous;
}

POINT CDC::OffsetViewportOrg(int32_t dx, int32_t dy)
{
    return SetViewportOrg(m_viewportOrg.x + dx, m_viewportOrg.y + dy);
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    const COLORREF previous = m_textColor;
    m_textColor = colour;
    return previous;
}

RECT CDC::ToDevice(const RECT& rect) const
{
    return {rect.left + m_viewportOrg.x, rect.top + m_viewportOrg.y, rect.right + m_viewportOrg.x,
        rect.bottom + m_viewportOrg.y};
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour)
{
    m_backend.FillRect(ToDevice(rect), colour);
}

bool CDC::TextOut(int32_t x, int32_t y, std::string_view sText)
{
    m_backend.DrawTextRun({x + m_viewportOrg.x, y + m_viewportOrg.y}, Utf8ToUtf32(sText), m_textColor);
    return true;
}

bool CDC::CopySurface(int32_t x, int32_t y, CDC& source)
{
    return m_backend.CopyFrom({x + m_viewportOrg.x, y + m_viewportOrg.y}, source.m_backend);
}

bool CDC::BitBlt(int32_t x, int32_t y, int32_t iWidth, int32_t iHeight, CDC& source, int32_t xSource,
    int32_t ySource, DWORD dwRop)
{
    const RECT dest = ToDevice({x, y, x + iWidth, y + iHeight});
    const POINT from {xSource + source.m_viewportOrg.x, ySource + source.m_viewportOrg.y};
    return m_backend.BitBlt(dest, source.m_backend, from, dwRop);
}

COLORREF CDC::GetPixel(int32_t x, int32_t y)
{
    return m_backend.GetPixel({x + m_viewportOrg.x, y + m_viewportOrg.y});
}

int32_t CDC::DrawText(std::string_view sText, RECT* pRect, UINT uiFormat)
{
    if (pRect == nullptr)
        return 0;
    const TTextLayout layout = LayOutText(m_backend.Measure(), sText, *pRect, uiFormat);
    if ((uiFormat & DT_CALCRECT) != 0) {
        *pRect = layout.bounds;
        return layout.bounds.Height();
    }
    for (const TTextLine& line : layout.lines)
        m_backend.DrawTextRun({line.x + m_viewportOrg.x, line.y + m_viewportOrg.y}, line.sText, m_textColor);
    return layout.bounds.Height();
}

} // namespace Zeq::Platform
