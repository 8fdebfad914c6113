/*
 * Checks how the sender files, counts, clears and resends messages, without a real server and
 * without waiting. The fixture leaves the update thread off, so a test queues a message, turns the
 * loop with RunOnce and then looks at what reached the fake link and what stayed in the cache.
 * Time is a plain member that the tests move by hand. Where a test plays the link's part and calls
 * one of its callbacks, it takes the framework lock first, because the sender expects it to be
 * held there.
 */
#include "framework/config/StatusMessageInterface.h"

#include "framework/core/FrameworkLock.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Fcr {
namespace {

// The link to the status server: keeps every packet it is given.
class CFakeLink : public IStatusLink
{
public:
    bool IsConnected() const override { return bConnected; }
    bool Send(const uint8_t* pData, uint32_t uiLength, uint32_t uiSendId) override
    {
        // A refused packet is not recorded, so an empty packets vector shows that messages filed
        // while the link was down went no further than the cache.
        if (!bConnected) {
            return false;
        }
        TStatusDataPacket packet;
        // Decoding here makes every send a format check too. The same index in packets and sendIds
        // belongs to the same call.
        EXPECT_TRUE(DecodeStatusDataPacket(packet, pData, uiLength));
        packets.push_back(std::move(packet));
        sendIds.push_back(uiSendId);
        return true;
    }

    bool bConnected = true;
    std::vector<TStatusDataPacket> packets;
    std::vector<uint32_t> sendIds;
};

constexpr int32_t kProcess = 174;
constexpr int64_t kStart = 1700000000;

class StatusMessageInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TStatusSenderSettings settings;
        settings.iProcess = kProcess;
        settings.iInstance = 1;
        settings.sApplicationName = "App";
        // With no update thread nothing runs between a test's own calls, so packet counts can be
        // checked right after RunOnce.
        ASSERT_TRUE(sender.Init(settings, false));
    }

    // Queues one message and lets the update loop file and send it.
    void Send(int32_t iCode, int32_t iType, const std::string& sKey, const std::string& sDetail = "",
        bool bForce = false)
    {
        CStatusMessage message(iCode, iType);
        message.AddKeyString(1000, sKey);
        if (!sDetail.empty()) {
            message.AddString(1043, sDetail);
        }
        ASSERT_TRUE(sender.SendStatusMessage(message, 0, nullptr, 0, -1, bForce, true, 0));
        EXPECT_TRUE(message.GetFields().empty());
        sender.RunOnce(0);
    }
    // The list follows the cache key, in which the code comes after process and instance. With one
    // process and instance it is sorted by code, not by time of sending.
    std::vector<std::string> CacheTypes() const
    {
        std::vector<std::string> types;
        for (const CStatusMessage& message : sender.GetCachedMessages()) {
            types.push_back(
                std::to_string(message.Code) + " " + CStatusMessage::GetStatusTypeName(message.StatusType));
        }
        return types;
    }

    // Time and link are declared ahead of the sender, which refers to both. Members are destroyed
    // in reverse order, so both outlive it.
    int64_t i64Now = kStart;
    CFakeLink link;
    CStatusMessageInterface sender {link, [this] { return i64Now; }};
};

TEST(StatusMessageInterface, RefusesProcessZeroAndDropsMessagesUninitialised)
{
    CFakeLink link;
    CStatusMessageInterface sender(link);
    CStatusMessage message(5, CStatusMessage::eError);
    message.AddKeyUInt(1, 2);
    EXPECT_FALSE(sender.SendStatusMessage(message, 0, nullptr, 0, -1, false, true, 0));
    // The message is emptied although it was refused, so a caller cannot retry with the same
    // object.
    EXPECT_TRUE(message.GetFields().empty());
    EXPECT_FALSE(sender.Init(TStatusSenderSettings()));
    EXPECT_FALSE(sender.IsInitialised());
}

TEST_F(StatusMessageInterfaceTest, ErrorsAndOksAreSentOncePerChange)
{
    Send(1570, CStatusMessage::eError, "10.0.0.1", "down");
    Send(1570, CStatusMessage::eError, "10.0.0.1", "down");
    EXPECT_EQ(link.packets.size(), 1u);
    // Nothing has changed since the first Error, so only bForce gets this one past the cache.
    Send(1570, CStatusMessage::eError, "10.0.0.1", "down", true);
    EXPECT_EQ(link.packets.size(), 2u);
    // The Ok takes the Error's place and travels without the Error's details.
    Send(1570, CStatusMessage::eOk, "10.0.0.1", "up again");
    ASSERT_EQ(link.packets.size(), 3u);
    EXPECT_EQ(link.packets[2].uiPacketType, eStatusPacket);
    EXPECT_EQ(link.packets[2].statusV5.message.StatusType, CStatusMessage::eOk);
    // The one field left is the key 1000; the text under 1043 was added without the key mark.
    EXPECT_EQ(link.packets[2].statusV5.message.GetFields().size(), 1u);
    EXPECT_EQ(link.packets[2].applicationName.sApplicationName, "App");
    // The status type is not part of the cache key, so Error and Ok share one entry.
    EXPECT_EQ(CacheTypes(), std::vector<std::string> {"1570 Ok"});
    Send(1570, CStatusMessage::eOk, "10.0.0.1");
    EXPECT_EQ(link.packets.size(), 3u);
    // Info is sent every time and never kept.
    Send(1, CStatusMessage::eInfo, "x");
    Send(1, CStatusMessage::eInfo, "x");
    EXPECT_EQ(link.packets.size(), 5u);
    EXPECT_EQ(CacheTypes(), std::vector<std::string> {"1570 Ok"});
}

TEST_F(StatusMessageInterfaceTest, UnattendedBurstBecomesOneRepeatAfterThirtySeconds)
{
    // Integer division puts the ten messages at seconds 0 to 4, two in each, well inside the 30
    // second interval. The first goes out at once with repeat count 0 and the other nine are only
    // counted.
    for (int i = 0; i < 10; ++i) {
        i64Now = kStart + i / 2;
        Send(1159, CStatusMessage::eUnattended, "decode");
    }
    ASSERT_EQ(link.packets.size(), 1u);
    EXPECT_EQ(link.sendIds[0], 1u);
    EXPECT_EQ(link.packets[0].statusV5.uiRepeats, 0u);
    i64Now = kStart + 20;
    sender.RunOnce(0);
    EXPECT_EQ(link.packets.size(), 1u);
    // The interval is over at 31 seconds, so the pass sends the nine repeats. Send id 0 asks for
    // no callback, and the entry leaves the cache.
    i64Now = kStart + 31;
    sender.RunOnce(0);
    ASSERT_EQ(link.packets.size(), 2u);
    EXPECT_EQ(link.packets[1].statusV5.uiRepeats, 9u);
    EXPECT_EQ(link.sendIds[1], 0u);
    EXPECT_TRUE(CacheTypes().empty());
}

TEST_F(StatusMessageInterfaceTest, AcknowledgementsSettleUnattendedRepeats)
{
    Send(1159, CStatusMessage::eUnattended, "decode");
    for (int i = 0; i < 5; ++i) {
        Send(1159, CStatusMessage::eUnattended, "decode");
    }
    i64Now += 31;
    Send(1159, CStatusMessage::eUnattended, "decode");
    ASSERT_EQ(link.packets.size(), 2u);
    // Five counted messages and the one that triggers this packet make 6; the very first had its
    // own packet.
    EXPECT_EQ(link.packets[1].statusV5.uiRepeats, 6u);
    Synchronization::CFrameworkLock lock;
    // No packet had id 99, so this callback must change nothing.
    sender.AsyncSocketCallback(99, 10);
    sender.AsyncSocketCallback(link.sendIds[0], 0);
    sender.AsyncSocketCallback(link.sendIds[1], 100);
    // All six repeats were carried: nothing is left to repeat.
    i64Now += 31;
    sender.RunOnce(0);
    EXPECT_EQ(link.packets.size(), 2u);
    EXPECT_TRUE(CacheTypes().empty());
}

TEST_F(StatusMessageInterfaceTest, ClearAllTurnsCachedErrorsIntoOks)
{
    Send(10, CStatusMessage::eError, "a");
    Send(11, CStatusMessage::eError, "b");
    Send(12, CStatusMessage::eUnattended, "c");
    // Errors of another computer are not this clear's.
    {
        Synchronization::CFrameworkLock lock;
        // An Ok queued by mistake here would be handled by the RunOnce inside the next Send and
        // show up in the sent list below.
        sender.ClearAllStatusMessages("nobody", kProcess, 1);
    }
    Send(0, CStatusMessage::eClearAll, "all");
    // The ClearAll only queues the Oks for 10 and 11, and each needs its own turn of the loop. The
    // Unattended 12 gets none.
    sender.RunOnce(0);
    sender.RunOnce(0);
    std::vector<std::string> sent;
    for (const auto& packet : link.packets) {
        sent.push_back(std::to_string(packet.statusV5.message.Code) + " "
            + CStatusMessage::GetStatusTypeName(packet.statusV5.message.StatusType));
    }
    EXPECT_EQ(sent,
        (std::vector<std::string> {"10 Error", "11 Error", "12 Unattended", "0 ClearAll", "10 Ok", "11 Ok"}));
    EXPECT_EQ(CacheTypes(), (std::vector<std::string> {"0 ClearAll", "10 Ok", "11 Ok", "12 Unattended"}));
}

TEST_F(StatusMessageInterfaceTest, ReconnectLogsOnAndResendsTheCache)
{
    link.bConnected = false;
    Send(10, CStatusMessage::eError, "a");
    Send(12, CStatusMessage::eUnattended, "c");
    EXPECT_TRUE(link.packets.empty());
    link.bConnected = true;
    Synchronization::CFrameworkLock lock;
    sender.OnConnected();
    ASSERT_EQ(link.packets.size(), 3u);
    EXPECT_EQ(link.packets[0].uiPacketType, eLogOnPacket);
    EXPECT_EQ(link.packets[0].logOn.uiProcess, static_cast<uint32_t>(kProcess));
    // The default iLogonA of -1 arrives as its lowest eight bits, 0xFF.
    EXPECT_EQ(link.packets[0].logOn.uiLogonA, 0xFFu);
    EXPECT_EQ(link.packets[0].applicationName.sApplicationName, "App");
    EXPECT_EQ(link.packets[1].uiPacketType, eStatusPacket);
    EXPECT_EQ(link.packets[2].uiPacketType, eStatusPacket);
    EXPECT_FALSE(link.packets[1].applicationName.bPresent);

    // The server asks for the open problems again.
    const uint8_t resend[] = {9};
    sender.HandleDataPacket(resend, sizeof(resend));
    ASSERT_EQ(link.packets.size(), 5u);
    EXPECT_EQ(link.packets[3].uiPacketType, eOpenProblemsResentPacket);
    EXPECT_FALSE(link.packets[3].statusV4.bPresent);
    EXPECT_TRUE(link.packets[3].statusV5.bPresent);
}

TEST_F(StatusMessageInterfaceTest, ServerClearsAnError)
{
    Send(10, CStatusMessage::eError, "a", "detail");
    // A clear names its entry by the same fields as the status itself, so the packet just sent can
    // be turned round with another type.
    TStatusDataPacket clear = link.packets[0];
    clear.uiPacketType = eClearStatusPacket;
    clear.applicationName.bPresent = false;
    std::vector<uint8_t> buffer(kStatusDataPacketBufferSize);
    uint32_t uiLength = 0;
    ASSERT_TRUE(EncodeStatusDataPacket(clear, buffer.data(), static_cast<uint32_t>(buffer.size()), uiLength));
    {
        Synchronization::CFrameworkLock lock;
        sender.HandleDataPacket(buffer.data(), uiLength);
    }
    // Handling the clear only queued an Ok; this turn files it over the Error and sends it.
    sender.RunOnce(0);
    ASSERT_EQ(link.packets.size(), 2u);
    EXPECT_EQ(link.packets[1].statusV5.message.StatusType, CStatusMessage::eOk);
    EXPECT_EQ(CacheTypes(), std::vector<std::string> {"10 Ok"});
}

} // namespace
} // namespace Zeq::Ng::Fcr
