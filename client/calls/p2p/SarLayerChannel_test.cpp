// Two layers on a channel that loses, reorders and duplicates datagrams:
// every message arrives exactly once and in order, in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "client/calls/p2p/SarTesting.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {
namespace {

using Platform::CScopedTickSource;
using Platform::CTestTickSource;
using Testing::CSarEndpoint;

constexpr uint64_t kConnection = 7;

// One setup of the channel test. bV2 steers both how the connection is opened and how much padding
// is expected on delivery.
struct TRole
{
    const char* pszName;
    uint32_t uiHeaderOffset;
    bool bV2;
};

// One direction's expected messages, checked as they are delivered.
class CStream
{
public:
    // The endpoints' datagrams hold 534 bytes, so a fragment carries 529 at offset 0 and 528 at
    // offset 1. A V2 frame has at least 18 bytes, which leaves 13 of payload at offset 0; 0 turns
    // the padding rule off.
    CStream(uint32_t uiSeed, uint32_t uiCount, uint32_t uiHeaderOffset, bool bV2)
        : m_random(uiSeed)
        , m_uiCount(uiCount)
        , m_uiCapacity(534 - uiHeaderOffset - 5)
        , m_uiPaddedLength(bV2 ? 18 - uiHeaderOffset - 5 : 0)
    {
    }
    bool AllSent() const { return m_uiSent == m_uiCount; }
    bool AllDelivered() const { return m_uiDelivered == m_uiCount; }
    // Counts messages not yet seen by Check, so it falls when Check runs and not at the moment of
    // delivery.
    uint32_t InFlight() const { return m_uiSent - m_uiDelivered; }

    void SendOne(CSarEndpoint& from)
    {
        // Lengths run from 1 to 3000 bytes, which gives one to six fragments.
        const uint32_t uiLength = 1 + m_random() % 3000;
        m_lengths.push_back(uiLength);
        const std::vector<uint8_t> message = Content(m_uiSent, uiLength);
        // The result is not looked at: a refused message would show up later as a wrong delivery
        // or as a stall.
        from.layer.Send(kConnection, message.data(), uiLength, false);
        ++m_uiSent;
    }
    // Checks and forgets what the receiver was given.
    void Check(CSarEndpoint& to)
    {
        for (const CSarEndpoint::TDelivery& delivery : to.delivered) {
            ASSERT_LT(m_uiDelivered, m_uiSent) << "delivered more than sent";
            const uint32_t uiLength = m_lengths[m_uiDelivered];
            std::vector<uint8_t> expected = Content(m_uiDelivered, uiLength);
            // The V2 padding of a short last fragment comes along.
            const uint32_t uiLastPart = uiLength <= m_uiCapacity ? uiLength : (uiLength - 1) % m_uiCapacity + 1;
            // Example at offset 0: 1060 bytes are two fragments of 529 and a last part of 1059 %
            // 529 + 1 = 2, which is padded to 13, so 1060 - 2 + 13 = 1071 bytes are expected.
            if (uiLastPart < m_uiPaddedLength)
                expected.resize(uiLength - uiLastPart + m_uiPaddedLength, 0);
            ASSERT_EQ(delivery.message.size(), expected.size()) << "message " << m_uiDelivered;
            ASSERT_TRUE(delivery.message == expected) << "message " << m_uiDelivered;
            // The connection is never restarted, so just message 0 follows a Reset.
            ASSERT_EQ(delivery.bFirst, m_uiDelivered == 0);
            ++m_uiDelivered;
        }
        to.delivered.clear();
    }

private:
    // The bytes depend on index and position alone, so sent messages need not be stored. As 131 is
    // odd, contents repeat only after 256 messages, more than are ever in flight, and a mixed-up
    // message cannot pass as its neighbour.
    static std::vector<uint8_t> Content(uint32_t uiIndex, uint32_t uiLength)
    {
        std::vector<uint8_t> message(uiLength);
        for (uint32_t i = 0; i < uiLength; ++i)
            message[i] = static_cast<uint8_t>(uiIndex * 131 + i * 17 + 3);
        return message;
    }

    std::mt19937 m_random;
    uint32_t m_uiCount;
    uint32_t m_uiCapacity;
    uint32_t m_uiPaddedLength;
    uint32_t m_uiSent = 0;
    uint32_t m_uiDelivered = 0;
    std::vector<uint32_t> m_lengths;
};

class SarLayerChannelTest : public ::testing::TestWithParam<TRole>
{
protected:
    // Carries what one side sent: 8 % lost, 5 % twice, the batch reordered.
    void Carry(CSarEndpoint& from, CSarEndpoint& to)
    {
        std::vector<std::vector<uint8_t>> batch;
        for (CSarEndpoint::TDatagram& datagram : from.TakeSent()) {
            // One draw decides the fate of a datagram: 0 to 7 lost, 8 to 12 doubled, the rest
            // carried once.
            const uint32_t uiDraw = m_random() % 100;
            if (uiDraw < 8)
                continue;
            if (uiDraw < 13)
                batch.push_back(datagram.bytes);
            batch.push_back(std::move(datagram.bytes));
        }
        // About one datagram in four changes places with a random earlier one. Starting at 1 keeps
        // the modulus from being zero.
        for (size_t i = 1; i < batch.size(); ++i) {
            if (m_random() % 4 == 0)
                std::swap(batch[i], batch[m_random() % i]);
        }
        // Delivery waits until the batch is complete. Answers produced here collect on the
        // receiving endpoint and travel with the next Carry in the other direction.
        for (const std::vector<uint8_t>& datagram : batch)
            to.Receive(kConnection, datagram);
    }

    // The fixed seed repeats the same losses and swaps on each run, so a failure can be
    // reproduced.
    std::mt19937 m_random {20261214};
};

TEST_P(SarLayerChannelTest, EveryMessageArrivesOnceAndInOrder)
{
    const TRole role = GetParam();
    CTestTickSource clock(1000);
    CScopedTickSource scopedClock(clock);
    CSarEndpoint a;
    CSarEndpoint b;
    ASSERT_TRUE(a.Init(role.uiHeaderOffset, 100, 1000));
    ASSERT_TRUE(b.Init(role.uiHeaderOffset, 100, 1000));
    if (!role.bV2) {
        // An old peer's first frame (a stray acknowledgement) makes both sides compatibility servers.
        std::vector<uint8_t> oldAck(role.uiHeaderOffset + 3, 0);
        // 0x08 is a group acknowledgement without the V2 bit. It must arrive before either side
        // sends, because a first Send would settle the V2 client role.
        oldAck[role.uiHeaderOffset] = 0x08;
        a.Receive(kConnection, oldAck);
        b.Receive(kConnection, oldAck);
    }
    // Each message takes at least one id, so 70000 of them carry the forward direction past the
    // 16-bit wrap.
    CStream forward(1, 70000, role.uiHeaderOffset, role.bV2);
    CStream backward(2, 14000, role.uiHeaderOffset, role.bV2);

    uint32_t uiStalls = 0;
    while (!forward.AllDelivered() || !backward.AllDelivered()) {
        while (!forward.AllSent() && forward.InFlight() < 150)
            forward.SendOne(a);
        while (!backward.AllSent() && backward.InFlight() < 30)
            backward.SendOne(b);
        // Several exchanges per round let acknowledgements open the window and the frames they
        // release travel on before the deliveries are checked.
        for (int i = 0; i < 4 && (!a.sent.empty() || !b.sent.empty()); ++i) {
            Carry(a, b);
            Carry(b, a);
        }
        forward.Check(b);
        backward.Check(a);
        // A failed ASSERT inside Check returns from Check alone, so the loop has to stop here.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(HasFatalFailure());
        // When both sides are silent, what is missing was lost on the way. The clock then moves on
        // by the retransmission interval, so that the cycle finds the fragments due.
        if (a.sent.empty() && b.sent.empty()) {
            clock.Advance(4000);
            a.layer.RetransmitCycle();
            b.layer.RetransmitCycle();
            // The limit counts stalls over the whole run and turns a hang into a failure that
            // shows what was stuck.
            ASSERT_LT(++uiStalls, 100000u) << forward.InFlight() << " " << backward.InFlight() << " pages "
                                           << a.layer.GetPagesInUse() << " " << b.layer.GetPagesInUse();
        }
        ASSERT_TRUE(a.closed.empty());
        ASSERT_TRUE(b.closed.empty());
    }
    // What is still in flight is acknowledgements only.
    for (int i = 0; i < 20 && (a.layer.GetPagesInUse() != 0 || b.layer.GetPagesInUse() != 0); ++i) {
        clock.Advance(4000);
        a.layer.RetransmitCycle();
        b.layer.RetransmitCycle();
        Carry(a, b);
        Carry(b, a);
    }
    // No pages in use means that no fragment waits for an acknowledgement, for room in the window
    // or for reassembly.
    EXPECT_EQ(a.layer.GetPagesInUse(), 0u);
    EXPECT_EQ(b.layer.GetPagesInUse(), 0u);
    // With nothing pending, a normal close reports within the call, so no further cycle is needed
    // before the checks.
    a.layer.Close(kConnection, false);
    b.layer.Close(kConnection, false);
    ASSERT_EQ(a.closed.size(), 1u);
    EXPECT_EQ(a.closed[0].uiReason, sarNormalClose);
    ASSERT_EQ(b.closed.size(), 1u);
    EXPECT_EQ(b.closed[0].uiReason, sarNormalClose);
}

// The names become part of the test names, so they must be unique and hold letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Roles, SarLayerChannelTest,
    ::testing::Values(TRole {"V2OnTheServerLayer", 0, true}, TRole {"CompatibilityOnAPeerLayer", 1, false}),
    [](const ::testing::TestParamInfo<TRole>& info) { return info.param.pszName; });

} // namespace
} // namespace Zeq::Ng
