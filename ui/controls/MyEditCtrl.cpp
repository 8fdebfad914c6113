#include "ui/controls/MyEditCtrl.h"

#include "platform/ui/PaintDc.h"
#include "ui/controls/ControlBase.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kTextFlags = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;

} // namespace

BEGIN_MESSAGE_MAP(CMyEditCtrl, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CMyEditCtrl::CMyEditCtrl()
{
    RegisterControlClass(kClassName);
}

bool CMyEditCtrl::Create(const RECT& rect, CWnd* pParent, UINT uiId, DWORD dwStyle)
{
    return CWnd::Create(kClassName, "", dwStyle, rect, pParent, uiId);
}

void CMyEditCtrl::SetText(std::string_view sText)
{
    if (GetWindowText() == sText)
        return;
    SetWindowText(sText);
    Invalidate();
}

void CMyEditCtrl::OnPaint()
{
    CPaintDC paint(this);
    CMemDC buffer(paint, this);
    CDC& dc = buffer.GetDC();
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetBkMode(TRANSPARENT);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, RGB(255, 255, 255));
    // Measured whole on one line, so the ellipsis never shortens it: the
    // window's edge cuts it.
    const std::string sText = GetWindowText();
    if (sText.find('\n') != std::string::npos) {
        // A text of several lines (an error under its heading) shows each
        // from the top rather than one line of them joined.
        RECT lines {2, 2, client.right - 2, client.bottom};
        dc.DrawText(sText, &lines, DT_NOPREFIX);
        return;
    }
    RECT text {2, 2, 2, 2};
    dc.DrawText(sText, &text, kTextFlags | DT_CALCRECT);
    dc.DrawText(sText, &text, kTextFlags);
}

} // namespace Zeq::Ng
