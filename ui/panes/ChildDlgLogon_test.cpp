/*
 * Drives the pane with window messages and Qt key and mouse events, then checks the control texts,
 * the box states and the calls that the host wrote to its log. Show puts names into the profile's
 * history, brings the pane up and empties the log, so a test compares just what its own actions
 * caused. Accounts are set in m_host before Show, because the pane asks for them while it is being
 * shown. Table tests that need a fresh load hide the pane first, since ShowLogon leaves a visible
 * pane alone.
 */
#include "ui/panes/ChildDlgLogon.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <fstream>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/LogonPanesTesting.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class ChildDlgLogonTest : public LogonPanesTest
{
protected:
    // Remembered names, most recent first, and the pane shown.
    void Show(std::vector<std::string> names)
    {
        // The history box reads these keys back in ShowLogon. The index is appended to a fixed
        // "Name0", giving Name00, Name01 and so on, which keeps two digits for at most ten names.
        m_profile.WriteProfileInt("Usernames", "Count", int(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
            m_profile.WriteProfileString("Usernames", "Name0" + std::to_string(i), names[i]);
        m_pane.ShowLogon({});
        PumpUntilIdle();
        // Showing the pane logs a line of its own, such as "select alice", which would otherwise
        // come before the calls under test.
        m_host.log.clear();
    }
    // The cast is not checked at run time, so the id must be that of a button control.
    CButton& Check(UINT uiId) { return *static_cast<CButton*>(m_pane.GetDlgItem(uiId)); }
    // "checked/enabled" of the three boxes.
    std::string Boxes()
    {
        // The order is name, password, automatic log-on, with a space after each pair. "xe -e -d "
        // reads as name ticked, password clear but enabled, automatic clear and disabled.
        std::string s;
        for (UINT uiId :
            {CChildDlgLogon::kRememberNameId, CChildDlgLogon::kRememberPasswordId, CChildDlgLogon::kAutoLogonId})
            s += std::string(Check(uiId).GetCheck() == BST_CHECKED ? "x" : "-")
                + (Check(uiId).IsWindowEnabled() ? "e " : "d ");
        return s;
    }
    std::string Text(UINT uiId) { return m_pane.GetDlgItem(uiId)->GetWindowText(); }
    void Click(UINT uiId)
    {
        // A real click makes the box toggle itself and notify the pane. A disabled box does not
        // react to it, so the box must be enabled at that point.
        QTest::mouseClick(WidgetOf(*m_pane.GetDlgItem(uiId)), Qt::LeftButton, {}, QPoint(4, 4));
        PumpUntilIdle();
    }
    void Command(UINT uiId, UINT uiCode)
    {
        // Sends just the notification and leaves the control as it is, so a test sets the
        // control's state first.
        m_pane.SendMessage(WM_COMMAND, MAKEWPARAM(uiId, uiCode), 0);
        PumpUntilIdle();
    }
};

TEST_F(ChildDlgLogonTest, TheRememberedAccountSetsTheThreeChoices)
{
    struct TCase
    {
        const char* pszName;
        const char* pszPassword;
        bool bAuto;
        const char* pszBoxes;
    };
    const TCase cases[] = {
        {"alice", "secret", true, "xe xe xe "},
        {"alice", "secret", false, "xe xe -e "},
        {"alice", "", true, "xe -e -d "},
        {"alice", "", false, "xe -e -d "},
        {"", "secret", true, "-e -d -d "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + "/" + c.pszPassword + "/" + std::to_string(c.bAuto));
        // The outer key is the name the pane asks for, the inner fields are the answer. An empty
        // inner name stands for a user of whom nothing is remembered.
        m_host.accounts = {{"alice", {c.pszName, c.pszPassword, c.bAuto}}};
        // Without this the next Show would return early and the boxes would still be those of the
        // previous case.
        m_pane.ShowWindow(SW_HIDE);
        Show({"alice"});
        EXPECT_EQ(Boxes(), c.pszBoxes);
        // Without a stored name the password is ignored, so the last case expects an empty field
        // although "secret" is in the account.
        EXPECT_EQ(Text(CChildDlgLogon::kPasswordId), *c.pszName != 0 ? c.pszPassword : "");
        // The name comes from the history, not from the account, so it shows even where the
        // account has none.
        EXPECT_EQ(Text(CChildDlgLogon::kUserNameId), "alice");
    }
}

TEST_F(ChildDlgLogonTest, TickingAndClearingTheRememberBoxes)
{
    struct TCase
    {
        const char* pszName;
        // Made in this order. A click on a remember or automatic box stores the account at once,
        // so the test compares just the last log line.
        std::vector<UINT> clicks;
        const char* pszBoxes;
        // Name, password, remember-password flag and automatic flag, as StoreAccount receives
        // them.
        const char* pszStored;
        const char* pszUserBox;
    };
    const TCase cases[] = {
        // Both remember boxes ticked tick automatic log-on.
        {"both", {CChildDlgLogon::kRememberPasswordId}, "xe xe xe ", "store alice/secret/1/1", "alice"},
        // Clearing the password box clears and disables it.
        {"password off", {CChildDlgLogon::kRememberPasswordId, CChildDlgLogon::kRememberPasswordId}, "xe -e -d ",
            "store alice//0/0", "alice"},
        // Clearing the name forgets the name and the password; the password
        // choice stays as it was, disabled.
        {"name off", {CChildDlgLogon::kRememberPasswordId, CChildDlgLogon::kRememberNameId}, "-e xd -d ",
            "store //1/0", ""},
        // Automatic log-on can be cleared alone.
        {"auto off", {CChildDlgLogon::kRememberPasswordId, CChildDlgLogon::kAutoLogonId}, "xe xe -e ",
            "store alice/secret/1/0", "alice"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_host.accounts = {{"alice", {"alice", "", false}}};
        m_pane.ShowWindow(SW_HIDE);
        Show({"alice"});
        // Set after Show, which empties the field because the account has no password. The first
        // click then finds "secret" in it and stores that.
        m_pane.GetDlgItem(CChildDlgLogon::kPasswordId)->SetWindowText("secret");
        for (UINT uiId : c.clicks)
            Click(uiId);
        EXPECT_EQ(Boxes(), c.pszBoxes);
        ASSERT_FALSE(m_host.log.empty());
        // In "password off" the first click stores alice/secret/1/1. The second clears the
        // password before storing, which gives alice//0/0.
        EXPECT_EQ(m_host.log.back(), c.pszStored);
        EXPECT_EQ(Text(CChildDlgLogon::kUserNameId), c.pszUserBox);
    }
}

// Automatic log-on never stays on without both remember boxes, even when
// its box reports a tick.
TEST_F(ChildDlgLogonTest, AutomaticLogonNeedsBothRememberBoxes)
{
    m_host.accounts = {{"alice", {"alice", "", false}}};
    Show({"alice"});
    ASSERT_EQ(Boxes(), "xe -e -d ");
    // The box is disabled here, so a mouse click could not tick it. Setting the tick in code and
    // sending the notification by hand brings the handler into that state.
    Check(CChildDlgLogon::kAutoLogonId).SetCheck(BST_CHECKED);
    Command(CChildDlgLogon::kAutoLogonId, BN_CLICKED);
    // The password box is clear, so ApplyRememberChoices takes the tick back and disables the box
    // again.
    EXPECT_EQ(Boxes(), "xe -e -d ");
    ASSERT_FALSE(m_host.log.empty());
    EXPECT_EQ(m_host.log.back(), "store alice//0/0");
}

TEST_F(ChildDlgLogonTest, LogonNeedsANameAndAPasswordAndRemembersTheName)
{
    struct TCase
    {
        const char* pszName;
        const char* pszPassword;
        const char* pszError;
        bool bLogon;
    };
    const TCase cases[] = {
        {"", "secret", "Please enter your username.", false},
        {"bob", "", "Please enter your password.", false},
        {"bob", "secret", "", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + "/" + c.pszPassword);
        m_pane.ShowWindow(SW_HIDE);
        Show({"alice"});
        // The fields are set after Show, which fills them from the first remembered account.
        m_pane.GetDlgItem(CChildDlgLogon::kUserNameId)->SetWindowText(c.pszName);
        m_pane.GetDlgItem(CChildDlgLogon::kPasswordId)->SetWindowText(c.pszPassword);
        Check(CChildDlgLogon::kRememberNameId).SetCheck(BST_CHECKED);
        // Return in the password field reaches Logon by way of the dialog's OnOK.
        QTest::keyClick(WidgetOf(*m_pane.GetDlgItem(CChildDlgLogon::kPasswordId)), Qt::Key_Return);
        PumpUntilIdle();
        // The store is the first call in failing cases too, because Logon stores before it checks
        // the fields.
        EXPECT_EQ(m_host.log.front(), std::string("store ") + c.pszName + "/" + c.pszPassword + "/0/0");
        EXPECT_EQ(m_pane.IsErrorShown(), *c.pszError != 0);
        if (*c.pszError != 0) {
            EXPECT_EQ(Text(CChildDlgLogon::kErrorId), c.pszError);
        }
        // When a check fails nothing follows the store, so the last line is then not "logon".
        EXPECT_EQ(m_host.log.back() == "logon", c.bLogon);
        // A remembered name goes to the top of the list.
        if (*c.pszName != 0) {
            EXPECT_EQ(m_pane.GetUserNameBox().GetFirstEntry(), c.pszName);
        }
    }
}

TEST_F(ChildDlgLogonTest, ChoosingAnotherUserLoadsItsAccountAndWritesNothing)
{
    m_host.accounts = {{"alice", {"alice", "a-secret", true}}, {"bob", {"bob", "b-secret", false}}};
    Show({"alice", "bob"});
    EXPECT_EQ(Text(CChildDlgLogon::kPasswordId), "a-secret");
    CHistoryCombo& box = m_pane.GetUserNameBox();
    // Selecting in code sends no notification, so the command below has to follow it.
    box.SetCurSel(box.FindStringExact(-1, "bob"));
    Command(CChildDlgLogon::kUserNameId, CBN_SELCHANGE);
    EXPECT_EQ(Text(CChildDlgLogon::kUserNameId), "bob");
    EXPECT_EQ(Text(CChildDlgLogon::kPasswordId), "b-secret");
    EXPECT_EQ(Boxes(), "xe xe -e ");
    // One line in all: the host was asked for bob's account, and no store was made for alice or
    // bob.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"select bob"}));

    // Typing a name drops the password and the remember choices it had.
    Command(CChildDlgLogon::kUserNameId, CBN_EDITCHANGE);
    // The name in the field is still bob, but the edit notification alone is enough to drop the
    // password. The password box is cleared and stays enabled, the automatic box is disabled.
    EXPECT_EQ(Text(CChildDlgLogon::kPasswordId), "");
    EXPECT_EQ(Boxes(), "xe -e -d ");
}

TEST_F(ChildDlgLogonTest, ForgetMeClearsOnlyTheChosenAccount)
{
    m_host.accounts = {{"alice", {"alice", "a-secret", true}}, {"bob", {"bob", "b-secret", false}}};
    Show({"alice", "bob"});
    Click(CChildDlgLogon::kForgetMeId);
    // A single line also shows that forgetting is not followed by a store.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"forget alice"}));
    EXPECT_EQ(m_host.accounts.count("bob"), 1u);
    EXPECT_EQ(Text(CChildDlgLogon::kUserNameId), "");
    EXPECT_EQ(Text(CChildDlgLogon::kPasswordId), "");
    CHistoryCombo& box = m_pane.GetUserNameBox();
    EXPECT_EQ(box.FindEntry("alice"), -1);
    EXPECT_EQ(box.GetFirstEntry(), "bob");
    // The removal reaches the profile: the key that held alice now holds bob, who moved up one
    // place.
    EXPECT_EQ(m_profile.GetProfileString("Usernames", "Name00", ""), "bob");
}

// The two grey links below the boxes.
TEST_F(ChildDlgLogonTest, TheAboutAndTermsLinksOpenTheirPages)
{
    const std::pair<UINT, const char*> links[] = {
        {CChildDlgLogon::kAboutId, "about"}, {CChildDlgLogon::kTermsId, "link 12"}};
    for (const auto& [uiId, pszOpened] : links) {
        // On the second pass the pane is still visible, so this just empties the log.
        Show({"alice"});
        Command(uiId, STN_CLICKED);
        EXPECT_EQ(m_host.log, std::vector<std::string> {pszOpened});
    }
}

TEST_F(ChildDlgLogonTest, EscapeEndsTheApplicationShiftEscapeOnlyClosesThePane)
{
    Show({"alice"});
    QTest::keyClick(WidgetOf(*m_pane.GetDlgItem(CChildDlgLogon::kPasswordId)), Qt::Key_Escape, Qt::ShiftModifier);
    PumpUntilIdle();
    // Hiding the pane makes no call to the host, so an empty log shows that the application was
    // not ended.
    EXPECT_TRUE(m_host.log.empty());
    EXPECT_FALSE(m_pane.IsWindowVisible());

    // Needed again because the first half left the pane hidden.
    Show({"alice"});
    QTest::keyClick(WidgetOf(*m_pane.GetDlgItem(CChildDlgLogon::kPasswordId)), Qt::Key_Escape);
    PumpUntilIdle();
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"exit 9 Logon aborted"}));
}

TEST_F(ChildDlgLogonTest, ConnectingHandsOverToTheProgressPaneAndAResumeLogsOnAgain)
{
    m_host.accounts = {{"alice", {"alice", "secret", true}}};
    Show({"alice"});
    // State 2 is a connecting state, so both panes change over within this one message.
    m_pane.SendMessage(CChildDlgLogon::kStateMsg, 2, 0);
    EXPECT_FALSE(m_pane.IsWindowVisible());
    EXPECT_TRUE(m_progress.IsWindowVisible());

    struct TCase
    {
        WPARAM wCode;
        int32_t iState;
        bool bLogon;
    };
    // Code 10 is not a resume code, and states 2 and 7 are busy, so those three cases do not log
    // on. State 8 is not busy, so code 6 does.
    const TCase cases[] = {
        {7, 0, true}, {18, 0, true}, {6, 8, true}, {10, 0, false}, {7, 2, false}, {7, 7, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.wCode) + " in " + std::to_string(c.iState));
        // The pane stays hidden through the cases. Its automatic box keeps the tick from Show,
        // which OnPowerEvent reads.
        m_host.iState = c.iState;
        m_host.log.clear();
        EXPECT_EQ(m_pane.SendMessage(CChildDlgLogon::kPowerMsg, c.wCode, 0), 1);
        EXPECT_EQ(!m_host.log.empty() && m_host.log.back() == "logon", c.bLogon);
    }
}

TEST_F(ChildDlgLogonTest, TheOwnPictureComesFromItsPlainNameInThePictureFolder)
{
    std::string sFolder;
    std::string sError;
    ASSERT_TRUE(GetFolder(EFolder::Data, sFolder, sError));
    const std::string sPictures = sFolder + "/" + kOwnPictureFolder;
    ASSERT_TRUE(CreateFolders(sPictures, sError));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const std::string sPng = buffer.data().toStdString();
    const auto write = [](const std::string& sPath, const std::string& sBytes) {
        std::ofstream(sPath, std::ios::binary) << sBytes;
    };
    write(sPictures + "/me.png", sPng);
    // A valid picture outside the folder, so "../outside" has to fail because of its name and not
    // because the file is missing.
    write(sFolder + "/outside.png", sPng);
    // Larger than any picture the program takes.
    write(sPictures + "/big.png", sPng + std::string(kMaxPictureBytes, '\0'));

    struct TCase
    {
        const char* pszValue;
        bool bLoaded;
    };
    // The file for "big" begins with a complete PNG and is longer than kMaxPictureBytes, so its
    // size is what keeps it out.
    const TCase cases[] = {{"me", true}, {"../outside", false}, {"missing", false}, {"big", false}, {"", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszValue);
        CRegistryKey key;
        ASSERT_TRUE(key.OpenAppSubKey("alice\\DisplayPicture", true));
        key.SetString("MyDisplayPicture", c.pszValue);
        m_pane.ShowWindow(SW_HIDE);
        Show({"alice"});
        // The loading case runs first, so the later ones also show that a picture from before is
        // released.
        EXPECT_EQ(m_pane.IsPictureLoaded(), c.bLoaded);
    }
}

TEST_F(ChildDlgLogonTest, LookWithTwoAccounts)
{
    // Alice has all three choices set, so the pane is drawn with the boxes ticked and enabled. Bob
    // adds just a second name to the history.
    m_host.accounts = {{"alice", {"alice", "secret", true}}, {"bob", {"bob", "", false}}};
    Show({"alice", "bob"});
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_pane)->grab().toImage(), "pane-logon", {24, 400}));
}

} // namespace
} // namespace Zeq::Ng
