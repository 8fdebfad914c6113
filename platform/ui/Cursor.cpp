// The pointer's shape: SetCursor during a window's WM_SETCURSOR (or while it
// holds the capture) gives that widget the shape.
#include <QCursor>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/GdiData.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Kept per thread, so SetCursor and GetCursor on one thread never see a handle set on another.
thread_local HCURSOR t_hCursor = nullptr;

// A non-negative iShape is taken as a Qt::CursorShape value; a negative one means the shape comes
// from the image and its hot spot.
QCursor ToQCursor(const TIconData& cursor)
{
    if (cursor.iShape >= 0)
        return QCursor(static_cast<Qt::CursorShape>(cursor.iShape));
    return QCursor(QPixmap::fromImage(cursor.image), cursor.hotSpot.x, cursor.hotSpot.y);
}

} // namespace

// Returns the handle held before the call, on the early exits too. A null handle hides the pointer
// with Qt::BlankCursor.
HCURSOR SetCursor(HCURSOR hCursor)
{
    const HCURSOR hPrevious = t_hCursor;
    auto pCursor = FindGdiObject<TIconData>(hCursor);
    // Only a non-null handle that finds no icon data is rejected, before t_hCursor changes.
    if (hCursor != nullptr && pCursor == nullptr)
        return hPrevious;
    t_hCursor = hCursor;
    CWindowRecord* pTarget = CWindowRecord::CursorTarget();
    if (pTarget == nullptr)
        pTarget = CWindowRecord::FromWidget(QWidget::mouseGrabber());
    if (pTarget == nullptr)
        return hPrevious;
    if (pCursor != nullptr)
        CursorWidget(*pTarget)->setCursor(ToQCursor(*pCursor));
    else
        CursorWidget(*pTarget)->setCursor(Qt::BlankCursor);
    pTarget->m_bCursorSet = true;
    return hPrevious;
}

HCURSOR GetCursor()
{
    return t_hCursor;
}

uint16_t GetKeyState(UINT uiVirtualKey)
{
    return IsKeyDown(uiVirtualKey) ? 0x8000 : 0;
}

} // namespace Zeq::Platform
