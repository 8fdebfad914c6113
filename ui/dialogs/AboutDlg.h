#pragma once
// The about box: a borderless window in the shape of the splash picture
// with the program's version on it. A click fades it out; Enter, Escape and
// the window manager's close leave it open. Typing the page word opens the
// service's web site.
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CAboutDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 189;
    // The built-in picture when the skin has no "Splash.bmp".
    static constexpr uint16_t kSplashBitmap = 812;
    static constexpr Platform::UINT_PTR kResetTimer = 1;
    // A pause this long starts a new word.
    static constexpr Platform::UINT kResetMs = 1000;
    static constexpr Platform::UINT kFadeMs = 1500;
    // Nine letters, compared without regard to case.
    static constexpr std::string_view kPageWord = "developer";
    // Characters kept since the last pause; the word is shorter, so more
    // can never match and is dropped.
    static constexpr size_t kMaxTyped = 32;

    explicit CAboutDlg(Platform::CWnd* pParent = nullptr);

    // "<product version> <special build>".
    const std::string& GetVersionText() const { return m_sVersion; }
    const std::string& GetTyped() const { return m_sTyped; }

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnClose() { }
    void OnPaint();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnTimer(Platform::UINT_PTR uiId);
    DECLARE_MESSAGE_MAP()

private:
    static Platform::HBITMAP LoadSplash();
    void OnCharacter(char32_t character);

    Platform::CBitmap m_splash;
    std::string m_sVersion;
    std::string m_sTyped;
};

} // namespace Zeq::Ng
