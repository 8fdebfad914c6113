#pragma once
// For tests: a kernel port that records the verification requests it sends
// (refusing while logged off), and answers delivered under their query ids.
#include "framework/core/FrameworkLock.h"
#include "protocol/service/ConnectionServerRelay.h"
#include "protocol/service/PendingRequests.h"
#include "protocol/service/VerificationAnswerTesting.h"
#include "protocol/service/VerificationServerV2Message.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Zeq::Ng::Testing {

class CFakeVerificationKernel final : public Session::Outbound::ConnectionServer::IKernelPort,
                                      public Kernel::IWindowNotifier
{
public:
    struct TSent
    {
        int32_t iQueryId;
        // 1 SMS, 2 call, 3 validation, 10 verified numbers.
        int iType;
        std::vector<uint8_t> data;
    };

    bool SendServerMessage(CVoipSignalingMessageV2& message) override
    {
        if (!bLoggedOn)
            return false;
        std::vector<uint8_t> data(
            message.BinaryDataV1.GetData(), message.BinaryDataV1.GetData() + message.BinaryDataV1.GetLength());
        CVerificationServerV2Message request;
        EXPECT_TRUE(request.Decode(data.data(), static_cast<uint32_t>(data.size())));
        sent.push_back({message.QueryIdV1.iQueryId, static_cast<int>(request.m_cMessageType.Type.Get()), data});
        return true;
    }
    uint64_t GetTickCountMs() override { return 1000; }
    uint32_t GetSessionId() override { return 1; }
    std::string GetCallerIdForCalls() override { return ""; }
    void GetOwnVersion(uint32_t& uiMajor, uint32_t& uiMinor, uint32_t& uiBuild) override
    {
        uiMajor = 3;
        uiMinor = 1;
        uiBuild = 207;
    }
    bool IsWindow(uint32_t) override { return false; }
    bool IsWindowVisible(uint32_t) override { return false; }
    bool SendNotify(uint32_t, uint32_t, uint32_t, std::unique_ptr<CVoipSignalingMessageV2>) override { return false; }

    bool bLoggedOn = true;
    std::vector<TSent> sent;
};

// Delivers the payload as an answer of the type under the query id, holding
// the framework lock as the kernel does.
inline void DeliverVerificationAnswer(
    Kernel::CPendingRequests& pending, int32_t iQueryId, Messaging::CMessage& payload, uint32_t uiType = 806)
{
    CVoipSignalingMessageV2 answer = MakeVerificationAnswer(iQueryId, payload, uiType);
    Synchronization::CFrameworkLock lock;
    pending.DeliverVerificationAnswer(answer);
}

} // namespace Zeq::Ng::Testing
