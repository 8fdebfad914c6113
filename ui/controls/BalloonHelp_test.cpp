/*
 * Drives the balloon by hand-advanced clock, fake pointer and recorded window alpha, so that
 * geometry, fades, lifetimes and closing events can be checked to the millisecond. A test makes a
 * balloon on the stack through Create, or a self-deleting one through Launch, then sends it
 * messages or moves the clock and looks at what is left: the window, the alphas, the owner's
 * notifications, the opened addresses. A closing event only starts the fade-out, so the clock must
 * move on before the window can be found gone. The fixture's destructor checks that no
 * self-deleting balloon and no key watch outlives a test.
 */
#include "ui/controls/BalloonHelp.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/KeyPressWatch.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/controls/testing/AlphaModel.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The owner of the balloons: records what they send it.
class COwner : public CWnd
{
public:
    // The wParam and lParam of the notifications, in the order of their arrival.
    std::vector<std::pair<WPARAM, LPARAM>> m_notified;
    // Runs inside the notification, as a receiver's modal loop may.
    std::function<void()> m_whileTold;

protected:
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam)
    {
        // Recorded before the callback runs, so the notification still counts when the callback
        // destroys its sender.
        m_notified.emplace_back(wParam, lParam);
        if (m_whileTold)
            m_whileTold();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Launch gives this id to the balloon and the map below routes it to OnNotify; the two must agree
// or nothing is recorded.
constexpr UINT kNotify = WM_APP + 1;

BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_MESSAGE(kNotify, OnNotify)
END_MESSAGE_MAP()

// A balloon whose header and content have fixed sizes.
class CFixedBalloon : public CBalloonHelp
{
protected:
    // Both overrides ignore bDraw and the device context, so window sizes do not depend on
    // installed fonts and the tests can state exact rectangles.
    SIZE DrawHeader(CDC*, bool) override { return SIZE {120, 16}; }
    SIZE DrawContent(CDC*, int32_t, bool) override { return SIZE {200, 40}; }
};

class BalloonHelpTest : public ::testing::Test
{
protected:
    BalloonHelpTest()
    {
        // The effect settings belong to the application and outlast a test. They are turned on
        // again here because several tests turn the tooltip fade off.
        QApplication::setEffectEnabled(Qt::UI_General, true);
        QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, true);
        QApplication::setEffectEnabled(Qt::UI_FadeTooltip, true);
        m_owner.CreateEx(0, "ZdTestWindow", "", WS_POPUP, RECT {0, 0, 100, 100}, nullptr, 0);
        m_screen.m_cursor = POINT {500, 500};
        // Records the target in place of opening it. The lambda holds this, so the destructor has
        // to take it out again.
        SetShellOpener([this](const std::string& sTarget, std::string&) {
            m_opened.push_back(sTarget);
            return true;
        });
    }
    ~BalloonHelpTest() override
    {
        SetShellOpener({});
        // Runs what is still queued before the counts are taken. The owner is still alive here,
        // since members go after this body, so a test must have closed its launched balloons
        // itself.
        PumpUntilIdle();
        EXPECT_EQ(CBalloonHelp::LiveSelfDeletingCount(), 0);
        EXPECT_EQ(GetKeyPressWatchCount(), 0U);
    }
    void FadesOff() { QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false); }
    // Shown at once: a balloon without fades is fully there 25 ms later.
    HWND Launch(UINT uiOptions, std::string_view sUrl = {}, std::string_view sContent = "Content")
    {
        // Stays off for the rest of the test, also for balloons made later without Launch.
        FadesOff();
        const HWND hBalloon =
            CBalloonHelp::LaunchBalloon("", sContent, POINT {1200, 790}, 0, uiOptions, &m_owner, sUrl, 0, kNotify);
        // One kFadeMs tick ends the fade-in, so callers start with a fully shown balloon and with
        // timers that began 25 ms ago.
        AdvanceAndPump(m_clock, 25);
        return hBalloon;
    }
    // The cast is unchecked: the handle must belong to a balloon that still exists.
    CBalloonHelp& Balloon(HWND hBalloon) { return *static_cast<CBalloonHelp*>(CWnd::FromHandle(hBalloon)); }
    // The point is in window coordinates, border included, as GetClientArea gives them. The
    // pointer is fetched once, so the balloon has to live through the button-down message.
    void Click(HWND hBalloon, UINT uiDown, UINT uiUp, POINT at)
    {
        CWnd* pBalloon = CWnd::FromHandle(hBalloon);
        pBalloon->SendMessage(uiDown, 0, MAKELPARAM(at.x, at.y));
        pBalloon->SendMessage(uiUp, 0, MAKELPARAM(at.x, at.y));
    }
    // Gone when the fade-out's step is due.
    bool GoneAfterClick(HWND hBalloon)
    {
        // A window that is already gone counts as a failure: the closing event may only start the
        // fade-out, and the tick after it takes the window away.
        if (!IsWindow(hBalloon))
            return false;
        AdvanceAndPump(m_clock, 25);
        return !IsWindow(hBalloon);
    }

    // Order matters: the clock comes before the scope that installs it, and the owner after both,
    // so the owner is destroyed while the clock and the fake screen are still in place.
    CTestTickSource m_clock {20000};
    CScopedTickSource m_useClock {m_clock};
    CScopedFakeScreen m_screen;
    CAlphaModel m_alpha;
    COwner m_owner;
    std::vector<std::string> m_opened;
};

// Calls the static ComputeShape, so no window is needed. In the first case the tip lies t = 45
// from the right side, at x = 200 - 45 = 155, and 2 above the bottom, at y = 98. The window's
// corner is then the anchor less the tip: (1200 - 155, 790 - 98) = (1045, 692). In the 40-wide
// case the tip would be at 35 but is held at 40 - 8 = 32.
TEST_F(BalloonHelpTest, TheTailPointsFromTheAnchorsQuadrantAndStaysInsideTheBorders)
{
    struct Case
    {
        SIZE window;
        POINT anchor;
        POINT topLeft;
        POINT tail[3];
        RECT body;
    };
    // The quadrants meet at (640, 400), which is where the 400 in the last check of the loop comes
    // from.
    const RECT desktop {0, 0, 1280, 800};
    const Case cases[] = {
        // t = (200 - 20) / 4 = 45.
        {{200, 100}, {1200, 790}, {1045, 692}, {{135, 78}, {155, 98}, {155, 78}}, {0, 0, 200, 80}},
        {{200, 100}, {100, 790}, {55, 692}, {{65, 78}, {45, 98}, {45, 78}}, {0, 0, 200, 80}},
        {{200, 100}, {1200, 100}, {1045, 99}, {{135, 21}, {155, 1}, {155, 21}}, {0, 20, 200, 100}},
        {{200, 100}, {100, 100}, {55, 99}, {{65, 21}, {45, 1}, {45, 21}}, {0, 20, 200, 100}},
        // t = 5: every x between 8 and W - 8.
        {{40, 60}, {1200, 790}, {1168, 732}, {{15, 38}, {32, 58}, {32, 38}}, {0, 0, 40, 40}},
        {{40, 60}, {100, 100}, {92, 99}, {{25, 21}, {8, 1}, {8, 21}}, {0, 20, 40, 60}},
        // Past the right edge by 40: the window moves left, the tip right.
        {{200, 100}, {1275, 400}, {1080, 302}, {{135, 78}, {195, 98}, {155, 78}}, {0, 0, 200, 80}},
        // Past the left edge.
        {{200, 100}, {5, 100}, {0, 99}, {{65, 21}, {5, 1}, {45, 21}}, {0, 20, 200, 100}},
        // Past the bottom: only the window moves.
        {{200, 100}, {1200, 1000}, {1045, 700}, {{135, 78}, {155, 98}, {155, 78}}, {0, 0, 200, 80}},
    };
    for (const Case& c : cases) {
        const CBalloonHelp::TShape shape = CBalloonHelp::ComputeShape(c.window, c.anchor, desktop);
        const std::string sCase = std::to_string(c.anchor.x) + "," + std::to_string(c.anchor.y);
        EXPECT_EQ(shape.topLeft, c.topLeft) << sCase;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shape.tail[i], c.tail[i]) << sCase << " point " << i;
        EXPECT_EQ(shape.body, c.body) << sCase;
        EXPECT_EQ(shape.bTailAtTop, c.anchor.y < 400) << sCase;
    }
}

TEST_F(BalloonHelpTest, SizesRegionAndClientAreaFollowHeaderAndContent)
{
    // The wrapper counts paints, which lets the test tell a move that changes nothing from one
    // that cuts the window anew.
    CPaintCounted<CFixedBalloon> balloon;
    ASSERT_TRUE(balloon.Create("Title", "Content", POINT {1200, 790}, 0, &m_owner));
    // Client (200, 16 + 40 + 8); window + (16, 36); tail at the bottom.
    EXPECT_EQ(WindowRect(balloon), (RECT {1033, 692, 1249, 792}));
    EXPECT_EQ(balloon.GetClientArea(), (RECT {8, 8, 208, 72}));

    // t = (216 - 20) / 4 = 49: tip at (167, 98).
    const POINT tail[3] = {{147, 78}, {167, 98}, {167, 78}};
    CRgn triangle;
    triangle.CreatePolygonRgn(tail, 3, ALTERNATE);
    CRgn body;
    body.CreateRoundRectRgn(0, 0, 216, 80, 24, 24);
    CRgn expected;
    // CombineRgn needs a destination region that exists already, so an empty one is made first.
    expected.CreateRectRgn(0, 0, 0, 0);
    expected.CombineRgn(&triangle, &body, RGN_OR);
    EXPECT_TRUE(balloon.GetRegion().EqualRgn(&expected));

    // The first paint has to be over before the count is read; otherwise it would be blamed on the
    // call below, which sets the anchor it already has.
    PumpUntilIdle();
    const int iPaints = balloon.m_iPaints;
    balloon.SetAnchorPoint(POINT {1200, 790});
    PumpUntilIdle();
    EXPECT_EQ(balloon.m_iPaints, iPaints);
    // The other half: the tail goes to the top, the client area down.
    balloon.SetAnchorPoint(POINT {1200, 100});
    PumpUntilIdle();
    EXPECT_GT(balloon.m_iPaints, iPaints);
    // The client area's top is the border of 8 plus the tail height of 20. The window's top is 99
    // because a tip at the top sits at y = 1.
    EXPECT_EQ(balloon.GetClientArea(), (RECT {8, 28, 208, 92}));
    EXPECT_EQ(WindowRect(balloon), (RECT {1033, 99, 1249, 199}));
}

TEST_F(BalloonHelpTest, FadesInAndOutInElevenStepsWhereTheDesktopFades)
{
    CFixedBalloon balloon;
    ASSERT_TRUE(balloon.Create("Title", "Content", POINT {1200, 790}, CBalloonHelp::kCloseOnRButtonUp, &m_owner));
    // Create itself applies the first alpha; the other steps need the clock.
    EXPECT_EQ(m_alpha.m_alphas, std::vector<int> {5});
    AdvanceAndPump(m_clock, 25 * 11);
    std::vector<int> expected;
    for (int iAlpha = 5; iAlpha <= 255; iAlpha += 25)
        expected.push_back(iAlpha);
    // 5, 30 and so on up to 255 are eleven values, the first from Create, so ten ticks reach 255.
    // The eleventh tick applies 255 once more.
    expected.push_back(255);
    EXPECT_EQ(m_alpha.m_alphas, expected);
    EXPECT_EQ(balloon.GetAlpha(), 255);

    m_alpha.m_alphas.clear();
    balloon.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    AdvanceAndPump(m_clock, 25 * 10);
    expected.clear();
    // Ten ticks go from 225 down to 0 in steps of 25. The window still exists at alpha 0, and the
    // eleventh tick destroys it.
    for (int iAlpha = 225; iAlpha >= 0; iAlpha -= 25)
        expected.push_back(iAlpha);
    EXPECT_EQ(m_alpha.m_alphas, expected);
    EXPECT_TRUE(IsWindow(balloon.m_hWnd));
    AdvanceAndPump(m_clock, 25);
    EXPECT_FALSE(IsWindow(balloon.m_hWnd));
}

TEST_F(BalloonHelpTest, WithoutTooltipFadesOrACompositorItShowsAndGoesInOneStep)
{
    struct Case
    {
        const char* pszName;
        bool bFade;
        bool bCompositor;
    };
    // Each case takes away just one of the two conditions, to show that either is enough to stop
    // the fades.
    const Case cases[] = {{"no tooltip fade", false, true}, {"no compositor", true, false}};
    for (const Case& c : cases) {
        QApplication::setEffectEnabled(Qt::UI_FadeTooltip, c.bFade);
        m_alpha.m_bCompositor = c.bCompositor;
        CFixedBalloon balloon;
        ASSERT_TRUE(balloon.Create("", "x", POINT {1200, 790}, CBalloonHelp::kCloseOnLButtonUp, &m_owner));
        // 0x300 is kDisableFadeIn with kDisableFadeOut. Create was not given them, so the balloon
        // must have set them itself.
        EXPECT_EQ(balloon.GetOptions() & 0x300U, 0x300U) << c.pszName;
        AdvanceAndPump(m_clock, 25);
        EXPECT_EQ(balloon.GetAlpha(), 255) << c.pszName;
        Click(balloon.m_hWnd, WM_LBUTTONDOWN, WM_LBUTTONUP, POINT {20, 20});
        EXPECT_TRUE(GoneAfterClick(balloon.m_hWnd)) << c.pszName;
    }
}

TEST_F(BalloonHelpTest, ALifetimeHidesItThatLongAfterTheFadeInAndZeroKeepsIt)
{
    FadesOff();
    CFixedBalloon keeps;
    ASSERT_TRUE(keeps.Create("", "x", POINT {1200, 790}, 0, &m_owner, {}, 0));
    CFixedBalloon lives;
    ASSERT_TRUE(lives.Create("", "x", POINT {1200, 790}, 0, &m_owner, {}, 1000));
    // The lifetime starts when the fade-in ends at 25 ms. At 1024 ms the window must still be
    // there, at 1025 ms it starts to hide, and one tick later it is gone.
    AdvanceAndPump(m_clock, 25 + 999);
    EXPECT_TRUE(IsWindow(lives.m_hWnd));
    AdvanceAndPump(m_clock, 1);
    EXPECT_TRUE(GoneAfterClick(lives.m_hWnd));
    AdvanceAndPump(m_clock, 100000);
    EXPECT_TRUE(IsWindow(keeps.m_hWnd));
}

TEST_F(BalloonHelpTest, ABalloonThatEndsWhileItsOwnerIsToldIsNotTouchedAfterwards)
{
    const HWND hBalloon = Launch(CBalloonHelp::kCloseOnLButtonUp);
    // Destroys the self-deleting balloon from inside its own button-up handler, so that handler
    // must not use its members once the owner has been told.
    m_owner.m_whileTold = [&] { Balloon(hBalloon).DestroyWindow(); };
    Click(hBalloon, WM_LBUTTONDOWN, WM_LBUTTONUP, POINT {30, 30});
    // The lambda refers to a local variable, so it must not stay in the owner beyond this test.
    m_owner.m_whileTold = nullptr;
    EXPECT_EQ(m_owner.m_notified.size(), 1u);
    EXPECT_FALSE(IsWindow(hBalloon));
}

TEST_F(BalloonHelpTest, ClicksFollowTheirRulesInOrder)
{
    // A link of the content opens and the balloon stays. Without a title
    // the content starts at the client area's top-left, (8, 8) + (0, 8).
    const HWND hLink = Launch(CBalloonHelp::kCloseOnLButtonUp, {}, "<a href=\"http://example.com/notes\">notes</a>");
    Balloon(hLink).UpdateWindow();
    PumpUntilIdle();
    // The content starts at (8, 16), so this point is (3, 3) inside the link's text. The link
    // takes the click before kCloseOnLButtonUp does, hence no notification.
    Click(hLink, WM_LBUTTONDOWN, WM_LBUTTONUP, POINT {11, 19});
    EXPECT_EQ(m_opened, std::vector<std::string> {"http://example.com/notes"});
    EXPECT_TRUE(IsWindow(hLink));
    EXPECT_TRUE(m_owner.m_notified.empty());

    // 0x001 elsewhere: hides and tells the owner.
    Click(hLink, WM_LBUTTONDOWN, WM_LBUTTONUP, POINT {3, 3});
    EXPECT_EQ(m_owner.m_notified, (std::vector<std::pair<WPARAM, LPARAM>> {{WM_LBUTTONUP, 0}}));
    EXPECT_TRUE(GoneAfterClick(hLink));

    // 0x002: a right click.
    const HWND hRight = Launch(CBalloonHelp::kCloseOnRButtonUp);
    Click(hRight, WM_LBUTTONDOWN, WM_LBUTTONUP, POINT {30, 30});
    EXPECT_TRUE(IsWindow(hRight));
    Click(hRight, WM_RBUTTONDOWN, WM_RBUTTONUP, POINT {30, 30});
    EXPECT_TRUE(GoneAfterClick(hRight));

    // The close box, pressed and released inside; a release outside does
    // nothing.
    const HWND hBox = Launch(CBalloonHelp::kShowCloseButton);
    const RECT client = Balloon(hBox).GetClientArea();
    // The middle of the 16 x 16 close box in the client area's top right corner.
    const POINT box {client.right - 8, client.top + 8};
    Balloon(hBox).SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(box.x, box.y));
    Balloon(hBox).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(box.x - 40, box.y));
    // Gives a wrongly started fade-out the tick it would need to remove the window.
    AdvanceAndPump(m_clock, 25);
    EXPECT_TRUE(IsWindow(hBox));
    Click(hBox, WM_LBUTTONDOWN, WM_LBUTTONUP, box);
    EXPECT_TRUE(GoneAfterClick(hBox));

    // Otherwise the address opens.
    const HWND hUrl = Launch(0, "http://example.com/update");
    // With an address but no closing option, one click both opens the address and hides the
    // balloon.
    Click(hUrl, WM_LBUTTONDOWN, WM_LBUTTONUP, POINT {30, 30});
    EXPECT_EQ(m_opened.back(), "http://example.com/update");
    EXPECT_TRUE(GoneAfterClick(hUrl));
}

TEST_F(BalloonHelpTest, APointerMovedMoreThanTheToleranceClosesIt)
{
    const HWND hBalloon = Launch(CBalloonHelp::kCloseOnMouseMove);
    // 3 pixels on both axes is exactly the default tolerance, which must not close it; 4 on one
    // axis below must.
    m_screen.m_cursor = POINT {503, 497};
    AdvanceAndPump(m_clock, 500);
    EXPECT_TRUE(IsWindow(hBalloon));
    // Polls every 100 ms from the launch: the next one is 75 ms away.
    m_screen.m_cursor = POINT {504, 500};
    AdvanceAndPump(m_clock, 75);
    EXPECT_TRUE(GoneAfterClick(hBalloon));
}

TEST_F(BalloonHelpTest, AnyKeyClosesEveryKeyClosingBalloonAndTheWatchGoesWithTheLast)
{
    const HWND hFirst = Launch(CBalloonHelp::kCloseOnKeyDown);
    const HWND hSecond = Launch(CBalloonHelp::kCloseOnKeyDown);
    const HWND hOther = Launch(0);
    // Two balloons wait for keys but share a single watch.
    EXPECT_EQ(GetKeyPressWatchCount(), 1U);
    // The key goes to an unrelated widget, since a key anywhere in the program has to close them.
    QWidget target;
    target.show();
    QTest::keyClick(&target, Qt::Key_A);
    PumpUntilIdle();
    AdvanceAndPump(m_clock, 25);
    EXPECT_FALSE(IsWindow(hFirst));
    EXPECT_FALSE(IsWindow(hSecond));
    EXPECT_TRUE(IsWindow(hOther));
    EXPECT_EQ(GetKeyPressWatchCount(), 0U);
    // This balloon has no closing option, so it is closed by message. WM_CLOSE fades like the
    // other events and does not destroy at once.
    Balloon(hOther).SendMessage(WM_CLOSE);
    EXPECT_TRUE(GoneAfterClick(hOther));
}

TEST_F(BalloonHelpTest, LaunchedBalloonsDeleteThemselvesOnceAndNeedAnOwner)
{
    EXPECT_EQ(CBalloonHelp::LaunchBalloon("t", "c", POINT {1, 1}, 0, 0, nullptr, {}, 0, 0), kNoWindow);
    const HWND hBalloon = Launch(CBalloonHelp::kCloseOnLButtonUp);
    // Exactly one: the launch without an owner above must not have left an object behind.
    EXPECT_EQ(CBalloonHelp::LiveSelfDeletingCount(), 1);
    // Launch passed only kCloseOnLButtonUp; LaunchBalloon adds the self-delete bit.
    EXPECT_NE(Balloon(hBalloon).GetOptions() & CBalloonHelp::kDeleteThisOnClose, 0U);
    Click(hBalloon, WM_LBUTTONDOWN, WM_LBUTTONUP, POINT {30, 30});
    EXPECT_TRUE(GoneAfterClick(hBalloon));
    EXPECT_EQ(CBalloonHelp::LiveSelfDeletingCount(), 0);

    // A system icon, shrunk to 16 x 16, alone in the header.
    FadesOff();
    const HWND hIcon = CBalloonHelp::LaunchBalloon("", "", POINT {1200, 790}, IDI_INFORMATION,
        CBalloonHelp::kCloseOnLButtonUp, &m_owner, {}, 0, 0);
    ASSERT_NE(hIcon, kNoWindow);
    // The 16 x 16 icon with empty content gives a client area 16 wide and 16 + 8 high, the 8 being
    // kContentGap.
    EXPECT_EQ(Balloon(hIcon).GetClientArea(), (RECT {8, 8, 24, 32}));
    Click(hIcon, WM_LBUTTONDOWN, WM_LBUTTONUP, POINT {10, 10});
    // Nothing waited for the fade-in here as Launch does, so two ticks are allowed in place of
    // one.
    AdvanceAndPump(m_clock, 50);
    EXPECT_FALSE(IsWindow(hIcon));
}

} // namespace
} // namespace Zeq::Ng
