/*
 * Checks the results of GetPosition against a fake notification area and a fake screen, one table
 * row per case. The fake area is installed as long as it lives, and its two flags are set anew
 * before each case.
 */
#include "desktop/shell/TrayIconPosition.h"

#include <gtest/gtest.h>

#include "platform/ui/TrayIcon.h"
#include "platform/ui/testing/FakeScreen.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class CFakeTrayIcons : public ITrayIcons
{
public:
    CFakeTrayIcons() { SetTrayIcons(this); }
    ~CFakeTrayIcons() override { SetTrayIcons(nullptr); }
    bool IsAvailable() const override { return m_bAvailable; }
    bool GetIconRect(HWND hWnd, UINT uiId, RECT* pRect) const override
    {
        // Only one pair of window and id has a rectangle; any other is refused just as without
        // geometry, which leads the caller to its fallback.
        if (!m_bGeometry || hWnd != kOwner || uiId != 100)
            return false;
        *pRect = RECT {1180, 776, 1204, 800};
        return true;
    }
    static constexpr HWND kOwner = 0x10001;
    bool m_bAvailable = true;
    bool m_bGeometry = true;
};

TEST(TrayIconPositionTest, PointsNearTheIconOrTheScreensCornerOrNowhere)
{
    struct Case
    {
        const char* pszName;
        HWND hWnd;
        int32_t iId;
        bool bAvailable;
        bool bGeometry;
        int iResult;
        POINT point;
    };
    // No case computes this point, so an unwanted write would show.
    const POINT untouched {-5, -5};
    // The icon at 1180, 776 gives 1184, 782. The fallback takes 40 x 20 off a 1280 x 800 screen,
    // so 1240, 780 becomes 1244, 786.
    const Case cases[] = {
        {"no window", kNoWindow, 100, true, true, -1, untouched},
        {"no icon id", CFakeTrayIcons::kOwner, -1, true, true, -1, untouched},
        {"no tray", CFakeTrayIcons::kOwner, 100, false, true, 0, untouched},
        {"icon geometry", CFakeTrayIcons::kOwner, 100, true, true, 1, {1184, 782}},
        // A tray that tells no geometry, or another icon: the corner of the
        // whole screen, not of the work area.
        {"no geometry", CFakeTrayIcons::kOwner, 100, true, false, 1, {1244, 786}},
        {"unknown icon", CFakeTrayIcons::kOwner, 7, true, true, 1, {1244, 786}},
    };
    CScopedFakeScreen screen;
    CFakeTrayIcons icons;
    for (const Case& c : cases) {
        icons.m_bAvailable = c.bAvailable;
        icons.m_bGeometry = c.bGeometry;
        CTrayIconPosition position;
        position.SetIcon(c.hWnd, c.iId);
        POINT point = untouched;
        EXPECT_EQ(position.GetPosition(point), c.iResult) << c.pszName;
        EXPECT_EQ(point, c.point) << c.pszName;
    }
}

} // namespace
} // namespace Zeq::Ng
