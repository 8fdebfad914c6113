/*
 * Fills a button's background in its own colour before the system draws the rest. The parent's
 * reflected custom-draw notification arrives at OnCustomDraw, which paints m_bkColour in the
 * pre-erase stage and leaves everything else to the default drawing. SetBkColor stores the colour
 * and, once there is a window, invalidates it so that the next erase picks the colour up.
 */
#include "ui/skin/SkinCheck.h"

#include <cstring>

#include "platform/ui/Dc.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CSkinCheckBase, CButton)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

CSkinCheckBase::CSkinCheckBase()
    : m_bkColour(GetSysColor(COLOR_WINDOW))
    , m_textColour(GetSysColor(COLOR_WINDOWTEXT))
{
    m_font.CreateStockObject(ANSI_VAR_FONT);
}

void CSkinCheckBase::SetBkColor(COLORREF colour)
{
    m_bkColour = colour;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CSkinCheckBase::SetFontName(const std::string& sFaceName)
{
    LOGFONT logFont {};
    m_font.GetLogFont(&logFont);
    // At most 31 characters are taken, as LF_FACESIZE is 32 and the terminator needs the last
    // place.
    const size_t uiLength = std::min<size_t>(sFaceName.size(), LF_FACESIZE - 1);
    std::memcpy(logFont.lfFaceName, sFaceName.data(), uiLength);
    logFont.lfFaceName[uiLength] = '\0';
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&logFont);
}

void CSkinCheckBase::OnCustomDraw(NMHDR* pHeader, LRESULT* pResult)
{
    const auto* pDraw = reinterpret_cast<const NMCUSTOMDRAW*>(pHeader);
    *pResult = CDRF_DODEFAULT;
    if (pDraw->dwDrawStage == CDDS_PREERASE) {
        RECT client;
        GetClientRect(&client);
        pDraw->hdc->FillSolidRect(client, m_bkColour);
    } else if (pDraw->dwDrawStage == CDDS_PREPAINT) {
        *pResult = CDRF_NOTIFYITEMDRAW;
    }
}

void CSkinCheck::SetCaption(const std::string& sCaption)
{
    if (GetWindowText() == sCaption)
        return;
    SetWindowText(sCaption);
    Invalidate();
}

} // namespace Zeq::Ng
