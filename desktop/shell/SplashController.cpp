/*
 * Makes the splash window and turns progress and text requests into messages to it. ShowResource
 * or ShowBitmap comes first: it fills a new CSplashThread, and Start makes the window, whose
 * handle returns through SetWindow. The controller then works through that handle until
 * OnSplashDestroyed clears it, so the window can close by its timer while both objects live on.
 */
#include "desktop/shell/SplashController.h"

#include <chrono>
#include <thread>

#include "desktop/shell/SplashWnd.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CSplashThread::CSplashThread(CSplashController* pController)
    : m_pController(pController)
    , m_pWindow(std::make_unique<CSplashWnd>())
{
}

CSplashThread::~CSplashThread() = default;

void CSplashThread::SetFile(std::string sPath)
{
    m_pWindow->SetFile(std::move(sPath));
}

void CSplashThread::SetResource(uint16_t uiId)
{
    m_pWindow->SetResource(uiId);
}

void CSplashThread::SetBitmap(HBITMAP hBitmap)
{
    m_pWindow->SetBitmap(hBitmap);
}

void CSplashThread::SetStatusPosition(POINT point)
{
    m_pWindow->SetStatusPosition(point);
}

void CSplashThread::SetAutoClose(int32_t iMs, bool bClickHides)
{
    m_pWindow->SetAutoClose(iMs);
    m_pWindow->SetClickHides(bClickHides);
}

bool CSplashThread::InitInstance()
{
    // Painting takes the text lines from the controller, so it is set before Create. Create reads
    // the picture, status position and closing time once; their setters must have run by now.
    m_pWindow->SetController(m_pController);
    m_pWindow->Create();
    m_pController->SetWindow(m_pWindow->m_hWnd);
    return true;
}

void CSplashThread::SetProgressRange(uint16_t uiUpper)
{
    // The timer may have closed the window while this object still exists.
    if (IsWindow(m_pWindow->m_hWnd))
        m_pWindow->SendMessage(CSplashWnd::kSetRange, uiUpper);
}

void CSplashThread::SetProgressPos(int16_t iPos)
{
    // The position crosses as 16 bits: -1 travels as 65535 and OnSetPos reads it back as -1.
    if (IsWindow(m_pWindow->m_hWnd))
        m_pWindow->SendMessage(CSplashWnd::kSetPos, static_cast<uint16_t>(iPos));
}

CSplashController::~CSplashController()
{
    // The window has to go while m_lines and m_hSplash exist, because its painting reads the lines
    // and its end writes the handle. Plain member destruction would drop m_lines first.
    Hide();
    // The window goes with the thread object.
    m_pThread.reset();
}

void CSplashController::Start(CSplashThread& thread)
{
    thread.InitInstance();
}

void CSplashController::ShowResource(uint16_t uiId, int32_t iAutoCloseMs, bool bClickHides)
{
    // Replacing an earlier splash destroys its window here, which clears m_hSplash; Start stores
    // the new handle only afterwards.
    m_pThread = std::make_unique<CSplashThread>(this);
    m_pThread->SetResource(uiId);
    m_pThread->SetAutoClose(iAutoCloseMs, bClickHides);
    Start(*m_pThread);
}

void CSplashController::ShowBitmap(HBITMAP hBitmap, int32_t iAutoCloseMs, bool bClickHides)
{
    m_pThread = std::make_unique<CSplashThread>(this);
    m_pThread->SetBitmap(hBitmap);
    m_pThread->SetAutoClose(iAutoCloseMs, bClickHides);
    Start(*m_pThread);
}

void CSplashController::AddText(int32_t x, int32_t y, std::string sText)
{
    m_lines.push_back({std::move(sText), x, y});
}

void CSplashController::Show()
{
    if (CWnd* pSplash = CWnd::FromHandle(m_hSplash))
        pSplash->ShowWindow(SW_SHOW);
}

void CSplashController::Hide()
{
    if (CWnd* pSplash = CWnd::FromHandle(m_hSplash))
        pSplash->ShowWindow(SW_HIDE);
}

void CSplashController::Step(const std::string& sText)
{
    TPayloadPtr pStatus;
    if (!sText.empty()) {
        auto pText = std::make_unique<TSplashStatus>();
        pText->sText = sText;
        pStatus = std::move(pText);
    }
    SendNotifyMessage(m_hSplash, CSplashWnd::kStep, 0, 0, std::move(pStatus));
    // OnStep has already repainted, so the new state is visible during the pause. With 20 ms, 50
    // steps add one second.
    if (m_uiPauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_uiPauseMs));
}

void CSplashController::ShowProgress(int32_t x, int32_t y, int32_t iWidth, int32_t iUpper, uint32_t uiPauseMs)
{
    m_uiPauseMs = uiPauseMs;
    auto pProgress = std::make_unique<TSplashProgress>();
    pProgress->x = x;
    pProgress->y = y;
    pProgress->iWidth = iWidth;
    pProgress->iUpper = iUpper;
    SendNotifyMessage(m_hSplash, CSplashWnd::kShowProgress, 0, 0, std::move(pProgress));
}

void CSplashController::ShowText(const RECT& rect, const std::string& sText)
{
    auto pText = std::make_unique<TSplashText>();
    pText->rect = rect;
    pText->sText = sText;
    SendNotifyMessage(m_hSplash, CSplashWnd::kShowText, 0, 0, std::move(pText));
}

} // namespace Zeq::Ng
