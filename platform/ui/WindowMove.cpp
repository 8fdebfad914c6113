#include "platform/ui/WindowMove.h"

#include <QWindow>

#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

bool StartSystemMove(HWND hWnd)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(hWnd);
    QWindow* pWindow = pRecord != nullptr ? pRecord->m_pWidget->window()->windowHandle() : nullptr;
    return pWindow != nullptr && pWindow->startSystemMove();
}

} // namespace Zeq::Platform
