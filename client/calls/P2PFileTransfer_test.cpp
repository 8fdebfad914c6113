/*
 * Runs file transfers between two connected sessions and compares the files, the messages
 * exchanged and the codes each owner receives. Messages stay with the side that sent them until a
 * test hands them over, singly or through Pump, so a test can stop between any two steps. Timers
 * are held as well and fire only on request, which makes the thirty-second limit testable without
 * waiting. Besides full transfers, the tests cover stray messages, a session that ends, a missing
 * answer, a refusal, offered paths and a failing write.
 */
#include "client/calls/P2PFileTransfer.h"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/calls/P2PSessionTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Testing;

// Timers held until the test fires them.
class CHeldTimers : public TimersV2::Timers
{
public:
    void SetTimer(uint32_t uiIntervalMs, bool, TimersV2::ITimers& callback, uintptr_t uiUserData,
        TimersV2::TimerHandle& handle) override
    {
        // The flag is dropped; both overloads hold the timer until Fire.
        SetTimer(uiIntervalMs, callback, uiUserData, handle);
    }
    void SetTimer(uint32_t uiIntervalMs, TimersV2::ITimers& callback, uintptr_t uiUserData,
        TimersV2::TimerHandle& handle) override
    {
        // Counting starts at 1, because a transfer reads handle 0 as no timer. Only the timer set
        // last is held, so a new one replaces the one before.
        handle = ++m_uiLast;
        armed = {handle, &callback, uiUserData, uiIntervalMs};
    }
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle handle) override
    {
        // A handle that is no longer the held one leaves the current timer alone.
        if (armed.handle == handle)
            armed = {};
    }
    void Fire()
    {
        // Emptied before the call, as for a timer that fires once, so a timer set from within the
        // callback is kept.
        const TArmed timer = armed;
        armed = {};
        if (timer.pCallback != nullptr)
            timer.pCallback->OnTimer(timer.handle, timer.uiUserData);
    }

    struct TArmed
    {
        TimersV2::TimerHandle handle = 0;
        TimersV2::ITimers* pCallback = nullptr;
        uintptr_t uiUserData = 0;
        uint32_t uiIntervalMs = 0;
    } armed;

private:
    TimersV2::TimerHandle m_uiLast = 0;
};

// Records each notification in order. The offer is copied because the transfer passes a pointer
// that is valid only during the call.
struct TOwner
{
    std::vector<uint32_t> codes;
    CP2PFileTransfer::TOffer offer;
    static void Notify(void* pOwner, uint32_t uiCode, const void* pData)
    {
        auto& self = *static_cast<TOwner*>(pOwner);
        self.codes.push_back(uiCode);
        if (uiCode == CP2PFileTransfer::ntfOffer)
            self.offer = *static_cast<const CP2PFileTransfer::TOffer*>(pData);
    }
    // Looks at the last code only, so a notification after the expected end makes it false.
    bool Ended(uint32_t uiCode) const { return !codes.empty() && codes.back() == uiCode; }
};

std::vector<uint8_t> ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class P2PFileTransferTest : public CSessionFixture
{
protected:
    P2PFileTransferTest()
    {
        Connect();
        // Connecting has already produced notifications; they are dropped so that the tests start
        // with none.
        m_a.TakeNotified();
        m_b.TakeNotified();
        // B's user interface: an offer of the session goes to the receiving transfer.
        m_pB->AddMessageListener(&OnOffer, this);
    }
    static void OnOffer(void* pObject, int32_t iCallId, const Message& message)
    {
        auto& self = *static_cast<P2PFileTransferTest*>(pObject);
        // The idle check hands over the first offer only; a transfer that has left stIdle takes no
        // other.
        if (message.Header.uiMessageType == 319 && self.m_receiver.GetState() == CP2PFileTransfer::stIdle)
            self.m_receiver.OnOffer(iCallId, message);
    }
    // Delivers what each side sent to the other until nothing is left.
    void Pump()
    {
        // The bound turns an exchange that never falls silent into a test failure instead of a
        // hang.
        for (int i = 0; i < 100000; ++i) {
            auto fromA = m_a.TakeSent();
            auto fromB = m_b.TakeSent();
            if (fromA.empty() && fromB.empty())
                return;
            for (const auto& pMessage : fromA) {
                // Checked for each message, since handling the one before may have ended the
                // session.
                if (m_pB != nullptr)
                    m_pB->OnServerMessage(*pMessage);
            }
            for (const auto& pMessage : fromB) {
                if (m_pA != nullptr)
                    m_pA->OnServerMessage(*pMessage);
            }
        }
        FAIL() << "the exchange does not end";
    }
    std::string WriteSource(size_t uiSize)
    {
        std::vector<char> bytes(uiSize);
        // The i / 251 term makes blocks differ. Without it the pattern would repeat every 256
        // bytes, all 8192-byte blocks would be equal, and a swapped or repeated block would go
        // unnoticed.
        for (size_t i = 0; i < uiSize; ++i)
            bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
        const std::string sPath = m_files / "source.bin";
        std::ofstream(sPath, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return sPath;
    }

    Platform::CTestFolder m_files;
    CHeldTimers m_heldTimers;
    TOwner m_sending;
    TOwner m_receiving;
    // The lookup gives nullptr for another call id or once the session is gone, which the transfer
    // treats as having no session.
    CP2PFileTransfer m_sender {&TOwner::Notify, &m_sending,
        [this](int32_t iCallId) { return m_pA != nullptr && iCallId == m_pA->GetCallId() ? m_pA : nullptr; },
        m_heldTimers};
    CP2PFileTransfer m_receiver {&TOwner::Notify, &m_receiving,
        [this](int32_t iCallId) { return m_pB != nullptr && iCallId == m_pB->GetCallId() ? m_pB : nullptr; },
        m_heldTimers};
};

TEST_F(P2PFileTransferTest, FilesArriveByteForByte)
{
    struct TCase
    {
        size_t uiSize;
        size_t uiBlocks;
    };
    // An empty file still takes one block, and 8193 bytes need a second block for the last byte.
    // 102400 is 12 * 8192 + 4096, hence 13.
    const TCase cases[] = {{0, 1}, {8192, 1}, {8193, 2}, {102400, 13}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiSize);
        m_sending.codes.clear();
        m_receiving.codes.clear();
        // A new pair for each size, because a finished transfer does not start again.
        CP2PFileTransfer sender {&TOwner::Notify, &m_sending, [this](int32_t) { return m_pA; }, m_heldTimers};
        CP2PFileTransfer receiver {&TOwner::Notify, &m_receiving, [this](int32_t) { return m_pB; }, m_heldTimers};
        const std::string sSource = WriteSource(c.uiSize);
        const std::string sTarget = m_files / ("target" + std::to_string(c.uiSize));
        sender.StartSend(m_pA->GetCallId(), sSource);
        EXPECT_EQ(m_heldTimers.armed.uiIntervalMs, CP2PFileTransfer::kAcceptTimeoutMs);
        // Taken out and given to the local receiver directly, so the fixture's m_receiver never
        // sees this offer.
        auto offers = m_a.TakeSent();
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0]->Header.uiMessageType, 319u);
        EXPECT_EQ(offers[0]->FilenameV1.sText, "source.bin");
        EXPECT_EQ(offers[0]->FileSizeV1.iValue, static_cast<int32_t>(c.uiSize));
        ASSERT_TRUE(offers[0]->HasFileIdV2);
        EXPECT_TRUE(offers[0]->FileIdV2.bFlag);
        receiver.OnOffer(m_pB->GetCallId(), *offers[0]);
        EXPECT_EQ(m_receiving.codes, std::vector<uint32_t>({CP2PFileTransfer::ntfOffer}));
        EXPECT_EQ(m_receiving.offer.uiSize, c.uiSize);
        receiver.Accept(sTarget);
        size_t uiBlocks = 0;
        // Each round carries B's answer or acknowledgement to A and A's next block back. The
        // receiver completes on the last block and the sender one round later, on its
        // acknowledgement, so waiting for the sender covers both.
        for (int i = 0; i < 1000 && !m_sending.Ended(CP2PFileTransfer::ntfCompleted); ++i) {
            for (const auto& pMessage : m_b.TakeSent())
                m_pA->OnServerMessage(*pMessage);
            for (const auto& pMessage : m_a.TakeSent()) {
                uiBlocks += pMessage->Header.uiMessageType == 322 ? 1 : 0;
                m_pB->OnServerMessage(*pMessage);
            }
        }
        EXPECT_EQ(m_heldTimers.armed.pCallback, nullptr); // the accept timer went with the answer
        EXPECT_EQ(uiBlocks, c.uiBlocks);
        EXPECT_TRUE(m_sending.Ended(CP2PFileTransfer::ntfCompleted));
        EXPECT_TRUE(m_receiving.Ended(CP2PFileTransfer::ntfCompleted));
        EXPECT_EQ(ReadFile(sTarget), ReadFile(sSource));
    }
}

TEST_F(P2PFileTransferTest, MessagesOfOtherTransfersAndTheOwnSideChangeNothing)
{
    // 20000 bytes take three blocks, so the single block delivered below cannot complete the
    // transfer.
    m_sender.StartSend(m_pA->GetCallId(), WriteSource(20000));
    Pump();
    ASSERT_EQ(m_receiver.GetState(), static_cast<uint32_t>(CP2PFileTransfer::stOfferReceived));
    m_receiver.Accept(m_files / "target");
    auto answer = m_b.TakeSent();
    ASSERT_EQ(answer.size(), 1u);
    m_pA->OnServerMessage(*answer[0]);
    auto blocks = m_a.TakeSent();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0]->Header.uiMessageType, 322u);
    // Two ways a block can be foreign: the id of another transfer, or the flag of the receiver's
    // own side.
    for (const auto& change : std::vector<std::function<void(Message&)>> {
             [](Message& m) { m.FileIdV2.iFileId += 1; }, [](Message& m) { m.FileIdV2.bFlag = false; }}) {
        Message stray;
        // Changed on a copy, because the untouched block is delivered afterwards to show that it
        // is still accepted.
        stray.CopyFrom(*blocks[0]);
        change(stray);
        m_pB->OnServerMessage(stray);
        EXPECT_EQ(m_receiver.GetTransferred(), 0u);
        EXPECT_TRUE(m_b.TakeSent().empty()); // no acknowledgement either
    }
    // The same block with its own id and flag counts in full, so the change alone was the reason
    // for dropping it.
    m_pB->OnServerMessage(*blocks[0]);
    EXPECT_EQ(m_receiver.GetTransferred(), CP2PFileTransfer::kBlockBytes);
}

TEST_F(P2PFileTransferTest, EndingsWithoutSuccess)
{
    // The session ends mid-transfer: both sides end with 2.
    m_sender.StartSend(m_pA->GetCallId(), WriteSource(30000));
    Pump();
    // 30000 bytes take four blocks, so neither side can have completed when the session ends after
    // the first was sent.
    m_receiver.Accept(m_files / "target");
    auto answer = m_b.TakeSent();
    ASSERT_EQ(answer.size(), 1u);
    m_pA->OnServerMessage(*answer[0]);
    // A's transfer ends within this call through its state listener; B's ends only when Pump
    // delivers the message.
    m_pA->End(16);
    EXPECT_TRUE(m_sending.Ended(CP2PFileTransfer::ntfFailed));
    Pump();
    EXPECT_TRUE(m_receiving.Ended(CP2PFileTransfer::ntfFailed));
    EXPECT_FALSE(std::filesystem::exists(m_files / "target"));
}

TEST_F(P2PFileTransferTest, NoAnswerWithinThirtySecondsCancels)
{
    m_sender.StartSend(m_pA->GetCallId(), WriteSource(10));
    // The offer is thrown away, so what is sent after the timer fires must be the cancel message
    // alone.
    m_a.TakeSent();
    m_heldTimers.Fire();
    auto sent = m_a.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->Header.uiMessageType, 321u);
    EXPECT_TRUE(m_sending.Ended(CP2PFileTransfer::ntfFailed));
}

TEST_F(P2PFileTransferTest, ARefusalCarries45And24)
{
    m_sender.StartSend(m_pA->GetCallId(), WriteSource(10));
    Pump();
    m_receiver.Reject();
    auto sent = m_b.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->Header.uiMessageType, 320u);
    EXPECT_EQ(sent[0]->ResultV1.uiResultCode, 45);
    EXPECT_EQ(sent[0]->EndCauseV1.uiEndCause, 24);
    // False marks the receiving side; with true, the sender would take the refusal for its own
    // message and drop it.
    EXPECT_FALSE(sent[0]->FileIdV2.bFlag);
    m_pA->OnServerMessage(*sent[0]);
    EXPECT_TRUE(m_sending.Ended(CP2PFileTransfer::ntfFailed));
    EXPECT_TRUE(m_receiving.Ended(CP2PFileTransfer::ntfFailed));
}

TEST_F(P2PFileTransferTest, AnOfferedPathArrivesAsItsLastName)
{
    Message offer;
    offer.Header.uiMessageType = 319;
    offer.HasFileIdV2 = true;
    // Flag and id as a sending peer sets them; the offer is built by hand because StartSend would
    // already cut the path down to its last name.
    offer.FileIdV2 = {true, 9};
    offer.HasFilenameV1 = true;
    offer.FilenameV1.sText = "../../x";
    offer.HasFileSizeV1 = true;
    offer.FileSizeV1.iValue = 3;
    m_receiver.OnOffer(m_pB->GetCallId(), offer);
    EXPECT_EQ(m_receiving.offer.sFileName, "x");
    EXPECT_EQ(m_receiver.GetFileName(), "x");

    // A name that is no file is refused.
    CP2PFileTransfer other {&TOwner::Notify, &m_receiving, [this](int32_t) { return m_pB; }, m_heldTimers};
    // The last component is "..", which LastComponent clears, and TakeOffer refuses an empty name.
    // A second transfer is needed since m_receiver already holds an offer.
    offer.FilenameV1.sText = "a/..";
    other.OnOffer(m_pB->GetCallId(), offer);
    EXPECT_EQ(other.GetState(), static_cast<uint32_t>(CP2PFileTransfer::stFinished));
}

TEST_F(P2PFileTransferTest, AWriteThatFailsEndsWithoutATarget)
{
    m_sender.StartSend(m_pA->GetCallId(), WriteSource(20000));
    Pump();
    // Accepting only creates the empty temporary file, so the limit set below first affects the
    // writing of a block.
    m_receiver.Accept(m_files / "target");
    // The disk is full after 4 KiB.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the
    // process. The first write of the 8192-byte block stores 4096 bytes and the next one fails,
    // which WriteAll reports.
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again.
    const rlimit small {4096, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    Pump();
    // Restored before the checks, so that nothing written later falls under the limit.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previous);
    EXPECT_TRUE(m_receiving.Ended(CP2PFileTransfer::ntfFailed));
    // The sender gets the acknowledgement first and sends another block; the cancel message behind
    // it then ends the transfer. With three blocks to send, that first acknowledgement cannot
    // complete it.
    EXPECT_TRUE(m_sending.Ended(CP2PFileTransfer::ntfFailed));
    EXPECT_FALSE(std::filesystem::exists(m_files / "target"));
}

} // namespace
} // namespace Zeq::Ng
