#include <gtest/gtest.h>

#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/HistoryRowsTesting.h"

namespace Zeq::Ng {
namespace {

class HistoryLanguageTest : public KernelEventsTest
{
protected:
    void TearDown() override
    {
        InstallStringTable(GetEnglishStringTable());
        KernelEventsTest::TearDown();
    }
    std::string Title() { return pWindow->GetHistoryPane().GetList().GetItem(0)->title; }
};

// A new interface language reaches the rows only while someone is logged
// on: logged off the store is empty and must not be loaded.
TEST_F(HistoryLanguageTest, RowsAreBuiltAgainInTheNewLanguageWhileLoggedOn)
{
    links.kernelUi.sLoggedOnUser = "alice";
    CHistoryStore& history = pWindow->GetHistoryStore();
    history.Load();
    history.Clear(false);
    history.AddCall(Testing::ReadCall({"NUMBER=", "NAME=", "CALLTYPEV2=2", "ENDCAUSE=1",
        "ENDLOCATION=4", "CALLSTARTTIME=2026-3-9 16:20:0", "CONNSTARTTIME=2026-3-9 16:20:5",
        "CALLENDTIME=2026-3-9 16:24:17", "DURATION=0:4:12"}));
    ASSERT_TRUE(history.Save());
    pWindow->GetHistoryPane().LoadAll();
    ASSERT_EQ(pWindow->GetHistoryPane().GetList().GetItemCount(), 1);
    EXPECT_EQ(Title(), "private number");

    TStringTable german = GetEnglishStringTable();
    german[456] = "Rufnummer unterdr\u00fcckt";
    InstallStringTable(german);
    links.kernelUi.sLoggedOnUser.clear();
    pWindow->RetranslateOpenWindows();
    ASSERT_EQ(pWindow->GetHistoryPane().GetList().GetItemCount(), 1);
    EXPECT_EQ(Title(), "private number");

    links.kernelUi.sLoggedOnUser = "alice";
    pWindow->RetranslateOpenWindows();
    ASSERT_EQ(pWindow->GetHistoryPane().GetList().GetItemCount(), 1);
    EXPECT_EQ(Title(), "Rufnummer unterdr\u00fcckt");
}

} // namespace
} // namespace Zeq::Ng
