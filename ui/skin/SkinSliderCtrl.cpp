/*
 * Puts a background colour beneath a system-drawn track bar. SetBkColor stores the colour, and
 * OnCustomDraw fills with it when the control announces its channel. SetOrientation maps the
 * skin's orientation numbers to the vertical style bit.
 */
#include "ui/skin/SkinSliderCtrl.h"

#include "framework/core/ZeqBase.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CSkinSliderCtrl, CSliderCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

CSkinSliderCtrl::CSkinSliderCtrl()
    : m_bkColor(GetSysColor(COLOR_WINDOW))
{
}

void CSkinSliderCtrl::SetBkColor(COLORREF colour)
{
    m_bkColor = colour;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

bool CSkinSliderCtrl::SetOrientation(int iOrientation)
{
    if (iOrientation == 2 || iOrientation == 3) {
        CZeqBase::GetInstance().Trace("CSkinSliderCtrl::SetOrientation: orientation %d not valid", iOrientation);
        return false;
    }
    m_iOrientation = iOrientation;
    if (GetSafeHwnd() != kNoWindow) {
        // ModifyStyle takes the bits to remove first, then those to add.
        if (iOrientation == 4)
            ModifyStyle(0, TBS_VERT);
        else
            ModifyStyle(TBS_VERT, 0);
        Invalidate();
    }
    return true;
}

void CSkinSliderCtrl::OnCustomDraw(NMHDR* pHeader, LRESULT* pResult)
{
    const auto* pDraw = reinterpret_cast<const NMCUSTOMDRAW*>(pHeader);
    *pResult = CDRF_DODEFAULT;
    // Item stages are sent only if this stage asks for them; without this answer the channel
    // branch below would not run.
    if (pDraw->dwDrawStage == CDDS_PREPAINT) {
        *pResult = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (pDraw->dwDrawStage == CDDS_ITEMPREPAINT && pDraw->dwItemSpec == TBCD_CHANNEL) {
        RECT client;
        GetClientRect(&client);
        // The result stays CDRF_DODEFAULT, so the system still draws the channel, over this fill.
        pDraw->hdc->FillSolidRect(client, m_bkColor);
    }
}

} // namespace Zeq::Ng
