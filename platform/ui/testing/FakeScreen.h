#pragma once
// A screen for tests: a fixed work area and a pointer the test places.
#include "platform/ui/Screen.h"

namespace Zeq::Platform {

class CFakeScreen : public IScreen
{
public:
    RECT GetWorkArea() const override { return m_workArea; }
    POINT GetCursorPos() const override { return m_cursor; }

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
