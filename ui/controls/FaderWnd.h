#pragma once
// Lets a window vanish smoothly: a click-through, top-most tool window over
// it carries its picture and fades to nothing in steps of 5 alpha, then
// destroys and deletes itself. The caller hides its real window right after
// starting the fade and never sees the fader again.
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

class CFaderWnd final : public Platform::CWnd
{
public:
    // One step every uiFadeMs / (startAlpha / 5) ms. A start alpha below 5,
    // or a window system without layered windows, shows nothing.
    static void Start(Platform::CWnd* pWnd, Platform::UINT uiFadeMs, Platform::BYTE startAlpha);

    // Faders alive now, for finding leaks.
    static int LiveCount();
    // Window timers count intervals below 10 ms as 10 ms.
    static Platform::UINT StepInterval(Platform::UINT uiFadeMs, Platform::BYTE startAlpha);

    static constexpr Platform::UINT_PTR kTimerId = 1;
    static constexpr Platform::BYTE kAlphaStep = 5;

protected:
    void OnSetFocus(Platform::CWnd* pOldWnd);
    void OnPaint();
    void PostNcDestroy() override;

    DECLARE_MESSAGE_MAP()

private:
    // The steps come from a window handle of its own, so the last step may
    // destroy and delete the fader outside the fader window's own messages.
    class CTicker : public Platform::IWindowProc
    {
    public:
        explicit CTicker(CFaderWnd& fader) : m_fader(fader) { }
        void WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam,
            Platform::LPARAM lParam, Platform::TPayloadPtr& pPayload) override;
        CFaderWnd& m_fader;
        Platform::HWND m_hWnd = Platform::kNoWindow;
    };

    explicit CFaderWnd(Platform::BYTE startAlpha);
    ~CFaderWnd() override;

    bool Open(Platform::CWnd* pWnd, Platform::UINT uiFadeMs);

    void OnStep();

    CTicker m_ticker {*this};
    Platform::CBitmap m_picture;
    Platform::BYTE m_alpha;
};

} // namespace Zeq::Ng
