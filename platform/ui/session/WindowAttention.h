#pragma once
// Which of the program's windows the user works in, and bringing one to the
// user. The real one asks Qt; tests install a fake. GUI thread only.
#include <memory>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

inline constexpr UINT WM_ACTIVATEAPP = 0x001C;

class IWindowAttention
{
public:
    virtual ~IWindowAttention() = default;
    // The program's active top-level window; kNoWindow while another
    // program's window is active.
    virtual HWND GetForegroundWindow() const = 0;
    // Restored, raised and activated; where the window manager keeps the
    // focus elsewhere, the window asks for attention instead. False when
    // wnd is no window of the layer.
    virtual bool BringToAttention(CWnd& wnd) = 0;
    // The window's caption and taskbar entry ask for attention until the
    // window is activated. False when wnd is no window of the layer.
    virtual bool Flash(CWnd& wnd) = 0;
};

// While it lives, hWnd is told when the program as a whole gains or loses
// the active state: WM_ACTIVATEAPP, wParam 1 when one of its windows
// became active, 0 when none is any more.
class CActivationMessages
{
public:
    explicit CActivationMessages(HWND hWnd);
    ~CActivationMessages();
    CActivationMessages(const CActivationMessages&) = delete;
    CActivationMessages& operator=(const CActivationMessages&) = delete;

private:
    struct TConnection;
    std::unique_ptr<TConnection> m_pConnection;
};

IWindowAttention& GetWindowAttention();
// nullptr restores Qt's; the one installed must outlive it.
void SetWindowAttention(IWindowAttention* pAttention);

} // namespace Zeq::Platform
