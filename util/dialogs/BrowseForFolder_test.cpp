/*
 * Runs the folder dialog classes against a scripted browser that reports given selections, returns
 * a given item or cancels, and records the request and the calls made to the dialog. One group of
 * tests follows the wrapper from its initial folder to the chosen path. The other uses a derived
 * picker that interferes from inside the callbacks, to show which calls take effect while the
 * dialog is open and which while it is closed.
 */
#include "util/dialogs/BrowseForFolder.h"
#include "util/dialogs/BrowseForFolderWrapper.h"

#include <gtest/gtest.h>

#include "platform/ui/Resources.h"
#include "platform/ui/testing/ScriptedFolderBrowser.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using TCalls = std::vector<CScriptedFolderBrowser::TCall>;

constexpr UINT kTitleId = 4711;
constexpr TStringResource kStrings[] = {{kTitleId, "Set the skinfolder"}};
// One string and two empty tables; the id 4712 used below is therefore unknown.
constexpr TResourceTables kTables = {kStrings, 1, nullptr, 0, nullptr, 0};

// The string table is in place only during a test and is taken out again afterwards, so no other
// test finds these strings.
class BrowseForFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceTables(&kTables); }
    void TearDown() override { SetResourceTables(nullptr); }
    CScriptedFolderBrowser m_browser;
};

TEST_F(BrowseForFolderTest, TheWrapperOpensOnItsFolderShowsEachSelectionAndKeepsTheChoice)
{
    CWnd owner;
    CBrowseForFolderWrapper picker(&owner, kTitleId);
    picker.SetFlags(0xC255);
    picker.SetInitialFolder("/home/user/skins");
    // The second, empty selection stands for an item without a path on disk; it must reach the
    // status text as an empty text.
    m_browser.m_selections = {"/home/user/skins/blue", ""};
    m_browser.m_sChosen = "/home/user/skins/blue";

    ASSERT_TRUE(picker.SelectFolder());
    EXPECT_EQ(picker.GetDisplayName(), "/home/user/skins/blue");
    EXPECT_EQ(picker.GetPath(), "/home/user/skins/blue");
    // The first two calls come from OnInit, then one follows for each scripted selection.
    EXPECT_EQ(m_browser.m_calls,
        (TCalls {{"SetSelection", "/home/user/skins"}, {"SetStatusText", "/home/user/skins"},
            {"SetStatusText", "/home/user/skins/blue"}, {"SetStatusText", ""}}));
    EXPECT_EQ(m_browser.m_pOwner, &owner);
    EXPECT_EQ(m_browser.m_request.sTitle, "Set the skinfolder");
    // The wrapper hands over an empty root, which the base class replaces by "/".
    EXPECT_EQ(m_browser.m_request.sRoot, "/");
    EXPECT_EQ(m_browser.m_request.uiFlags, 0xC255U);
}

TEST_F(BrowseForFolderTest, AnEmptyInitialFolderIsSentAsSelectionAndStatus)
{
    CBrowseForFolderWrapper picker(nullptr, kTitleId);
    m_browser.m_bCancel = true;
    EXPECT_FALSE(picker.SelectFolder());
    EXPECT_EQ(m_browser.m_calls, (TCalls {{"SetSelection", ""}, {"SetStatusText", ""}}));
}

TEST_F(BrowseForFolderTest, ACancelKeepsTheEarlierPathAndAnItemOffDiskEmptiesIt)
{
    CBrowseForFolderWrapper picker(nullptr, kTitleId);
    m_browser.m_sChosen = "/srv/skins";
    ASSERT_TRUE(picker.SelectFolder());

    m_browser.m_bCancel = true;
    EXPECT_FALSE(picker.SelectFolder());
    EXPECT_EQ(picker.GetPath(), "/srv/skins");

    // Items that are no folder on disk come back without a path.
    for (const char* pszItem : {"", "Network"}) {
        SCOPED_TRACE(pszItem);
        m_browser.m_bCancel = false;
        m_browser.m_sChosen = pszItem;
        ASSERT_TRUE(picker.SelectFolder() == false);
        EXPECT_EQ(picker.GetPath(), "");
        // A good choice after each bad one fills the path again, so the next round really shows
        // that it is emptied.
        m_browser.m_sChosen = "/srv/skins";
        ASSERT_TRUE(picker.SelectFolder());
    }
    // Two runs before the loop and two in each of its two rounds.
    EXPECT_EQ(m_browser.m_iRuns, 6);
}

// Tries to change every setting while the dialog is open.
class CMeddlingPicker : public CBrowseForFolder
{
public:
    // The root "/media" is given to show that the constructor does not keep it.
    CMeddlingPicker()
        : CBrowseForFolder(nullptr, "/media", "Choose")
    {
    }
    using CBrowseForFolder::EnableOK;
    using CBrowseForFolder::SetSelection;
    using CBrowseForFolder::SetStatusText;
    CWnd m_other;

protected:
    void OnInit() override
    {
        // OnInit runs with the dialog already marked as open, so this setter and the next three
        // change nothing; only EnableOK gets through.
        SetOwner(&m_other);
        SetRoot("/tmp");
        SetFlags(0x4000);
        SetTitle("Changed");
        EXPECT_FALSE(SetTitle(UINT {0}));
        EnableOK(false);
    }
    void OnSelChanged(const std::string& sItem) override
    {
        // The id is found in the table, but the title still stays as it was while the dialog is
        // open.
        SetTitle(kTitleId);
        SetSelection(sItem);
    }
};

TEST_F(BrowseForFolderTest, SettingsChangeOnlyWhileClosedAndTheDialogCallsActOnlyWhileOpen)
{
    CMeddlingPicker picker;
    // No dialog has been opened yet, so these three calls must be dropped without reaching the
    // browser.
    picker.EnableOK(true);
    picker.SetSelection("/closed");
    picker.SetStatusText("closed");
    EXPECT_TRUE(m_browser.m_calls.empty());

    m_browser.m_selections = {"/media/usb"};
    // Cancelled on purpose: the dialog must count as closed after a cancel too, or the later
    // setters would have no effect.
    m_browser.m_bCancel = true;
    EXPECT_FALSE(picker.SelectFolder());
    EXPECT_EQ(m_browser.m_calls, (TCalls {{"EnableOK", "0"}, {"SetSelection", "/media/usb"}}));

    // The second run still has the settings from before the first.
    m_browser.m_selections.clear();
    // The request shows the stored settings, so an owner, root, flag or title changed during the
    // first run would appear here.
    EXPECT_FALSE(picker.SelectFolder());
    EXPECT_EQ(m_browser.m_pOwner, nullptr);
    EXPECT_EQ(m_browser.m_request.sRoot, "/");
    EXPECT_EQ(m_browser.m_request.uiFlags, 0U);
    EXPECT_EQ(m_browser.m_request.sTitle, "Choose");
    EXPECT_EQ(picker.GetTitle(), "Choose");

    // Closed again: nothing reaches the dialog, settings change.
    m_browser.m_calls.clear();
    picker.SetStatusText("after");
    EXPECT_TRUE(m_browser.m_calls.empty());
    // Between two runs the setters work again, and this root is used as given: only the
    // constructors force "/".
    picker.SetRoot("/tmp");
    picker.SetFlags(0x4000);
    EXPECT_FALSE(picker.SelectFolder());
    EXPECT_EQ(m_browser.m_request.sRoot, "/tmp");
    EXPECT_EQ(m_browser.m_request.uiFlags, 0x4000U);
}

TEST_F(BrowseForFolderTest, TheTitleComesFromTheStringTableOrStays)
{
    CMeddlingPicker picker;
    EXPECT_FALSE(picker.SetTitle(UINT {0}));
    // A lookup that fails must not empty the existing title.
    EXPECT_FALSE(picker.SetTitle(UINT {4712}));
    EXPECT_EQ(picker.GetTitle(), "Choose");
    EXPECT_TRUE(picker.SetTitle(kTitleId));
    EXPECT_EQ(picker.GetTitle(), "Set the skinfolder");

    // In the constructor there is no earlier title to keep, so the failed lookup leaves it empty.
    CBrowseForFolderWrapper untitled(nullptr, 4712);
    EXPECT_EQ(untitled.GetTitle(), "");
}

} // namespace
} // namespace Zeq::Ng
