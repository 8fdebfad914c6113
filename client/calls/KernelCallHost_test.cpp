#include "client/calls/KernelCallHost.h"

#include <gtest/gtest.h>

#include "client/calls/CallTesting.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PTesting.h"
#include "client/kernel/Kernel.h"
#include "util/CryptoSession.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;
using Message = CVoipSignalingMessageV2;

// A kernel on fake services, logged on with the keys a server gave it, an
// engine over a fake connection, and the host between them and the calls.
class KernelCallHostTest : public CCallFixture
{
protected:
    KernelCallHostTest()
    {
        CKernelTesting::SetState(m_kernel, LOGGED_ON);
        CKernelTesting::SetKeys(m_kernel, WrappedSessionKey(), std::vector<uint8_t>(24, 0x5A));
        m_recorder.Start(m_engine);
    }
    ~KernelCallHostTest() override { m_pServices->owners.clear(); }

    // What a server sends back for this machine's key pair.
    static std::vector<uint8_t> WrappedSessionKey()
    {
        CCryptoSession client;
        CCryptoSession server;
        uint8_t publicKey[100] = {};
        uint32_t uiPublicLength = 0;
        uint8_t wrapped[256] = {};
        uint32_t uiWrappedLength = 0;
        EXPECT_TRUE(client.AcquireContext(CKernel::kKeyContainerName));
        EXPECT_TRUE(client.GetPublicKey(publicKey, sizeof publicKey, uiPublicLength));
        EXPECT_TRUE(server.AcquireContext("KernelCallHostTest server"));
        EXPECT_TRUE(server.CreateSessionKey(publicKey, uiPublicLength, wrapped, sizeof wrapped, uiWrappedLength));
        return {wrapped, wrapped + uiWrappedLength};
    }
    // The server's set-up of an incoming relayed call on line 33.
    static Message IncomingSetup()
    {
        Message setup;
        setup.Header.uiMessageType = 301;
        setup.HasSourceV3 = true;
        setup.SourceV3.uiKind = 2;
        setup.SourceV3.sNumber = "4420";
        setup.HasCallIdV1 = true;
        setup.CallIdV1.bFlag = true;
        setup.CallIdV1.iCallId = 33;
        setup.HasMediaInfoV2 = true;
        setup.MediaInfoV2.tPublicAddress = {inet_addr("127.0.0.12"), 7000};
        setup.MediaInfoV2.uiNumberOfCodecs = 1;
        setup.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(4);
        setup.MediaInfoV2.bZeqCustom1 = true;
        return setup;
    }
    std::unique_ptr<CCall> NewCall()
    {
        CCall::TCallInfo info;
        info.hOwnerWnd = window.Handle();
        info.uiUiMessage = kCallMessage;
        return std::make_unique<CCall>(m_host, info, m_timers);
    }
    // The records the kernel sent since the last call, decoded.
    std::vector<Message> Sent()
    {
        std::vector<Message> sent;
        for (const auto& record : m_pServices->records) {
            sent.emplace_back();
            EXPECT_TRUE(sent.back().Decode(record.bytes.data(), static_cast<uint32_t>(record.bytes.size())));
        }
        m_pServices->records.clear();
        return sent;
    }

    std::vector<std::string> m_calls;
    CFakeKernelServices* m_pServices = new CFakeKernelServices({}, m_calls);
    CKernel m_kernel {std::unique_ptr<IKernelServices>(m_pServices)};
    CFakeP2PConnection m_connection;
    CFakeNatDetector m_detector;
    P2PEngine m_engine {m_connection, m_detector};
    CP2PKernelRecorder m_recorder;
    CKernelCallHost m_host {m_kernel, m_engine, nullptr};
};

TEST_F(KernelCallHostTest, AnIncomingRelayedCallTakesItsLineInTheEngineAndAnswersThroughTheKernel)
{
    auto pCall = NewCall();
    int32_t iCallId = -1;
    ASSERT_TRUE(pCall->StartInboundPstnCall(IncomingSetup(), &iCallId, 0));
    ASSERT_NE(iCallId, -1);
    // Its media runs through the engine to the relay.
    EXPECT_EQ(pCall->GetState(), CCall::stLocalAccepted);
    std::string sAddress;
    uint16_t uiPort = 0;
    ASSERT_TRUE(m_host.GetPeerAddress(iCallId, sAddress, uiPort));
    EXPECT_EQ(sAddress + ":" + std::to_string(uiPort), "127.0.0.12:7000");
    // The engine knows the call by its id and by the server's line.
    EXPECT_EQ(m_engine.GetReference(iCallId), pCall.get());
    EXPECT_EQ(m_engine.GetCallIdForServerLine(33), iCallId);
    m_pServices->owners[iCallId] = pCall.get();
    EXPECT_EQ(m_host.GetCall(iCallId), pCall.get());
    EXPECT_EQ(m_host.GetCallState(iCallId), pCall->GetState());
    EXPECT_EQ(m_host.GetCallState(iCallId + 1), -1);
    // The set-up's answer went out through the kernel: accepted, on the
    // server's line, with the machine's version and one chosen codec.
    const std::vector<Message> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const Message& answer = sent[0];
    EXPECT_EQ(answer.Header.uiMessageType, 302u);
    ASSERT_TRUE(answer.HasResultV1);
    EXPECT_EQ(answer.ResultV1.uiResultCode, 1u);
    ASSERT_TRUE(answer.HasCallIdV1);
    EXPECT_EQ(answer.CallIdV1.iCallId, 33);
    ASSERT_TRUE(answer.HasProcessVersionV1);
    EXPECT_EQ(answer.ProcessVersionV1.aVersion, (std::array<int32_t, 3> {4, 2, 117}));
    ASSERT_TRUE(answer.HasMediaInfoV2);
    EXPECT_EQ(answer.MediaInfoV2.uiNumberOfCodecs, 1u);

    // The first media the kernel routes to the call makes it ring here and
    // tell the caller.
    const uint8_t frame[20] = {};
    CKernel::OnUserNotification(&m_kernel, pnMedia, iCallId, frame, sizeof frame, false, 4, 1, 0);
    EXPECT_EQ(pCall->GetState(), CCall::stLocalRinging);
    const std::vector<Message> ringing = Sent();
    ASSERT_EQ(ringing.size(), 1u);
    EXPECT_EQ(ringing[0].Header.uiMessageType, 303u);

    // Refused by the user while it rings, the caller hears it was rejected.
    m_host.EndCall(iCallId, "", 1, 1000);
    EXPECT_EQ(T::LocalEndReason(*pCall), 24u);
    m_engine.ReleaseCallId(iCallId, false, false);
    m_pServices->owners.erase(iCallId);
    End(pCall);
}

TEST_F(KernelCallHostTest, WithoutTheKernelsSessionKeyAnIncomingCallFails)
{
    CKernelTesting::SetKeys(m_kernel, {}, {});
    auto pCall = NewCall();
    int32_t iCallId = -1;
    EXPECT_FALSE(pCall->StartInboundPstnCall(IncomingSetup(), &iCallId, 0));
    EXPECT_EQ(pCall->GetEndCause(), 26);
    EXPECT_EQ(m_engine.GetCallIdCount(), 0u);
}

TEST_F(KernelCallHostTest, KernelValuesByTheirCallSideNames)
{
    // Sounds by WAVE resource id are the kernel's members 1 to 13.
    EXPECT_EQ(m_host.GetSoundResource(185), m_kernel.GetSound(1));
    EXPECT_EQ(m_host.GetSoundResource(183), m_kernel.GetSound(5));
    EXPECT_EQ(m_host.GetSoundResource(875), m_kernel.GetSound(13));
    EXPECT_EQ(m_host.GetSoundResource(186), nullptr);

    // The media key is the first 16 bytes of the log-on's key; a shorter
    // one is none.
    uint8_t aKey[16] = {};
    ASSERT_TRUE(m_host.GetMediaMasterKey(aKey));
    EXPECT_EQ(aKey[15], 0x5A);
    CKernelTesting::SetKeys(m_kernel, {}, std::vector<uint8_t>(15, 1));
    EXPECT_FALSE(m_host.GetMediaMasterKey(aKey));

    // A click-to-call takes an id of the engine.
    CTestOwner owner;
    const int32_t iCallId = m_host.AllocateClick2CallId(owner);
    ASSERT_NE(iCallId, -1);
    EXPECT_EQ(m_engine.GetReference(iCallId), &owner);
    m_engine.ReleaseCallId(iCallId, false, false);

    // A group goes to the kernel's list, which gives it its id.
    auto* pGroup = new CCallGroup(m_host, "Forwarded");
    m_host.AddCallGroup(pGroup);
    EXPECT_EQ(pGroup->GetGroupId(), CCallGroupList::kFirstGroupId);
    EXPECT_EQ(m_kernel.GetCallGroup(65), pGroup);
    m_kernel.GetCallGroupList().Remove(pGroup);

    // The machine's values of the requests are the log-on's.
    Message message;
    m_host.AddMachineValues(message);
    EXPECT_TRUE(message.HasProcessVersionV1);
    EXPECT_EQ(message.ProcessVersionV1.aVersion, (std::array<int32_t, 3> {4, 2, 117}));
    EXPECT_TRUE(message.HasMacAddressV1);
    EXPECT_EQ(m_host.GetPreferredWan(), -1);
    m_kernel.PreferredWan(3);
    EXPECT_EQ(m_host.GetPreferredWan(), 3);
}

} // namespace
} // namespace Zeq::Ng::Testing
