#pragma once
// The one-text pop-up above the taskbar with a close box, which tells a
// window of clicks: wParam 0 for a click on its body, 1 for its close box.
// It takes no stacking slot. The main window keeps one for the duplicate
// log-in notice. User-interface thread only.
#include <string>
#include <string_view>

#include "desktop/shell/TaskbarPopup.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

class CTaskbarWndV2 : public CTaskbarPopup
{
public:
    static constexpr Platform::WPARAM kBodyClicked = 0;
    static constexpr Platform::WPARAM kCloseBoxClicked = 1;

    // Shared by every CTaskbarWndV2; the main window sets it from its skin.
    static void SetBackground(const TBackground& background);
    static const TBackground& GetBackground();

    bool Create(Platform::CWnd* pParent, Platform::HWND hNotify, Platform::UINT uiNotifyMessage);
    void Show(std::string_view sText);
    void Close();
    void SetCentredText(bool bCentred);

protected:
    const TBackground& Background() const override { return GetBackground(); }
    bool OnSlidOut() override { return false; }

    void OnPaint();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    DECLARE_MESSAGE_MAP()

private:
    void Notify(Platform::WPARAM wParam);

    std::string m_strText;
    CHtmlDraw m_html;
    bool m_bCentredText = false;
    Platform::HWND m_hNotify = Platform::kNoWindow;
    Platform::UINT m_uiNotifyMessage = 0;
};

} // namespace Zeq::Ng
