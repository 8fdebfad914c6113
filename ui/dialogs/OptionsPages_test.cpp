// The General, Notifications, Privacy and Advanced pages, shown in the
// options sheet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "desktop/MainWindowTesting.h"
#include "platform/TestEnvironment.h"
#include "platform/TestFolder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "resources/ClientResources.h"
#include "ui/app/base/AppFolders.h"
#include "ui/dialogs/OptionsSheetTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Gives each test its own data folder and answers message boxes without a person. The boxes write
// into m_log, which is therefore declared before m_boxes and outlives it.
class OptionsPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test's user folders start empty.
        m_environment.Set("XDG_DATA_HOME", m_folder.Path());
        Resources::InstallClientResources();
        // The platform keeps a pointer to m_boxes, so TearDown has to take it back before the
        // fixture is destroyed.
        SetMessageBoxes(&m_boxes);
    }
    void TearDown() override
    {
        SetMessageBoxes(nullptr);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // lstat looks at a link itself and not at its target. A link whose target is gone still counts
    // as there, and a deleted link counts as gone while its target remains.
    static bool Exists(const std::string& sPath)
    {
        struct stat info;
        return lstat(sPath.c_str(), &info) == 0;
    }
    // Returns void because the ASSERT macros need it. A failed assertion leaves this helper alone,
    // and the calling test carries on with the failure recorded.
    static void WriteFile(const std::string& sPath)
    {
        const int iFile = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(iFile, 0) << sPath;
        // The content is six bytes long, and a short write counts as a failure too.
        ASSERT_EQ(write(iFile, "<Log/>", 6), 6);
        close(iFile);
    }

    CTestFolder m_folder;
    CTestEnvironment m_environment;
    std::vector<std::string> m_log;
    CLoggedMessageBoxes m_boxes {m_log, "box"};
};

// Fills a user's folder with entries that should and should not be deleted, presses the button and
// compares what is left. One user agrees to the question and the other cancels it, so the same set
// of files proves both outcomes.
TEST_F(OptionsPagesTest, ClearHistoryDeletesOnlyTheChatHistoryFilesAndLinksAfterAsking)
{
    const struct
    {
        const char* pszUser;
        int iAnswer;
        bool bDeleted;
    } cases[] = {
        {"anna", IDOK, true},
        {"bert", IDCANCEL, false},
    };
    // Holds the targets of the links, so that deleting through a link would be noticed outside the
    // user's folder.
    const CTestFolder outside;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszUser);
        std::string sFolder;
        ASSERT_TRUE(GetUserDataFolder(c.pszUser, sFolder));
        const std::string sTarget = outside / (std::string(c.pszUser) + ".xml");
        // Four entries cover the choice: a plain file and a link with a matching name may go,
        // while a directory with a matching name and a file with another name must stay. The
        // target of the link must stay too.
        WriteFile(sFolder + "/ChatHistory_a.xml");
        ASSERT_EQ(mkdir((sFolder + "/ChatHistory_d.xml").c_str(), 0700), 0);
        WriteFile(sTarget);
        ASSERT_EQ(symlink(sTarget.c_str(), (sFolder + "/ChatHistory_l.xml").c_str()), 0);
        WriteFile(sFolder + "/other.xml");
        // The log is shared by both cases, and without this the second would still hold the
        // question of the first.
        m_log.clear();
        m_boxes.iAnswer = c.iAnswer;

        COptionsSheetV2 sheet;
        sheet.m_iStartPage = COptionsSheetV2::kPrivacyEntry;
        // Set before the sheet opens, because the page decides from this user's files whether the
        // button starts enabled.
        sheet.m_pagePrivacy.m_sUserName = c.pszUser;
        bool bEnabledBefore = false;
        bool bEnabledAfter = true;
        RunOptionsSheet(sheet, [&] {
            CWnd* pButton = sheet.m_pagePrivacy.GetDlgItem(COptionsPagePrivacy::kClearHistoryButton);
            // Read before the click, since a confirmed deletion disables the button.
            bEnabledBefore = pButton->IsWindowEnabled();
            ClickItem(sheet.m_pagePrivacy, COptionsPagePrivacy::kClearHistoryButton);
            bEnabledAfter = pButton->IsWindowEnabled();
        });
        EXPECT_TRUE(bEnabledBefore);
        // After a deletion the matching directory is still there, so a disabled button also shows
        // that a directory does not count as history.
        EXPECT_EQ(bEnabledAfter, !c.bDeleted);
        // The log must hold exactly one question, so neither a missing question nor a second one
        // passes.
        EXPECT_EQ(m_log, (std::vector<std::string> {"box ZeriDarevo | Are you sure you want to delete the chat history "
                                                    "of all past conversations? | 1"}));
        EXPECT_EQ(Exists(sFolder + "/ChatHistory_a.xml"), !c.bDeleted);
        // Cancelling keeps the link and agreeing removes it, but its target is expected to remain
        // in both cases.
        EXPECT_EQ(Exists(sFolder + "/ChatHistory_l.xml"), !c.bDeleted);
        EXPECT_TRUE(Exists(sFolder + "/ChatHistory_d.xml"));
        EXPECT_TRUE(Exists(sTarget));
        EXPECT_TRUE(Exists(sFolder + "/other.xml"));
    }
}

TEST_F(OptionsPagesTest, ClearHistoryStartsDisabledWithoutAChatHistoryFile)
{
    std::string sFolder;
    ASSERT_TRUE(GetUserDataFolder("carl", sFolder));
    // Each entry misses the rule in one way: the first is a directory, the second has another name
    // and the third another extension.
    ASSERT_EQ(mkdir((sFolder + "/ChatHistory_d.xml").c_str(), 0700), 0);
    WriteFile(sFolder + "/other.xml");
    WriteFile(sFolder + "/ChatHistory_x.txt");
    // The empty name stands for a page without a user, which must leave the button disabled as
    // well.
    for (const char* pszUser : {"carl", ""}) {
        SCOPED_TRACE(pszUser);
        COptionsSheetV2 sheet;
        sheet.m_iStartPage = COptionsSheetV2::kPrivacyEntry;
        sheet.m_pagePrivacy.m_sUserName = pszUser;
        // Starts as true so that the test fails if the sheet does not run the check.
        bool bEnabled = true;
        RunOptionsSheet(sheet, [&] {
            bEnabled = sheet.m_pagePrivacy.GetDlgItem(COptionsPagePrivacy::kClearHistoryButton)->IsWindowEnabled();
        });
        EXPECT_FALSE(bEnabled);
    }
}

// The consent to error reports starts unticked, shows its member, and OK
// takes the box back.
TEST_F(OptionsPagesTest, ThePrivacyPageCarriesTheConsentToErrorReports)
{
    // Both starting values are needed: a box that ignored its member would pass with one of them.
    for (const int iConsent : {0, 1}) {
        SCOPED_TRACE(iConsent);
        COptionsSheetV2 sheet;
        COptionsPagePrivacy& page = sheet.m_pagePrivacy;
        // Checked on a fresh sheet in each round, before the member is set, so it tests the
        // default.
        EXPECT_EQ(page.m_iSendErrorReports, 0);
        page.m_iSendErrorReports = iConsent;
        sheet.m_iStartPage = COptionsSheetV2::kPrivacyEntry;
        // Neither state of the box, so a check that did not run cannot pass for either value.
        int iShown = -1;
        std::string sText;
        EXPECT_EQ(RunOptionsSheet(sheet,
                      [&] {
                          // The state has to be read before the click, which toggles the box.
                          iShown = IsDlgButtonChecked(page, COptionsPagePrivacy::kErrorReportsCheck);
                          sText = page.GetDlgItemText(COptionsPagePrivacy::kErrorReportsCheck);
                          ClickItem(page, COptionsPagePrivacy::kErrorReportsCheck);
                          ClickItem(sheet, IDOK);
                      }),
            IDOK);
        EXPECT_EQ(iShown, iConsent);
        EXPECT_EQ(sText, "Send error reports to the support team");
        // One click turns 0 into 1 and 1 into 0, and OK must store the new state.
        EXPECT_EQ(page.m_iSendErrorReports, 1 - iConsent);
    }
}

TEST_F(OptionsPagesTest, TheProfileLinkRunsTheMainWindowsProfileCommand)
{
    CRecordingMainWindow mainWindow;
    COptionsSheetV2 sheet;
    sheet.m_iStartPage = COptionsSheetV2::kGeneralEntry;
    // Handed to the sheet and not to the page, so the test also covers the way from the sheet to
    // the General page.
    sheet.m_pMainWindow = &mainWindow;
    std::string sLink;
    RunOptionsSheet(sheet, [&] {
        sLink = sheet.m_pageGeneral.GetDlgItemText(COptionsPageGeneral::kProfileLink);
        ClickItem(sheet.m_pageGeneral, COptionsPageGeneral::kProfileLink);
    });
    EXPECT_EQ(sLink, "Edit my ZeriDarevo profile");
    // One click must lead to one command and nothing else.
    EXPECT_EQ(mainWindow.calls, (std::vector<std::string> {"OnPersonalProfile"}));
}

// Each member shows in its own check box, and OK takes the boxes back.
TEST_F(OptionsPagesTest, TheNotificationChecksCarryTheirOwnMembers)
{
    COptionsSheetV2 sheet;
    COptionsPageNotfications& page = sheet.m_pageNotifications;
    // Pairs each control id with the member it must carry. Ids are unique within a page and not
    // across pages: 1049 to 1051 are also check boxes on the voicemail page, so they have to be
    // looked up on the right page.
    const struct
    {
        UINT uiCheck;
        int* piMember;
    } checks[] = {
        {1153, &page.m_iComesOnline},
        {1154, &page.m_iCallMe},
        {1157, &page.m_iAuthorizesMe},
        {1049, &page.m_iShowOnIncomingCall},
        {1050, &page.m_iShowOnOutgoingCall},
        {1236, &page.m_iShowOnError},
        {1051, &page.m_iHideOnConnection},
        {1052, &page.m_iOnTopWhenConnected},
    };
    // Alternating values 0, 1, 0, 1 make it visible when two neighbouring boxes have their members
    // swapped.
    for (size_t i = 0; i < std::size(checks); ++i)
        *checks[i].piMember = int(i % 2);
    sheet.m_iStartPage = COptionsSheetV2::kNotificationsEntry;
    std::vector<int> shown;
    EXPECT_EQ(RunOptionsSheet(sheet,
                  [&] {
                      for (const auto& check : checks) {
                          // Records the state the member produced, then the click reverses it so
                          // that OK has something new to store.
                          shown.push_back(IsDlgButtonChecked(page, check.uiCheck));
                          ClickItem(page, check.uiCheck);
                      }
                      ClickItem(sheet, IDOK);
                  }),
        IDOK);
    for (size_t i = 0; i < std::size(checks); ++i) {
        SCOPED_TRACE(checks[i].uiCheck);
        EXPECT_EQ(shown[i], int(i % 2));
        // The opposite of the starting value: the box at index 0 goes from 0 to 1, the one at
        // index 1 from 1 to 0.
        EXPECT_EQ(*checks[i].piMember, int(1 - i % 2));
    }
}

TEST_F(OptionsPagesTest, TheAdvancedPageShowsItsChoicesAndKeepsThePluginOff)
{
    COptionsSheetV2 sheet;
    COptionsPageAdvanced& page = sheet.m_pageAdvanced;
    // The style, the most-used box and the count start away from zero, while the two boxes clicked
    // later start at 0, so one click each must bring them to 1.
    page.m_iChatStyle = 1;
    page.m_iShowMostUsed = 1;
    page.m_iMaxMostUsed = 7;
    page.m_iCalltoAssociated = 0;
    page.m_iStartupOnWindows = 0;
    sheet.m_iStartPage = 5;
    std::vector<std::string> texts;
    bool bPluginShown = true;
    std::vector<bool> countEnabled;
    EXPECT_EQ(RunOptionsSheet(sheet,
                  [&] {
                      // The texts are collected in a fixed order that the expected list repeats:
                      // the two check box captions first, then the entries of the combo box.
                      for (const UINT uiId : {COptionsPageAdvanced::kStartupCheck,
                               COptionsPageAdvanced::kCalltoCheck})
                          texts.push_back(page.GetDlgItemText(uiId));
                      // The static cast makes no check at run time and relies on this id belonging
                      // to a combo box.
                      auto* pStyles = static_cast<CComboBox*>(page.GetDlgItem(COptionsPageAdvanced::kChatStyleCombo));
                      for (int i = 0; i < pStyles->GetCount(); ++i) {
                          std::string sText;
                          pStyles->GetLBText(i, sText);
                          // Joins the caption and the item data, so that one string such as
                          // "IRC-like style 1" tests both.
                          texts.push_back(sText + " " + std::to_string(pStyles->GetItemData(i)));
                      }
                      bPluginShown = page.GetDlgItem(COptionsPageAdvanced::kBrowserPluginCheck)->IsWindowVisible();
                      CWnd* pCount = page.GetDlgItem(COptionsPageAdvanced::kMostUsedCountEdit);
                      countEnabled.push_back(pCount->IsWindowEnabled());
                      // The first click clears the box and disables the count, the second ticks it
                      // and enables the count again. The box thus ends as it began, and the 7 must
                      // have survived the time in which its field was disabled.
                      ClickItem(page, COptionsPageAdvanced::kShowMostUsedCheck);
                      countEnabled.push_back(pCount->IsWindowEnabled());
                      ClickItem(page, COptionsPageAdvanced::kShowMostUsedCheck);
                      countEnabled.push_back(pCount->IsWindowEnabled());
                      ClickItem(page, COptionsPageAdvanced::kStartupCheck);
                      ClickItem(page, COptionsPageAdvanced::kCalltoCheck);
                      ClickItem(sheet, IDOK);
                  }),
        IDOK);
    EXPECT_EQ(texts, (std::vector<std::string> {"Start ZeriDarevo when I start Windows",
                         "Associate ZeriDarevo with callto:links", "ZeriDarevo Default 0", "IRC-like style 1"}));
    EXPECT_FALSE(bPluginShown);
    EXPECT_EQ(countEnabled, (std::vector<bool> {true, false, true}));
    EXPECT_EQ(page.m_iStartupOnWindows, 1);
    EXPECT_EQ(page.m_iCalltoAssociated, 1);
    EXPECT_EQ(page.m_iMaxMostUsed, 7);
    // The text holds the number of the chosen style and not its caption "IRC-like style".
    EXPECT_EQ(page.m_sChatStyleText, "1");
    // The test leaves this member alone, so it shows that OK stores no tick for the hidden box.
    EXPECT_EQ(page.m_iBrowserPlugin, 0);
}

// Compares a picture of each listed page with a stored one, and so covers layout that the tests of
// single controls do not see.
TEST_F(OptionsPagesTest, LooksAsAPersonSeesEachPage)
{
    const struct
    {
        int iEntry;
        const char* pszGolden;
    } pages[] = {
        {COptionsSheetV2::kGeneralEntry, "options_sheet_general"},
        {COptionsSheetV2::kPrivacyEntry, "options_sheet_privacy"},
        {COptionsSheetV2::kNotificationsEntry, "options_sheet_notifications"},
        {COptionsSheetV2::kAdvancedEntry, "options_sheet_advanced"},
    };
    for (const auto& shown : pages) {
        SCOPED_TRACE(shown.pszGolden);
        // A fresh sheet for each entry keeps one page's state out of the next picture.
        COptionsSheetV2 sheet;
        sheet.m_iStartPage = shown.iEntry;
        QImage image;
        // The picture has to be taken while the sheet shows; the image is declared outside so that
        // it is still there for the comparison after the sheet closes.
        RunOptionsSheet(sheet, [&] { image = WidgetOf(sheet)->grab().toImage(); });
        EXPECT_TRUE(MatchesGolden(image, shown.pszGolden, {16, 80}));
    }
}

} // namespace
} // namespace Zeq::Ng
