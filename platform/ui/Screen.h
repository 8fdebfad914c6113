#pragma once
// The screen as windows see it: the primary screen's rectangle, its work
// area (the desktop without panels) and the pointer. The real one reads Qt's primary screen; tests install a
// fake.
#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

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

} // namespace Zeq::Platform
