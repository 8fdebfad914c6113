/*
 * Checks how the main window's call history follows a change of interface language and the command
 * that clears it. Both fixtures build on KernelEventsTest, whose fake kernel names the logged-on
 * user. Each test writes one call to the store, saves it, has the pane load it and pumps messages
 * until the pane has stopped filling, because the rows arrive only while messages run. The clear
 * test also answers the message boxes itself and keeps the remembered answer in the registry under
 * control.
 */
#include <gtest/gtest.h>

#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/app/base/MessageBoxMemory.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/HistoryRowsTesting.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

class HistoryLanguageTest : public KernelEventsTest
{
protected:
    // The English table goes back before the base class tears down, so the German text does not
    // reach a later test.
    void TearDown() override
    {
        InstallStringTable(GetEnglishStringTable());
        KernelEventsTest::TearDown();
    }
    // Reads row 0 without a check, so a test must first assert that the list holds a row.
    std::string Title() { return pWindow->GetHistoryPane().GetList().GetItem(0)->title; }
};

// A new interface language reaches the rows only while someone is logged
// on: logged off the store is empty and must not be loaded.
TEST_F(HistoryLanguageTest, RowsAreBuiltAgainInTheNewLanguageWhileLoggedOn)
{
    // A name here means logged on, an empty string logged off; RetranslateOpenWindows acts on the
    // difference.
    links.kernelUi.sLoggedOnUser = "alice";
    CHistoryStore& history = pWindow->GetHistoryStore();
    history.Load();
    history.Clear(false);
    // With NUMBER and NAME both empty the row takes its title from the string table, which is what
    // makes the language visible.
    history.AddCall(Testing::ReadCall(
        {"NUMBER=", "NAME=", "CALLTYPEV2=2", "ENDCAUSE=1", "ENDLOCATION=4", "CALLSTARTTIME=2026-3-9 16:20:0",
            "CONNSTARTTIME=2026-3-9 16:20:5", "CALLENDTIME=2026-3-9 16:24:17", "DURATION=0:4:12"}));
    ASSERT_TRUE(history.Save());
    pWindow->GetHistoryPane().LoadAll();
    ASSERT_TRUE(Platform::PumpUntil([this] { return !pWindow->GetHistoryPane().IsFilling(); })) << "no rows after 20 s";
    ASSERT_EQ(pWindow->GetHistoryPane().GetList().GetItemCount(), 1);
    EXPECT_EQ(Title(), "private number");

    // A copy of the English table with one entry changed, so only the title of a call without a
    // number can differ.
    TStringTable german = GetEnglishStringTable();
    german[456] = "Rufnummer unterdr\u00fcckt";
    InstallStringTable(german);
    links.kernelUi.sLoggedOnUser.clear();
    pWindow->RetranslateOpenWindows();
    ASSERT_EQ(pWindow->GetHistoryPane().GetList().GetItemCount(), 1);
    EXPECT_EQ(Title(), "private number");

    // Logging on changes no row; the second RetranslateOpenWindows does, and its rows again need
    // messages pumped.
    links.kernelUi.sLoggedOnUser = "alice";
    pWindow->RetranslateOpenWindows();
    ASSERT_TRUE(Platform::PumpUntil([this] { return !pWindow->GetHistoryPane().IsFilling(); })) << "no rows after 20 s";
    ASSERT_EQ(pWindow->GetHistoryPane().GetList().GetItemCount(), 1);
    EXPECT_EQ(Title(), "Rufnummer unterdr\u00fcckt");
}

// Counts the boxes shown and gives one answer.
class CCountingBoxes final : public IMessageBoxes
{
public:
    int MessageBox(CWnd*, std::string_view, std::string_view sCaption, UINT uiType) override
    {
        ++iShown;
        sLastCaption = sCaption;
        uiLastType = uiType;
        return iAnswer;
    }
    // Counted like a plain box, and reported as not ticked.
    int MessageBoxWithCheck(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType,
        std::string_view, bool* pbChecked) override
    {
        *pbChecked = false;
        return MessageBox(pOwner, sText, sCaption, uiType);
    }
    // No by default, so a test must choose Yes before anything is cleared.
    int iAnswer = IDNO;
    int iShown = 0;
    std::string sLastCaption;
    UINT uiLastType = 0;
};

class ClearHistoryTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        SetMessageBoxes(&boxes);
        // The answer lives in the registry beyond a single run, so it is removed before the test
        // as well as after it.
        ForgetAnswer();
    }
    void TearDown() override
    {
        ForgetAnswer();
        // The installed pointer leads into this fixture and must be gone before the fixture is.
        SetMessageBoxes(nullptr);
        KernelEventsTest::TearDown();
    }
    static void ForgetAnswer()
    {
        CRegistryKey memory;
        if (memory.OpenAppSubKey(kMessageBoxMemorySection))
            memory.DeleteValue("ClearHistory");
    }
    CCountingBoxes boxes;
};

// The history goes only on Yes, asked or remembered; a remembered answer
// shows no box at all.
TEST_F(ClearHistoryTest, TheStoreIsEmptiedOnlyAfterAYes)
{
    // The remembered rows pair opposite answers, so the result tells which one was used: with No
    // remembered and Yes on offer, no box shows and the call stays.
    struct TCase
    {
        int iRemembered; // 0: nothing remembered
        int iAnswer;
        int iBoxes;
        bool bCleared;
    };
    const TCase cases[] = {
        {0, IDNO, 1, false},
        {0, IDYES, 1, true},
        {IDNO, IDYES, 0, false},
        {IDYES, IDNO, 0, true},
    };
    links.kernelUi.sLoggedOnUser = "alice";
    CHistoryStore& history = pWindow->GetHistoryStore();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "remembered " << c.iRemembered << ", answer " << c.iAnswer);
        history.Load();
        history.Clear(false);
        history.AddCall(Testing::ReadCall({"NUMBER=0612345678", "NAME=", "CALLTYPEV2=2", "ENDCAUSE=1",
            "ENDLOCATION=4", "CALLSTARTTIME=2026-3-9 16:20:0", "CONNSTARTTIME=2026-3-9 16:20:5",
            "CALLENDTIME=2026-3-9 16:24:17", "DURATION=0:4:12"}));
        ASSERT_TRUE(history.Save());
        pWindow->GetHistoryPane().LoadAll();
        ASSERT_TRUE(Platform::PumpUntil([this] { return !pWindow->GetHistoryPane().IsFilling(); })) << "no rows after 20 s";
        ForgetAnswer();
        if (c.iRemembered != 0) {
            CRegistryKey memory;
            ASSERT_TRUE(memory.OpenAppSubKey(kMessageBoxMemorySection, true));
            ASSERT_TRUE(memory.SetDword("ClearHistory", uint32_t(c.iRemembered)));
        }
        // The count starts anew, so each case sees only its own boxes.
        boxes.iShown = 0;
        boxes.iAnswer = c.iAnswer;
        pWindow->SendMessage(WM_COMMAND, 32945);
        EXPECT_EQ(boxes.iShown, c.iBoxes);
        if (c.iBoxes > 0) {
            EXPECT_EQ(boxes.sLastCaption, "Clear history");
            EXPECT_EQ(boxes.uiLastType, UINT(MB_YESNO | MB_ICONQUESTION));
        }
        EXPECT_EQ(pWindow->GetHistoryPane().GetList().GetItemCount(), c.bCleared ? 0 : 1);
        // What was saved, not only what shows.
        history.Load();
        // GetFirst returns false on an empty store; after the fresh Load that means the saved
        // history is empty too.
        uint32_t uiFirst = 0;
        EXPECT_EQ(history.GetFirst(uiFirst), !c.bCleared);
    }
}

} // namespace
} // namespace Zeq::Ng
