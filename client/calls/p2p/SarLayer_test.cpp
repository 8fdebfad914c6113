#include "client/calls/p2p/SarLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "client/calls/p2p/SarTesting.h"
#include "framework/core/LogTraceTesting.h"
#include "framework/core/ZeqBase.h"
#include "platform/TestBytes.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {
namespace {

using Platform::CScopedTickSource;
using Platform::CTestTickSource;
using Platform::Testing::Bytes;
using Platform::Testing::Hex;
using Testing::CSarEndpoint;

constexpr uint64_t kSarLayerConnection = 64;

std::vector<uint8_t> Message(uint32_t uiLength, uint32_t uiSeed = 0)
{
    std::vector<uint8_t> message(uiLength);
    for (uint32_t i = 0; i < uiLength; ++i)
        message[i] = static_cast<uint8_t>(uiSeed * 31 + i * 7 + 1);
    return message;
}

uint16_t RestartIdOf(const std::vector<uint8_t>& datagram, uint32_t uiOffset)
{
    return static_cast<uint16_t>(datagram[uiOffset + 3] << 8 | datagram[uiOffset + 4]);
}

// The V2 ResetAck a peer on the server layer answers a Reset with.
std::vector<uint8_t> ResetAckFor(const std::vector<uint8_t>& reset)
{
    std::vector<uint8_t> ack(18, 0);
    ack[0] = 0x60;
    ack[2] = 1;
    ack[3] = reset[3];
    ack[4] = reset[4];
    return ack;
}

std::vector<uint8_t> Ack(uint8_t uiFlags, uint16_t uiId)
{
    std::vector<uint8_t> ack(18, 0);
    ack[0] = uiFlags;
    ack[1] = static_cast<uint8_t>(uiId >> 8);
    ack[2] = static_cast<uint8_t>(uiId);
    return ack;
}

class SarLayerTest : public ::testing::Test
{
protected:
    bool Send(CSarEndpoint& endpoint, const std::vector<uint8_t>& message, uint64_t uiConnection = kSarLayerConnection)
    {
        return endpoint.layer.Send(uiConnection, message.data(), static_cast<uint32_t>(message.size()), false);
    }
    // Runs one cycle after the retransmission interval.
    void Cycle(CSarEndpoint& endpoint, uint64_t uiMs = 4000)
    {
        clock.Advance(uiMs);
        endpoint.layer.RetransmitCycle();
    }

    CTestTickSource clock {1000000};
    CScopedTickSource scopedClock {clock};
    CSarEndpoint server; // header offset 0
    CSarEndpoint peer; // header offset 1, behind the lead byte
    void SetUp() override
    {
        ASSERT_TRUE(server.Init(0));
        ASSERT_TRUE(peer.Init(1));
    }
};

TEST_F(SarLayerTest, LongMessageIsCutAndItsRestWaitsForTheResetAck)
{
    const std::vector<uint8_t> message = Message(600);
    EXPECT_TRUE(Send(server, message));
    auto sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& first = sent[0].bytes;
    ASSERT_EQ(first.size(), 534u);
    EXPECT_EQ(Hex(first.data(), 3), "51 00 01"); // Fragment | Reset | V2, id 1
    EXPECT_TRUE(std::equal(first.begin() + 5, first.end(), message.begin()));

    server.Receive(kSarLayerConnection, ResetAckFor(first));
    sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].bytes.size(), 76u);
    EXPECT_EQ(Hex(sent[0].bytes.data(), 5), "42 00 02 00 00"); // CompleteData | V2, id 2, no group ack yet
    EXPECT_TRUE(std::equal(sent[0].bytes.begin() + 5, sent[0].bytes.end(), message.begin() + 529));

    // Exactly one fragment's capacity goes as one CompleteData frame.
    CSarEndpoint other;
    ASSERT_TRUE(other.Init(0));
    EXPECT_TRUE(Send(other, Message(529)));
    sent = other.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.size(), 534u);
    EXPECT_EQ(sent[0].bytes[0], 0x52);
}

TEST_F(SarLayerTest, V2FramesArePaddedToEighteenBytes)
{
    // A peer layer answers an old frame with a DataAck: lead byte, 44, the id, 14 zeros.
    peer.Receive(kSarLayerConnection, Bytes("07 52 00 01 12 34 AA"));
    ASSERT_EQ(peer.delivered.size(), 1u);
    peer.TakeSent();
    peer.Receive(kSarLayerConnection, Bytes("07 42 00 01 00 00 AA"));
    auto sent = peer.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Hex(sent[0].bytes), "00 44 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

    // Four bytes from the server layer travel in 18 and arrive as 13, the last 9 zero.
    EXPECT_TRUE(Send(server, Bytes("01 02 03 04")));
    sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].bytes.size(), 18u);
    CSarEndpoint receiver;
    ASSERT_TRUE(receiver.Init(0));
    receiver.Receive(kSarLayerConnection, sent[0].bytes);
    ASSERT_EQ(receiver.delivered.size(), 1u);
    EXPECT_EQ(Hex(receiver.delivered[0].message), "01 02 03 04 00 00 00 00 00 00 00 00 00");
    EXPECT_TRUE(receiver.delivered[0].bFirst);
}

TEST_F(SarLayerTest, TheSameResetTwiceIsAnsweredTwiceAndDeliveredOnce)
{
    const std::vector<uint8_t> reset = Bytes("52 00 01 12 34 68 69");
    server.Receive(kSarLayerConnection, reset);
    server.Receive(kSarLayerConnection, reset);
    const auto sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& datagram : sent)
        EXPECT_EQ(Hex(datagram.bytes.data(), 5), "60 00 01 12 34");
    ASSERT_EQ(server.delivered.size(), 1u);
    EXPECT_EQ(Hex(server.delivered[0].message), "68 69");

    // A new restart id starts over: delivered again, first once more.
    server.Receive(kSarLayerConnection, Bytes("52 00 01 12 35 6A 6B"));
    ASSERT_EQ(server.delivered.size(), 2u);
    EXPECT_TRUE(server.delivered[1].bFirst);
}

// Who speaks first decides the role; the role decides the V2 bit and
// whether a restarted send starts the connection over.
TEST_F(SarLayerTest, Roles)
{
    struct TCase
    {
        const char* pszWhat;
        const char* pszFirstFrame; // received before sending; null: this side sends first
        uint8_t uiExpectedV2;
        bool bRestartCleansUp;
    };
    const TCase cases[] = {
        {"client", nullptr, 0x40, false},
        {"server V2", "42 00 05 00 00 61", 0x40, true},
        {"server V2 by a Reset", "52 00 01 00 07 61", 0x40, true},
        {"server compatibility", "02 00 05 00 00 61", 0x00, true},
    };
    for (const TCase& c : cases) {
        CSarEndpoint endpoint;
        ASSERT_TRUE(endpoint.Init(0));
        if (c.pszFirstFrame != nullptr)
            endpoint.Receive(kSarLayerConnection, Bytes(c.pszFirstFrame));
        endpoint.TakeSent();
        EXPECT_TRUE(Send(endpoint, Message(20)));
        endpoint.layer.Send(kSarLayerConnection, Message(20).data(), 20, true);
        const auto sent = endpoint.TakeSent();
        ASSERT_EQ(sent.size(), c.bRestartCleansUp ? 2u : 1u) << c.pszWhat; // else id 2 waits for the ResetAck
        EXPECT_EQ(sent[0].bytes[0] & 0x40, c.uiExpectedV2) << c.pszWhat;
        if (c.bRestartCleansUp) {
            EXPECT_EQ(Hex(sent[1].bytes.data(), 3), Hex(sent[0].bytes.data(), 3)) << c.pszWhat; // id 1 and Reset again
            EXPECT_NE(RestartIdOf(sent[1].bytes, 0), RestartIdOf(sent[0].bytes, 0)) << c.pszWhat;
        }
    }
}

TEST_F(SarLayerTest, AMessageHeldBehindAnUnansweredResetIsTakenAndGoesWithTheResetAck)
{
    EXPECT_TRUE(Send(server, Message(10)));
    const auto reset = server.TakeSent();
    ASSERT_EQ(reset.size(), 1u);
    // Taken, not refused: a caller would take a refusal for a broken link.
    EXPECT_TRUE(Send(server, Message(10, 2)));
    EXPECT_TRUE(server.TakeSent().empty());
    server.Receive(kSarLayerConnection, ResetAckFor(reset[0].bytes));
    const auto sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Hex(sent[0].bytes.data(), 3), "42 00 02");
    const std::vector<uint8_t> message = Message(10, 2);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), sent[0].bytes.begin() + 5));
}

TEST_F(SarLayerTest, FramesHeldBehindTheResetGoWithTheCurrentGroupAck)
{
    EXPECT_TRUE(Send(server, Message(10)));
    const auto reset = server.TakeSent();
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_TRUE(Send(server, Message(10, 2))); // held, written with group ack 0
    // Meanwhile the peer's first two messages arrive; the second is group-acknowledged.
    server.Receive(kSarLayerConnection, Bytes("52 00 01 00 07 AA"));
    server.Receive(kSarLayerConnection, Bytes("42 00 02 00 00 BB"));
    ASSERT_EQ(server.delivered.size(), 2u);
    const auto acks = server.TakeSent();
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(Hex(acks[1].bytes.data(), 3), "48 00 02");
    server.Receive(kSarLayerConnection, ResetAckFor(reset[0].bytes));
    const auto sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Hex(sent[0].bytes.data(), 5), "42 00 02 00 02");
}

TEST_F(SarLayerTest, OnlyTheResetAckReleasesTheReset)
{
    // Both sides begin at once; the peer's ResetAck to us is lost, ours reaches
    // it, and its next frame acknowledges our Reset in bytes 3-4.
    EXPECT_TRUE(Send(server, Message(10)));
    const auto reset = server.TakeSent();
    server.Receive(kSarLayerConnection, Bytes("52 00 01 00 07 AA"));
    server.Receive(kSarLayerConnection, Bytes("42 00 02 00 01 BB"));
    ASSERT_EQ(server.delivered.size(), 2u);
    server.TakeSent();
    EXPECT_TRUE(Send(server, Message(10, 2))); // held behind the Reset
    EXPECT_TRUE(server.TakeSent().empty());
    Cycle(server);
    const auto again = server.TakeSent();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].bytes, reset[0].bytes);
    server.Receive(kSarLayerConnection, ResetAckFor(reset[0].bytes));
    const auto sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Hex(sent[0].bytes.data(), 3), "42 00 02");
    EXPECT_TRUE(server.closed.empty());
}

TEST_F(SarLayerTest, WindowQueuesAndGroupAcksLetQueuedMessagesGo)
{
    EXPECT_TRUE(Send(server, Message(10)));
    server.Receive(kSarLayerConnection, ResetAckFor(server.TakeSent()[0].bytes));
    for (int i = 2; i <= 101; ++i)
        EXPECT_TRUE(Send(server, Message(10, i)));
    EXPECT_EQ(server.TakeSent().size(), 100u);
    for (int i = 102; i <= 116; ++i)
        EXPECT_TRUE(Send(server, Message(10, i))); // queued, not sent
    EXPECT_TRUE(server.TakeSent().empty());
    EXPECT_EQ(server.layer.GetPagesInUse(), 100u + 15u);

    server.Receive(kSarLayerConnection, Ack(0x48, 10)); // ids 1 to 10
    auto sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(Hex(sent[0].bytes.data(), 3), "42 00 66"); // message 102 gets id 102
    EXPECT_EQ(Hex(sent[9].bytes.data(), 3), "42 00 6F");
    EXPECT_EQ(server.layer.GetPagesInUse(), 101u + 5u);

    // Outside [lowest outstanding 11, MesId 111]: nothing changes.
    for (uint16_t uiAck : {10, 5, 112, 60000}) {
        server.Receive(kSarLayerConnection, Ack(0x48, uiAck));
        EXPECT_TRUE(server.TakeSent().empty()) << uiAck;
        EXPECT_EQ(server.layer.GetPagesInUse(), 106u) << uiAck;
    }
    // A new message waits behind the queue, not before it.
    EXPECT_TRUE(Send(server, Message(10, 117)));
    EXPECT_TRUE(server.TakeSent().empty());
    server.Receive(kSarLayerConnection, Ack(0x48, 16));
    sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(Hex(sent[5].bytes.data(), 3), "42 00 75");
    EXPECT_EQ(server.layer.GetPagesInUse(), 101u);
}

TEST_F(SarLayerTest, GroupAckRangeAcrossTheSixteenBitWrap)
{
    EXPECT_TRUE(Send(server, Message(10)));
    server.Receive(kSarLayerConnection, ResetAckFor(server.TakeSent()[0].bytes));
    // Up to id 65530, acknowledged in steps.
    for (uint32_t uiId = 2; uiId <= 65530; ++uiId) {
        Send(server, Message(1));
        if (uiId % 100 == 0 || uiId == 65530)
            server.Receive(kSarLayerConnection, Ack(0x48, static_cast<uint16_t>(uiId)));
    }
    server.TakeSent();
    EXPECT_EQ(server.layer.GetPagesInUse(), 0u);
    for (uint32_t uiId = 65531; uiId <= 65545; ++uiId)
        Send(server, Message(1)); // 16-bit ids 65531 .. 65535, 0 .. 9
    EXPECT_EQ(server.layer.GetPagesInUse(), 15u);

    server.Receive(kSarLayerConnection, Ack(0x48, 20));
    server.Receive(kSarLayerConnection, Ack(0x48, 65530));
    EXPECT_EQ(server.layer.GetPagesInUse(), 15u);
    server.Receive(kSarLayerConnection, Ack(0x48, 65533)); // 65531 .. 65533
    EXPECT_EQ(server.layer.GetPagesInUse(), 12u);
    server.Receive(kSarLayerConnection, Ack(0x48, 3)); // up to 65539
    EXPECT_EQ(server.layer.GetPagesInUse(), 6u);
    server.Receive(kSarLayerConnection, Ack(0x44, 5)); // one fragment: 65541
    EXPECT_EQ(server.layer.GetPagesInUse(), 5u);
}

TEST_F(SarLayerTest, AFragmentIsSentFourTimesInAllThenTheConnectionFails)
{
    EXPECT_TRUE(Send(server, Message(10)));
    Cycle(server, 3999); // not yet due
    for (int i = 0; i < 3; ++i)
        Cycle(server);
    EXPECT_EQ(server.TakeSent().size(), 4u);
    EXPECT_TRUE(server.closed.empty());
    Cycle(server);
    EXPECT_TRUE(server.TakeSent().empty());
    ASSERT_EQ(server.closed.size(), 1u);
    EXPECT_EQ(server.closed[0].uiReason, sarTooManyRetransmissions);
    EXPECT_EQ(server.layer.GetPagesInUse(), 0u);

    // The connection may be used again: it starts at id 1 with a new restart id.
    EXPECT_TRUE(Send(server, Message(10)));
    EXPECT_EQ(Hex(server.TakeSent()[0].bytes.data(), 3), "52 00 01");
}

TEST_F(SarLayerTest, RetransmissionRefreshesThePiggyBackedGroupAck)
{
    EXPECT_TRUE(Send(server, Message(10)));
    server.Receive(kSarLayerConnection, ResetAckFor(server.TakeSent()[0].bytes));
    EXPECT_TRUE(Send(server, Message(10)));
    EXPECT_EQ(Hex(server.TakeSent()[0].bytes.data(), 5), "42 00 02 00 00");
    // The peer's own messages arrive meanwhile: ids 1 and 2 delivered.
    server.Receive(kSarLayerConnection, Bytes("52 00 01 00 09 61"));
    server.Receive(kSarLayerConnection, Bytes("42 00 02 00 00 62"));
    server.TakeSent();
    Cycle(server);
    const auto sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Hex(sent[0].bytes.data(), 5), "42 00 02 00 02");
}

TEST_F(SarLayerTest, Closing)
{
    // Nothing pending: reason 3 at once.
    EXPECT_TRUE(Send(server, Message(10), 1));
    server.Receive(1, ResetAckFor(server.TakeSent()[0].bytes));
    server.layer.Close(1, false);
    ASSERT_EQ(server.closed.size(), 1u);
    EXPECT_EQ(server.closed[0].uiReason, sarNormalClose);

    // Something pending: new messages refused, retransmission goes on, reason 3 after the last acknowledgement.
    EXPECT_TRUE(Send(server, Message(10), 2));
    server.Receive(2, ResetAckFor(server.TakeSent()[0].bytes));
    EXPECT_TRUE(Send(server, Message(10), 2));
    server.TakeSent();
    server.layer.Close(2, false);
    EXPECT_EQ(server.closed.size(), 1u);
    EXPECT_FALSE(Send(server, Message(10), 2));
    Cycle(server);
    EXPECT_EQ(server.TakeSent().size(), 1u);
    server.Receive(2, Ack(0x44, 2));
    ASSERT_EQ(server.closed.size(), 2u);
    EXPECT_EQ(server.closed[1].uiConnection, 2u);
    EXPECT_EQ(server.closed[1].uiReason, sarNormalClose);

    // Terminate with fragments out: reason 4; with none: 3.
    EXPECT_TRUE(Send(server, Message(1000), 3));
    server.layer.Close(3, true);
    ASSERT_EQ(server.closed.size(), 3u);
    EXPECT_EQ(server.closed[2].uiReason, sarEnforcedClose);
    EXPECT_EQ(server.layer.GetPagesInUse(), 0u);

    // A connection that only received drops its receiving side, without a report.
    server.Receive(4, Bytes("51 00 01 00 01 61"));
    EXPECT_GT(server.layer.GetPagesInUse(), 0u);
    server.layer.Close(4, false);
    EXPECT_EQ(server.closed.size(), 3u);
    EXPECT_EQ(server.layer.GetPagesInUse(), 0u);

    // Terminate while a normal close still waits: what it waits for is dropped, reason 4.
    EXPECT_TRUE(Send(server, Message(10), 5));
    server.layer.Close(5, false);
    EXPECT_EQ(server.closed.size(), 3u);
    server.layer.Close(5, true);
    ASSERT_EQ(server.closed.size(), 4u);
    EXPECT_EQ(server.closed[3].uiReason, sarEnforcedClose);
    EXPECT_EQ(server.layer.GetPagesInUse(), 0u);
}

TEST_F(SarLayerTest, MalformedFramesAreIgnored)
{
    const char* const frames[] = {
        "",
        "52",
        "52 00",
        "52 00 01 00",
        "02 00 01", // 3 bytes without an acknowledgement flag
        "0C 00 01", // 3 bytes with both
        "52 00 01 00 01", // 5 bytes without ResetAck
        "52 00 02 00 01 61", // Reset with id 2
        "42 00 01 00 00 61", // data before any Reset
    };
    for (const char* pszFrame : frames) {
        server.Receive(kSarLayerConnection, Bytes(pszFrame));
        peer.Receive(kSarLayerConnection, Bytes(std::string("07 ") + pszFrame));
    }
    EXPECT_TRUE(server.sent.empty());
    EXPECT_TRUE(peer.sent.empty());
    EXPECT_TRUE(server.delivered.empty());
    EXPECT_TRUE(peer.delivered.empty());
    // Nothing above made a role: the first valid frame without V2 makes a compatibility server.
    server.Receive(kSarLayerConnection, Bytes("12 00 01 00 01 61"));
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(Hex(server.sent[0].bytes), "20 00 01 00 01");
}

TEST_F(SarLayerTest, DataFarAheadIsDroppedAndOversizedFragmentsCloseTheConnection)
{
    server.Receive(kSarLayerConnection, Bytes("51 00 01 00 01 61")); // id 1, more to come
    server.TakeSent();
    server.Receive(kSarLayerConnection, Bytes("41 01 91 00 00 61")); // id 401: more than 4 x 100 ahead
    EXPECT_TRUE(server.TakeSent().empty());
    server.Receive(kSarLayerConnection, Bytes("41 01 90 00 00 61")); // id 400: kept, answered
    const auto sent = server.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Hex(sent[0].bytes.data(), 3), "44 01 90");

    // Frames larger than our datagrams fill the waiting cap of 400 pages.
    std::vector<uint8_t> big(5 + 9000, 0);
    big[0] = 0x41;
    for (uint16_t uiId = 2; server.closed.empty() && uiId < 400; ++uiId) {
        big[1] = static_cast<uint8_t>(uiId >> 8);
        big[2] = static_cast<uint8_t>(uiId);
        server.Receive(kSarLayerConnection, big);
    }
    ASSERT_EQ(server.closed.size(), 1u);
    EXPECT_EQ(server.closed[0].uiReason, sarMaxOutstandingMessages);
    EXPECT_EQ(server.layer.GetPagesInUse(), 0u);
}

class SarLayerTraceTest : public LogTrace::LogTraceTest
{
};

TEST_F(SarLayerTraceTest, FragmentsHeldBehindAnUnansweredResetForceTheCloseAfterSixtySeconds)
{
    CTestTickSource clock(5000);
    CScopedTickSource scopedClock(clock);
    CZeqBase tracer;
    tracer.SetTrace(true);
    CSarEndpoint endpoint;
    ASSERT_TRUE(endpoint.Init(0, 100, 1000, &tracer));
    EXPECT_TRUE(endpoint.layer.Send(9, Message(600).data(), 600, false));
    clock.Advance(60000);
    endpoint.layer.RetransmitCycle();
    EXPECT_TRUE(endpoint.closed.empty());
    clock.Advance(1);
    endpoint.layer.RetransmitCycle();
    ASSERT_EQ(endpoint.closed.size(), 1u);
    EXPECT_EQ(endpoint.closed[0].uiReason, sarEnforcedClose);
    EXPECT_EQ(endpoint.layer.GetPagesInUse(), 0u);

    std::vector<std::string> texts;
    for (const std::string& sLine : ReadLines("App[0].trc"))
        texts.push_back(TraceText(sLine));
    const auto has = [&](const std::string& sText) {
        return std::find(texts.begin(), texts.end(), sText) != texts.end();
    };
    EXPECT_TRUE(has("[SAR 9] My role for this connection is being a client (V2)"));
    EXPECT_TRUE(has("[SAR 9] ::MessageForTransmission()  Size 600"));
    // The restart id starts from the wall clock; ids below 100 are padded to three places.
    char szTransportTx[96];
    std::snprintf(szTransportTx, sizeof szTransportTx,
        "[SAR 9] TransportTx() size 534 MesId=  1 AckId=%3u Flags[Fragment Reset (V2) ]",
        static_cast<unsigned>(RestartIdOf(endpoint.sent[0].bytes, 0)));
    EXPECT_TRUE(has(szTransportTx));
    EXPECT_TRUE(has("CSarLayer::CRetransmitter::RetransmitCycle - [9] - FORCING CLOSE. Time oustanding > 60 seconds."));
    EXPECT_TRUE(has("[CSarLayer::CRetransmitter::Cleanup 9]"));
    EXPECT_TRUE(has("[SAR 9] Closed (not all delivered)"));
    EXPECT_TRUE(has("[SAR 9] Role closed"));
}

} // namespace
} // namespace Zeq::Ng
