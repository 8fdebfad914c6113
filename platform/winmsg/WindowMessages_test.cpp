/*
 * Exercises handles, sending, posting, payload ownership and registered names across real threads.
 * Counted payloads report their destruction to a board, so a test can prove that a record was
 * freed exactly once whether it was handled, refused, dropped with its window or left behind by an
 * ended thread. Recording windows show what arrived, and latches fix the order between threads
 * where a test needs it. A board has to outlive its payloads, which hold a reference to it.
 */
#include "platform/winmsg/WindowMessages.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/RegisteredMessages.h"
#include "platform/winmsg/TestWindow.h"

namespace Zeq::Platform {
namespace {

constexpr UINT kWindowMessagesMsg = WM_APP + 5;

// A flag that one thread raises and another waits for, with a generous bound.
class CLatch
{
public:
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }
    // The flag stays raised, so an Open that comes before the Wait is not lost. False means 30
    // seconds passed without it.
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
};

TEST(WindowMessages, ManySendersKeepTheirOrderAndEveryPayloadIsFreedOnce)
{
    constexpr size_t kSenders = 4;
    constexpr size_t kPerSender = 10000;
    // Sent after the receiver stopped pumping: freed when its thread ends.
    constexpr size_t kLeftQueued = 100;
    constexpr size_t kPerSenderIds = kPerSender + kLeftQueued;
    // Sender s owns the ids from s * 10100 to s * 10100 + 10099, 40400 in all, so no two payloads
    // share a counter.
    CFreeBoard board(kSenders * kPerSenderIds);

    std::atomic<HWND> hWnd {kNoWindow};
    CLatch windowReady, receivedAll, leftQueuedSent;
    // These plain variables belong to the receiver thread while it runs; the test reads them only
    // after the join.
    std::vector<size_t> nextSeq(kSenders, 0);
    size_t uiOutOfOrder = 0;
    size_t uiReceived = 0;
    std::vector<TPayloadPtr> kept;

    std::thread receiver([&] {
        CRecordingWindow window;
        window.m_hook = [&](UINT, WPARAM wParam, LPARAM lParam, TPayloadPtr& pPayload) {
            const size_t uiSender = wParam;
            if (static_cast<size_t>(lParam) != nextSeq[uiSender])
                ++uiOutOfOrder;
            // Continues from the number that came, so one gap is not counted again for each later
            // message.
            nextSeq[uiSender] = static_cast<size_t>(lParam) + 1;
            // Every tenth record is kept by the receiver; the rest the layer frees.
            if (lParam % 10 == 0)
                kept.push_back(std::move(pPayload));
            ++uiReceived;
        };
        hWnd = CreateWindowHandle(window);
        windowReady.Open();
        // The loop ends after 40000 messages and this thread does not pump again. Waiting for
        // leftQueuedSent then keeps the window alive while the remaining 400 are queued, to be
        // freed when the thread ends.
        while (uiReceived < kSenders * kPerSender)
            CMessageQueue::ForCurrentThread().PumpOne(true);
        receivedAll.Open();
        leftQueuedSent.Wait();
    });
    ASSERT_TRUE(windowReady.Wait());

    std::vector<std::thread> senders;
    std::atomic<size_t> uiRefused {0};
    for (size_t s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (size_t i = 0; i < kPerSender; ++i) {
                if (!SendNotifyMessage(hWnd, kWindowMessagesMsg, s, static_cast<LPARAM>(i), MakeCounted(board, s * kPerSenderIds + i)))
                    ++uiRefused;
            }
        });
    }
    for (auto& sender : senders)
        sender.join();
    // The receiver has left its loop before the extra messages are sent, so none of them can reach
    // the procedure.
    ASSERT_TRUE(receivedAll.Wait());
    for (size_t s = 0; s < kSenders; ++s) {
        for (size_t i = kPerSender; i < kPerSenderIds; ++i)
            EXPECT_TRUE(SendNotifyMessage(hWnd, kWindowMessagesMsg, s, static_cast<LPARAM>(i), MakeCounted(board, s * kPerSenderIds + i)));
    }
    leftQueuedSent.Open();
    receiver.join();

    EXPECT_EQ(uiRefused, 0u);
    EXPECT_EQ(uiOutOfOrder, 0u);
    // Sequence numbers 0, 10 and so on up to 9990 give 1000 kept records per sender, 4000
    // together.
    EXPECT_EQ(kept.size(), kSenders * kPerSender / 10);
    // The procedure moved these out, so neither the layer nor the end of the receiver thread may
    // have freed them.
    for (const auto& pPayload : kept)
        EXPECT_EQ(board.Frees(static_cast<TCountedPayload&>(*pPayload).uiId), 0);
    kept.clear();
    EXPECT_TRUE(board.AllFreedOnce(kSenders * kPerSenderIds));
    EXPECT_FALSE(IsWindow(hWnd));
}

TEST(WindowMessages, SendRunsAtOnceOnTheOwnThreadAndNeverWaitsForAnotherThread)
{
    CRecordingWindow own;
    const HWND hOwn = CreateWindowHandle(own);
    ASSERT_TRUE(SendNotifyMessage(hOwn, kWindowMessagesMsg, 1, 2));
    ASSERT_EQ(own.Received().size(), 1u);
    EXPECT_EQ(own.Received()[0].wParam, 1u);
    // A post waits for the pump, also on the own thread.
    ASSERT_TRUE(PostMessage(hOwn, kWindowMessagesMsg, 3, 4));
    EXPECT_EQ(own.Received().size(), 1u);
    EXPECT_EQ(CMessageQueue::ForCurrentThread().PumpPending(), 1u);
    EXPECT_EQ(own.Received().size(), 2u);
    EXPECT_TRUE(DestroyWindowHandle(hOwn));

    // The other thread's handler blocks until the second send has returned.
    CLatch ready, inHandler, release;
    std::atomic<HWND> hOther {kNoWindow};
    std::thread owner([&] {
        CRecordingWindow window;
        window.m_hook = [&](UINT, WPARAM wParam, LPARAM, TPayloadPtr&) {
            if (wParam == 1) {
                inHandler.Open();
                release.Wait();
            }
        };
        hOther = CreateWindowHandle(window);
        ready.Open();
        // The window counts a message before its hook runs, but PumpOne returns after the hook, so
        // the owner leaves only when the second handler is done.
        while (window.Received().size() < 2)
            CMessageQueue::ForCurrentThread().PumpOne(true);
    });
    ASSERT_TRUE(ready.Wait());
    ASSERT_TRUE(SendNotifyMessage(hOther, kWindowMessagesMsg, 1, 0));
    ASSERT_TRUE(inHandler.Wait());
    // The owner is still blocked in the handler of message 1, so a send that waited for it would
    // hold up the release below.
    EXPECT_TRUE(SendNotifyMessage(hOther, kWindowMessagesMsg, 2, 0));
    release.Open();
    owner.join();
}

// Returns a live window whose slot is the one hOld had.
HWND CreateInSlotOf(HWND hOld, IWindowProc& proc)
{
    // hOld must be destroyed already, since a live slot is not on the free list and the loop would
    // never meet it. With slots 3 and 7 free and 7 wanted, the first window takes 3, its
    // destruction puts 3 behind 7, and the second window takes 7.
    HWND hWnd = CreateWindowHandle(proc);
    // Freed slots come back oldest first, so this ends within the free list.
    while (hWnd != kNoWindow && (hWnd & 0xFFFFu) != (hOld & 0xFFFFu)) {
        DestroyWindowHandle(hWnd);
        hWnd = CreateWindowHandle(proc);
    }
    return hWnd;
}

TEST(WindowMessages, DeadHandlesRefuseTheMessageAndFreeThePayload)
{
    CRecordingWindow first, second;
    const HWND hOld = CreateWindowHandle(first);
    ASSERT_NE(hOld, kNoWindow);
    ASSERT_TRUE(DestroyWindowHandle(hOld));
    const HWND hNew = CreateInSlotOf(hOld, second);
    ASSERT_NE(hNew, kNoWindow);
    ASSERT_NE(hNew, hOld);

    struct TCase
    {
        const char* pszName;
        HWND hWnd;
    };
    const TCase cases[] = {
        {"destroyed, slot reused", hOld},
        {"none", kNoWindow},
        {"slot never used", 0x0001FFFEu},
        {"live slot, generation not yet given", (hNew & 0xFFFFu) | ((hNew + 0x10000u) & 0xFFFF0000u)},
    };
    // The last case raises the generation by one and keeps the slot, as 0x00020003 becomes
    // 0x00030003. Slot 65534 of the case before it would exist only after that many windows had
    // been alive at once, because the table grows only when no slot is free.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFreeBoard board(2);
        EXPECT_FALSE(IsWindow(c.hWnd));
        EXPECT_FALSE(SendNotifyMessage(c.hWnd, kWindowMessagesMsg, 0, 0, MakeCounted(board, 0)));
        EXPECT_FALSE(PostMessage(c.hWnd, kWindowMessagesMsg, 0, 0, MakeCounted(board, 1)));
        EXPECT_TRUE(board.AllFreedOnce(2));
        EXPECT_FALSE(DestroyWindowHandle(c.hWnd));
    }
    // Had a refused message been queued after all, this pump would bring it out.
    CMessageQueue::ForCurrentThread().PumpPending();
    EXPECT_TRUE(first.Received().empty());
    EXPECT_TRUE(second.Received().empty());
    EXPECT_TRUE(IsWindow(hNew));
    EXPECT_TRUE(DestroyWindowHandle(hNew));
}

TEST(WindowMessages, DestroyingAWindowFreesItsQueuedPayloadsAndSparesOthers)
{
    CRecordingWindow doomed, kept;
    const HWND hDoomed = CreateWindowHandle(doomed);
    const HWND hKept = CreateWindowHandle(kept);
    CFreeBoard board(4);
    // Sent from another thread so that they wait on the sent lane; from this thread the procedure
    // would run at once. With the posts below, each window has one message on each lane.
    std::thread sender([&] {
        EXPECT_TRUE(SendNotifyMessage(hDoomed, kWindowMessagesMsg, 0, 0, MakeCounted(board, 0)));
        EXPECT_TRUE(SendNotifyMessage(hKept, kWindowMessagesMsg, 1, 0, MakeCounted(board, 1)));
    });
    sender.join();
    EXPECT_TRUE(PostMessage(hDoomed, kWindowMessagesMsg, 2, 0, MakeCounted(board, 2)));
    EXPECT_TRUE(PostMessage(hKept, kWindowMessagesMsg, 3, 0, MakeCounted(board, 3)));

    EXPECT_TRUE(DestroyWindowHandle(hDoomed));
    // Checked before any pump, so the destroy itself must have freed the payloads of both lanes.
    EXPECT_EQ(board.Frees(0), 1);
    EXPECT_EQ(board.Frees(2), 1);
    EXPECT_EQ(board.Frees(1), 0);
    EXPECT_EQ(CMessageQueue::ForCurrentThread().PumpPending(), 2u);
    EXPECT_TRUE(doomed.Received().empty());
    ASSERT_EQ(kept.Received().size(), 2u);
    EXPECT_TRUE(board.AllFreedOnce(4));
    EXPECT_TRUE(DestroyWindowHandle(hKept));
}

TEST(WindowMessages, OnlyTheOwnThreadDestroysAWindowOrSetsItsTimers)
{
    CRecordingWindow window;
    const HWND hWnd = CreateWindowHandle(window);
    // The handle is live, so only the calling thread can be the reason for these three refusals.
    std::thread other([&] {
        EXPECT_FALSE(DestroyWindowHandle(hWnd));
        EXPECT_FALSE(SetTimer(hWnd, 1, 100));
        EXPECT_FALSE(KillTimer(hWnd, 1));
    });
    other.join();
    EXPECT_TRUE(IsWindow(hWnd));
    EXPECT_TRUE(DestroyWindowHandle(hWnd));
}

TEST(WindowMessages, AWindowWhoseThreadEndedRefusesMessages)
{
    CFreeBoard board(3);
    HWND hWnd = kNoWindow;
    std::thread owner([&] {
        // The handle is not destroyed explicitly and ends with the thread; a static procedure
        // outlives it.
        static CRecordingWindow window;
        hWnd = CreateWindowHandle(window);
        EXPECT_TRUE(PostMessage(hWnd, kWindowMessagesMsg, 0, 0, MakeCounted(board, 0)));
        std::thread sender([&] { EXPECT_TRUE(SendNotifyMessage(hWnd, kWindowMessagesMsg, 0, 0, MakeCounted(board, 1))); });
        sender.join();
    });
    owner.join();
    // One message waited on each lane and neither was pumped, so the end of the thread must have
    // freed both.
    EXPECT_EQ(board.Frees(0), 1);
    EXPECT_EQ(board.Frees(1), 1);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_FALSE(SendNotifyMessage(hWnd, kWindowMessagesMsg, 0, 0, MakeCounted(board, 2)));
    EXPECT_TRUE(board.AllFreedOnce(3));
}

TEST(WindowMessages, RegisteredMessagesAreOneNumberPerName)
{
    // The table is shared by the whole process and a number depends on earlier registrations, so
    // the checks cover range and equality but no exact value.
    const UINT uiCall = RegisterWindowMessage("ZeriDarevoCallEvent");
    const UINT uiChat = RegisterWindowMessage("ZeriDarevoChatEvent");
    EXPECT_GE(uiCall, kFirstRegisteredMessage);
    EXPECT_LE(uiCall, kLastRegisteredMessage);
    EXPECT_GE(uiChat, kFirstRegisteredMessage);
    EXPECT_NE(uiCall, uiChat);
    EXPECT_EQ(RegisterWindowMessage("ZeriDarevoCallEvent"), uiCall);
    EXPECT_EQ(RegisterWindowMessage("zeridarevocallevent"), uiCall);
    std::thread other([&] { EXPECT_EQ(RegisterWindowMessage("ZeriDarevoChatEvent"), uiChat); });
    other.join();
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(FindRegisteredWindowMessage("ZERIDAREVOCHATEVENT"), uiChat);
    EXPECT_EQ(FindRegisteredWindowMessage("ZeriDarevoNeverRegistered"), 0u);
}

} // namespace
} // namespace Zeq::Platform
