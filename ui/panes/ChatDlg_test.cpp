/*
 * Runs the chat window against a scripted session link and a recording host, and checks what its
 * user, its peer and the main window would see. The fixture opens a window on the contact "anna".
 * Tests then feed it session reports, window messages and Qt key clicks, and compare the
 * transcript, the status bar, the control states and the link's event list. That event list is the
 * main evidence of order, since session starts, writing notices, sent lines and session ends go
 * into it one after another. Wall-clock time and timer ticks are both replaced, so stamps and
 * timeouts come out exactly the same on every run. The session ids are part of the script: the
 * first session is 10 and the next one that starts is 11.
 */
#include "ui/panes/ChatDlg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/stores/DisplayPicture.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Folders.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/Files.h"
#include "platform/TestEnvironment.h"
#include "platform/TickSource.h"
#include "platform/ui/session/WindowAttentionTesting.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/panes/ChatHistory.h"
#include "ui/panes/ChatSessionsTesting.h"

namespace Zeq::Ng {
namespace {

// 2024-03-05 14:07:09 UTC.
constexpr time_t kMoment = 1709647629;
// A global because m_pfnNow is a plain function pointer and can carry no state. SetUp puts it back
// to kMoment, so a test may move it freely.
time_t g_now = kMoment;

// Answers through the return value and leaves the argument untouched, so a caller must use the
// result and not a time_t it passed in.
time_t TestNow(time_t*)
{
    return g_now;
}

// Stands in for the main window. Requests are kept as counters and strings for the tests to
// compare, and one link serves contact and support windows alike.
class CHost : public IChatWindowHost
{
public:
    IChatSessionLink& GetChatSessionLink(bool) override { return m_link; }
    CChatHistory& GetChatHistory() override { return m_history; }
    std::string GetOwnUserName() override { return "me"; }
    std::string GetOwnDisplayName() override { return "Me"; }
    bool GetSessionPeer(int32_t iCallId, std::string& sUserName, std::string& sDisplayName) override
    {
        // Ids from 10 up belong to anna, which covers both sessions the tests use. The display
        // name "Anna Berg" enters here: the window is opened with the user name alone.
        if (iCallId < 10)
            return false;
        sUserName = "anna";
        sDisplayName = "Anna Berg";
        return true;
    }
    void StartCall(const std::string& sDestination) override { m_calls.push_back(sDestination); }
    // Counting is enough. The window is a member of the fixture and outlives this call, as the
    // interface demands.
    void OnChatWindowClosed(CChatDlg&) override { ++m_iClosed; }
    void PlayNewLineSound() override { ++m_iSounds; }
    void RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg) override
    {
        // Keeps the message number in the text as well, so a test can tell which message the
        // window asked for and that the removal passes 0.
        m_listeners.push_back(
            std::string(bAdd ? "add " : "remove ") + std::to_string(hWnd) + " " + std::to_string(uiMsg));
    }

    CScriptedChatLink m_link;
    CChatHistory m_history;
    std::vector<std::string> m_calls;
    int m_iClosed = 0;
    int m_iSounds = 0;
    std::vector<std::string> m_listeners;
};

class ChatDlgTest : public ::testing::Test
{
protected:
    // The order matters: time zone, resources and clock are in place before CreateAndShow, which
    // builds the window from its template and at once starts the session.
    void SetUp() override
    {
        // Expected texts such as "14:07" are local time, so the zone is pinned to UTC. The tzset
        // call makes the C library take up the changed variable.
        m_environment.Set("TZ", "UTC");
        ::tzset();
        Resources::InstallClientResources();
        g_now = kMoment;
        // History is switched on because several tests look at the file it writes, or at the
        // status text when it cannot.
        m_host.m_history.SetKeepHistory(true);
        m_dialog.m_pfnNow = &TestNow;
        ASSERT_TRUE(m_dialog.CreateAndShow());
        // Keys are sent to the Qt widget behind the edit control, so typing takes the same way
        // through the window as a user's would.
        m_pInput = qobject_cast<QPlainTextEdit*>(Platform::WidgetOf(*m_dialog.GetDlgItem(IDC_CHAT_INPUT)));
        ASSERT_NE(m_pInput, nullptr);
    }
    void TearDown() override
    {
        // Tests that close the window themselves arrive here without a handle.
        if (m_dialog.GetSafeHwnd() != Platform::kNoWindow)
            m_dialog.DestroyWindow();
        std::string sPath;
        // The history file has the same path in each test of this fixture, so a leftover would
        // hand one test's lines to the next.
        if (CChatHistory::GetFilePath("me", "anna", sPath))
            ::unlink(sPath.c_str());
    }
    // Plays the main window's part when session 10 connects. The link is told first, so that the
    // session already counts as connected when the report and the flush of waiting lines reach the
    // window.
    void Connect()
    {
        m_host.m_link.m_connected.insert(10);
        m_dialog.OnSessionEvent(cseConnected, 10, nullptr);
        m_dialog.FlushPending(10);
    }
    void Type(const QString& sText, Qt::KeyboardModifiers modifiers = {})
    {
        m_pInput->setFocus();
        QTest::keyClicks(m_pInput, sText, modifiers);
    }
    std::string Input() const { return m_dialog.GetDlgItem(IDC_CHAT_INPUT)->GetWindowText(); }
    bool SendEnabled() const { return m_dialog.GetDlgItem(IDC_CHAT_SEND)->IsWindowEnabled(); }

    Platform::CTestEnvironment m_environment;
    // Declaration order is also lifetime order. The scoped source refers to m_clock and the dialog
    // keeps a reference to m_host, so each must come after the object it uses and is destroyed
    // before it.
    Platform::CTestTickSource m_clock {1000};
    Platform::CScopedTickSource m_useClock {m_clock};
    CHost m_host;
    CChatDlg m_dialog {m_host, "anna", false};
    QPlainTextEdit* m_pInput = nullptr;
};

TEST_F(ChatDlgTest, OpensOnTheContactsSessionAndSendsOnceConnected)
{
    EXPECT_EQ(m_dialog.GetWindowText(), "Chat - anna");
    // SetUp has only opened the window, so this start came from the window itself. Until the
    // session connects, the input stays disabled.
    EXPECT_EQ(m_host.m_link.m_events, std::vector<std::string> {"start anna"});
    EXPECT_FALSE(m_dialog.GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled());
    Connect();
    EXPECT_TRUE(m_dialog.GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled());
    // A connection alone does not enable Send; the box must hold text too.
    EXPECT_FALSE(SendEnabled());

    Type("hello");
    EXPECT_TRUE(SendEnabled());
    QTest::keyClick(m_pInput, Qt::Key_Return);
    EXPECT_EQ(Input(), "");
    EXPECT_FALSE(SendEnabled());
    EXPECT_EQ(m_dialog.GetTranscript(), "Me (14:07):\r\nhello");
    // The edit shows line breaks as its toolkit keeps them.
    EXPECT_EQ(m_dialog.GetDlgItem(IDC_CHAT_TRANSCRIPT)->GetWindowText(), "Me (14:07):\nhello");
    // The typing of "hello" gave a single notice, and sending emptied the box without a "notice
    // 0": the line itself ends the writing state.
    EXPECT_EQ(m_host.m_link.m_events, (std::vector<std::string> {"start anna", "10 <- notice 1", "10 <- hello"}));

    std::string sPath, sContent, sError;
    ASSERT_TRUE(CChatHistory::GetFilePath("me", "anna", sPath));
    ASSERT_TRUE(Platform::ReadWholeFile(sPath, sContent, sError)) << sError;
    // The history names the peer "Anna Berg" although no line has come from her, so the name was
    // taken from the session through GetSessionPeer.
    EXPECT_NE(sContent.find("<User DisplayName=\"Me\"/>\r\n</From>\r\n<To>\r\n<User DisplayName=\"Anna Berg\"/>"),
        std::string::npos)
        << sContent;
}

// Shift+Return breaks the line, Return sends; the box takes 512 characters.
TEST_F(ChatDlgTest, ShiftReturnBreaksTheLineAndTheInputIsCapped)
{
    Connect();
    Type("a");
    QTest::keyClick(m_pInput, Qt::Key_Return, Qt::ShiftModifier);
    Type("b");
    // The input reports its break as a bare line feed, while the transcript below holds the same
    // line with a carriage return and line feed.
    EXPECT_EQ(Input(), "a\nb");
    // Escape would normally cancel a dialog. The window overrides OnCancel with an empty body, so
    // the handle must still be there.
    QTest::keyClick(m_pInput, Qt::Key_Escape);
    EXPECT_NE(m_dialog.GetSafeHwnd(), Platform::kNoWindow);
    QTest::keyClick(m_pInput, Qt::Key_Return);
    EXPECT_EQ(m_dialog.GetTranscript(), "Me (14:07):\r\na\r\nb");

    Type(QString(600, 'x'));
    EXPECT_EQ(Input().size(), static_cast<size_t>(kMaxChatInputChars));
}

// One notice while typing goes on; the stop notice 5 s after the last key.
TEST_F(ChatDlgTest, WritingNoticesFollowTheTyping)
{
    Connect();
    Type("a");
    // The second key restarts the timeout. 4000 + 4999 ms after the first key is only 4999 ms
    // after the second, so no stop notice is due yet; one more millisecond makes it 5000.
    Platform::AdvanceAndPump(m_clock, 4000);
    Type("b");
    Platform::AdvanceAndPump(m_clock, 4999);
    EXPECT_EQ(m_host.m_link.m_events, (std::vector<std::string> {"start anna", "10 <- notice 1"}));
    Platform::AdvanceAndPump(m_clock, 1);
    EXPECT_EQ(m_host.m_link.m_events,
        (std::vector<std::string> {"start anna", "10 <- notice 1", "10 <- notice 0"}));
    // Emptying the box withdraws the notice at once.
    Type("c");
    // Cleared without a key press, so the withdrawal must come from the change of the text. The
    // five events are the start and two pairs of notice 1 and notice 0.
    m_pInput->clear();
    EXPECT_EQ(m_host.m_link.m_events.back(), "10 <- notice 0");
    EXPECT_EQ(m_host.m_link.m_events.size(), 5u);
}

TEST_F(ChatDlgTest, ShowsThePeersLinesAndWritingInTheStatusBar)
{
    Connect();
    // Takes the message by value, so a temporary can be passed and still has an address for the
    // call.
    const auto deliver = [&](CVoipSignalingMessageV2 message) {
        return m_dialog.OnSessionEvent(cseChatData, 10, &message);
    };
    EXPECT_TRUE(deliver(WritingNotice(true)));
    EXPECT_EQ(m_dialog.GetStatusText(), "Anna Berg is writing a message.");
    deliver(WritingNotice(false));
    // No line has been received yet, so there is no last-message text to fall back on and the
    // status is empty.
    EXPECT_EQ(m_dialog.GetStatusText(), "");

    EXPECT_TRUE(deliver(ChatLineMessage("hi <there>")));
    // 14:07:09 becomes 14:07:39. The second line from the same sender joins the first under one
    // heading.
    g_now += 30;
    deliver(ChatLineMessage("how are you?"));
    EXPECT_EQ(m_dialog.GetTranscript(), "Anna Berg (14:07):\r\nhi <there>\r\nhow are you?");
    EXPECT_EQ(m_dialog.GetDlgItem(IDC_CHAT_TRANSCRIPT)->GetWindowText(), "Anna Berg (14:07):\nhi <there>\nhow are you?");
    // The date is day first: 05-03-2024 is 5 March.
    EXPECT_EQ(m_dialog.GetStatusText(), "Last message received at 14:07 on 05-03-2024");
    // Once a line has been received, a withdrawn writing notice brings back the last-message text
    // and not an empty status.
    deliver(WritingNotice(true));
    deliver(WritingNotice(false));
    EXPECT_EQ(m_dialog.GetStatusText(), "Last message received at 14:07 on 05-03-2024");
    // A message with neither a chat line nor a writing notice is not used, and the false result
    // tells the caller so.
    EXPECT_FALSE(deliver(CVoipSignalingMessageV2()));
}

// A history file the writer cannot take a line into, because it is too
// large to read whole and not of its own layout, is left as it is, and the
// status bar says so for a sent and for a received line.
TEST_F(ChatDlgTest, AHistoryFileTooLargeToTakeALineIsNamedInTheStatusBar)
{
    std::string sPath, sError;
    ASSERT_TRUE(CChatHistory::GetFilePath("me", "anna", sPath));
    // One byte past the limit is the smallest size that must be refused.
    const off_t size = static_cast<off_t>(kMaxChatHistoryBytes) + 1;
    {
        // The inner scope ends the descriptor's life before the window deals with the same file.
        Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrTruncate, sError);
        ASSERT_TRUE(file.IsOpen()) << sError;
        ASSERT_TRUE(Platform::WriteAll(file.Get(), "<?xml version=\"1.0\"?>\n<Log>\n", sError)) << sError;
        // Extends the file to its full size without writing the bytes out. The opening lines above
        // end in a bare line feed, unlike the writer's own, which end in carriage return and line
        // feed.
        ASSERT_EQ(::ftruncate(file.Get(), size), 0);
    }
    Connect();
    Type("hello");
    QTest::keyClick(m_pInput, Qt::Key_Return);
    const std::string sNotice = "The message history for anna is too large: this message was not added to it.";
    EXPECT_EQ(m_dialog.GetStatusText(), sNotice);
    // The writing text replaces the notice for a while, so seeing the notice again below proves
    // that the received line raised it anew.
    CVoipSignalingMessageV2 writing = WritingNotice(true);
    m_dialog.OnSessionEvent(cseChatData, 10, &writing);
    EXPECT_EQ(m_dialog.GetStatusText(), "Anna Berg is writing a message.");
    CVoipSignalingMessageV2 line = ChatLineMessage("hi");
    m_dialog.OnSessionEvent(cseChatData, 10, &line);
    EXPECT_EQ(m_dialog.GetStatusText(), sNotice);
    struct stat info {};
    ASSERT_EQ(::stat(sPath.c_str(), &info), 0);
    // An unchanged size shows that neither the sent nor the received line was appended.
    EXPECT_EQ(info.st_size, size);

    // With the large file gone the next line can be stored, and the status returns to the usual
    // text: the refusal is decided afresh for a line, not remembered.
    ASSERT_EQ(::unlink(sPath.c_str()), 0);
    CVoipSignalingMessageV2 again = ChatLineMessage("again");
    m_dialog.OnSessionEvent(cseChatData, 10, &again);
    EXPECT_EQ(m_dialog.GetStatusText(), "Last message received at 14:07 on 05-03-2024");
}

// Each line from the peer is scrolled into view, also after the reader
// scrolled back and when the transcript is longer than the view.
TEST_F(ChatDlgTest, APeersLineScrollsIntoView)
{
    Connect();
    auto* pTranscript = qobject_cast<QPlainTextEdit*>(Platform::WidgetOf(*m_dialog.GetDlgItem(IDC_CHAT_TRANSCRIPT)));
    ASSERT_NE(pTranscript, nullptr);
    QScrollBar* pBar = pTranscript->verticalScrollBar();
    // Forty lines a minute apart make the transcript taller than its view.
    for (int i = 0; i < 40; ++i) {
        g_now += 60;
        CVoipSignalingMessageV2 line = ChatLineMessage("line " + std::to_string(i));
        m_dialog.OnSessionEvent(cseChatData, 10, &line);
    }
    // Without this the test could pass for nothing: in a transcript that fits, value and maximum
    // are both 0.
    ASSERT_GT(pBar->maximum(), 0) << "the transcript fits the view";
    EXPECT_EQ(pBar->value(), pBar->maximum());
    for (const char* pszText : {"first answer", "second answer"}) {
        // Puts the view at the top, as a reader looking at old lines would. Two rounds show that
        // scrolling works again after the first jump.
        pBar->setValue(0);
        CVoipSignalingMessageV2 line = ChatLineMessage(pszText);
        m_dialog.OnSessionEvent(cseChatData, 10, &line);
        EXPECT_EQ(pBar->value(), pBar->maximum()) << pszText;
    }
}

// A line that arrives while another window is in front rings and flashes
// the window; one in front, and a writing notice, do neither.
TEST_F(ChatDlgTest, ALineBehindAnotherWindowRingsAndFlashes)
{
    // Records flash requests and says which window is in front. It starts with another one than
    // the chat window there, so the first line must ring.
    Platform::CRecordingWindowAttention attention;
    Connect();
    CVoipSignalingMessageV2 line = ChatLineMessage("hi");
    m_dialog.OnSessionEvent(cseChatData, 10, &line);
    EXPECT_EQ(m_host.m_iSounds, 1);
    EXPECT_EQ(attention.calls, std::vector<std::string> {"flash " + std::to_string(m_dialog.GetSafeHwnd())});

    // Sent while the window is still behind, so the unchanged counts below cover this notice as
    // well as the line that arrives in front.
    CVoipSignalingMessageV2 notice = WritingNotice(true);
    m_dialog.OnSessionEvent(cseChatData, 10, &notice);
    attention.hForeground = m_dialog.GetSafeHwnd();
    m_dialog.OnSessionEvent(cseChatData, 10, &line);
    EXPECT_EQ(m_host.m_iSounds, 1);
    EXPECT_EQ(attention.calls.size(), 1u);
}

// A line without a session is marked and waits for the next session.
TEST_F(ChatDlgTest, AnUndeliveredLineIsMarkedAndSentLater)
{
    // Ending and forgetting session 10 leaves the window with none, and the failing link keeps it
    // from starting another.
    m_dialog.OnSessionEvent(cseEnded, 10, nullptr);
    m_dialog.ForgetSession(10);
    m_host.m_link.m_bStartFails = true;
    // Connect was not called here, so the input would still be disabled. This enables it without
    // any session.
    m_dialog.SetConnected(true);
    Type("are you there?");
    QTest::keyClick(m_pInput, Qt::Key_Return);
    EXPECT_EQ(m_dialog.GetTranscript(), std::string("Me (14:07):\r\nare you there?") + kUndeliveredMark);

    // Sending "hello" now starts session 11, which is not connected yet, so both lines wait. The
    // flush sends them oldest first.
    m_host.m_link.m_bStartFails = false;
    Type("hello");
    QTest::keyClick(m_pInput, Qt::Key_Return);
    m_host.m_link.m_connected.insert(11);
    m_dialog.FlushPending(11);
    EXPECT_EQ(m_host.m_link.m_events.back(), "11 <- hello");
    EXPECT_EQ(m_host.m_link.m_events[m_host.m_link.m_events.size() - 2], "11 <- are you there?");
}

TEST_F(ChatDlgTest, ClosingEndsTheSessionsAndAFailureDisablesTheInput)
{
    Connect();
    // Same command as a click on Call. The host gets the user name "anna", not the display name.
    m_dialog.SendMessage(Platform::WM_COMMAND, IDC_CHAT_CALL);
    EXPECT_EQ(m_host.m_calls, std::vector<std::string> {"anna"});
    // A failure makes the window end the session on the link as well, besides disabling the input.
    m_dialog.OnSessionEvent(cseFailed, 10, nullptr);
    EXPECT_FALSE(m_dialog.GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled());
    EXPECT_EQ(m_host.m_link.m_events.back(), "end 10 reason 1");

    // The host hears of the close exactly once, and the handle is gone when SendMessage returns.
    m_dialog.SendMessage(Platform::WM_CLOSE);
    EXPECT_EQ(m_host.m_iClosed, 1);
    EXPECT_EQ(m_dialog.GetSafeHwnd(), Platform::kNoWindow);
}

// Grown by 200 x 100: the transcript stretches both ways, the input box
// across and down with the bottom, the buttons and the status bar follow the
// lower right. The window asks for at least 500 x 375.
TEST_F(ChatDlgTest, TheControlsFollowTheWindowsSize)
{
    // Zeroed first, so the minimum sizes found below were filled in by the window.
    Platform::MINMAXINFO limits {};
    m_dialog.SendMessage(Platform::WM_GETMINMAXINFO, 0, reinterpret_cast<Platform::LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 500);
    EXPECT_EQ(limits.ptMinTrackSize.y, 375);

    // Client coordinates leave out the window's own position on the screen, so differences come
    // from the layout alone.
    const auto place = [&](Platform::CWnd& child) {
        Platform::RECT rect;
        child.GetWindowRect(&rect);
        m_dialog.ScreenToClient(&rect);
        return rect;
    };
    const auto placeOf = [&](Platform::UINT uiId) { return place(*m_dialog.GetDlgItem(uiId)); };
    // The only child without an id.
    Platform::CWnd* pStatusBar = m_dialog.GetDlgItem(0);
    ASSERT_NE(pStatusBar, nullptr);
    const Platform::RECT transcript = placeOf(IDC_CHAT_TRANSCRIPT);
    const Platform::RECT input = placeOf(IDC_CHAT_INPUT);
    const Platform::RECT send = placeOf(IDC_CHAT_SEND);
    const Platform::RECT call = placeOf(IDC_CHAT_CALL);
    const Platform::RECT status = place(*pStatusBar);

    Platform::RECT window;
    m_dialog.GetWindowRect(&window);
    m_dialog.MoveWindow(window.left, window.top, window.Width() + 200, window.Height() + 100);
    // The new layout may arrive through queued events, so they are run before anything is
    // measured.
    Platform::PumpUntilIdle();
    // Shifts the four edges separately. (0, 0, 200, 100) stretches a control right and down, (200,
    // 100, 200, 100) moves it whole, and (0, 100, 200, 100) moves it down and widens it at the
    // same height.
    const auto moved = [](Platform::RECT rect, int iLeft, int iTop, int iRight, int iBottom) {
        return Platform::RECT {rect.left + iLeft, rect.top + iTop, rect.right + iRight, rect.bottom + iBottom};
    };
    EXPECT_EQ(placeOf(IDC_CHAT_TRANSCRIPT), moved(transcript, 0, 0, 200, 100));
    EXPECT_EQ(placeOf(IDC_CHAT_INPUT), moved(input, 0, 100, 200, 100));
    EXPECT_EQ(placeOf(IDC_CHAT_SEND), moved(send, 200, 100, 200, 100));
    EXPECT_EQ(placeOf(IDC_CHAT_CALL), moved(call, 200, 100, 200, 100));
    EXPECT_EQ(place(*pStatusBar), moved(status, 0, 100, 200, 100));
}

// The window listens to the connection state while it is open: leaving the
// logged-on state disables the input and ends the session, logging on
// enables it again.
TEST_F(ChatDlgTest, TheConnectionStateEnablesTheInput)
{
    // Taken while the window exists; after WM_CLOSE the handle can no longer be read.
    const std::string sWindow = std::to_string(m_dialog.GetSafeHwnd());
    Connect();
    // 3 stands for a state other than logged on, 7 for logged on. The second enables the input
    // although session 10 has ended and no new one is connected.
    m_dialog.SendMessage(kChatStateMsg, 3);
    EXPECT_FALSE(m_dialog.GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled());
    EXPECT_EQ(m_host.m_link.m_events.back(), "end 10 reason 1");
    m_dialog.SendMessage(kChatStateMsg, 7);
    EXPECT_TRUE(m_dialog.GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled());
    m_dialog.SendMessage(Platform::WM_CLOSE);
    // 32768 is kChatStateMsg, which is WM_APP itself.
    EXPECT_EQ(m_host.m_listeners, (std::vector<std::string> {"add " + sWindow + " 32768", "remove " + sWindow + " 0"}));
}

// A status change of the window's contact that carries the contact's
// flags enables or disables the input side; other changes leave it.
TEST_F(ChatDlgTest, TheContactsChatFlagEnablesTheInput)
{
    Connect();
    // Text in the box enables Send, which gives the cases below all three controls to switch off.
    Type("x");
    // The payload lives on the stack. That is enough because SendMessage returns after the window
    // has handled it. The result lists transcript, input and Send in that order.
    const auto change = [&](Platform::WPARAM code, const char* pszUser, bool bFlags, bool bCanChat) {
        TKernelStatusPayload status;
        status.sUserName = pszUser;
        status.bHasReachFlags = bFlags;
        status.abReachFlags[0] = bCanChat;
        m_dialog.SendMessage(kChatKernelMsg, code, reinterpret_cast<Platform::LPARAM>(&status));
        return std::vector<bool> {m_dialog.GetDlgItem(IDC_CHAT_TRANSCRIPT)->IsWindowEnabled(),
            m_dialog.GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled(), SendEnabled()};
    };
    const std::vector<bool> allOn {true, true, true};
    const std::vector<bool> allOff {false, false, false};
    // The first three cases carry a cleared chat flag, so the window would turn off if it failed
    // to check the user, the presence of flags or the notification code.
    EXPECT_EQ(change(msgCONTACT_STATUS_CHANGE, "bob", true, false), allOn) << "another contact";
    EXPECT_EQ(change(msgCONTACT_STATUS_CHANGE, "anna", false, false), allOn) << "no flags";
    EXPECT_EQ(change(msgCONTACT_PROFILE_CHANGE, "anna", true, false), allOn) << "another notification";
    // User names are compared without regard to case.
    EXPECT_EQ(change(msgCONTACT_STATUS_CHANGE, "ANNA", true, false), allOff);
    // The box still holds "x", yet Send stays off: the flag brings back the transcript and the
    // input only.
    EXPECT_EQ(change(msgCONTACT_STATUS_CHANGE, "anna", true, true), (std::vector<bool> {true, true, false}))
        << "Send waits for the next change of the input";
}

// The window opens in the user's language: its caption and buttons.
TEST_F(ChatDlgTest, OpensTranslated)
{
    GetTranslator().AddPair("Chat", "Unterhaltung");
    GetTranslator().AddPair("Send", "Senden");
    CChatDlg dialog {m_host, "anna", false};
    ASSERT_TRUE(dialog.CreateAndShow());
    // The translator is shared by the whole process, so its pairs go as soon as the window is up.
    // The expected texts survive because they were set at opening.
    GetTranslator().Clear();
    EXPECT_EQ(dialog.GetWindowText(), "Unterhaltung - anna");
    EXPECT_EQ(dialog.GetDlgItem(IDC_CHAT_SEND)->GetWindowText(), "Senden");
    // No pair was added for "Call", so it keeps its source text.
    EXPECT_EQ(dialog.GetDlgItem(IDC_CHAT_CALL)->GetWindowText(), "Call");
    dialog.DestroyWindow();
}

// Pictures: the contact's stored one, else the default; the user's own
// chosen one, else the default. A name that is no plain file name, or a file
// past the size limit, shows the default.
class ChatPicturesTest : public ChatDlgTest
{
protected:
    // The base closes the window first. The chosen picture is a process-wide setting and is reset
    // under the framework lock, so that it does not reach later tests.
    void TearDown() override
    {
        ChatDlgTest::TearDown();
        for (const std::string& sPath : m_written)
            ::unlink(sPath.c_str());
        Synchronization::CFrameworkLock lock;
        GetSettingsZeriDarevo().Reset();
    }
    CGdiImageCtrl& Picture(Platform::UINT uiId)
    {
        // The cast to a reference throws if the control is of another class, which fails the test
        // at once.
        return dynamic_cast<CGdiImageCtrl&>(*m_dialog.GetDlgItem(uiId));
    }
    // The width tells which picture is shown: the default is 96 wide, and the tests write 12 and
    // 20.
    static int Width(CGdiImageCtrl& control) { return static_cast<int>(control.GetImage().GetWidth()); }
    // A PNG of that width, or that many bytes of padding after one.
    void WritePicture(const std::string& sPath, int iWidth, size_t uiPadding = 0)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage(iWidth, iWidth, QImage::Format_ARGB32).save(&buffer, "PNG");
        // The bytes follow a complete PNG, so the picture itself is intact and the file's size is
        // the one thing that can rule it out.
        bytes.append(QByteArray(static_cast<qsizetype>(uiPadding), '\0'));
        std::string sError;
        ASSERT_TRUE(Platform::SaveFileAtomically(sPath, std::string_view(bytes.data(), bytes.size()), sError)) << sError;
        m_written.push_back(sPath);
    }
    std::string OwnPicturePath(const std::string& sName)
    {
        std::string sFolder;
        std::string sError;
        EXPECT_TRUE(Platform::GetFolder(Platform::EFolder::Data, sFolder, sError)) << sError;
        sFolder += std::string("/") + kOwnPictureFolder;
        ::mkdir(sFolder.c_str(), 0700);
        // The name is joined unchecked on purpose of the "../me" case: it yields a real file one
        // folder up, so the default shown there is due to the name and not to a missing file.
        return sFolder + "/" + sName + ".png";
    }

    std::vector<std::string> m_written;
};

TEST_F(ChatPicturesTest, TheWindowShowsTheStoredOrTheDefaultPictures)
{
    EXPECT_TRUE(Picture(IDC_CHAT_CONTACT_PICTURE).IsWindowVisible());
    EXPECT_EQ(Width(Picture(IDC_CHAT_CONTACT_PICTURE)), 96) << "anna has none stored";
    EXPECT_EQ(Width(Picture(IDC_CHAT_OWN_PICTURE)), 96) << "none chosen";

    WritePicture(GetDisplayPicturePath("anna"), 12);
    const std::string sAnna = "ANNA";
    const std::string sBob = "bob";
    // Anna's file exists by now, so a window that reloaded on any user's message would already
    // show width 12.
    m_dialog.SendMessage(kChatContactPictureMsg, 0, reinterpret_cast<Platform::LPARAM>(&sBob));
    EXPECT_EQ(Width(Picture(IDC_CHAT_CONTACT_PICTURE)), 96);
    m_dialog.SendMessage(kChatContactPictureMsg, 0, reinterpret_cast<Platform::LPARAM>(&sAnna));
    EXPECT_EQ(Width(Picture(IDC_CHAT_CONTACT_PICTURE)), 12);

    // The first case must show 20, so the second proves a change back to 96. A width of 0 writes
    // no file at all.
    const struct
    {
        const char* pszName;
        const char* pszStored;
        int iWidth;
        size_t uiPadding;
        int iShown;
    } cases[] = {
        {"chosen", "me", 20, 0, 20},
        {"past the limit", "big", 20, kMaxPictureBytes, 96},
        {"not a plain name", "../me", 20, 0, 96},
        {"missing", "gone", 0, 0, 96},
    };
    for (const auto& c : cases) {
        if (c.iWidth > 0)
            WritePicture(OwnPicturePath(c.pszStored), c.iWidth, c.uiPadding);
        {
            // The lock is given up at the end of this scope, before the message makes the window
            // read the setting.
            Synchronization::CFrameworkLock lock;
            GetSettingsZeriDarevo().SetMyDisplayPicture(c.pszStored);
        }
        m_dialog.SendMessage(kChatOwnPictureMsg);
        EXPECT_EQ(Width(Picture(IDC_CHAT_OWN_PICTURE)), c.iShown) << c.pszName;
    }
}

TEST_F(ChatDlgTest, LooksAsReviewed)
{
    Connect();
    CVoipSignalingMessageV2 text;
    text.HasChatTextV1 = true;
    text.ChatTextV1.sChatText = "Are we still on for eight? See www.example.invalid/menu";
    m_dialog.OnSessionEvent(cseChatData, 10, &text);
    // One minute on, so the user's answer is stamped 14:08.
    g_now += 60;
    Type("Yes! Table for two.");
    QTest::keyClick(m_pInput, Qt::Key_Return);
    // Session 10 no longer counts as connected and no other can start, so the last line appears in
    // the picture with the undelivered mark.
    m_host.m_link.m_connected.clear();
    m_host.m_link.m_bStartFails = true;
    Type("Bring the tickets");
    QTest::keyClick(m_pInput, Qt::Key_Return);
    // Pending layout and paint events are run first, so the grabbed image shows the finished
    // window.
    Platform::PumpUntilIdle();
    EXPECT_TRUE(Platform::MatchesGolden(Platform::WidgetOf(m_dialog)->grab().toImage(), "chat_window", {24, 400}));
}

} // namespace
} // namespace Zeq::Ng
