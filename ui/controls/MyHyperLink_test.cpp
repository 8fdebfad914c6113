/*
 * Tests the link on a real pane with simulated clicks. The fixture swaps in recording services and
 * a German translator, then subclasses a static on the pane. Opened addresses land in m_services
 * and parent notifications in m_pane, so each test can tell which way a click went.
 */
#include "ui/controls/MyHyperLink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "desktop/ApplicationServicesTesting.h"
#include "desktop/translation/Translator.h"
#include "platform/TestFolder.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/controls/testing/PaneTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The user interface in German, the application's services recorded.
// The pane keeps what its link tells it.
class MyHyperLinkTest : public Testing::CPaneTest<Testing::CClickRecordingPane<WM_HYPERLINK_CLICKED>>
{
protected:
    void SetUp() override
    {
        // The translator is shared by the whole process, so its state is copied before the
        // language changes and put back in TearDown.
        m_saved = GetTranslator();
        int iRevision = 0;
        GetTranslator().ReadLanguageVersion(m_folder / "German.lang", iRevision);
        SetApplicationServices(&m_services);
        ASSERT_NO_FATAL_FAILURE(CreatePane(RECT {20, 20, 320, 120}));
        // The control id 1042 is what the parent later receives as the WPARAM of a click.
        const HWND hStatic = CWindowRecord::Create(
            0, "Static", "Rates", WS_CHILD | WS_VISIBLE, RECT {10, 10, 110, 30}, m_pane.m_hWnd, 1042);
        ASSERT_TRUE(m_link.SubclassWindow(hStatic));
    }
    void TearDown() override
    {
        // The pane goes first, while the recorded services are still installed.
        CPaneTest::TearDown();
        SetApplicationServices(nullptr);
        GetTranslator() = m_saved;
    }
    QWidget* LinkWidget() const { return CWindowRecord::Find(m_link.m_hWnd)->m_pWidget; }

    CTestFolder m_folder;
    CTranslator m_saved;
    CRecordingServices m_services;
    CMyHyperLink m_link;
};

TEST_F(MyHyperLinkTest, TheLanguageCodeJoinsTheQueryOrStartsOne)
{
    // The last case has a bare "?": the query counts as started, so "&" follows it directly.
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.example.test/rates", "https://www.example.test/rates?languagecode=de"},
        {"https://www.example.test/rates?c=31", "https://www.example.test/rates?c=31&languagecode=de"},
        {"https://www.example.test/?", "https://www.example.test/?&languagecode=de"},
    };
    for (const auto& [pszUrl, pszOpened] : cases) {
        // Cleared for each case, so the comparison sees only the address just opened.
        m_services.opened.clear();
        EXPECT_TRUE(OpenUrlWithLanguageCode(pszUrl));
        EXPECT_EQ(m_services.opened, std::vector<std::string> {pszOpened});
    }
    // With no services installed the function reports false instead of opening anything.
    SetApplicationServices(nullptr);
    EXPECT_FALSE(OpenUrlWithLanguageCode("https://www.example.test/rates"));
}

TEST_F(MyHyperLinkTest, AClickOpensTheAddressOrOnlyTellsTheParentAndMarksTheLinkVisited)
{
    // Made a notifying, underlined link when bound.
    EXPECT_NE(m_link.GetStyle() & SS_NOTIFY, 0U);
    LOGFONT logFont;
    ASSERT_TRUE(m_link.GetFont()->GetLogFont(&logFont));
    EXPECT_EQ(logFont.lfUnderline, 1);

    m_link.SetURL("https://www.example.test/rates");
    EXPECT_FALSE(m_link.IsVisited());
    QTest::mouseClick(LinkWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    PumpUntilIdle();
    EXPECT_EQ(m_services.opened, std::vector<std::string> {"https://www.example.test/rates?languagecode=de"});
    EXPECT_TRUE(m_link.IsVisited());
    // Without the notify flag the parent hears nothing.
    EXPECT_TRUE(m_pane.m_clicks.empty());

    m_link.SetNotifyParent(true);
    QTest::mouseClick(LinkWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    PumpUntilIdle();
    EXPECT_EQ(m_pane.m_clicks, (std::vector<std::pair<WPARAM, LPARAM>> {{1042, 0}}));
    // Still the one address from the first click: in notify mode nothing is opened.
    EXPECT_EQ(m_services.opened.size(), 1U);
}

TEST_F(MyHyperLinkTest, TheLabelShowsInTheLinkColourAndTheTipOnlyWhileEnabled)
{
    m_link.SetText("MMMM");
    EXPECT_EQ(m_link.GetText(), "MMMM");
    EXPECT_EQ(m_link.GetWindowText(), "MMMM");
    // Red differs from the default blue, so red pixels prove that the setter reached the painting.
    m_link.SetLinkColor(RGB(255, 0, 0));
    const QImage pixels = LinkWidget()->grab().toImage();
    int iRed = 0;
    for (int x = 0; x < pixels.width(); ++x) {
        // Only exact red counts, so blended edge pixels add nothing; a single hit is enough.
        for (int y = 0; y < pixels.height(); ++y)
            iRed += pixels.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    }
    EXPECT_GT(iRed, 0);

    // The tip is still disabled here, so this text must be lost and not appear later.
    m_link.SetTooltipText("Ignored");
    EXPECT_TRUE(LinkWidget()->toolTip().isEmpty());
    m_link.EnableTooltip(true);
    m_link.SetTooltipText("Our rates");
    EXPECT_EQ(LinkWidget()->toolTip(), "Our rates");
    m_link.EnableTooltip(false);
    EXPECT_TRUE(LinkWidget()->toolTip().isEmpty());
}

TEST_F(MyHyperLinkTest, TheTipWindowGoesWithTheLink)
{
    // Pending window work is finished first, so the count taken next is stable.
    PumpUntilIdle();
    const qsizetype iBefore = QApplication::topLevelWidgets().size();
    m_link.DestroyWindow();
    PumpUntilIdle();
    // The link is a child of the pane and not in this list; the one widget fewer is its tip.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), iBefore - 1);
}

} // namespace
} // namespace Zeq::Ng
