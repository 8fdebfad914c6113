/*
 * Checks when lines linger, when they leave and what the resulting messages hold. The tests write
 * through the channel to a recording link and decode the bytes it kept. Time comes from a test
 * clock that moves only when a test advances it, so a batch becomes due by line count or bytes
 * unless the test moves the clock. Timers fire only when a test calls HandleWakeUp, with the
 * framework lock held as the timer callback expects.
 */
#include "framework/services/ManagementServerConnection.h"

#include "framework/core/FrameworkLock.h"
#include "framework/services/RecordingLinks.h"
#include "platform/TickSource.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Zeq::Ng::Connections {
namespace {

using Storage::IStorageInterface;

// Starts each test with one usable link, 3, up as "mgmt". Link 4 has both peer flags off, and a
// test must bring it up itself.
class ManagementServerConnectionTest : public ::testing::Test
{
protected:
    ManagementServerConnectionTest()
    {
        application.sName = "App";
        application.sInstanceText = "0";
        application.sComputerName = "PC";
        links.peers[3] = {"192.0.2.3", true, true};
        links.peers[4] = {"127.0.0.1", false, false};
        channel.Init();
        Synchronization::CFrameworkLock lock;
        channel.OnLinkUp(3, "mgmt", "server.example", 16100);
    }
    ~ManagementServerConnectionTest() override { channel.Exit(); }

    bool WriteLine(
        IStorageInterface::EStorageType eType, const std::string& sText, const std::string& sLink = "mgmt")
    {
        Storage::TStorageBuffer buffer(static_cast<uint32_t>(sText.size() + 1));
        std::memcpy(buffer.GetData(), sText.c_str(), sText.size() + 1);
        return channel.Write(sLink, eType, IStorageInterface::eText, "start ", buffer,
            static_cast<uint32_t>(sText.size() + 1), "");
    }

    // The message of a send.
    void Decode(size_t uiIndex, CManagementServerConnectionMessage& message)
    {
        // A failed assertion here ends only this helper; the calling test goes on with whatever
        // the message holds.
        ASSERT_LT(uiIndex, links.sent.size());
        const std::vector<uint8_t>& bytes = links.sent[uiIndex].bytes;
        ASSERT_TRUE(message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }

    // The order matters: the clock must exist before the scope that installs it, and the channel
    // comes last because it keeps references to the members above it.
    Platform::CTestTickSource clock {1000000};
    Platform::CScopedTickSource clockScope {clock};
    TApplicationInfo application;
    Testing::CRecordingLinks links;
    Timers::CTimers timers;
    CManagementServerConnection channel {links, application, timers};
};

TEST_F(ManagementServerConnectionTest, TenStatusLinesLeaveAsOneMessage)
{
    // Nine lines of 7 bytes make 63, far below the 1024 byte limit, and the clock stands still, so
    // only the line count can send the batch.
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(WriteLine(IStorageInterface::eStatus, "line " + std::to_string(i)));
    }
    EXPECT_TRUE(links.sent.empty());
    ASSERT_TRUE(WriteLine(IStorageInterface::eStatus, "line 9"));
    ASSERT_EQ(links.sent.size(), 1u);
    EXPECT_EQ(links.sent[0].link, 3u);

    CManagementServerConnectionMessage message;
    Decode(0, message);
    EXPECT_EQ(message.storageInformation.eStorageType.Get(), IStorageInterface::eStatus);
    ASSERT_EQ(message.storageData.GetCount(), 10u);
    const auto& last = message.storageData.GetElement(9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.cData.GetData())), "line 9");
    EXPECT_EQ(last.cData.GetLength(), 7u);
    EXPECT_EQ(last.sStartOfLine.Get(), "start ");
    // No message was lost before this one, so the loss element is left out rather than sent as
    // zero.
    EXPECT_FALSE(message.flowControlInfo.IsPresent());
    EXPECT_EQ(message.sourceInformation.sComputerName.Get(), "PC");
    EXPECT_EQ(message.sourceInformation.sInstance.Get(), "0");
    EXPECT_EQ(message.sourceInformation.sApplicationName.Get(), "App");
}

TEST_F(ManagementServerConnectionTest, ASingleLineLeavesWhenItsTimerFires)
{
    ASSERT_TRUE(WriteLine(IStorageInterface::eStatus, "alone"));
    Synchronization::CFrameworkLock lock;
    // The wait is the 1000 ms time limit plus the 500 ms slack. The call with false leaves the
    // line lingering; the one with true, after the clock has moved, sends it.
    EXPECT_EQ(timers.HandleWakeUp(false), 1500u);
    clock.Advance(1500);
    timers.HandleWakeUp(true);
    ASSERT_EQ(links.sent.size(), 1u);
    CManagementServerConnectionMessage message;
    Decode(0, message);
    EXPECT_EQ(message.storageData.GetCount(), 1u);
    EXPECT_EQ(timers.HandleWakeUp(false), Platform::kInfinite); // the timer went with the batch
}

TEST_F(ManagementServerConnectionTest, LostMessagesAreCountedInTheNextOneSent)
{
    // Forty lines make four messages. The first two are refused, the third is sent with a count of
    // 2, and the fourth has nothing to report because the successful send cleared the count. The
    // writes return true even for the refused messages.
    links.sendResults = {ESendResult::eFlowControlMaxQueuedMessagesReached,
        ESendResult::eFlowControlMaxQueuedMessagesReached, ESendResult::eSent, ESendResult::eSent};
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(WriteLine(IStorageInterface::eStatus, "line"));
    }
    // Refused messages are not recorded, so index 0 is the third message and index 1 the fourth.
    ASSERT_EQ(links.sent.size(), 2u);
    CManagementServerConnectionMessage message;
    Decode(0, message);
    ASSERT_TRUE(message.flowControlInfo.IsPresent());
    EXPECT_EQ(message.flowControlInfo.uiLostMessages.Get(), 2u);
    Decode(1, message);
    EXPECT_FALSE(message.flowControlInfo.IsPresent());
}

TEST_F(ManagementServerConnectionTest, UsesOnlyVerifiedTlsLinksThatAreUp)
{
    // No link of this name ever came up.
    EXPECT_FALSE(WriteLine(IStorageInterface::eLog, "x", "other"));
    {
        Synchronization::CFrameworkLock lock;
        channel.OnLinkUp(4, "plain", "127.0.0.1", 16100);
    }
    EXPECT_FALSE(channel.IsLinkUp("plain"));
    EXPECT_FALSE(WriteLine(IStorageInterface::eLog, "x", "plain"));

    // This line is still in its batch when the link goes down, and the empty record at the end
    // shows it was dropped, not flushed.
    ASSERT_TRUE(WriteLine(IStorageInterface::eLog, "lingers"));
    {
        Synchronization::CFrameworkLock lock;
        channel.OnLinkDown(3, "mgmt");
    }
    EXPECT_FALSE(WriteLine(IStorageInterface::eLog, "x"));
    EXPECT_TRUE(links.sent.empty());
}

TEST_F(ManagementServerConnectionTest, ALargeLogLineTakesTheLingeringOnesAlong)
{
    ASSERT_TRUE(WriteLine(IStorageInterface::eLog, std::string(5000, 'a'))); // an empty batch keeps it
    EXPECT_TRUE(links.sent.empty());
    // 5001 bytes already linger, so 5 more pass the 4096 byte limit and both lines leave together,
    // with no time gone by.
    ASSERT_TRUE(WriteLine(IStorageInterface::eLog, "next"));
    ASSERT_EQ(links.sent.size(), 1u);
    CManagementServerConnectionMessage message;
    Decode(0, message);
    EXPECT_EQ(message.storageData.GetCount(), 2u);
    EXPECT_EQ(message.storageInformation.eStorageType.Get(), IStorageInterface::eLog);
}

// Per storage type: the line count that sends, the timer of a lone line
// (time limit plus 500 ms) and the byte limit.
TEST_F(ManagementServerConnectionTest, EachStorageTypeHasItsBatchLimits)
{
    const struct
    {
        IStorageInterface::EStorageType eType;
        size_t uiLines;
        uint32_t uiTimerMs;
        uint32_t uiBytes;
    } cases[] = {
        {IStorageInterface::eStatus, 10, 1500, 1024},
        {IStorageInterface::eFunStatus, 10, 1500, 1024},
        {IStorageInterface::eLog, 20, 2500, 4096},
        {IStorageInterface::eTrace, 20, 2500, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        // Each round counts its messages from zero; the batch is empty too, since the round before
        // ended with a send.
        links.sent.clear();
        // Stops one line short of the limit. At 2 bytes a line even twenty lines make only 40
        // bytes, so the byte limit plays no part.
        for (size_t i = 0; i + 1 < c.uiLines; ++i) {
            ASSERT_TRUE(WriteLine(c.eType, "l"));
        }
        EXPECT_TRUE(links.sent.empty());
        ASSERT_TRUE(WriteLine(c.eType, "l"));
        ASSERT_EQ(links.sent.size(), 1u);
        CManagementServerConnectionMessage message;
        Decode(0, message);
        EXPECT_EQ(message.storageData.GetCount(), c.uiLines);
        EXPECT_EQ(message.storageInformation.eStorageType.Get(), c.eType);

        // Lines of uiBytes - 1 bytes in all linger; one more byte sends them.
        const uint32_t uiFirst = c.uiBytes / 2;
        // Each text is one shorter than its share to leave room for the terminating zero. For 1024
        // the lines take 512 and 511 bytes, 1023 in all, which still lingers.
        ASSERT_TRUE(WriteLine(c.eType, std::string(uiFirst - 1, 'a')));
        ASSERT_TRUE(WriteLine(c.eType, std::string(c.uiBytes - 1 - uiFirst - 1, 'b')));
        EXPECT_EQ(links.sent.size(), 1u);
        // An empty text still counts one byte, its zero, and so reaches the limit exactly.
        ASSERT_TRUE(WriteLine(c.eType, ""));
        ASSERT_EQ(links.sent.size(), 2u);
        Decode(1, message);
        EXPECT_EQ(message.storageData.GetCount(), 3u);

        ASSERT_TRUE(WriteLine(c.eType, "alone"));
        {
            Synchronization::CFrameworkLock lock;
            // The exact wait also shows that the batches sent before left no earlier timer behind.
            EXPECT_EQ(timers.HandleWakeUp(false), c.uiTimerMs);
            clock.Advance(c.uiTimerMs);
            timers.HandleWakeUp(true);
        }
        ASSERT_EQ(links.sent.size(), 3u);
        Decode(2, message);
        EXPECT_EQ(message.storageData.GetCount(), 1u);
    }
}

TEST_F(ManagementServerConnectionTest, AFailedSendLosesItsLinesWithoutCountingThem)
{
    links.sendResults = {ESendResult::eFailed};
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(WriteLine(IStorageInterface::eStatus, "lost"));
    }
    // The tenth line triggers the failing send, so its writer alone sees false; the nine before it
    // were already reported as taken.
    EXPECT_FALSE(WriteLine(IStorageInterface::eStatus, "lost"));
    EXPECT_TRUE(links.sent.empty());
    // If the failed lines had stayed in the batch, the first of these would have sent them. Ten
    // elements starting with "kept" show that the batch began empty.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(WriteLine(IStorageInterface::eStatus, "kept"));
    }
    ASSERT_EQ(links.sent.size(), 1u);
    CManagementServerConnectionMessage message;
    Decode(0, message);
    EXPECT_EQ(message.storageData.GetCount(), 10u);
    // A failed send is not a flow control loss, so the next message does not mention it.
    EXPECT_FALSE(message.flowControlInfo.IsPresent());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.storageData.GetElement(0u).cData.GetData())),
        "kept");
}

} // namespace
} // namespace Zeq::Ng::Connections
