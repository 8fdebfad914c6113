// Where the main window stands: saved in the profile at exit, restored at
// start.
#include <QWidget>

#include "platform/ui/Screen.h"
#include "platform/ui/WindowRecord.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/WindowPositions.h"
#include "ui/skin/SkinSyntax.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

const TWindowPositionNames kMainWindowNames {"MainWindowX", "MainWindowY", "MainWindowWidth", "MainWindowHeight"};

} // namespace

RECT CZeriDarevoDlg::GetNormalWindowRect() const
{
    RECT rect;
    GetWindowRect(&rect);
    const auto* pWidget = GetSafeHwnd() != kNoWindow ? WidgetAs<QWidget>(*this) : nullptr;
    if (pWidget == nullptr || (!IsZoomed() && !IsIconic()))
        return rect;
    // Qt keeps the normal geometry without the frame the window rectangle
    // starts at.
    const QRect normal = pWidget->normalGeometry().isEmpty() ? pWidget->geometry() : pWidget->normalGeometry();
    const QPoint frame = pWidget->geometry().topLeft() - pWidget->pos();
    const int iLeft = normal.x() - frame.x();
    const int iTop = normal.y() - frame.y();
    return RECT {iLeft, iTop, iLeft + normal.width(), iTop + normal.height()};
}

void CZeriDarevoDlg::SaveWindowPlacement()
{
    if (GetSafeHwnd() != kNoWindow)
        SaveWindowPosition(kMainWindowNames, GetNormalWindowRect(), true);
}

void CZeriDarevoDlg::RestoreWindowPlacement()
{
    // The skin has just sized the window: it never comes back smaller. In
    // the mask mode the skin's picture is the window's size.
    RECT skin;
    GetWindowRect(&skin);
    const SIZE minimum {skin.Width(), skin.Height()};
    if (RestoreWindowPosition(this, kMainWindowNames, m_uiViewBkMode != kBkModeMask, &minimum))
        return;
    const RECT area = GetScreen().GetWorkArea();
    MoveWindow(area.left + (area.Width() - skin.Width()) / 2, area.top + (area.Height() - skin.Height()) / 2,
        skin.Width(), skin.Height(), false);
}

} // namespace Zeq::Ng
