/*
 * Runs one named channel between real processes: the test process holds one side, and child
 * processes started with Go() hold the other. Callbacks append pairs of code and payload to a
 * recorder, and the tests wait on that growing record instead of sleeping. In it, code 0 stands
 * for a connection, 2 for a message and 1 for the end of the connection. The last test needs no
 * child, as it plants a shared memory object under the name that Open will look for.
 */
#include "util/SharedMemoryChannel.h"

#include "platform/TestChild.h"
#include "util/md5/MD5Checksum.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

using TEvent = std::pair<int32_t, std::string>;

class CSharedMemoryChannelRecorder
{
public:
    // The recorder's address comes back as the user value. The bytes are copied by length, so the
    // record doesn't depend on the buffer after the return, and an empty message is stored as "".
    static void Callback(void* pUserValue, int32_t iCode, const uint8_t* pData, uint32_t uiLength)
    {
        auto* pRecorder = static_cast<CSharedMemoryChannelRecorder*>(pUserValue);
        std::lock_guard lock(pRecorder->m_mutex);
        pRecorder->m_events.emplace_back(iCode, std::string(reinterpret_cast<const char*>(pData), uiLength));
        pRecorder->m_changed.notify_all();
    }
    // The first uiCount events, once that many arrived (fewer on time-out).
    std::vector<TEvent> WaitFor(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested under the lock before sleeping, so events that came before the
        // call count too.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_events.size() >= uiCount; });
        // The smaller count keeps the range inside the vector after a time-out; the caller's
        // comparison then fails on the short list.
        return std::vector<TEvent>(m_events.begin(), m_events.begin() + std::min(uiCount, m_events.size()));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TEvent> m_events;
};

// One end of a channel with the record of its callbacks.
struct TParty
{
    bool Open(const std::string& sName, uint32_t& uiSize)
    {
        return channel.Open(sName, uiSize, CSharedMemoryChannelRecorder::Callback, &recorder);
    }

    // Declared before the channel and so destroyed after it: the pointer handed to Open stays
    // valid while the channel is torn down.
    CSharedMemoryChannelRecorder recorder;
    CInterProcessCom channel;
};

// The process id separates simultaneous runs, the test name separates tests. The parent builds the
// name once and the children capture it, because getpid() in a child would give a different one.
std::string UniqueName()
{
    return "channel test " + std::to_string(getpid()) + " "
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

using CChild = Platform::CTestChild;

TEST(SharedMemoryChannelTest, TwoProcessesTalkAThirdGetsNoSideAndAKilledPeerLeaves)
{
    const std::string sName = UniqueName();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Each failing step returns its own exit code, so the parent's Wait() shows where the child
    // stopped.
    CChild peer([&] {
        TParty self;
        // Asks for 64 but must be told 16, the size chosen by the side that opened first.
        uint32_t uiPeerSize = 64;
        if (!self.Open(sName, uiPeerSize))
            return 1;
        if (uiPeerSize != 16)
            return 2;
        if (self.recorder.WaitFor(1) != std::vector<TEvent> {{0, ""}})
            return 3;
        // The second waits until the first has been read.
        if (!self.channel.Send("hello", 5) || !self.channel.Send("queued", 6) || !self.channel.Send("", 0))
            return 4;
        if (self.recorder.WaitFor(2) != std::vector<TEvent> {{0, ""}, {2, "reply"}})
            return 5;
        // Tells the parent that "reply" has arrived, so the kill can't come before the exchange is
        // complete.
        if (write(ready[1], "r", 1) != 1)
            return 6;
        // Keeps the side occupied until SIGKILL arrives; exit code 7 would mean that pause()
        // returned.
        pause();
        return 7;
    });
    // Exit code 0 means that Open was refused, as both sides are taken when this child runs.
    CChild third([&] {
        TParty self;
        uint32_t uiThirdSize = 16;
        return self.Open(sName, uiThirdSize) ? 1 : 0;
    });
    CChild again([&] {
        TParty self;
        uint32_t uiAgainSize = 16;
        if (!self.Open(sName, uiAgainSize))
            return 1;
        if (self.recorder.WaitFor(1) != std::vector<TEvent> {{0, ""}} || !self.channel.Send("again", 5))
            return 2;
        if (self.recorder.WaitFor(2) != std::vector<TEvent> {{0, ""}, {2, "bye"}})
            return 3;
        self.channel.Close();
        return self.recorder.WaitFor(3).back() == TEvent(1, "") ? 0 : 4;
    });
    close(ready[1]);

    CSharedMemoryChannelRecorder recorder;
    CInterProcessCom channel;
    uint32_t uiSize = 16;
    ASSERT_TRUE(channel.Open(sName, uiSize, CSharedMemoryChannelRecorder::Callback, &recorder));
    EXPECT_EQ(uiSize, 16u);
    // An object that is already open refuses a second Open.
    EXPECT_FALSE(channel.Open(sName, uiSize, CSharedMemoryChannelRecorder::Callback, &recorder));
    // Nobody is connected yet, so there is no one to send to.
    EXPECT_FALSE(channel.Send("early", 5));

    ASSERT_TRUE(peer.Go());
    EXPECT_EQ(recorder.WaitFor(4), (std::vector<TEvent> {{0, ""}, {2, "hello"}, {2, "queued"}, {2, ""}}));
    // 21 bytes don't fit a channel opened with 16.
    EXPECT_FALSE(channel.Send(std::string(21, 'x').data(), 21));
    EXPECT_TRUE(channel.Send("reply", 5));
    char cReady = 0;
    EXPECT_EQ(read(ready[0], &cReady, 1), 1) << "peer failed";
    close(ready[0]);

    ASSERT_TRUE(third.Go());
    EXPECT_EQ(third.Wait(), 0);

    // SIGKILL lets the peer run no closing code, so the event with code 1 has to come from this
    // side noticing the loss.
    kill(peer.Pid(), SIGKILL);
    EXPECT_EQ(peer.Wait(), 128 + SIGKILL);
    EXPECT_EQ(recorder.WaitFor(5).back(), TEvent(1, ""));
    // Back to waiting, the same object accepts the next child without being opened again.
    EXPECT_EQ(channel.GetState(), CInterProcessCom::eWaiting);

    ASSERT_TRUE(again.Go());
    // The record is cumulative: five events from the first peer, then the new connection and
    // "again" make seven.
    EXPECT_EQ(recorder.WaitFor(7),
        (std::vector<TEvent> {
            {0, ""}, {2, "hello"}, {2, "queued"}, {2, ""}, {1, ""}, {0, ""}, {2, "again"}}));
    EXPECT_TRUE(channel.Send("bye", 3));
    EXPECT_EQ(recorder.WaitFor(8).back(), TEvent(1, ""));
    EXPECT_EQ(again.Wait(), 0);
    channel.Close();
    EXPECT_FALSE(channel.Send("late", 4));
}

TEST(SharedMemoryChannelTest, ClosingWhileConnectedTellsTheOwnCallback)
{
    const std::string sName = UniqueName();
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    CChild peer([&] {
        TParty self;
        uint32_t uiPeerSize = 8;
        if (!self.Open(sName, uiPeerSize))
            return 1;
        char c = 0;
        // Leaves once the parent is done with the channel.
        return read(done[0], &c, 1) == 1 ? 0 : 2;
    });
    CSharedMemoryChannelRecorder recorder;
    CInterProcessCom channel;
    uint32_t uiSize = 8;
    ASSERT_TRUE(channel.Open(sName, uiSize, CSharedMemoryChannelRecorder::Callback, &recorder));
    ASSERT_TRUE(peer.Go());
    EXPECT_EQ(recorder.WaitFor(1), (std::vector<TEvent> {{0, ""}}));
    channel.Close();
    // Closing one's own side is reported to one's own callback as well.
    EXPECT_EQ(recorder.WaitFor(2).back(), TEvent(1, ""));
    // Opening again takes the side that was left.
    ASSERT_TRUE(channel.Open(sName, uiSize, CSharedMemoryChannelRecorder::Callback, &recorder));
    // The peer has stayed connected all along, so the reopened side gets code 0 at once as the
    // third event.
    EXPECT_EQ(recorder.WaitFor(3).back(), TEvent(0, ""));
    ASSERT_EQ(write(done[1], "x", 1), 1);
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(recorder.WaitFor(4).back(), TEvent(1, ""));
    channel.Close();
}

// A block at the channel's name that another user planted (or that others
// may open), with its lock held for ever, is refused at once: Open neither
// uses it nor waits for its lock.
TEST(SharedMemoryChannelTest, ABlockThatIsNotOurOwnIsRefusedWithoutWaitingForItsLock)
{
    const std::string sName = UniqueName();
    char szObject[64];
    // This must match the name Open derives, or the planted block would go unnoticed and Open
    // would succeed. The longest result has 8 + 10 + 1 + 16 characters and a terminator, 36 in
    // all.
    std::snprintf(szObject, sizeof(szObject), "/zd-ipc-%u-%016" PRIx64, static_cast<unsigned>(geteuid()),
        Md5Hash64OfString(sName));
    for (const bool bOtherUser : {false, true}) {
        if (bOtherUser && geteuid() != 0)
            continue; // only root can give the block away
        const int iFd = shm_open(szObject, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(iFd, 0);
        ASSERT_EQ(ftruncate(iFd, 4096), 0);
        // One round gives the block to another user with mode 0600, the other keeps the owner and
        // opens it to everybody. fchmod is used because the umask would cut a mode passed to
        // shm_open.
        if (bOtherUser)
            ASSERT_EQ(fchown(iFd, 65534, 65534), 0);
        else
            ASSERT_EQ(fchmod(iFd, 0666), 0);
        // The lock belongs to this open descriptor, so an Open that waited for it would hang the
        // test here.
        ASSERT_EQ(flock(iFd, LOCK_EX), 0);
        CSharedMemoryChannelRecorder recorder;
        CInterProcessCom channel;
        uint32_t uiSize = 8;
        EXPECT_FALSE(channel.Open(sName, uiSize, CSharedMemoryChannelRecorder::Callback, &recorder)) << bOtherUser;
        close(iFd);
        // Frees the name, as O_EXCL makes the next round fail if the object still exists.
        shm_unlink(szObject);
    }
}

} // namespace
} // namespace Zeq::Ng
