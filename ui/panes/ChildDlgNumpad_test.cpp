/*
 * Drives the dial pad with real Qt mouse, key and help events and compares what reaches a
 * recording host. The host writes presses, appends and offered shortcuts into one list, so their
 * order can be checked as well as their content. The fixture installs the strings and resources,
 * creates a parent and the pane inside it, and typed or clicked input is followed by pumping
 * before the log is read. The installed string table is shared state that the last test replaces
 * and puts back.
 */
#include "ui/panes/ChildDlgNumpad.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class CRecordingNumpadHost : public INumpadHost
{
public:
    void PressDialKey(char cKey) override { log.push_back(std::string("press ") + cKey); }
    void AppendToDialNumber(const std::string& sText) override { log.push_back("append " + sText); }
    bool TranslateShortcutKey(MSG* pMsg) override
    {
        log.push_back("shortcut " + std::to_string(pMsg->message));
        return bTakeKeys;
    }
    std::vector<std::string> log;
    // While true the window takes each offered key, so a typed key must not go on to the focused
    // button.
    bool bTakeKeys = true;
};

class ChildDlgNumpadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 500, 400}, nullptr, 0));
        ASSERT_TRUE(m_pane.Create(CChildDlgNumpad::kTemplateId, &m_parent));
        m_pane.ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }

    CRecordingNumpadHost m_host;
    CWnd m_parent;
    CChildDlgNumpad m_pane {m_host, &m_parent};
};

TEST(ChildDlgNumpadKeys, EachCommandGivesItsKey)
{
    // 1002 and 1015 lie just outside the key range and give 0. A digit is the distance from 1003,
    // so 1008 gives '5', and '*' comes right after '9'.
    const std::pair<UINT, char> cases[] = {{1002, 0}, {1003, '0'}, {1004, '1'}, {1008, '5'}, {1012, '9'},
        {1013, '*'}, {1014, '#'}, {1015, 0}};
    for (const auto& [uiId, cKey] : cases)
        EXPECT_EQ(CChildDlgNumpad::KeyOf(uiId), cKey) << uiId;
}

TEST_F(ChildDlgNumpadTest, AClickedKeyGoesIntoTheCallThenOntoTheDialField)
{
    for (const UINT uiId : {1008u, 1013u, 1014u, 1003u}) {
        CWnd* pKey = m_pane.GetDlgItem(uiId);
        ASSERT_NE(pKey, nullptr) << uiId;
        QTest::mouseClick(WidgetOf(*pKey), Qt::LeftButton);
        PumpUntilIdle();
    }
    EXPECT_EQ(m_host.log, std::vector<std::string>({"press 5", "append 5", "press *", "append *", "press #",
                              "append #", "press 0", "append 0"}));
}

TEST_F(ChildDlgNumpadTest, KeysTypedOnThePadAreTheWindowsFirst)
{
    CWnd* pKey = m_pane.GetDlgItem(1004);
    ASSERT_NE(pKey, nullptr);
    // The focus is on the '1' button and a 7 is typed, so a press or an append of either would
    // show up in the log.
    QTest::keyClick(WidgetOf(*pKey), Qt::Key_7);
    PumpUntilIdle();
    ASSERT_FALSE(m_host.log.empty());
    EXPECT_EQ(m_host.log.front().rfind("shortcut ", 0), 0u);
    // Taken by the window: the focused key is not pressed by it.
    for (const std::string& sLine : m_host.log)
        EXPECT_EQ(sLine.rfind("shortcut ", 0), 0u) << sLine;
}

TEST_F(ChildDlgNumpadTest, TheKeysTipsNameThem)
{
    EXPECT_EQ(LoadTranslatedString(214), "The '0' digit");
    EXPECT_EQ(LoadTranslatedString(261), "The '5' digit");
    EXPECT_EQ(LoadTranslatedString(265), "The '9' digit");
    EXPECT_EQ(LoadTranslatedString(266), "The asterisk");
    EXPECT_EQ(LoadTranslatedString(267), "The hash");
}

// Each key's tip is asked for when it shows, so a new language's text
// shows at once.
TEST_F(ChildDlgNumpadTest, AKeysTipShowsInTheLanguageNowInstalled)
{
    // Hides an earlier tip and waits until it is gone, or its text could be read as the new one.
    // The event goes straight to the key, without hovering; an empty result means that no tip
    // appeared.
    const auto shownTip = [&](UINT uiKey) {
        QToolTip::hideText();
        PumpUntil([] { return !QToolTip::isVisible(); });
        QWidget* pKey = WidgetOf(*m_pane.GetDlgItem(uiKey));
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), pKey->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(pKey, &help);
        const std::string sTip = QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
        QToolTip::hideText();
        return sTip;
    };
    const std::pair<UINT, const char*> cases[] = {
        {1003, "The '0' digit"}, {1008, "The '5' digit"}, {1013, "The asterisk"}, {1014, "The hash"}};
    for (const auto& [uiKey, pszTip] : cases)
        EXPECT_EQ(shownTip(uiKey), pszTip) << uiKey;
    EXPECT_EQ(CChildDlgNumpad::TipOf(1382), "");

    TStringTable other = GetEnglishStringTable();
    // String 261 is the tip of key 1008. The pane stays open while the table changes under it.
    other[261] = "De toets '5'";
    InstallStringTable(other);
    EXPECT_EQ(shownTip(1008), "De toets '5'");
    InstallStringTable(GetEnglishStringTable());
}

} // namespace
} // namespace Zeq::Ng
