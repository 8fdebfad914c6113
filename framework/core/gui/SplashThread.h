#pragma once
// The framework's splash behind the framework's splash entry points. The
// window lives on the GUI thread (the layer's windows have no thread of
// their own); the start-up code shows it there and any thread may send it
// texts. Register it with SetFrameworkSplash before the framework starts.
#include "platform/Event.h"
#include "framework/core/FrameworkSplash.h"
#include "framework/core/gui/SplashWnd.h"

namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private {

class CSplashThread : public IFrameworkSplash
{
public:
    static CSplashThread& GetInstance();

    // GUI thread: makes the window and signals that it is ready.
    bool InitInstance();
    void WaitUntilReady();
    CSplashWnd* GetMainWnd() const { return m_pMainWnd; }

    void Show() override;
    void Close() override { CSplashWnd::GetInstance().Close(); }
    void SetTitle(const std::string& sTitle) override { CSplashWnd::GetInstance().SetTitle(sTitle); }
    void AddLine(const std::string& sLine) override { CSplashWnd::GetInstance().AddLine(sLine); }
    void AppendLine(const std::string& sText) override { CSplashWnd::GetInstance().AppendToLine(sText); }
    void EnableButtons() override { CSplashWnd::GetInstance().EnableFileButtons(); }

private:
    CSplashThread() = default;

    Platform::CEvent m_ready {Platform::EEventReset::Auto};
    CSplashWnd* m_pMainWnd = nullptr;
};

} // namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private
