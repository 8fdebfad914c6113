/*
 * Starts a window-system move or resize of the top-level window around a given handle, unless an
 * installed runner takes the request in its place.
 */
#include "platform/ui/WindowMove.h"

#include <QGuiApplication>
#include <QWindow>

#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

namespace {

TSystemMoveRunner& Runner()
{
    static TSystemMoveRunner runner;
    return runner;
}

} // namespace

bool StartSystemMove(HWND hWnd)
{
    return StartSystemMoveOrResize(hWnd, false);
}

bool StartSystemMoveOrResize(HWND hWnd, bool bResize)
{
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return false;
    if (Runner())
        return Runner()(hWnd, bResize);
    // The handle may name a child: window() climbs to its top-level widget, whose QWindow is null
    // until a native window exists.
    const CWindowRecord* pRecord = CWindowRecord::Find(hWnd);
    QWindow* pWindow = pRecord != nullptr ? pRecord->m_pWidget->window()->windowHandle() : nullptr;
    if (pWindow == nullptr)
        return false;
    return bResize ? pWindow->startSystemResize(Qt::BottomEdge | Qt::RightEdge) : pWindow->startSystemMove();
}

void SetSystemMoveRunner(TSystemMoveRunner runner)
{
    Runner() = std::move(runner);
}

} // namespace Zeq::Platform
