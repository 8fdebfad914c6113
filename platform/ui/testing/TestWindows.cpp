/*
 * Fills 10-pixel columns from the left until the client width is covered, choosing each colour
 * from the column's index.
 */
#include "platform/ui/testing/TestWindows.h"

#include "platform/ui/PaintDc.h"

namespace Zeq::Platform {

BEGIN_MESSAGE_MAP(CStripedWindow, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CStripedWindow::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    for (int x = 0; x < client.right; x += 10)
        dc.FillSolidRect(x, 0, 10, client.bottom, (x / 10) % 2 == 0 ? kRed : kGreen);
}

} // namespace Zeq::Platform
