/*
 * Checks saving and restoring window places against a fake screen, so the expected rectangles do
 * not depend on a real display. The fixture clears the stored section around each test and creates
 * a 400 by 300 window that counts the placed messages it gets. A test either saves through the
 * window or writes raw values with Store, then restores and compares the resulting rectangle.
 */
#include "ui/app/base/WindowPositions.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using Platform::RECT;

class CPlacedWindow : public Platform::CWnd
{
public:
    int m_iPlaced = 0;

protected:
    // Counts a placed message only when both parameters are 0, and still passes everything on to
    // the base class.
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override
    {
        if (uiMsg == WM_WINDOW_PLACED && wParam == 0 && lParam == 0)
            ++m_iPlaced;
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

void ForgetPositions()
{
    CRegistryKey app;
    if (app.OpenAppKey())
        app.DeleteSubKey(kWindowPositionsSection);
}

class WindowPositionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the test as well as after it: values left by a run that was cut short
        // would make a restore succeed where nothing should be stored.
        ForgetPositions();
        ASSERT_TRUE(m_window.CreateEx(0, "ZdTestWindow", "Contacts", 0, RECT {100, 100, 500, 400}, nullptr, 0));
    }
    void TearDown() override
    {
        m_window.DestroyWindow();
        ForgetPositions();
    }
    void Store(const std::string& sName, int32_t iValue)
    {
        CRegistryKey key;
        ASSERT_TRUE(key.OpenAppSubKey(kWindowPositionsSection, true));
        // A negative value is stored as its 32-bit pattern, so -900 goes in as 4294966396.
        ASSERT_TRUE(key.SetDword(sName, static_cast<uint32_t>(iValue)));
    }

    // Declared before the window, so it is destroyed after it.
    Platform::CScopedFakeScreen m_screen; // work area 0, 0, 1280, 770
    CPlacedWindow m_window;
};

TEST_F(WindowPositionsTest, APlaceSavedIsThePlaceRestored)
{
    EXPECT_FALSE(RestoreWindowPosition(&m_window, "Contacts", true));
    EXPECT_EQ(m_window.m_iPlaced, 0);
    m_window.MoveWindow(RECT {200, 150, 650, 500});
    SaveWindowPosition(&m_window, "Contacts", true);
    m_window.MoveWindow(RECT {0, 0, 100, 100});
    ASSERT_TRUE(RestoreWindowPosition(&m_window, "Contacts", true));
    EXPECT_EQ(Platform::WindowRect(m_window), (RECT {200, 150, 650, 500}));
    EXPECT_EQ(m_window.m_iPlaced, 1);

    CRegistryKey key;
    ASSERT_TRUE(key.OpenAppSubKey(kWindowPositionsSection));
    EXPECT_EQ(key.GetDwordDefault("ContactsX", 0), 200u);
    // The extent is stored, not the bottom edge: 500 - 150 = 350.
    EXPECT_EQ(key.GetDwordDefault("ContactsDY", 0), 350u);
}

TEST_F(WindowPositionsTest, APlaceWithoutSizeKeepsTheWindowsSize)
{
    m_window.MoveWindow(RECT {300, 200, 500, 300});
    SaveWindowPosition(&m_window, "Search", false);
    m_window.MoveWindow(RECT {0, 0, 250, 120});
    // The size is asked for but none was saved, so the current 250 by 120 stays: 300 + 250 = 550
    // and 200 + 120 = 320.
    ASSERT_TRUE(RestoreWindowPosition(&m_window, "Search", true));
    EXPECT_EQ(Platform::WindowRect(m_window), (RECT {300, 200, 550, 320}));
}

TEST_F(WindowPositionsTest, RestoredWindowsLieOnTheWorkAreaAtLeastTheirMinimum)
{
    const Platform::SIZE minimum {200, 150};
    const struct
    {
        int32_t iX, iY, iWidth, iHeight;
        RECT placed;
    } cases[] = {
        {5000, 4000, 300, 200, {980, 570, 1280, 770}}, // off every screen
        {-900, -50, 300, 200, {0, 0, 300, 200}},
        {100, 100, 10, 10, {100, 100, 300, 250}}, // raised to the minimum
        {1200, 700, 10, 10, {1080, 620, 1280, 770}},
        {10, 10, 3000, 2000, {0, 0, 3000, 2000}}, // larger than the area: its corner shows
        {INT32_MAX, INT32_MIN, 300, 200, {980, 0, 1280, 200}},
        {50, 60, INT32_MAX, -5, {50, 60, 350, 260}}, // no size: the window's own
    };
    // The cases run in order on one window. The last has no usable size and keeps the 300 by 200
    // left by the case before it, so reordering the table changes what it must expect.
    for (const auto& c : cases) {
        Store("OptionsX", c.iX);
        Store("OptionsY", c.iY);
        Store("OptionsDX", c.iWidth);
        Store("OptionsDY", c.iHeight);
        ASSERT_TRUE(RestoreWindowPosition(&m_window, "Options", true, &minimum));
        EXPECT_EQ(Platform::WindowRect(m_window), c.placed) << c.iX << "," << c.iY;
    }
}

TEST_F(WindowPositionsTest, MovingOntoAnotherWindowKeepsTheSize)
{
    CPlacedWindow target;
    ASSERT_TRUE(target.CreateEx(0, "ZdTestWindow", "Main", 0, RECT {400, 300, 900, 700}, nullptr, 0));
    m_window.MoveWindow(RECT {10, 20, 110, 70});
    MoveWindowOnto(&m_window, &target);
    EXPECT_EQ(Platform::WindowRect(m_window), (RECT {400, 300, 500, 350}));
    EXPECT_EQ(m_window.m_iPlaced, 1);
    target.DestroyWindow();
    // The target has no window any more, so no further placed message may arrive.
    MoveWindowOnto(&m_window, &target);
    EXPECT_EQ(m_window.m_iPlaced, 1);
}

} // namespace
} // namespace Zeq::Ng
