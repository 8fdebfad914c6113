/*
 * Checks where the main window appears on a fake screen, depending on the place kept in the
 * registry. A test stores its values first and calls Create afterwards, because the window takes
 * its place while it is being created. The registry section outlives each window, so it is deleted
 * before and after every test.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/TestWindows.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/app/base/WindowPositions.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Removes the whole section, so that no value of an earlier case is left; does nothing if the
// application's key cannot be opened.
void ForgetPlacement()
{
    CRegistryKey app;
    if (app.OpenAppKey())
        app.DeleteSubKey(kWindowPositionsSection);
}

// The window made over a fake screen (work area 0, 0, 1280, 770) after the
// test stored what it finds.
class WindowPlacementTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        // The base fixture's window goes first, so that a test can store values before its own
        // window exists.
        pWindow.reset();
        ForgetPlacement();
    }
    void TearDown() override
    {
        KernelEventsTest::TearDown();
        ForgetPlacement();
    }
    // An empty optional leaves its value out of the registry, which is not the same as storing
    // zero.
    void Store(std::optional<int32_t> x, std::optional<int32_t> y, std::optional<int32_t> width,
        std::optional<int32_t> height)
    {
        CRegistryKey key;
        ASSERT_TRUE(key.OpenAppSubKey(kWindowPositionsSection, true));
        for (const auto& [pszName, value] : {std::pair {"MainWindowX", x}, {"MainWindowY", y},
                 {"MainWindowWidth", width}, {"MainWindowHeight", height}}) {
            if (value) {
                // Negative numbers are stored as their unsigned 32-bit pattern: -300 becomes
                // 4294966996 and has to be read back as signed.
                ASSERT_TRUE(key.SetDword(pszName, static_cast<uint32_t>(*value)));
            }
        }
    }
    void Create()
    {
        pWindow = std::make_unique<CTimerLoggingWindow>(links, profile, log);
        ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
    }
    RECT Placed() const { return WindowRect(*pWindow); }

    CScopedFakeScreen screen;
};

TEST_F(WindowPlacementTest, WithoutAStoredPlaceTheWindowIsCentredAtTheSkinsSize)
{
    Create();
    const RECT placed = Placed();
    EXPECT_EQ(placed.Width(), 435);
    // A width of 435 leaves 845 free, and the integer division puts the left edge at 422.
    EXPECT_EQ(placed.left, (1280 - placed.Width()) / 2);
    EXPECT_EQ(placed.top, (770 - placed.Height()) / 2);
}

TEST_F(WindowPlacementTest, StoredPlacesComeBackOnTheWorkAreaAndNeverBelowTheSkinsSize)
{
    Create();
    // Measured on a window without a stored place, so the cases below need not know the skin's
    // height.
    const SIZE skin {Placed().Width(), Placed().Height()};
    pWindow.reset();
    const struct
    {
        // The inputs are a corner and a size, the expected rectangle is four edges. For 5000, -300
        // with 500 by 640, the left edge is pulled back to 1280 - 500 = 780 and the top to 0.
        std::optional<int32_t> x, y, width, height;
        RECT expected;
    } cases[] = {
        {100, 50, 500, 640, RECT {100, 50, 600, 690}},
        // Too small: the skin's size.
        {100, 50, 10, 10, RECT {100, 50, 100 + skin.cx, 50 + skin.cy}},
        // Off the screen: back on the work area, whole.
        {5000, -300, 500, 640, RECT {780, 0, 1280, 640}},
        {-900, 2000, 500, 640, RECT {0, 130, 500, 770}},
        // A place without a size keeps the skin's size.
        {200, 100, std::nullopt, std::nullopt, RECT {200, 100, 200 + skin.cx, 100 + skin.cy}},
        // A size that is no size counts as none.
        {200, 100, -5, 640, RECT {200, 100, 200 + skin.cx, 100 + skin.cy}},
    };
    for (const auto& c : cases) {
        ForgetPlacement();
        Store(c.x, c.y, c.width, c.height);
        Create();
        // Every case has to give x and y, since the failure text dereferences both.
        EXPECT_EQ(Placed(), c.expected) << *c.x << "," << *c.y;
        pWindow.reset();
    }
}

TEST_F(WindowPlacementTest, TheSavedPlaceIsTheOneRestoredAndTheExitSavesIt)
{
    Create();
    pWindow->MoveWindow(RECT {120, 80, 720, 780});
    pWindow->SaveWindowPlacement();
    CRegistryKey key;
    ASSERT_TRUE(key.OpenAppSubKey(kWindowPositionsSection));
    EXPECT_EQ(key.GetDwordDefault("MainWindowX", 0), 120u);
    EXPECT_EQ(key.GetDwordDefault("MainWindowY", 0), 80u);
    EXPECT_EQ(key.GetDwordDefault("MainWindowWidth", 0), 600u);
    EXPECT_EQ(key.GetDwordDefault("MainWindowHeight", 0), 700u);
    pWindow.reset();
    Create();
    // At the saved top of 80 a height of 700 would end at 780, ten below the work area, so the
    // window moves up to 70 and keeps its size.
    EXPECT_EQ(Placed(), (RECT {120, 70, 720, 770}));

    // The exit keeps the place the window has then.
    pWindow->MoveWindow(RECT {300, 40, 800, 640});
    pWindow->ExitApplication(8, "The user exited the client", false);
    ASSERT_TRUE(key.OpenAppSubKey(kWindowPositionsSection));
    // Both values differ from the 120 and 700 saved earlier, so they show that the exit wrote its
    // own.
    EXPECT_EQ(key.GetDwordDefault("MainWindowX", 0), 300u);
    EXPECT_EQ(key.GetDwordDefault("MainWindowHeight", 0), 600u);
}

} // namespace
} // namespace Zeq::Ng
