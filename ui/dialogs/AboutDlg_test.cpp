/*
 * Opens the box in its modal loop and drives it with simulated keys and clicks, checking its look,
 * which inputs end it and which typed texts open the web page. A test hands the fixture's Run a
 * function that acts while the box shows; Run then clicks the box away and returns DoModal's
 * result. Pauses are made by moving m_clock, and opened addresses are read from m_services.
 */
#include "ui/dialogs/AboutDlg.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "desktop/ApplicationServicesTesting.h"
#include "platform/TickSource.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class AboutDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        SetApplicationServices(&m_services);
    }
    void TearDown() override
    {
        // m_services dies with the fixture after TearDown, so the address given out in SetUp must
        // be withdrawn here.
        SetApplicationServices(nullptr);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // Runs the box; act runs once it shows, inside its modal loop, and the
    // box is clicked away afterwards unless act ended it.
    INT_PTR Run(const std::function<void()>& act)
    {
        // DoModal blocks, so the action is queued first and runs from the dialog's own event loop.
        // The references it captures stay valid because Run does not return before DoModal does.
        QTimer::singleShot(0, [&] {
            if (m_about.GetSafeHwnd() == kNoWindow)
                return;
            act();
            if (m_about.GetSafeHwnd() != kNoWindow)
                QTest::mouseClick(WidgetOf(m_about), Qt::LeftButton, {}, QPoint(40, 40));
        });
        return m_about.DoModal();
    }

    // The order of declaration matters: m_useClock takes m_clock and must follow it, and m_about,
    // declared last, is destroyed before the clock and the services.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CRecordingServices m_services;
    CAboutDlg m_about;
};

TEST_F(AboutDlgTest, TakesTheBuiltInPicturesShapeAndShowsTheVersionWithoutSpecialBuild)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(LoadResourceBytes(CAboutDlg::kSplashBitmap, TResourceId {2, {}}, bytes));
    const QImage picture = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_FALSE(picture.isNull());
    QSize size;
    bool bShaped = false;
    QImage shown;
    // Size, mask and image are copied while the window exists, because the comparisons run after
    // the box has closed.
    EXPECT_EQ(Run([&] {
        PumpUntilIdle();
        size = WidgetOf(m_about)->size();
        bShaped = !WidgetOf(m_about)->mask().isEmpty();
        shown = WidgetOf(m_about)->grab().toImage();
    }),
        IDOK);
    EXPECT_EQ(size, picture.size());
    EXPECT_TRUE(bShaped);
    // The block has no special build, so one space ends the text.
    EXPECT_EQ(m_about.GetVersionText(), "4.13 build 719 ");
    EXPECT_TRUE(MatchesGolden(shown, "about-box", {16, 60}));
}

// OnOK, OnCancel and OnClose are empty, so the keys and WM_CLOSE change nothing; the IDOK comes
// from Run's click.
TEST_F(AboutDlgTest, EnterEscapeAndTheWindowManagersCloseLeaveItOpenAndAClickEndsIt)
{
    EXPECT_EQ(Run([&] {
        QTest::keyClick(WidgetOf(m_about), Qt::Key_Return);
        QTest::keyClick(WidgetOf(m_about), Qt::Key_Escape);
        m_about.SendMessage(WM_CLOSE);
        PumpUntilIdle();
        EXPECT_NE(m_about.GetSafeHwnd(), kNoWindow);
        EXPECT_TRUE(m_about.IsWindowVisible());
    }),
        IDOK);
}

// The cases share one m_about, so text left over from one, such as "xdeveloper", must be gone at
// the next opening or later words could not match.
TEST_F(AboutDlgTest, TypedWords)
{
    struct TStep
    {
        uint32_t uiPauseMs; // before the text
        std::string sText;
    };
    struct TCase
    {
        const char* pszName;
        std::vector<TStep> steps;
        size_t uiOpened;
    } const cases[] = {
        {"the word", {{0, "developer"}}, 1},
        {"any case", {{0, "DeVeLoPeR"}}, 1},
        {"just under a pause", {{0, "devel"}, {CAboutDlg::kResetMs - 1, "oper"}}, 1},
        {"a pause starts again", {{0, "devel"}, {CAboutDlg::kResetMs, "oper"}}, 0},
        {"the word after a pause", {{0, "xx"}, {CAboutDlg::kResetMs, "developer"}}, 1},
        {"only the whole typed text", {{0, "xdeveloper"}}, 0},
        {"a match starts a new word", {{0, "developerdeveloper"}}, 2},
        {"over the cap, then a pause", {{0, std::string(2 * CAboutDlg::kMaxTyped, 'x')},
                                           {CAboutDlg::kResetMs, "developer"}}, 1},
        // Words that once mailed reports or crashed the program do nothing.
        {"no mail word", {{0, "mailZeriDarevo"}}, 0},
        {"no crash word", {{0, "crashZeriDarevo"}}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_services.opened.clear();
        size_t uiLongest = 0;
        EXPECT_EQ(Run([&] {
            for (const TStep& step : c.steps) {
                AdvanceAndPump(m_clock, step.uiPauseMs);
                QTest::keyClicks(WidgetOf(m_about), QString::fromStdString(step.sText));
                // Sampled after each step: 64 typed x's must leave no more than 32 kept.
                uiLongest = std::max(uiLongest, m_about.GetTyped().size());
            }
            PumpUntilIdle();
            EXPECT_NE(m_about.GetSafeHwnd(), kNoWindow);
        }),
            IDOK);
        EXPECT_LE(uiLongest, CAboutDlg::kMaxTyped);
        ASSERT_EQ(m_services.opened.size(), c.uiOpened);
        // rfind from position 0 can match only at the start, so this checks the prefix and leaves
        // the language code open.
        for (const std::string& sUrl : m_services.opened)
            EXPECT_EQ(sUrl.rfind(GetWwwUrl() + "?languagecode=", 0), 0u) << sUrl;
    }
}

} // namespace
} // namespace Zeq::Ng
