#pragma once
// The start-up splash, as the application object drives it: a shaped
// picture with the version line, shown while the program loads and closed
// after its auto-close time or by Hide. Linux form: the splash lives on the
// user-interface thread, so the "thread" operations run at once and each
// progress step repaints the window before the caller goes on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CSplashController;
class CSplashWnd;

// The splash's window in place of its own user-interface thread: it makes
// the window, and its operations send to it.
class CSplashThread
{
public:
    explicit CSplashThread(CSplashController* pController);
    ~CSplashThread();

    void SetFile(std::string sPath);
    void SetResource(uint16_t uiId);
    void SetBitmap(Platform::HBITMAP hBitmap);
    void SetStatusPosition(Platform::POINT point);
    void SetAutoClose(int32_t iMs, bool bClickHides);
    // Makes the window; always true.
    bool InitInstance();

    void SetProgressRange(uint16_t uiUpper);
    void SetProgressPos(int16_t iPos);

private:
    CSplashController* m_pController;
    std::unique_ptr<CSplashWnd> m_pWindow;
};

class CSplashController
{
public:
    struct TTextLine
    {
        std::string sText;
        int32_t x;
        int32_t y;
    };

    CSplashController() = default;
    // Takes a splash that is still up away.
    ~CSplashController();
    CSplashController(const CSplashController&) = delete;
    CSplashController& operator=(const CSplashController&) = delete;

    // The picture from the resources, or a bitmap the splash takes over;
    // iAutoCloseMs -1 for none.
    void ShowResource(uint16_t uiId, int32_t iAutoCloseMs, bool bClickHides);
    void ShowBitmap(Platform::HBITMAP hBitmap, int32_t iAutoCloseMs, bool bClickHides);
    // Lines are added before the splash shows.
    void AddText(int32_t x, int32_t y, std::string sText);
    void Show();
    void Hide();

    // The status line shows a non-empty text; the bar advances one step.
    void Step(const std::string& sText);
    void ShowProgress(int32_t x, int32_t y, int32_t iWidth, int32_t iUpper, uint32_t uiPauseMs);
    void ShowText(const Platform::RECT& rect, const std::string& sText);

    CSplashThread* GetThread() const { return m_pThread.get(); }
    Platform::HWND GetWindow() const { return m_hSplash; }
    const std::vector<TTextLine>& GetTextLines() const { return m_lines; }

    // The splash window is gone.
    void OnSplashDestroyed() { m_hSplash = Platform::kNoWindow; }
    void SetWindow(Platform::HWND hWnd) { m_hSplash = hWnd; }

private:
    void Start(CSplashThread& thread);

    std::unique_ptr<CSplashThread> m_pThread;
    Platform::HWND m_hSplash = Platform::kNoWindow;
    uint32_t m_uiPauseMs = 0;
    std::vector<TTextLine> m_lines;
};

} // namespace Zeq::Ng
