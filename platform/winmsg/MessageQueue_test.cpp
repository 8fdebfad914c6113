/*
 * Checks the order, wake-up, quit and timer behaviour of the calling thread's message queue
 * through a recording window. Messages reach it by PostMessage or, for the sent lane, from a
 * short-lived second thread, because a send from the window's own thread would run the procedure
 * directly and bypass the queue. The tests then pump by hand and compare the recorded wParam
 * values with an expected string. Creating windows, pumping and destroying them stay on the test's
 * thread.
 */
#include "platform/winmsg/MessageQueue.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <thread>

#include "platform/TickSource.h"
#include "platform/winmsg/TestWindow.h"

namespace Zeq::Platform {
namespace {

constexpr UINT kMsg = WM_APP + 7;

bool IsReadable(int fd)
{
    // The zero timeout makes this a snapshot, and nothing is read from fd, so asking leaves its
    // state as it was.
    pollfd entry {fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// Sends from another thread, which puts the message on the sent lane.
void SendFromOtherThread(HWND hWnd, WPARAM wParam)
{
    std::thread sender([&] { EXPECT_TRUE(SendNotifyMessage(hWnd, kMsg, wParam, 0)); });
    // Joining here means the message is already queued when the call returns, so the tests can
    // rely on a fixed order.
    sender.join();
}

std::string Order(const CRecordingWindow& window)
{
    // The ids run together without a separator, so only one-digit wParam values stay unambiguous.
    std::string sOrder;
    for (const TReceived& received : window.Received())
        sOrder += std::to_string(received.wParam);
    return sOrder;
}

class MessageQueueTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A test that destroys the window itself sets m_hWnd to kNoWindow, since a second destroy
        // would return false and fail here.
        if (m_hWnd != kNoWindow) {
            EXPECT_TRUE(DestroyWindowHandle(m_hWnd));
        }
    }
    CMessageQueue& Queue() { return CMessageQueue::ForCurrentThread(); }
    CRecordingWindow m_window;
    // Initialised after m_window, whose procedure it binds, so the two declarations must keep this
    // order.
    HWND m_hWnd = CreateWindowHandle(m_window);
};

TEST_F(MessageQueueTest, SentMessagesGoBeforePostedOnesAlsoInANestedPump)
{
    // wParam 9 is the posted message whose handler pumps.
    m_window.m_hook = [&](UINT, WPARAM wParam, LPARAM, TPayloadPtr&) {
        // The window records a message before it runs the hook, so 9 appears ahead of 5, 4 and 6.
        if (wParam == 9) {
            SendFromOtherThread(m_hWnd, 5);
            ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 6, 0));
            Queue().PumpPending();
        }
    };
    ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 1, 0));
    SendFromOtherThread(m_hWnd, 2);
    ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 9, 0));
    SendFromOtherThread(m_hWnd, 3);
    ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 4, 0));

    EXPECT_TRUE(Queue().PumpOne(false));
    EXPECT_EQ(Order(m_window), "2");
    Queue().PumpPending();
    // Inside 9's handler: the new sent 5 first, then the posted 4 and 6.
    EXPECT_EQ(Order(m_window), "2319546");
}

TEST_F(MessageQueueTest, PumpPendingLeavesWhatHandlersPostForTheNextPump)
{
    m_window.m_hook = [&](UINT, WPARAM wParam, LPARAM, TPayloadPtr&) {
        if (wParam < 3) {
            ASSERT_TRUE(PostMessage(m_hWnd, kMsg, wParam + 1, 0));
        }
    };
    ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 1, 0));
    // The handler of 1 posts 2, that of 2 posts 3 and that of 3 posts nothing, which gives the
    // counts 1, 1, 1 and 0.
    EXPECT_EQ(Queue().PumpPending(), 1u);
    EXPECT_EQ(Queue().PumpPending(), 1u);
    EXPECT_EQ(Queue().PumpPending(), 1u);
    EXPECT_EQ(Queue().PumpPending(), 0u);
    EXPECT_EQ(Order(m_window), "123");
}

TEST_F(MessageQueueTest, WakeFdIsReadableExactlyWhileWorkWaits)
{
    const int fd = Queue().WakeFd();
    ASSERT_GE(fd, 0);
    Queue().PumpPending();
    EXPECT_FALSE(IsReadable(fd));

    ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 1, 0));
    ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 2, 0));
    EXPECT_TRUE(IsReadable(fd));
    EXPECT_TRUE(Queue().PumpOne(false));
    // One of the two posts still waits, so serving a single message must not clear the descriptor.
    EXPECT_TRUE(IsReadable(fd));
    EXPECT_TRUE(Queue().PumpOne(false));
    EXPECT_FALSE(IsReadable(fd));

    SendFromOtherThread(m_hWnd, 3);
    EXPECT_TRUE(IsReadable(fd));
    EXPECT_EQ(Queue().PumpPending(), 1u);
    EXPECT_FALSE(IsReadable(fd));

    // A message that goes with its window leaves nothing to wake for.
    CRecordingWindow other;
    const HWND hOther = CreateWindowHandle(other);
    ASSERT_TRUE(PostMessage(hOther, kMsg, 4, 0));
    EXPECT_TRUE(IsReadable(fd));
    EXPECT_TRUE(DestroyWindowHandle(hOther));
    EXPECT_FALSE(IsReadable(fd));

    Queue().PostQuit(0);
    EXPECT_TRUE(IsReadable(fd));
    EXPECT_EQ(Queue().RunUntilQuit(), 0);
    EXPECT_FALSE(IsReadable(fd));
    EXPECT_EQ(Order(m_window), "123");
}

TEST_F(MessageQueueTest, QuitEndsTheLoopWithItsCodeAfterTheMessagesBeforeIt)
{
    ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 1, 0));
    ASSERT_TRUE(PostMessage(m_hWnd, kMsg, 2, 0));
    Queue().PostQuit(7);
    EXPECT_EQ(Queue().RunUntilQuit(), 7);
    EXPECT_EQ(Order(m_window), "12");

    // From another thread while the loop waits, after a message of its own.
    CMessageQueue& queue = Queue();
    // Uses the reference taken above, because ForCurrentThread inside the lambda would give the
    // other thread's own queue.
    std::thread other([&] {
        EXPECT_TRUE(SendNotifyMessage(m_hWnd, kMsg, 3, 0));
        queue.PostQuit(-2);
    });
    EXPECT_EQ(Queue().RunUntilQuit(), -2);
    other.join();
    EXPECT_EQ(Order(m_window), "123");
    // The request was used up.
    EXPECT_FALSE(Queue().PumpOne(false));
}

TEST_F(MessageQueueTest, TimersFireByTheTickSourceWithoutBursts)
{
    CTestTickSource clock(1000);
    const CScopedTickSource useClock(clock);
    EXPECT_EQ(Queue().GetTimerWaitMs(), kInfinite);
    ASSERT_TRUE(SetTimer(m_hWnd, 5, 100));
    ASSERT_TRUE(SetTimer(m_hWnd, 6, 0));
    EXPECT_EQ(Queue().GetTimerWaitMs(), 10u);

    struct TStep
    {
        uint64_t uiAdvanceMs;
        const char* pszFired;
    };
    // Timer 6 counts 0 ms as 10 ms; a late pump gives one tick per timer.
    const TStep steps[] = {{9, ""}, {1, "6"}, {89, "6"}, {1, "5"}, {350, "65"}, {0, ""}};
    std::string sAll;
    // From 1000, timer 5 is due at 1100 and timer 6 at 1010. The pump at 1099 serves 6 once and
    // re-arms it for 1109, so at 1100 only 5 fires. At 1450 both are overdue, from 1109 and 1200,
    // and each fires once.
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.uiAdvanceMs);
        const size_t uiBefore = m_window.Received().size();
        clock.Advance(step.uiAdvanceMs);
        Queue().PumpPending();
        std::string sFired;
        for (size_t i = uiBefore; i < m_window.Received().size(); ++i) {
            EXPECT_EQ(m_window.Received()[i].uiMsg, WM_TIMER);
            sFired += std::to_string(m_window.Received()[i].wParam);
        }
        EXPECT_EQ(sFired, step.pszFired);
    }

    // Setting again re-arms from now; a killed timer stays quiet.
    ASSERT_TRUE(SetTimer(m_hWnd, 5, 200));
    EXPECT_TRUE(KillTimer(m_hWnd, 6));
    EXPECT_FALSE(KillTimer(m_hWnd, 6));
    EXPECT_EQ(Queue().GetTimerWaitMs(), 200u);
    // Set at 1450, timer 5 is now due at 1650: nothing comes at 1649 and one tick at 1650.
    clock.Advance(199);
    EXPECT_EQ(Queue().PumpPending(), 0u);
    clock.Advance(1);
    EXPECT_EQ(Queue().GetTimerWaitMs(), 0u);
    EXPECT_EQ(Queue().PumpPending(), 1u);

    // Timers end with their window.
    EXPECT_TRUE(DestroyWindowHandle(m_hWnd));
    m_hWnd = kNoWindow;
    EXPECT_EQ(Queue().GetTimerWaitMs(), kInfinite);
}

} // namespace
} // namespace Zeq::Platform
