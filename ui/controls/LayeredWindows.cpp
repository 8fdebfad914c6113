/*
 * Hands out the installed layered-window implementation or, while the pointer is null, a stateless
 * fallback whose calls all return false, so callers have a reference to use and need no null
 * check.
 */
#include "ui/controls/LayeredWindows.h"

namespace Zeq::Ng {

namespace {

class CNoLayeredWindows : public ILayeredWindows
{
public:
    bool HasCompositor() const override { return false; }
    bool Snapshot(const Platform::CWnd&, Platform::CBitmap*) override { return false; }
    bool SetAlpha(Platform::CWnd&, Platform::BYTE) override { return false; }
};

CNoLayeredWindows g_noLayeredWindows;
ILayeredWindows* g_pLayeredWindows = nullptr;

} // namespace

ILayeredWindows& GetLayeredWindows()
{
    return g_pLayeredWindows != nullptr ? *g_pLayeredWindows : g_noLayeredWindows;
}

void SetLayeredWindows(ILayeredWindows* pLayered)
{
    g_pLayeredWindows = pLayered;
}

} // namespace Zeq::Ng
