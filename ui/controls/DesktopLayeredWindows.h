#pragma once
// Layered windows on the desktop: window alpha shows while a compositing
// manager runs on the X display; pictures and alpha come from the
// user-interface layer. The program installs one at start-up.
#include <string>

#include "platform/ui/session/Compositor.h"
#include "ui/controls/LayeredWindows.h"

namespace Zeq::Ng {

class CDesktopLayeredWindows : public ILayeredWindows
{
public:
    // Empty: $DISPLAY.
    explicit CDesktopLayeredWindows(const std::string& sDisplay);

    bool HasCompositor() const override;
    bool Snapshot(const Platform::CWnd& wnd, Platform::CBitmap* pBitmap) override;
    bool SetAlpha(Platform::CWnd& wnd, Platform::BYTE alpha) override;

private:
    Platform::CCompositor m_compositor;
};

} // namespace Zeq::Ng
