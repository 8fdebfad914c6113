/*
 * Drives CWnd and a few controls through real Qt widgets and checks what comes back: dispatch,
 * creation, input, posting, timers, ownership, geometry, subclassing and painting. Small window
 * classes note what their handlers hear in vectors, counters or flags. The tests provoke them with
 * sent or posted messages, simulated input, a test clock or a widget grab, then compare the notes
 * with literal expectations. Posted messages and timers need the test to pump before their effects
 * are checked. The fixture clears the capture and the queue after a test, since both outlive the
 * test's own windows.
 */
#include "platform/ui/Wnd.h"

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "platform/TickSource.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "platform/winmsg/TestWindow.h"

namespace Zeq::Platform {
namespace {

// One message as a window got it. The defaulted comparison lets a whole recorded sequence be
// checked against a literal list, so a missing, extra or reordered message fails the test.
struct TWndSeen
{
    UINT uiMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const TWndSeen&) const = default;
};

// Records what its handlers see; the base of the dispatch cases.
class CBaseWnd : public CWnd
{
public:
    std::vector<TWndSeen> m_seen;
    // Shared by the handlers of this class and of the derived one, so its order and wording tell
    // which class answered.
    std::vector<std::string> m_calls;

protected:
    // Returns the sum so that the caller can tell both parameters came through: 2 and 3 give 5.
    LRESULT OnApp(WPARAM wParam, LPARAM lParam)
    {
        m_calls.push_back("base app");
        return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
    }
    LRESULT OnApp1(WPARAM, LPARAM)
    {
        m_calls.push_back("base app1");
        return 1;
    }
    void OnRange(UINT uiId) { m_calls.push_back("range " + std::to_string(uiId)); }
    // The answer leaves through pResult, not through a return value; the 42 written here is what
    // SendMessage gives back for WM_NOTIFY.
    void OnNotifyFive(NMHDR* pHeader, LRESULT* pResult)
    {
        m_calls.push_back("notify " + std::to_string(pHeader->idFrom) + " " + std::to_string(pHeader->code));
        *pResult = 42;
    }
    DECLARE_MESSAGE_MAP()
};

// The command range includes both its ends: 100 and 109 reach OnRange, 110 does not. The
// notification entry needs the code and the id to match together.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_MESSAGE(WM_APP, OnApp)
ON_MESSAGE(WM_APP + 1, OnApp1)
ON_COMMAND_RANGE(100, 109, OnRange)
ON_NOTIFY(static_cast<UINT>(-2), 5, OnNotifyFive)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd
{
protected:
    // Returns 7 whatever the parameters, so it can't be mistaken for the 5 the base handler makes
    // of 2 and 3.
    LRESULT OnApp(WPARAM, LPARAM)
    {
        m_calls.push_back("derived app");
        return 7;
    }
    void OnOk() { m_calls.push_back("ok"); }
    DECLARE_MESSAGE_MAP()
};

// Naming CBaseWnd here is what links the two maps: a message without an entry in this one is
// looked up in the base's next. WM_APP stands in both, and the entry found first, this one, wins.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_MESSAGE(WM_APP, OnApp)
ON_COMMAND(1, OnOk)
END_MESSAGE_MAP()

class UiWindowTest : public ::testing::Test
{
protected:
    // The locals of the test body are already destroyed when this runs. The capture is released
    // before pumping, so anything the release queues is drained as well and can't reach the next
    // test.
    void TearDown() override
    {
        CWnd::ReleaseCapture();
        PumpUntilIdle();
    }
    // Left, top, right, bottom: 300 wide and 200 high. The expected screen coordinates and pixel
    // positions below are worked out from this origin and size.
    static constexpr RECT kTopRect {100, 100, 400, 300};
};

TEST_F(UiWindowTest, DerivedHandlerBeatsTheBaseAndTheBaseStillServesTheRest)
{
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    EXPECT_EQ(wnd.SendMessage(WM_APP, 2, 3), 7);
    EXPECT_EQ(wnd.SendMessage(WM_APP + 1), 1);
    // Nobody handles WM_APP + 2: default processing answers 0.
    EXPECT_EQ(wnd.SendMessage(WM_APP + 2, 5, 5), 0);
    // "base app" is absent: a handler found in the derived map replaces the base's and does not
    // run in addition to it. WM_APP + 2 leaves no trace.
    EXPECT_EQ(wnd.m_calls, (std::vector<std::string> {"derived app", "base app1"}));

    CBaseWnd base;
    // An object of the base class gets 2 + 3 = 5 for the same message, so the derived map affects
    // derived objects alone.
    ASSERT_TRUE(base.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    EXPECT_EQ(base.SendMessage(WM_APP, 2, 3), 5);
}

// Answers WM_CREATE as told.
class CRefusingWnd : public CWnd
{
public:
    // Read while CreateEx is still running, so it must be set before the window is created.
    LRESULT m_answer = 0;

protected:
    LRESULT OnCreate(WPARAM, LPARAM) { return m_answer; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRefusingWnd, CWnd)
ON_MESSAGE(WM_CREATE, OnCreate)
END_MESSAGE_MAP()

TEST_F(UiWindowTest, AWindowWhoseCreateAnswersMinusOneIsNotMade)
{
    // The answer 0 is the control case: it shows that the same call succeeds when nothing but the
    // answer differs.
    for (const LRESULT answer : {LRESULT {0}, LRESULT {-1}}) {
        SCOPED_TRACE(answer);
        CRefusingWnd wnd;
        wnd.m_answer = answer;
        const bool bMade = wnd.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, kTopRect, nullptr, 0);
        EXPECT_EQ(bMade, answer == 0);
        // A refused creation must also leave the object without a handle, not merely return false.
        EXPECT_EQ(wnd.m_hWnd != kNoWindow, answer == 0);
        wnd.DestroyWindow();
    }
}

TEST_F(UiWindowTest, CommandsGoByIdRangeAndNotificationsByIdAndCode)
{
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    // The low word of wParam holds the id and the high word the notification code. The entries
    // match code 0, so id 105 with code 1 is left alone although it lies within 100 to 109.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1, 0), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(100, 0), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(109, 0), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(110, 0), 0); // outside the range
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(105, 1), 0); // another code

    // Fields in order: sender, id, code. The two headers after this one change a single field
    // each, first the code to -3, then the id to 6, to show that either mismatch is enough to get
    // the default answer 0.
    NMHDR header {wnd.m_hWnd, 5, static_cast<UINT>(-2)};
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&header)), 42);
    NMHDR otherCode {wnd.m_hWnd, 5, static_cast<UINT>(-3)};
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&otherCode)), 0);
    NMHDR otherId {wnd.m_hWnd, 6, static_cast<UINT>(-2)};
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 6, reinterpret_cast<LPARAM>(&otherId)), 0);

    EXPECT_EQ(wnd.m_calls,
        (std::vector<std::string> {"ok", "range 100", "range 109", "notify 5 " + std::to_string(UINT(-2))}));
}

// Swallows digits; everything else gets the edit's own behaviour.
class CNoDigitsEdit : public CWnd
{
public:
    // Filled before the digit test, so it holds the swallowed characters too.
    std::string m_sChars;

protected:
    // Default() hands the message being handled on to the edit's own behaviour. Leaving that call
    // out is all it takes to swallow a character.
    void OnChar(UINT uiChar, UINT, UINT)
    {
        m_sChars.push_back(static_cast<char>(uiChar));
        if (uiChar < '0' || uiChar > '9')
            Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNoDigitsEdit, CWnd)
ON_WM_CHAR()
END_MESSAGE_MAP()

TEST_F(UiWindowTest, ASwallowedCharacterLeavesTheEditUnchanged)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, kTopRect, nullptr, 0));
    CNoDigitsEdit edit;
    ASSERT_TRUE(edit.Create("EDIT", "", WS_CHILD | WS_VISIBLE, {10, 10, 200, 30}, &top, 1001));
    // The keys go to the Qt widget rather than to the window object, so this covers the way from a
    // Qt key event through OnChar and back into the edit. Five characters are heard, and three of
    // them reach the text.
    QTest::keyClicks(WidgetOf(edit), "a1b2c");
    EXPECT_EQ(edit.m_sChars, "a1b2c");
    EXPECT_EQ(edit.GetWindowText(), "abc");
    // The text is read from the widget as well, so a window text kept apart from what the user
    // sees would be noticed.
    EXPECT_EQ(qobject_cast<QLineEdit*>(WidgetOf(edit))->text(), "abc");
}

// Records mouse messages.
class CMouseWnd : public CWnd
{
public:
    std::vector<TWndSeen> m_seen;

protected:
    LRESULT OnMouse(WPARAM wParam, LPARAM lParam)
    {
        m_seen.push_back({m_uiLast, wParam, lParam});
        return 0;
    }
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // The client mouse messages from WM_MOUSEMOVE to WM_MBUTTONDBLCLK are numbered
        // consecutively; WM_MOUSELEAVE lies outside that run and needs its own test. Returning
        // here keeps default processing away from the recorded messages.
        if ((uiMsg >= WM_MOUSEMOVE && uiMsg <= WM_MBUTTONDBLCLK) || uiMsg == WM_MOUSELEAVE) {
            m_seen.push_back({uiMsg, wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
    UINT m_uiLast = 0;

public:
    size_t Count(UINT uiMsg) const
    {
        size_t uiCount = 0;
        for (const TWndSeen& seen : m_seen)
            uiCount += seen.uiMsg == uiMsg ? 1 : 0;
        return uiCount;
    }
};

TEST_F(UiWindowTest, AClickGivesButtonMessagesWithThePackedClientPoint)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, kTopRect, nullptr, 0));
    CMouseWnd child;
    ASSERT_TRUE(child.Create("ZdTestWindow", "", WS_CHILD | WS_VISIBLE, {20, 30, 120, 80}, &top, 1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(top)));
    QTest::mouseClick(WidgetOf(child), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    std::vector<TWndSeen> buttons;
    for (const TWndSeen& seen : child.m_seen) {
        // Moves are left out because a simulated click may bring some along, and their number is
        // not what is tested.
        if (seen.uiMsg != WM_MOUSEMOVE)
            buttons.push_back(seen);
    }
    // lParam holds y in the high word and x in the low word, so the point (10, 5) becomes
    // 0x0005000A. wParam tells which buttons are down after the event: the left one at the press,
    // none at the release.
    EXPECT_EQ(buttons,
        (std::vector<TWndSeen> {{WM_LBUTTONDOWN, MK_LBUTTON, 0x0005000A}, {WM_LBUTTONUP, 0, 0x0005000A}}));
}

TEST_F(UiWindowTest, TrackedLeaveArrivesOnceAndCapturedMovesArriveFromOutside)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, kTopRect, nullptr, 0));
    CMouseWnd child;
    ASSERT_TRUE(child.Create("ZdTestWindow", "", WS_CHILD | WS_VISIBLE, {20, 30, 120, 80}, &top, 1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(top)));

    // Positions are in the coordinates of the top window, where the child covers x 20 to 120 and y
    // 30 to 80. So (50, 50) is inside it, while (200, 150) and (210, 150) are outside.
    QTest::mouseMove(WidgetOf(top), QPoint(50, 50)); // inside the child
    // One request buys one leave message. The first move out uses it up, and since tracking isn't
    // asked for again, the second move out adds nothing and the count stays 1.
    EXPECT_TRUE(child.TrackMouseEvent(TME_LEAVE));
    QTest::mouseMove(WidgetOf(top), QPoint(200, 150)); // out
    QTest::mouseMove(WidgetOf(top), QPoint(50, 50)); // in again: not tracked now
    QTest::mouseMove(WidgetOf(top), QPoint(210, 150)); // out
    PumpUntilIdle();
    EXPECT_EQ(child.Count(WM_MOUSELEAVE), 1u);

    // Forgets the moves made so far, so that the count below covers the captured one alone.
    child.m_seen.clear();
    child.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &child);
    // This point is outside the child, which gets the move solely because it holds the capture.
    QTest::mouseMove(WidgetOf(top), QPoint(250, 180));
    ASSERT_EQ(child.Count(WM_MOUSEMOVE), 1u);
    // In the child's own client coordinates: 250 - 20, 180 - 30.
    EXPECT_EQ(child.m_seen.back().lParam, MAKELPARAM(230, 150));
    CWnd::ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// Checks per-thread order of posted messages and keeps nothing.
class CCountingWnd : public CWnd
{
public:
    // Makes one slot for each sending thread, starting at 0. The wParam of a posted message is
    // used as the index unchecked, so it must be below uiThreads.
    explicit CCountingWnd(size_t uiThreads)
        : m_next(uiThreads, 0)
    {
    }
    size_t m_uiReceived = 0;
    size_t m_uiOutOfOrder = 0;
    size_t m_uiWithoutPayload = 0;
    // The number expected next from each thread: after 0, 1 and 2 have come from thread 3,
    // m_next[3] is 3.
    std::vector<LPARAM> m_next;

protected:
    LRESULT OnPosted(WPARAM wParam, LPARAM lParam)
    {
        ++m_uiReceived;
        if (m_next[wParam] != lParam)
            ++m_uiOutOfOrder;
        // Follows the number that really came, not the one expected. A single gap is then counted
        // once instead of making the rest of that thread's messages look out of order.
        m_next[wParam] = lParam + 1;
        // The handler looks at the payload but does not take or free it; the test checks
        // separately that it is freed after delivery.
        if (GetPayload() == nullptr)
            ++m_uiWithoutPayload;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingWnd, CWnd)
ON_MESSAGE(WM_APP, OnPosted)
END_MESSAGE_MAP()

TEST_F(UiWindowTest, PostsFromFourThreadsArriveInOrderAndEveryPayloadIsFreedOnce)
{
    constexpr size_t kThreads = 4;
    constexpr size_t kPerThread = 10000;
    constexpr size_t kLate = 100;
    // Room for one entry per message of both rounds: 4 x (10000 + 100) = 40400.
    CFreeBoard board(kThreads * (kPerThread + kLate));
    CCountingWnd wnd(kThreads);
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    // Copied because the senders work with the bare handle, and because the object's own m_hWnd is
    // reset once the window is destroyed, while IsWindow is still asked about the old value.
    const HWND hWnd = wnd.m_hWnd;

    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&board, hWnd, t] {
            // The last argument gives each payload a number of its own: message 5 of thread 2 is 2
            // x 10000 + 5 = 20005. Two messages sharing a number would spoil the freed-once check.
            for (size_t i = 0; i < kPerThread; ++i)
                PostMessage(hWnd, WM_APP, t, static_cast<LPARAM>(i), MakeCounted(board, t * kPerThread + i));
        });
    }
    // Pumps while the senders may still be posting, so messages of different threads can arrive
    // interleaved. Only the order within one thread is promised and checked.
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_uiReceived == kThreads * kPerThread; }));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wnd.m_uiOutOfOrder, 0u);
    EXPECT_EQ(wnd.m_uiWithoutPayload, 0u);
    EXPECT_TRUE(board.AllFreedOnce(kThreads * kPerThread));

    // Queued when the window ends: never delivered, still freed once.
    threads.clear();
    // The late payloads are numbered on from 40000. The last one, number 99 of thread 3, is 40000
    // + 300 + 99 = 40399, the board's last entry.
    const size_t uiLateBase = kThreads * kPerThread;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&board, hWnd, t, uiLateBase] {
            for (size_t i = 0; i < kLate; ++i)
                PostMessage(hWnd, WM_APP, t, kPerThread + i, MakeCounted(board, uiLateBase + t * kLate + i));
        });
    }
    // Joining without pumping makes sure that the 400 late messages are posted but undelivered
    // when the window is destroyed.
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(wnd.DestroyWindow());
    EXPECT_FALSE(IsWindow(hWnd));
    PumpUntilIdle();
    // The count stands still although the queue was pumped after the window ended: the late
    // messages were dropped, not delivered.
    EXPECT_EQ(wnd.m_uiReceived, kThreads * kPerThread);
    EXPECT_TRUE(board.AllFreedOnce(kThreads * (kPerThread + kLate)));
}

TEST_F(UiWindowTest, OtherThreadsOnlyPostSendNotifyAndAskIsWindow)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "Static", "text", 0, kTopRect, nullptr, 0));
    // This thread waits in join() and does not pump meanwhile. A call that waited for the window's
    // own thread would therefore hang the test, so the refused calls must answer at once.
    std::thread other([&wnd] {
        EXPECT_TRUE(IsWindow(wnd.m_hWnd));
        EXPECT_TRUE(wnd.PostMessage(WM_APP));
        EXPECT_TRUE(wnd.SendNotifyMessage(WM_APP));
        EXPECT_FALSE(wnd.ShowWindow(SW_SHOW));
        // A refusal takes the form of the return type: timer id 0 here, false, result 0 or an
        // empty string for the others.
        EXPECT_EQ(wnd.SetTimer(1, 10), 0u);
        EXPECT_FALSE(wnd.KillTimer(1));
        EXPECT_EQ(wnd.SendMessage(WM_APP), 0);
        EXPECT_EQ(wnd.GetWindowText(), "");
        EXPECT_FALSE(wnd.DestroyWindow());
        EXPECT_FALSE(wnd.MoveWindow(0, 0, 5, 5));
    });
    other.join();
    // Asked from the window's own thread, these show that the refused calls changed nothing: the
    // window still exists, is still hidden and keeps its text.
    EXPECT_TRUE(IsWindow(wnd.m_hWnd));
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_EQ(wnd.GetWindowText(), "text");
}

// Records its timers on the test clock and kills timer 7 at its second run.
class CTimerWnd : public CWnd
{
public:
    std::vector<std::pair<UINT_PTR, uint64_t>> m_fired;

protected:
    void OnTimer(UINT_PTR uiIdEvent)
    {
        // The time comes from the installed test clock, which makes the recorded pairs exact.
        m_fired.emplace_back(uiIdEvent, GetMonotonicMilliseconds());
        // The counter moves for timer 7 alone, because the id is tested first. The second run
        // kills the timer from inside its own handler.
        if (uiIdEvent == 7 && ++m_uiSevens == 2)
            KillTimer(7);
    }
    size_t m_uiSevens = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimerWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(UiWindowTest, TimersFireInDueOrderOnTheTestClockAndAKillInTheHandlerStopsOne)
{
    // The clock is in place before the timers are set, so their due times count from 1000. Being
    // declared ahead of the window, it is also destroyed after it.
    CTestTickSource clock(1000);
    const CScopedTickSource useClock(clock);
    CTimerWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    ASSERT_EQ(wnd.SetTimer(1, 50), 1u);
    ASSERT_EQ(wnd.SetTimer(7, 20), 7u);
    // Moves the clock from 1000 to 1130. Timer 7 is due at 1020 and 1040 and then kills itself;
    // timer 1 is due at 1050 and 1100, and its next run at 1150 is not reached yet.
    AdvanceAndPump(clock, 130);
    using TFired = std::vector<std::pair<UINT_PTR, uint64_t>>;
    EXPECT_EQ(wnd.m_fired, (TFired {{7, 1020}, {7, 1040}, {1, 1050}, {1, 1100}}));
    EXPECT_TRUE(wnd.KillTimer(1));
    // Brings the clock to 1330, past the runs timer 1 would have had from 1150 on, so an
    // ineffective kill would show as extra entries.
    AdvanceAndPump(clock, 200);
    EXPECT_EQ(wnd.m_fired.size(), 4u);
}

// Destroys and deletes itself from its own timer, as fading pop-ups do.
class CSelfDeletingWnd : public CWnd
{
public:
    explicit CSelfDeletingWnd(bool* pbDeleted) : m_pbDeleted(pbDeleted) { }
    // Writes through a pointer the test supplied, so the flag must outlive the window.
    ~CSelfDeletingWnd() override { *m_pbDeleted = true; }

protected:
    // Destroying the window leads to PostNcDestroy, which deletes this object. Nothing after the
    // call may touch a member, neither here nor in the code that called the handler.
    void OnTimer(UINT_PTR) { DestroyWindow(); }
    void PostNcDestroy() override { delete this; }
    bool* m_pbDeleted;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfDeletingWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(UiWindowTest, AWindowDeletedInItsOwnHandlerIsNotTouchedAfterwards)
{
    CTestTickSource clock(0);
    const CScopedTickSource useClock(clock);
    bool bDeleted = false;
    // Must come from new, because PostNcDestroy deletes it. The test neither deletes the pointer
    // nor uses it after the pump.
    auto* pWnd = new CSelfDeletingWnd(&bDeleted);
    ASSERT_TRUE(pWnd->CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    pWnd->SetTimer(1, 10);
    // The run due at 10 deletes the window. The remaining 40 milliseconds cover the times at which
    // a timer left behind would call into the dead object.
    AdvanceAndPump(clock, 50); // ASan reports any use of the deleted object
    EXPECT_TRUE(bDeleted);
}

TEST_F(UiWindowTest, DestroyWindowKillsItsTimersAndSendsDestroyLast)
{
    CTestTickSource clock(0);
    const CScopedTickSource useClock(clock);
    CTimerWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    wnd.SetTimer(1, 10);
    ASSERT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, kNoWindow);
    // A surviving 10 millisecond timer would have fired by now and left entries in m_fired.
    AdvanceAndPump(clock, 100);
    EXPECT_TRUE(wnd.m_fired.empty());
    // The first call already reset the handle, so a repeated destroy reports failure and does no
    // harm.
    EXPECT_FALSE(wnd.DestroyWindow());
}

TEST_F(UiWindowTest, ATopMostNoActivatePopupKeepsTheFocusWhereItWas)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE | WS_CAPTION, kTopRect, nullptr, 0));
    CWnd edit;
    ASSERT_TRUE(edit.Create("Edit", "", WS_CHILD | WS_VISIBLE, {10, 10, 200, 30}, &top, 5));
    WidgetOf(top)->activateWindow();
    // Keyboard focus depends on an active window, so the test waits for activation before setting
    // it. The checks after the pop-up mean nothing unless the edit really had the focus first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(top)));
    edit.SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), &edit);

    CWnd popup;
    // With WS_POPUP the window passed as parent is the owner, not a container, and the rectangle
    // is in screen coordinates.
    ASSERT_TRUE(popup.CreateEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "Static", "note",
        WS_POPUP | WS_VISIBLE, {500, 500, 700, 560}, &top, 0));
    PumpUntilIdle();
    EXPECT_TRUE(popup.IsWindowVisible());
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    EXPECT_EQ(QApplication::activeWindow(), WidgetOf(top));
    EXPECT_TRUE(WidgetOf(popup)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Owned while the owner shows: a transient child of it, and its parent.
    EXPECT_EQ(popup.GetParent(), &top);
    EXPECT_EQ(WidgetOf(popup)->windowHandle()->transientParent(), WidgetOf(top)->windowHandle());
}

TEST_F(UiWindowTest, AnOwnerIsTheTransientParentOnlyWhileItShows)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    CWnd owned;
    // The owner was made without WS_VISIBLE. The tie between the Qt windows is then left out,
    // while GetParent still answers the owner.
    ASSERT_TRUE(owned.CreateEx(0, "ZdTestWindow", "", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, &owner, 0));
    EXPECT_EQ(WidgetOf(owned)->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(owned.GetParent(), &owner);
}

TEST_F(UiWindowTest, ChildrenAreFoundByIdAndInZOrderAndRectanglesMap)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    CWnd first;
    CWnd second;
    ASSERT_TRUE(first.Create("Static", "one", WS_CHILD | WS_VISIBLE, {10, 20, 60, 40}, &top, 11));
    ASSERT_TRUE(second.Create("Button", "two", WS_CHILD | WS_VISIBLE, {70, 20, 120, 40}, &top, 12));
    EXPECT_EQ(top.GetDlgItem(11), &first);
    EXPECT_EQ(top.GetDlgItem(12), &second);
    EXPECT_EQ(top.GetDlgItem(13), nullptr);
    EXPECT_EQ(first.GetParent(), &top);
    EXPECT_EQ(second.GetDlgCtrlID(), 12u);
    // A new child goes to the bottom: the first made comes first.
    EXPECT_EQ(top.GetWindow(GW_CHILD), &first);
    EXPECT_EQ(first.GetWindow(GW_HWNDNEXT), &second);
    EXPECT_EQ(second.GetWindow(GW_HWNDNEXT), nullptr);
    EXPECT_EQ(first.GetWindow(GW_HWNDLAST), &second);
    EXPECT_EQ(second.GetWindow(GW_HWNDPREV), &first);
    EXPECT_EQ(first.GetWindow(GW_HWNDPREV), nullptr);
    EXPECT_EQ(second.GetWindow(GW_HWNDFIRST), &first);
    EXPECT_EQ(second.GetWindowText(), "two");

    RECT rect;
    first.GetWindowRect(&rect);
    // A child is placed in its parent's client coordinates but read back in screen coordinates:
    // 100 + 10 and 100 + 20 give the corner (110, 120), and the size stays 50 by 20.
    EXPECT_EQ(rect, (RECT {110, 120, 160, 140}));
    first.GetClientRect(&rect);
    EXPECT_EQ(rect, (RECT {0, 0, 50, 20}));
    POINT point {5, 6};
    first.ClientToScreen(&point);
    // Adds the child's screen corner: 110 + 5 and 120 + 6.
    EXPECT_EQ(point, (POINT {115, 126}));
    first.ScreenToClient(&point);
    EXPECT_EQ(point, (POINT {5, 6}));

    // SWP_NOSIZE has the two zeros ignored and SWP_NOZORDER the null window, so the child moves to
    // (30, 40) in its parent and keeps its 50 by 20.
    EXPECT_TRUE(first.SetWindowPos(nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    first.GetWindowRect(&rect);
    EXPECT_EQ(rect, (RECT {130, 140, 180, 160}));
    // The return value tells whether the window was disabled before the call, not whether the call
    // worked, so the first disabling answers false.
    EXPECT_FALSE(first.EnableWindow(false));
    EXPECT_EQ(first.GetStyle() & WS_DISABLED, WS_DISABLED);
    EXPECT_TRUE(first.ModifyStyleEx(0, WS_EX_TRANSPARENT));
    EXPECT_EQ(first.GetExStyle(), WS_EX_TRANSPARENT);
}

TEST_F(UiWindowTest, TheCursorComesFromTheScreen)
{
    // The fake stands in for the real screen within this scope, so the expected cursor and work
    // area don't depend on the machine running the test.
    CScopedFakeScreen screen;
    screen.m_cursor = {321, 123};
    EXPECT_EQ(CWnd::GetCursorPos(), (POINT {321, 123}));
    EXPECT_EQ(GetScreen().GetWorkArea(), (RECT {0, 0, 1280, 770}));
}

// A window subclassed after creation gets the messages from then on.
class CSubclassWnd : public CWnd
{
public:
    bool m_bPreSubclassed = false;
    int m_iApps = 0;

protected:
    // Notes whether the handle is already attached when the hook runs; overrides rely on that to
    // reach their window.
    void PreSubclassWindow() override { m_bPreSubclassed = m_hWnd != kNoWindow; }
    LRESULT OnApp(WPARAM, LPARAM)
    {
        ++m_iApps;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSubclassWnd, CWnd)
ON_MESSAGE(WM_APP, OnApp)
END_MESSAGE_MAP()

// Notes what it hears while its window is made.
class CCreatingWnd : public CWnd
{
public:
    std::vector<std::string> m_heard;

protected:
    void PreSubclassWindow() override
    {
        // Reading the id here shows that the window can already be queried inside the hook, before
        // WM_CREATE.
        m_heard.push_back(GetDlgCtrlID() == 5 ? "PreSubclassWindow of 5" : "PreSubclassWindow");
        ModifyStyle(0, WS_DISABLED);
    }
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // The style is read at the moment the message arrives, so the entry shows whether the
        // change made in PreSubclassWindow was already in force.
        if (uiMsg == WM_CREATE)
            m_heard.push_back(GetStyle() & WS_DISABLED ? "WM_CREATE, disabled" : "WM_CREATE");
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

// Notes whether it has a header when pre-subclassed and when created.
class CHeaderWatchingList : public CListCtrl
{
public:
    // The hook adds the first entry and WM_CREATE the second. A window subclassed later had its
    // WM_CREATE before the object was attached, so it yields one entry.
    std::vector<bool> m_headers;

protected:
    void PreSubclassWindow() override { m_headers.push_back(GetHeaderCtrl() != nullptr); }
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_CREATE)
            m_headers.push_back(GetHeaderCtrl() != nullptr);
        return CListCtrl::WindowProc(uiMsg, wParam, lParam);
    }
};

TEST_F(UiWindowTest, AWindowAnObjectCreatesIsPreSubclassedBeforeItsCreateMessage)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    CCreatingWnd child;
    ASSERT_TRUE(child.Create("Static", "", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, &top, 5));
    EXPECT_EQ(child.m_heard, (std::vector<std::string> {"PreSubclassWindow of 5", "WM_CREATE, disabled"}));
    EXPECT_FALSE(child.IsWindowEnabled());

    // A list made by code has its header only from its WM_CREATE on; one
    // subclassed later has it at once.
    CHeaderWatchingList made;
    ASSERT_TRUE(made.Create("SysListView32", "", WS_CHILD | LVS_REPORT, {0, 0, 100, 50}, &top, 6));
    EXPECT_EQ(made.m_headers, (std::vector<bool> {false, true}));
    // Makes the window without any object attached; its creation is complete before SubclassWindow
    // binds one, so the header already exists by then.
    const HWND hTemplateList = CWindowRecord::Create(0, "SysListView32", "", WS_CHILD | LVS_REPORT, {0, 0, 100, 50},
        top.m_hWnd, 7);
    CHeaderWatchingList subclassed;
    ASSERT_TRUE(subclassed.SubclassWindow(hTemplateList));
    EXPECT_EQ(subclassed.m_headers, std::vector<bool> {true});
}

// Keeps its size within the limits it is told to answer.
class CLimitedWnd : public CWnd
{
public:
    // Outer sizes, with sizing frame and caption included; the widget's own limits come out
    // smaller by those parts.
    POINT m_minimum {200, 150};
    POINT m_maximum {400, 300};
    int m_iAsked = 0;

protected:
    // lParam carries a pointer to the caller's structure. Just the two tracking sizes are
    // overwritten, and the other fields keep what the caller put there.
    LRESULT OnGetMinMaxInfo(WPARAM, LPARAM lParam)
    {
        ++m_iAsked;
        auto* pInfo = reinterpret_cast<MINMAXINFO*>(lParam);
        pInfo->ptMinTrackSize = m_minimum;
        pInfo->ptMaxTrackSize = m_maximum;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLimitedWnd, CWnd)
ON_MESSAGE(WM_GETMINMAXINFO, OnGetMinMaxInfo)
END_MESSAGE_MAP()

TEST_F(UiWindowTest, AWindowWithASizingFrameKeepsTheTrackingSizesItAnswers)
{
    CLimitedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE,
        {10, 10, 310, 260}, nullptr, 0));
    EXPECT_GT(wnd.m_iAsked, 0);
    // The sizes count the sizing frame and the caption, which the window
    // manager draws outside the window here: 2 x 4 across, 2 x 4 + 22 down.
    ASSERT_EQ(2 * GetSystemMetrics(SM_CXSIZEFRAME), 8);
    // Asserted first because the expected sizes below are worked out with 8 across and 30 down;
    // other metrics would make them meaningless.
    ASSERT_EQ(2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION), 30);
    // The bounds hold for the user's dragging and for moves alike.
    EXPECT_EQ(WidgetOf(wnd)->minimumSize(), QSize(192, 120));
    // The maximum 400 by 300 less 8 and 30 gives 392 by 270, as the minimum 200 by 150 gives 192
    // by 120.
    EXPECT_EQ(WidgetOf(wnd)->maximumSize(), QSize(392, 270));
    struct Case
    {
        SIZE asked;
        SIZE taken;
    };
    // One size below the minimum, one above the maximum and one between them, which must be taken
    // unchanged.
    for (const Case& c : {Case {{100, 100}, {192, 120}}, Case {{500, 500}, {392, 270}}, Case {{250, 200}, {250, 200}}}) {
        wnd.MoveWindow(10, 10, c.asked.cx, c.asked.cy);
        RECT rect;
        wnd.GetWindowRect(&rect);
        EXPECT_EQ(rect.Width(), c.taken.cx) << c.asked.cx;
        EXPECT_EQ(rect.Height(), c.taken.cy) << c.asked.cy;
    }
    // A new answer counts from the next change of size.
    wnd.m_minimum = {300, 250};
    // 260 by 210 would fit the old limits, so the result shows that the window was asked again:
    // the new minimum 300 by 250, less 8 and 30, raises it to 292 by 220.
    wnd.SetWindowPos(nullptr, 0, 0, 260, 210, SWP_NOMOVE | SWP_NOZORDER);
    RECT rect;
    wnd.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 292);
    EXPECT_EQ(rect.Height(), 220);

    // A pop-up without a sizing frame is never asked.
    CLimitedWnd popup;
    // 50 by 50 is far below the minimum this class would answer, so a limit applied by mistake
    // would show in the size as well as in the count.
    ASSERT_TRUE(popup.CreateEx(0, "ZdTestWindow", "", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, nullptr, 0));
    popup.MoveWindow(0, 0, 60, 60);
    EXPECT_EQ(popup.m_iAsked, 0);
    popup.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 60);
}

TEST_F(UiWindowTest, SubclassWindowBindsAnObjectToAWindowWithoutOne)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "ZdTestWindow", "", 0, kTopRect, nullptr, 0));
    // Creates a bare window with no object, which is what SubclassWindow needs to succeed.
    const HWND hWnd = CWindowRecord::Create(0, "Static", "", WS_CHILD, {0, 0, 10, 10}, top.m_hWnd, 77);
    ASSERT_NE(hWnd, kNoWindow);
    CSubclassWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    EXPECT_TRUE(wnd.m_bPreSubclassed);
    EXPECT_EQ(top.GetDlgItem(77), &wnd);
    CSubclassWnd second;
    // A window has at most one object. The second is refused while the first is attached and
    // accepted at the end, after UnsubclassWindow has let go.
    EXPECT_FALSE(second.SubclassWindow(hWnd));
    ASSERT_TRUE(PostMessage(hWnd, WM_APP, 0, 0));
    PumpUntilIdle();
    EXPECT_EQ(wnd.m_iApps, 1);
    // Gives the handle back and leaves the window alive, so another object can take it over.
    EXPECT_EQ(wnd.UnsubclassWindow(), hWnd);
    ASSERT_TRUE(second.SubclassWindow(hWnd));
}

} // namespace
} // namespace Zeq::Platform

namespace Zeq::Platform {
namespace {

// Swallows Escape for itself and its children before they see it.
class CEscapeEater : public CWnd
{
public:
    int m_iEaten = 0;
    // True means the message is used up and goes no further; false lets it travel on to the window
    // it was meant for. Key releases are not tested here, so the release of Escape still gets
    // through.
    bool PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
            ++m_iEaten;
            return true;
        }
        return false;
    }
};

// Records key messages as the edit gets them.
class CKeyEdit : public CWnd
{
public:
    std::vector<TWndSeen> m_seen;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded first and then passed on, so the edit goes on working and its text can be
        // checked too.
        if (uiMsg == WM_KEYDOWN || uiMsg == WM_KEYUP || uiMsg == WM_CHAR)
            m_seen.push_back({uiMsg, wParam, lParam});
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

TEST_F(UiWindowTest, KeysArriveAsVirtualKeysAndCharactersAndAParentMayTranslateThemFirst)
{
    CEscapeEater top;
    ASSERT_TRUE(top.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, kTopRect, nullptr, 0));
    CKeyEdit edit;
    ASSERT_TRUE(edit.Create("Edit", "", WS_CHILD | WS_VISIBLE, {10, 10, 200, 30}, &top, 3));
    QTest::keyClick(WidgetOf(edit), 'a');
    QTest::keyClick(WidgetOf(edit), Qt::Key_Escape);
    QTest::keyClick(WidgetOf(edit), Qt::Key_Left);
    const LPARAM kDown = 1;
    // Repeat count 1 in the low word, with bits 30 and 31 set: the key was down before and is now
    // being released.
    const LPARAM kUp = static_cast<LPARAM>(0xC0000001u);
    // Virtual keys of letters are upper case, so 'a' gives 'A' for down and up, with the typed 'a'
    // in WM_CHAR between them. Escape shows its release alone because the parent ate the press,
    // and Left makes no character.
    EXPECT_EQ(edit.m_seen,
        (std::vector<TWndSeen> {{WM_KEYDOWN, 'A', kDown}, {WM_CHAR, 'a', kDown}, {WM_KEYUP, 'A', kUp},
            {WM_KEYUP, VK_ESCAPE, kUp}, {WM_KEYDOWN, VK_LEFT, kDown}, {WM_KEYUP, VK_LEFT, kUp}}));
    EXPECT_EQ(top.m_iEaten, 1);
    EXPECT_EQ(edit.GetWindowText(), "a");
}


// Erases blue, then paints its left half red.
class CErasingWnd : public CWnd
{
public:
    std::vector<CDC*> m_erased;

protected:
    // Keeps the DC's address so the test can tell whether erasing used the DC that painting uses.
    // True says the background is done.
    bool OnEraseBkgnd(CDC* pDC)
    {
        m_erased.push_back(pDC);
        RECT client;
        GetClientRect(&client);
        pDC->FillSolidRect(client, RGB(0, 0, 255));
        return true;
    }
    // Constructing the CPaintDC brings the erase with it, on the same DC. The blue is therefore
    // down before the red is drawn over the left half; for a client 300 wide that is x 0 to 149.
    void OnPaint()
    {
        CPaintDC dc(this);
        m_painted = &dc;
        RECT client;
        GetClientRect(&client);
        client.right /= 2;
        dc.FillSolidRect(client, RGB(255, 0, 0));
    }
    DECLARE_MESSAGE_MAP()

public:
    // Good for comparing addresses only: the DC is a local of OnPaint and is gone once that
    // returns, so this must not be dereferenced.
    const CDC* m_painted = nullptr;
};

BEGIN_MESSAGE_MAP(CErasingWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

// Paints its client area green, then a sprite with a magenta key through
// the three transparent blits straight onto the paint DC.
class CSpriteWnd : public CWnd
{
public:
    static constexpr COLORREF kGreen = RGB(0, 160, 40);
    static constexpr COLORREF kYellow = RGB(250, 200, 10);

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, kGreen);
        CDC sprite;
        CDC mask;
        sprite.CreateCompatibleDC(&dc);
        mask.CreateCompatibleDC(&dc);
        CBitmap spriteBits;
        CBitmap maskBits;
        // Created without initial pixels, so the contents are undefined until filled. That is why
        // both bitmaps are filled completely before the smaller square is drawn.
        spriteBits.CreateBitmap(20, 20, 1, 32, nullptr);
        maskBits.CreateBitmap(20, 20, 1, 32, nullptr);
        CBitmap* pOldSprite = sprite.SelectObject(&spriteBits);
        CBitmap* pOldMask = mask.SelectObject(&maskBits);
        sprite.FillSolidRect({0, 0, 20, 20}, RGB(255, 0, 255));
        sprite.FillSolidRect({5, 5, 15, 15}, kYellow);
        // White keeps what is already on the target, black clears it to make room for the sprite's
        // own pixels.
        mask.FillSolidRect({0, 0, 20, 20}, RGB(255, 255, 255));
        mask.FillSolidRect({5, 5, 15, 15}, RGB(0, 0, 0));
        // XOR, AND with the mask, XOR again. Under the key, green (0, 160, 40) becomes (255, 160,
        // 215), the white mask keeps it, and the second XOR restores the green. Under the square
        // the black mask leaves 0, and XOR with yellow gives yellow. The blits must run in this
        // order, and a failed one skips the rest and leaves m_bDrawn false.
        m_bDrawn = dc.BitBlt(30, 30, 20, 20, &sprite, 0, 0, SRCINVERT)
            && dc.BitBlt(30, 30, 20, 20, &mask, 0, 0, SRCAND) && dc.BitBlt(30, 30, 20, 20, &sprite, 0, 0, SRCINVERT);
        // The bitmaps were declared after the DCs and so are destroyed before them; they must be
        // selected out first.
        sprite.SelectObject(pOldSprite);
        mask.SelectObject(pOldMask);
    }
    DECLARE_MESSAGE_MAP()

public:
    bool m_bDrawn = false;
};

BEGIN_MESSAGE_MAP(CSpriteWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(UiWindowTest, KeyColourBlitsOnThePaintDcShowTheWindowUnderTheKey)
{
    CSpriteWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, kTopRect, nullptr, 0));
    // Grabbing renders the widget, which runs OnPaint, so m_bDrawn is worth checking only after
    // this line.
    const QImage pixels = WidgetOf(wnd)->grab().toImage();
    EXPECT_TRUE(wnd.m_bDrawn);
    const QColor green(0, 160, 40);
    const QColor yellow(250, 200, 10);
    // The sprite lands at 30 and its yellow square starts 5 further in, covering 35 to 44 both
    // ways. The points test either side of those edges, such as 44 yellow and 45 green, and one
    // point clear of the sprite.
    for (const auto& [x, y, colour] : {std::tuple {31, 31, green}, std::tuple {34, 40, green}, std::tuple {36, 36, yellow},
             std::tuple {44, 44, yellow}, std::tuple {45, 45, green}, std::tuple {49, 49, green},
             std::tuple {60, 60, green}}) {
        EXPECT_EQ(pixels.pixelColor(x, y), colour) << x << "," << y;
        // The raster operations must not disturb the alpha channel either; the result has to stay
        // opaque.
        EXPECT_EQ(pixels.pixelColor(x, y).alpha(), 255);
    }
    wnd.DestroyWindow();
}

TEST_F(UiWindowTest, ThePaintDcIsErasedThroughTheWindowBeforeThePaintDrawsOnIt)
{
    CErasingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, kTopRect, nullptr, 0));
    const QImage pixels = WidgetOf(wnd)->grab().toImage();
    ASSERT_FALSE(wnd.m_erased.empty());
    // The window may have been painted more than once, so the latest erase is compared with the
    // latest paint.
    EXPECT_EQ(wnd.m_erased.back(), wnd.m_painted);
    EXPECT_EQ(pixels.pixelColor(10, 10), QColor(255, 0, 0));
    // The client is 300 wide and red ends at 150, so x 10 lies in the painted half and x 250 still
    // shows the erased blue.
    EXPECT_EQ(pixels.pixelColor(250, 150), QColor(0, 0, 255));
    wnd.DestroyWindow();
}

// A framed window is put where its rectangle is read back, shown or not:
// a place saved and restored never creeps by the frame.
TEST_F(UiWindowTest, AFramedWindowIsMovedToTheRectangleItReadsBack)
{
    // Run hidden and shown, since a frame drawn by the window manager may come into play only once
    // the window is on screen.
    for (const DWORD dwShown : {DWORD {0}, WS_VISIBLE}) {
        CWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", WS_CAPTION | WS_THICKFRAME | dwShown, kTopRect, nullptr, 0));
        PumpUntilIdle();
        constexpr RECT kPlace {120, 80, 520, 380};
        ASSERT_TRUE(wnd.MoveWindow(kPlace, false));
        // Lets pending window events run before reading back, so a late correction of the position
        // would be caught.
        PumpUntilIdle();
        RECT placed;
        wnd.GetWindowRect(&placed);
        EXPECT_EQ(placed, kPlace) << dwShown;
    }
}

} // namespace
} // namespace Zeq::Platform
