/*
 * Creates the splash window on the calling thread: Show goes through InitInstance, which sets
 * m_ready only on success, so the following wait returns at once and a failed creation skips it.
 */
#include "framework/core/gui/SplashThread.h"

namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private {

CSplashThread& CSplashThread::GetInstance()
{
    static CSplashThread thread;
    return thread;
}

bool CSplashThread::InitInstance()
{
    CSplashWnd& wnd = CSplashWnd::GetInstance();
    if (!wnd.Create(nullptr))
        return false;
    m_pMainWnd = &wnd;
    m_ready.Set();
    return true;
}

void CSplashThread::WaitUntilReady()
{
    m_ready.Wait();
}

void CSplashThread::Show()
{
    if (InitInstance())
        WaitUntilReady();
}

} // namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private
