#include "platform/audio/DeviceWatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TickSource.h"
#include "platform/winmsg/MessageQueue.h"

namespace Zeq::Platform::Audio {
namespace {

class CFakeCards : public ISoundCardList
{
public:
    std::vector<std::string> GetCards() override { return cards; }
    std::vector<std::string> cards {"0 PCH"};
};

// Counts the device-change messages it gets.
class CTarget : public IWindowProc
{
public:
    void WindowProc(HWND, UINT uiMsg, WPARAM, LPARAM, TPayloadPtr&) override
    {
        if (uiMsg == RegisterWindowMessage(kDeviceChangeMessageName))
            ++iChanges;
    }
    int iChanges = 0;
};

class DeviceWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override { hTarget = CreateWindowHandle(target); }
    void TearDown() override { DestroyWindowHandle(hTarget); }
    // One poll period on the test clock, its timer and messages served.
    void NextPoll()
    {
        clock.Advance(CDeviceWatcher::kPollMs);
        CMessageQueue::ForCurrentThread().PumpPending();
        CMessageQueue::ForCurrentThread().PumpPending();
    }

    CTestTickSource clock {1000};
    CScopedTickSource useClock {clock};
    CFakeCards cards;
    CTarget target;
    HWND hTarget = kNoWindow;
};

// A card that comes and then goes tells the window once each; polls that
// find the same list tell nothing.
TEST_F(DeviceWatcherTest, EachChangeOfTheCardsIsToldOnce)
{
    CDeviceWatcher watcher(cards, hTarget);
    NextPoll();
    NextPoll();
    EXPECT_EQ(target.iChanges, 0);
    cards.cards.push_back("1 USB Headset");
    NextPoll();
    EXPECT_EQ(target.iChanges, 1);
    NextPoll();
    EXPECT_EQ(target.iChanges, 1);
    cards.cards.pop_back();
    NextPoll();
    NextPoll();
    EXPECT_EQ(target.iChanges, 2);
}

// Without the watcher's timer nothing polls; a poll by hand tells.
TEST_F(DeviceWatcherTest, APollByHandTellsAndTheTimerGoesWithTheWatcher)
{
    {
        CDeviceWatcher watcher(cards, hTarget);
        cards.cards = {"0 PCH", "2 HDMI"};
        EXPECT_TRUE(watcher.Poll());
        EXPECT_FALSE(watcher.Poll());
    }
    cards.cards = {};
    NextPoll();
    EXPECT_EQ(target.iChanges, 1);
}

// Only the first cards count: a list longer than the cap changes nothing
// past it.
TEST_F(DeviceWatcherTest, CardsPastTheCapAreNotLookedAt)
{
    cards.cards.clear();
    for (size_t i = 0; i < kMaxSoundCards + 6; ++i)
        cards.cards.push_back(std::to_string(i) + " card");
    CDeviceWatcher watcher(cards, hTarget);
    cards.cards.push_back("99 one more");
    EXPECT_FALSE(watcher.Poll());
    cards.cards[kMaxSoundCards - 1] = "63 another";
    EXPECT_TRUE(watcher.Poll());
}

TEST(AlsaSoundCardListTest, ReadsWithoutFailingAndWithinTheCap)
{
    const std::vector<std::string> cards = CreateAlsaSoundCardList()->GetCards();
    EXPECT_LE(cards.size(), kMaxSoundCards);
}

} // namespace
} // namespace Zeq::Platform::Audio
