#pragma once
// A PortalV2 peer on loopback for tests: it connects to a portal on
// 127.0.0.1, identifies itself with the process info and state it is given,
// answers the sessions the portal starts as scripted (last response, two
// responses, stop, fail, session message, failed at server with or without
// State Down, a mail-proxy Result, or nothing), and starts sessions of its
// own toward the portal.
//
// The peer's engine calls in with the framework lock held; the test calls
// every operation with the framework lock held, and waits (WaitFor) without it.
#include "framework/net/AsyncTcp64.h"
#include "framework/services/PortalMsg.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Zeq::Ng::Testing {

class CPortalPeer final : public Connections::IAsyncTcp64ClientOutbound
{
public:
    using TMsg = PortalV2::_Private::CPortalMsg;

    struct TIdentity
    {
        std::string sName = "peer";
        int32_t iInstanceNumber = 1;
        int32_t iDistribution = 0;
        std::string sVersion = "1.0";
        int32_t iDistributionSize = 1;
        std::string sInstanceString;
        std::string sComputerName = "peer-pc";
        int32_t iPriority = 0;
        int32_t iPortalVersion = 4;
        bool bUp = true;
    };

    enum class EAnswer {
        eLastResponse, // MessageFromServer without NotTheLastResponse
        eTwoResponses, // one with NotTheLastResponse, then the last
        eStop, // V2 StopSession with the answer
        eFail, // V2 FailSession with the reason
        eSessionMessage, // V2 SessionMessage, then StopSession without a message
        eFailedAtServer, // SessionFailedAtServer with the reason, no State
        eFailedAtServerDown, // SessionFailedAtServer with the reason and State Down
        eMailResult, // a mail proxy's last response: Result with success and description
        eSilent,
    };

    explicit CPortalPeer(Connections::CAsyncTcp64& engine);
    CPortalPeer(Connections::CAsyncTcp64& engine, TIdentity identity);
    ~CPortalPeer();
    CPortalPeer(const CPortalPeer&) = delete;
    CPortalPeer& operator=(const CPortalPeer&) = delete;

    bool Connect(uint32_t uiPort);
    void Close();

    void SetAnswer(EAnswer eAnswer, std::string sText = "answer")
    {
        m_eAnswer = eAnswer;
        m_sText = std::move(sText);
    }
    void SetMailResult(bool bSuccess, std::string sDescription)
    {
        m_eAnswer = EAnswer::eMailResult;
        m_bMailSuccess = bSuccess;
        m_sText = std::move(sDescription);
    }

    void SendIdentification();
    void SendState(TMsg::CIEState::EState eState);
    // A session toward the portal (V2 StartSession) with these bytes as its first message.
    void StartSession(uint64_t uiId, const std::vector<uint8_t>& request);
    void SendFailedAtServer(uint64_t uiId, const std::string& sReason, bool bDown);
    void SendRaw(const std::vector<uint8_t>& bytes);

    // Waits up to 10 s, without the framework lock, until the condition
    // (checked with it) holds.
    static bool WaitFor(const std::function<bool()>& condition);

    bool IsConnected() const { return m_bConnected; }
    // One line per message received: the dispatching type's name and, for
    // sessions, " <id>"; for refusals also the reason and state.
    std::vector<std::string> received;
    std::vector<uint64_t> startedIds;
    std::vector<std::vector<uint8_t>> requests;
    bool bPeerUp = false;
    int32_t iPeerPortalVersion = 0;

    void IAsyncTcp64ClientClosed(uint32_t, uint32_t, const char*, uint32_t,
        const Connections::CAsyncTcp64Error&) override;
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength) override;
    void IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t) override;
    void IAsyncTcp64ClientOutboundConnectFailed(uint32_t, uint32_t, const char*, uint32_t,
        const Connections::CAsyncTcp64Error&) override;

private:
    void Prepare(TMsg::CIEMessageType::EMessageType eV1, int32_t iV2);
    void SetQuery(uint64_t uiId, bool bCreatedBySender);
    void SetEndPoint(const std::vector<uint8_t>& bytes);
    void Send();
    void Answer(uint64_t uiId);
    std::vector<uint8_t> AnswerBytes() const;

    Connections::CAsyncTcp64& m_engine;
    TIdentity m_identity;
    uint32_t m_uiConnection = 0;
    bool m_bConnected = false;
    EAnswer m_eAnswer = EAnswer::eLastResponse;
    std::string m_sText = "answer";
    bool m_bMailSuccess = true;
    TMsg m_received;
    TMsg m_send;
};

} // namespace Zeq::Ng::Testing
