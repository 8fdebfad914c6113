#pragma once
// The screen as windows see it: the primary screen's rectangle, its work
// area (the desktop without panels) and the pointer. The real one reads Qt's primary screen; tests install a
// fake.
#include <memory>

#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;

class IScreen
{
public:
    virtual ~IScreen() = default;
    virtual RECT GetScreenRect() const = 0;
    virtual RECT GetWorkArea() const = 0;
    virtual POINT GetCursorPos() const = 0;
};

// The screen in use: Qt's primary screen unless a test installed another.
// GUI thread only.
IScreen& GetScreen();
// nullptr restores Qt's screen; the screen must outlive its installation.
void SetScreen(IScreen* pScreen);

// Bits per pixel of Qt's primary screen; 0 without a screen. GUI thread only.
int GetScreenColorDepth();

// While it lives, hWnd is sent WM_DISPLAYCHANGE when a screen comes or goes
// or the primary screen changes its size: wParam the bits per pixel, lParam
// the primary screen's width in the low and height in the high word. GUI
// thread only.
class CDisplayChangeMessages
{
public:
    explicit CDisplayChangeMessages(HWND hWnd);
    ~CDisplayChangeMessages();
    CDisplayChangeMessages(const CDisplayChangeMessages&) = delete;
    CDisplayChangeMessages& operator=(const CDisplayChangeMessages&) = delete;

private:
    struct TConnection;
    std::unique_ptr<TConnection> m_pConnection;
};

} // namespace Zeq::Platform
