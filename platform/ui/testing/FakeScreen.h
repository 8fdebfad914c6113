#pragma once
// A screen for tests: a 1280 x 800 screen whose work area leaves a 30-pixel
// panel at the bottom, and a pointer the test places.
#include "platform/ui/Screen.h"

namespace Zeq::Platform {

class CFakeScreen : public IScreen
{
public:
    RECT GetScreenRect() const override { return m_screen; }
    RECT GetWorkArea() const override { return m_workArea; }
    POINT GetCursorPos() const override { return m_cursor; }

    RECT m_screen {0, 0, 1280, 800};
    RECT m_workArea {0, 0, 1280, 770};
    POINT m_cursor {};
};

// Installs a fake screen for one scope.
class CScopedFakeScreen : public CFakeScreen
{
public:
    CScopedFakeScreen() { SetScreen(this); }
    ~CScopedFakeScreen() override { SetScreen(nullptr); }
    CScopedFakeScreen(const CScopedFakeScreen&) = delete;
    CScopedFakeScreen& operator=(const CScopedFakeScreen&) = delete;
};

} // namespace Zeq::Platform
