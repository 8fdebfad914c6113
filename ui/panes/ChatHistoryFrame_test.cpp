/*
 * Tests the history viewer through a real frame whose Qt widget is read back as plain text. The
 * fixture installs a fake account and fake message boxes, clears what earlier tests left in the
 * registry and the data folder, and then creates the frame. Tests write history through
 * CChatHistory or save files by hand, ask the frame for a contact, and pump messages until the
 * render thread's page has arrived. Some call RenderChatHistoryFile directly, without the frame,
 * to set a small size limit or look at the HTML itself.
 */
#include "ui/panes/ChatHistoryFrame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <gtest/gtest.h>

#include <QTextBrowser>
#include <QWidget>

#include "client/kernel/AccountStore.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/Files.h"
#include "platform/TestEnvironment.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/app/base/AppFolders.h"
#include "ui/app/base/WindowPositions.h"
#include "ui/panes/ChatHistory.h"
#include "ui/panes/ChatHistoryStyleSheet.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

// 2024-03-05 14:07:09 UTC.
constexpr time_t kChatHistoryFrameMoment = 1709647629;

// Signs in as "me", the name that the fixture and the history calls use too, so frame and tests
// work in the same data folder.
class CAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "me"; }
    std::string GetPassword() const override { return ""; }
};

// Stands in for the user: it records each question and its flags and returns m_iAnswer at once, so
// no test waits on a dialog. The answer is No until a test changes it, so nothing is deleted by
// default.
class CAnsweringBoxes : public Platform::IMessageBoxes
{
public:
    int MessageBox(Platform::CWnd*, std::string_view sText, std::string_view, Platform::UINT uiType) override
    {
        m_asked.emplace_back(sText);
        m_uiType = uiType;
        return m_iAnswer;
    }
    int m_iAnswer = Platform::IDNO;
    Platform::UINT m_uiType = 0;
    std::vector<std::string> m_asked;
};

bool Exists(const std::string& sPath)
{
    // Any failure of stat counts as a missing file.
    struct stat st;
    return ::stat(sPath.c_str(), &st) == 0;
}

class ChatHistoryFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rows show local times.
        m_environment.Set("TZ", "UTC");
        ::tzset();
        SetAccountStore(&m_account);
        // No placement of an earlier test.
        CRegistryKey key;
        // A place kept by an earlier test would be restored on the first showing, and the test for
        // centring would then fail.
        if (key.OpenAppSubKey(kWindowPositionsSection)) {
            for (const char* pszName : {"MessageHistoryX", "MessageHistoryY", "MessageHistoryDX", "MessageHistoryDY"})
                key.DeleteValue(pszName);
        }
        Platform::SetMessageBoxes(&m_boxes);
        // Also forgets the recorded style sheet revision, so the first ShowHistory of a test
        // writes the sheet anew after it is unlinked below.
        GetSettingsZeriDarevo().Reset();
        m_history.SetKeepHistory(true);
        ASSERT_TRUE(m_frame.CreateFrame());
        ASSERT_TRUE(GetUserDataFolder("me", m_sFolder));
        // The data folder lives as long as the test program.
        for (const char* pszName : {"ChatHistory_bob@x.xml", "ChatHistory_eve.xml", "chathistory.xsl"})
            ::unlink((m_sFolder + "/" + pszName).c_str());
        // The browser belongs to the frame's widget tree, so the pointer is of no use once
        // TearDown has destroyed the window.
        m_pBrowser = Platform::WidgetOf(m_frame)->findChild<QTextBrowser*>();
        ASSERT_NE(m_pBrowser, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, while the account and the boxes it may call are still installed.
        // Those are members of the fixture, so the global pointers to them must be cleared before
        // it is destroyed.
        m_frame.DestroyWindow();
        Platform::SetMessageBoxes(nullptr);
        SetAccountStore(nullptr);
        GetSettingsZeriDarevo().Reset();
        // Undoes the German table of the language test, which would otherwise stay in place for
        // later tests.
        InstallStringTable(GetEnglishStringTable());
    }

    // Two conversations with "bob*x", the second interleaved with the first.
    void WriteConversations()
    {
        // -1 asks for a new conversation, and the call stores the id it took in the variable. The
        // third line passes iFirst again and so joins the first conversation, though it is written
        // after the second one.
        int32_t iFirst = -1;
        int32_t iSecond = -1;
        ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryFrameMoment, iFirst, "me", "bob*x", "Me", "Bob", "hello <b>Bob</b> & co"));
        ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryFrameMoment + 60, iSecond, "me", "bob*x", "Bob", "Me", "another window"));
        ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryFrameMoment + 61, iFirst, "me", "bob*x", "Bob", "Me", "hi"));
    }
    std::string Shown() const { return m_pBrowser->toPlainText().toStdString(); }
    // The file is read and transformed on a thread of its own.
    void WaitForPage()
    {
        // The page comes as a posted message, so the wait must pump messages; merely sleeping
        // would never let OnRendered run.
        ASSERT_TRUE(Platform::PumpUntil([this] { return !m_frame.IsLoading(); })) << "no page after 20 s";
    }
    void Show(const std::string& sContact)
    {
        m_frame.ShowHistory(sContact);
        WaitForPage();
    }

    Platform::CTestEnvironment m_environment;
    CAccount m_account;
    CAnsweringBoxes m_boxes;
    CChatHistory m_history;
    CChatHistoryFrame m_frame;
    std::string m_sFolder;
    QTextBrowser* m_pBrowser = nullptr;
};

TEST_F(ChatHistoryFrameTest, ShowsTheContactsHistoryAsATable)
{
    WriteConversations();
    EXPECT_FALSE(m_frame.IsWindowVisible());
    Show("bob*x");
    EXPECT_TRUE(m_frame.IsWindowVisible());
    EXPECT_EQ(m_frame.GetWindowText(), "Message history for bob*x");
    // The "*" of the contact's name becomes "@" in the file name, while the caption keeps the name
    // as it is.
    EXPECT_TRUE(Exists(m_sFolder + "/ChatHistory_bob@x.xml"));
    EXPECT_TRUE(Exists(m_sFolder + "/chathistory.xsl"));
    EXPECT_EQ(GetSettingsZeriDarevo().GetChatHistoryStyleSheet(), kChatHistoryStyleSheetRevision);
    const std::string sShown = Shown();
    // The tags and the ampersand must come out as the characters typed, which shows that they
    // survive both the XML file and the HTML page as text.
    const size_t first = sShown.find("hello <b>Bob</b> & co");
    const size_t third = sShown.find("hi");
    const size_t second = sShown.find("another window");
    ASSERT_NE(first, std::string::npos) << sShown;
    // The file holds "hello", "another window", "hi" in that order. The table groups by
    // conversation, so "hi" moves up behind "hello".
    EXPECT_LT(first, third);
    EXPECT_LT(third, second);
    EXPECT_NE(sShown.find("Date"), std::string::npos);
}

// Without a file the view says which file it could not show.
TEST_F(ChatHistoryFrameTest, ShowsWhyAHistoryCannotBeShown)
{
    Show("nobody");
    EXPECT_TRUE(m_frame.IsWindowVisible());
    EXPECT_NE(Shown().find(m_sFolder + "/ChatHistory_nobody.xml"), std::string::npos) << Shown();

    // A style sheet named outside the folder is not read.
    std::string sError;
    const std::string sPath = m_sFolder + "/ChatHistory_eve.xml";
    // The first two point outside the folder, the third is empty and the last is a plain name
    // without a file. Each must end in the error page, which is recognised by the history's path
    // in it.
    for (const char* pszHref : {"../chathistory.xsl", "/etc/passwd", "", "missing.xsl"}) {
        ASSERT_TRUE(Platform::SaveFileAtomically(sPath,
            std::string("<?xml-stylesheet type='text/xsl' href='") + pszHref + "'?><Log/>", sError));
        Show("eve");
        // Text that would show up if the password file had been read and put in the page.
        EXPECT_EQ(Shown().find("root:"), std::string::npos) << pszHref;
        EXPECT_NE(Shown().find(sPath), std::string::npos) << pszHref;
    }
}

TEST_F(ChatHistoryFrameTest, DeletesTheFileOnlyWhenTheUserSaysYes)
{
    WriteConversations();
    Show("bob*x");
    const std::string sPath = m_sFolder + "/ChatHistory_bob@x.xml";

    // SendMessage returns after the handler has run, so the question and its outcome can be
    // checked right away.
    m_frame.SendMessage(Platform::WM_COMMAND, ID_CHATHISTORY_DELETE);
    EXPECT_EQ(m_boxes.m_asked,
        std::vector<std::string> {"Are you sure you want to delete the message history for bob*x ?"});
    EXPECT_EQ(m_boxes.m_uiType, Platform::MB_YESNO | Platform::MB_DEFBUTTON2);
    EXPECT_TRUE(Exists(sPath));
    EXPECT_TRUE(m_frame.IsWindowVisible());

    // The first round answered No and left file and window alone; the same command now goes
    // through.
    m_boxes.m_iAnswer = Platform::IDYES;
    m_frame.SendMessage(Platform::WM_COMMAND, ID_CHATHISTORY_DELETE);
    EXPECT_FALSE(Exists(sPath));
    EXPECT_FALSE(m_frame.IsWindowVisible());
    // The style sheet serves the histories of all contacts in the folder, so deleting one of them
    // must leave it.
    EXPECT_TRUE(Exists(m_sFolder + "/chathistory.xsl"));
}

// Closing hides the frame, which keeps its place under one name.
TEST_F(ChatHistoryFrameTest, ClosingHidesAndThePlacementIsKept)
{
    CRegistryKey key;
    // The key stays open for the whole test and is used again below to read the width the frame
    // saved.
    ASSERT_TRUE(key.OpenAppSubKey(kWindowPositionsSection, true));
    ASSERT_TRUE(key.SetDword("MessageHistoryWidth", 700));
    ASSERT_TRUE(key.SetDword("MessageHistoryHeight", 400));
    CChatHistoryFrame::DropOldSizeValues();
    uint32_t uiValue = 0;
    EXPECT_FALSE(key.GetDword("MessageHistoryWidth", uiValue));
    EXPECT_FALSE(key.GetDword("MessageHistoryHeight", uiValue));

    Show("bob");
    m_frame.MoveWindow(30, 40, 600, 300);
    // Closing hides the window, and it is the hiding that saves the place.
    m_frame.SendMessage(Platform::WM_CLOSE);
    EXPECT_FALSE(m_frame.IsWindowVisible());
    EXPECT_NE(m_frame.GetSafeHwnd(), Platform::kNoWindow);
    ASSERT_TRUE(key.GetDword("MessageHistoryDX", uiValue));
    EXPECT_EQ(uiValue, 600u);

    // Changes the size while the window is hidden, which saves nothing. The 600 x 300 found after
    // the next showing can therefore only come from the kept place.
    m_frame.MoveWindow(0, 0, 750, 500);
    Show("bob");
    Platform::RECT rect;
    m_frame.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 600);
    EXPECT_EQ(rect.Height(), 300);
}

// Without a kept place the frame opens in the middle of the work area.
TEST_F(ChatHistoryFrameTest, OpensCentredWithoutAKeptPlace)
{
    // Gives the test a screen of known size: the expected numbers belong to a work area 1280 wide
    // and 770 high, so the left edge is at (1280 - 750) / 2 = 265.
    Platform::CScopedFakeScreen screen;
    Show("bob");
    Platform::RECT rect;
    m_frame.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 750);
    EXPECT_EQ(rect.left, (1280 - 750) / 2);
    EXPECT_EQ(rect.top, (770 - rect.Height()) / 2);
}

TEST_F(ChatHistoryFrameTest, ALanguageChangeTranslatesButtonsAndHeadings)
{
    WriteConversations();
    Show("bob*x");
    // A copy of the English table with a few texts replaced; the others stay English.
    TStringTable german = GetEnglishStringTable();
    german[628] = "Aktualisieren";
    german[629] = "Verlauf l\xC3\xB6schen";
    german[630] = "Nachrichtenverlauf f\xC3\xBCr %s";
    german[631] = "Datum";
    german[635] = "Nachricht";
    InstallStringTable(german);

    // As the main window does it.
    m_frame.Retranslate();
    // Forced, because Show has already written the sheet with the current revision and an unforced
    // call would leave the English headings in it.
    EXPECT_TRUE(m_frame.WriteStyleSheet(true));
    // The table on screen was made with the old sheet, so the file has to be transformed again.
    m_frame.Refresh();
    WaitForPage();
    EXPECT_EQ(m_frame.GetWindowText(), "Nachrichtenverlauf f\xC3\xBCr bob*x");
    EXPECT_EQ(m_frame.GetDlgItem(ID_CHATHISTORY_REFRESH)->GetWindowText(), "Aktualisieren");
    EXPECT_EQ(m_frame.GetDlgItem(ID_CHATHISTORY_DELETE)->GetWindowText(), "Verlauf l\xC3\xB6schen");
    EXPECT_NE(Shown().find("Datum"), std::string::npos);
    EXPECT_NE(Shown().find("Nachricht"), std::string::npos);
    EXPECT_EQ(Shown().find("Date"), std::string::npos);
    // Written once with the current revision, it is not written again.
    EXPECT_FALSE(m_frame.WriteStyleSheet(false));
}

// While the file is read the view says so; of requests made meanwhile only
// the last one's page is shown.
TEST_F(ChatHistoryFrameTest, LoadsOffTheUserInterfaceThreadAndShowsTheLastRequest)
{
    WriteConversations();
    // No messages are pumped between the two requests, so the first is still counted as loading
    // when the second arrives, even if its thread has already finished.
    m_frame.ShowHistory("nobody");
    EXPECT_NE(Shown().find("Loading the message history"), std::string::npos) << Shown();
    m_frame.ShowHistory("bob*x");
    // One wait is enough for both: the handler that drops the first page starts the second render
    // before it returns, so IsLoading does not turn false in between.
    WaitForPage();
    EXPECT_NE(Shown().find("another window"), std::string::npos) << Shown();
    // The error page for the first request would contain this name in its path.
    EXPECT_EQ(Shown().find("nobody"), std::string::npos) << Shown();
}

// A history over the viewer's limit shows its newest messages and says so;
// one not laid out as the writer lays it out says it is too large.
TEST_F(ChatHistoryFrameTest, AHistoryOverTheLimitShowsItsNewestMessages)
{
    for (int i = 0; i < 40; ++i) {
        // The first 20 lines form conversation 1, the other 20 conversation 2. Numbers from 100 to
        // 139 all have three digits, so a search for one line cannot match the start of another.
        int32_t iId = i < 20 ? 1 : 2;
        ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryFrameMoment, iId, "me", "bob*x", "Me", "Bob",
            "line " + std::to_string(100 + i)));
    }
    // This test does not show the frame, so nothing else would write the style sheet.
    ASSERT_TRUE(WriteChatHistoryStyleSheet(m_sFolder, true, GetSettingsZeriDarevo()));
    const std::string sPath = m_sFolder + "/ChatHistory_bob@x.xml";
    std::string sHtml;
    std::string sError;
    // 4000 bytes hold only part of the 40 messages: the last must be there and the first must be
    // gone. The note says 1 MB because sizes are rounded up.
    ASSERT_TRUE(RenderChatHistoryFile(sPath, sHtml, sError, 4000)) << sError;
    EXPECT_NE(sHtml.find("too large to show whole (1 MB): only its newest messages are shown"), std::string::npos);
    EXPECT_NE(sHtml.find("line 139"), std::string::npos);
    EXPECT_EQ(sHtml.find("line 100"), std::string::npos);
    // With room for the whole file nothing is cut, and the note must be absent.
    ASSERT_TRUE(RenderChatHistoryFile(sPath, sHtml, sError, 1 << 20)) << sError;
    EXPECT_NE(sHtml.find("line 100"), std::string::npos);
    EXPECT_EQ(sHtml.find("too large"), std::string::npos);

    // More than 4000 bytes without the writer's prologue: such a file cannot be cut at a message
    // and is refused.
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath,
        "<?xml-stylesheet type='text/xsl' href='chathistory.xsl'?><Log>" + std::string(5000, ' ') + "</Log>", sError));
    EXPECT_FALSE(RenderChatHistoryFile(sPath, sHtml, sError, 4000));
    EXPECT_NE(sError.find("is larger than 4000 bytes"), std::string::npos) << sError;
}

// Files of older versions hold Windows-1252 letters, under a declaration of
// UTF-8 or of ISO-8859-1, and lines appended since in UTF-8: each shows as
// written.
TEST_F(ChatHistoryFrameTest, AFileOfWindows1252ShowsItsLettersAsMeant)
{
    int32_t iId = -1;
    ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryFrameMoment, iId, "me", "bob*x", "Me", "Bob", "Ren\xC3\xA9"));
    ASSERT_TRUE(WriteChatHistoryStyleSheet(m_sFolder, true, GetSettingsZeriDarevo()));
    const std::string sPath = m_sFolder + "/ChatHistory_bob@x.xml";
    std::string sContent;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile(sPath, sContent, sError, 1 << 20)) << sError;
    const size_t uiLetter = sContent.find("Ren\xC3\xA9");
    ASSERT_NE(uiLetter, std::string::npos) << sContent;
    // Replaces the five bytes of the name, three letters and a two-byte one, by Windows-1252 text.
    // The literal is split after \xDF because the "e" that follows would otherwise be read as
    // another hex digit.
    const std::string sCp1252 = sContent.substr(0, uiLetter) + "Ren\xE9 \x80 Stra\xDF" "e \x8E" + sContent.substr(uiLetter + 5);
    // The same text in UTF-8, as it must appear in the page.
    const std::string sShown = "Ren\xC3\xA9 \xE2\x82\xAC Stra\xC3\x9F" "e \xC5\xBD";
    std::string sHtml;

    const size_t uiUtf8 = sCp1252.find("encoding=\"UTF-8\"");
    ASSERT_NE(uiUtf8, std::string::npos) << sCp1252;
    // First case: the declaration names ISO-8859-1. The 16 skipped bytes are the length of
    // encoding="UTF-8" with its quotes.
    ASSERT_TRUE(Platform::SaveFileAtomically(
        sPath, sCp1252.substr(0, uiUtf8) + "encoding=\"ISO-8859-1\"" + sCp1252.substr(uiUtf8 + 16), sError));
    ASSERT_TRUE(RenderChatHistoryFile(sPath, sHtml, sError)) << sError;
    EXPECT_NE(sHtml.find(sShown), std::string::npos) << sHtml;

    // Second case: the declaration says UTF-8 although the old line is not, and a line in real
    // UTF-8 is appended. Both must come out right, so one encoding for the whole file would not
    // do.
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, sCp1252, sError));
    ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryFrameMoment, iId, "me", "bob*x", "Me", "Bob",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"));
    ASSERT_TRUE(RenderChatHistoryFile(sPath, sHtml, sError)) << sError;
    EXPECT_NE(sHtml.find(sShown), std::string::npos) << sHtml;
    EXPECT_NE(sHtml.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), std::string::npos) << sHtml;
}

TEST_F(ChatHistoryFrameTest, LooksAsReviewed)
{
    WriteConversations();
    Show("bob*x");
    // Lets pending layout and painting finish before the widget is captured. The fixed moment and
    // the UTC zone keep the times in the picture the same on each run.
    Platform::PumpUntilIdle();
    EXPECT_TRUE(Platform::MatchesGolden(Platform::WidgetOf(m_frame)->grab().toImage(), "chat_history_viewer_750x500",
        {24, 400}));
}

} // namespace
} // namespace Zeq::Ng
