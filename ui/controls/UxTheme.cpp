/*
 * Maps a window class name to one of the style's theme classes and passes drawing and size queries
 * on to the platform layer. Open must succeed first: until then the handle is 0 and the other
 * calls return false.
 */
#include "ui/controls/UxTheme.h"

#include <strings.h>

#include <string>

namespace Zeq::Ng {

using namespace Platform;

CUxTheme::~CUxTheme()
{
    m_hTheme = 0;
}

bool CUxTheme::Open(HWND, std::string_view sClassList)
{
    // strcasecmp needs a terminated string, which a string_view does not promise.
    const std::string sClass(sClassList);
    if (strcasecmp(sClass.c_str(), "Button") == 0)
        m_class = EThemeClass::Button;
    else if (strcasecmp(sClass.c_str(), "TRACKBAR") == 0)
        m_class = EThemeClass::Trackbar;
    else
        return false;
    // Any non-zero value: the handle only tells that the theme is open.
    m_hTheme = static_cast<HTHEME>(m_class) + 1;
    return true;
}

bool CUxTheme::DrawThemeBackground(CDC& dc, int iPartId, int iStateId, const RECT& rect) const
{
    // False tells the caller that nothing themed was drawn.
    return m_hTheme != 0 && dc.DrawThemePart(m_class, iPartId, iStateId, rect);
}

bool CUxTheme::GetThemeBackgroundContentRect(CDC&, int, int, const RECT& bounds, RECT* pContent) const
{
    if (m_hTheme == 0 || pContent == nullptr)
        return false;
    *pContent = bounds;
    return true;
}

bool CUxTheme::GetThemePartSize(CDC&, int iPartId, int, int, SIZE* pSize) const
{
    if (m_hTheme == 0 || pSize == nullptr)
        return false;
    *pSize = GetThemedPartSize(m_class, iPartId);
    return true;
}

} // namespace Zeq::Ng
