/*
 * Plays the remote side of a portal connection in tests, turning scripted settings into protocol
 * messages and recording what comes back. Typed messages are built in the shared m_send: Prepare
 * clears it and sets the message type, SetQuery and SetEndPoint add fields, and Send stamps the
 * version, encodes and transmits. Engine callbacks drive the rest: a new connection triggers the
 * identification, and incoming data is decoded into m_received, logged in the public vectors and,
 * for a started session, answered at once as m_eAnswer says. Both message objects are reused, so
 * this work relies on the framework lock.
 */
#include "testing/portal/PortalPeer.h"

#include "framework/core/FrameworkLock.h"
#include "framework/services/Mail.h"

#include <chrono>
#include <thread>

namespace Zeq::Ng::Testing {

using Synchronization::CFrameworkLock;

CPortalPeer::CPortalPeer(Connections::CAsyncTcp64& engine)
    : CPortalPeer(engine, TIdentity())
{
}

CPortalPeer::CPortalPeer(Connections::CAsyncTcp64& engine, TIdentity identity)
    : m_engine(engine)
    , m_identity(std::move(identity))
{
}

CPortalPeer::~CPortalPeer()
{
    Close();
}

// Only starts the attempt. m_bConnected stays false until IAsyncTcp64ClientOutboundConnected runs,
// and until then Send drops its messages, so wait for IsConnected first.
bool CPortalPeer::Connect(uint32_t uiPort)
{
    return m_engine.Connect(
        this, 0, "127.0.0.1", uiPort, m_uiConnection, Connections::CAsyncTcp64::eCT_TYPED, false, nullptr, nullptr);
}

// Clearing the id makes a second call do nothing, so the destructor can follow an explicit Close
// or a connection that has already ended.
void CPortalPeer::Close()
{
    CFrameworkLock lock;
    if (m_uiConnection != 0) {
        m_engine.AbortConnection(m_uiConnection, nullptr);
        m_uiConnection = 0;
        m_bConnected = false;
    }
}

bool CPortalPeer::WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 10000; ++i) {
        {
            // The inner block releases the lock before the sleep. The engine needs it to deliver
            // callbacks, so holding it longer would block the very events the condition waits for.
            CFrameworkLock lock;
            if (condition()) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Has to come before the other fields are set, because Clear wipes the previous message. A zero
// for either type leaves that field absent instead of encoding a 0, which is how Answer builds
// messages with only a V2 type.
void CPortalPeer::Prepare(TMsg::CIEMessageType::EMessageType eV1, int32_t iV2)
{
    m_send.Clear();
    if (eV1 != 0) {
        m_send.messageType.SetPresent(true);
        m_send.messageType.eValue.Set(eV1);
    }
    if (iV2 != 0) {
        m_send.messageTypeV2.SetPresent(true);
        m_send.messageTypeV2.eValue.Set(iV2);
    }
}

// bCreatedBySender tells whose id this is: StartSession passes true for an id chosen on this side,
// while answers pass false because the portal chose it.
void CPortalPeer::SetQuery(uint64_t uiId, bool bCreatedBySender)
{
    m_send.query.SetPresent(true);
    m_send.query.uiId.Set(uiId);
    m_send.query.bIdCreatedBySender.Set(bCreatedBySender);
}

void CPortalPeer::SetEndPoint(const std::vector<uint8_t>& bytes)
{
    m_send.endPointMsg.SetPresent(true);
    m_send.endPointMsg.cMessage.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
}

// The version is added here because Prepare's Clear would drop it if it were set once. Without a
// connection the message is still encoded but not sent, and the caller is not told.
void CPortalPeer::Send()
{
    m_send.portalVersion.SetPresent(true);
    m_send.portalVersion.iVersion.Set(m_identity.iPortalVersion);
    m_send.portalVersion.eLanguage.Set(TMsg::CIEPortalVersion::eCpp);
    m_send.Encode();
    if (m_bConnected) {
        m_engine.Send(m_uiConnection, m_send.GetEncodedData(), m_send.GetEncodedLength(), nullptr, nullptr);
    }
}

// Bypasses m_send, the version stamp and the m_bConnected check, so a test can send bytes that
// form no valid message.
void CPortalPeer::SendRaw(const std::vector<uint8_t>& bytes)
{
    m_engine.Send(m_uiConnection, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
}

void CPortalPeer::SendIdentification()
{
    Prepare(TMsg::CIEMessageType::eIdentification, 0);
    TMsg::CIEProcessInfo& info = m_send.processInfo;
    info.SetPresent(true);
    info.sName.Set(m_identity.sName);
    info.iInstanceNumber.Set(m_identity.iInstanceNumber);
    info.iDistribution.Set(m_identity.iDistribution);
    info.sVersion.Set(m_identity.sVersion);
    info.iDistributionSize.Set(m_identity.iDistributionSize);
    info.sInstanceString.Set(m_identity.sInstanceString);
    info.sComputerName.Set(m_identity.sComputerName);
    info.iPriority.Set(m_identity.iPriority);
    // When bUp is false the State field is left out altogether; the peer does not announce eDown.
    if (m_identity.bUp) {
        m_send.state.SetPresent(true);
        m_send.state.eValue.Set(TMsg::CIEState::eUp);
    }
    Send();
}

void CPortalPeer::SendState(TMsg::CIEState::EState eState)
{
    Prepare(TMsg::CIEMessageType::eStateChange, 0);
    m_send.state.SetPresent(true);
    m_send.state.eValue.Set(eState);
    Send();
}

void CPortalPeer::StartSession(uint64_t uiId, const std::vector<uint8_t>& request)
{
    Prepare(TMsg::CIEMessageType::eMessageFromClient, TMsg::CIEMessageTypeV2::eStartSession);
    SetQuery(uiId, true);
    SetEndPoint(request);
    Send();
}

void CPortalPeer::SendFailedAtServer(uint64_t uiId, const std::string& sReason, bool bDown)
{
    Prepare(TMsg::CIEMessageType::eSessionFailedAtServer, 0);
    SetQuery(uiId, false);
    m_send.reason.SetPresent(true);
    m_send.reason.sText.Set(sReason);
    if (bDown) {
        m_send.state.SetPresent(true);
        m_send.state.eValue.Set(TMsg::CIEState::eDown);
    }
    Send();
}

// For eMailResult, m_sText becomes the description inside an encoded mail-proxy message; the other
// modes use its characters as they are. The encoded bytes are copied out because result is local
// to this call.
std::vector<uint8_t> CPortalPeer::AnswerBytes() const
{
    if (m_eAnswer != EAnswer::eMailResult) {
        return std::vector<uint8_t>(m_sText.begin(), m_sText.end());
    }
    Mail::_Private::CMailProxyMessage result;
    result.result.SetPresent(true);
    result.result.bSuccess.Set(m_bMailSuccess);
    result.result.sDescription.Set(m_sText);
    result.Encode();
    return std::vector<uint8_t>(result.GetEncodedData(), result.GetEncodedData() + result.GetEncodedLength());
}

void CPortalPeer::Answer(uint64_t uiId)
{
    const std::vector<uint8_t> answer = AnswerBytes();
    switch (m_eAnswer) {
    case EAnswer::eTwoResponses:
        Prepare(TMsg::CIEMessageType::eMessageFromServer, 0);
        SetQuery(uiId, false);
        SetEndPoint(answer);
        m_send.notTheLastResponse.SetPresent(true);
        Send();
        // The same answer goes out twice: first marked notTheLastResponse, then unmarked, since
        // the next Prepare clears the mark.
        [[fallthrough]];
    case EAnswer::eLastResponse:
    case EAnswer::eMailResult:
        Prepare(TMsg::CIEMessageType::eMessageFromServer, 0);
        SetQuery(uiId, false);
        SetEndPoint(answer);
        Send();
        break;
    case EAnswer::eStop:
        Prepare(static_cast<TMsg::CIEMessageType::EMessageType>(0), TMsg::CIEMessageTypeV2::eStopSession);
        SetQuery(uiId, false);
        SetEndPoint(answer);
        Send();
        break;
    case EAnswer::eFail:
        Prepare(static_cast<TMsg::CIEMessageType::EMessageType>(0), TMsg::CIEMessageTypeV2::eFailSession);
        SetQuery(uiId, false);
        m_send.reason.SetPresent(true);
        m_send.reason.sText.Set(m_sText);
        Send();
        break;
    case EAnswer::eSessionMessage:
        Prepare(static_cast<TMsg::CIEMessageType::EMessageType>(0), TMsg::CIEMessageTypeV2::eSessionMessage);
        SetQuery(uiId, false);
        SetEndPoint(answer);
        Send();
        // Prepare starts a fresh message, so this stop carries the id but no end point bytes.
        Prepare(static_cast<TMsg::CIEMessageType::EMessageType>(0), TMsg::CIEMessageTypeV2::eStopSession);
        SetQuery(uiId, false);
        Send();
        break;
    case EAnswer::eFailedAtServer:
    case EAnswer::eFailedAtServerDown:
        SendFailedAtServer(uiId, m_sText, m_eAnswer == EAnswer::eFailedAtServerDown);
        break;
    case EAnswer::eSilent:
        break;
    }
}

void CPortalPeer::IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t)
{
    // Set before identifying, because Send transmits nothing while this flag is false.
    m_bConnected = true;
    SendIdentification();
}

void CPortalPeer::IAsyncTcp64ClientOutboundConnectFailed(
    uint32_t, uint32_t, const char*, uint32_t, const Connections::CAsyncTcp64Error&)
{
    m_uiConnection = 0;
}

void CPortalPeer::IAsyncTcp64ClientClosed(uint32_t, uint32_t, const char*, uint32_t, const Connections::CAsyncTcp64Error&)
{
    m_bConnected = false;
    m_uiConnection = 0;
}

void CPortalPeer::IAsyncTcp64ClientData(uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength)
{
    if (!m_received.Decode(pData, uiLength)) {
        received.push_back("undecodable");
        return;
    }
    if (m_received.portalVersion.IsPresent()) {
        iPeerPortalVersion = m_received.portalVersion.iVersion.Get();
    }
    const int32_t iV2 = m_received.messageTypeV2.IsPresent() ? m_received.messageTypeV2.eValue.GetValue() : 0;
    const int32_t iV1 = m_received.messageType.IsPresent() ? m_received.messageType.eValue.GetValue() : 0;
    const uint64_t uiId = m_received.query.uiId.Get();
    // V2 is checked first and returns, so a message carrying both types, as StartSession here
    // sends, is logged and answered only as a session start.
    if (iV2 == TMsg::CIEMessageTypeV2::eStartSession) {
        received.push_back("StartSession " + std::to_string(uiId));
        startedIds.push_back(uiId);
        const auto& field = m_received.endPointMsg.cMessage;
        // Copied because m_received is reused for the next message. requests and startedIds grow
        // together, so equal indexes belong to the same session.
        requests.emplace_back(field.GetData(), field.GetData() + field.GetLength());
        Answer(uiId);
        return;
    }
    switch (iV1) {
    case TMsg::CIEMessageType::eIdentification:
        bPeerUp = m_received.state.IsPresent() && m_received.state.eValue.Get() == TMsg::CIEState::eUp;
        received.push_back("Identification " + m_received.processInfo.sName.Get());
        break;
    case TMsg::CIEMessageType::eStateChange:
        received.push_back(std::string("StateChange ") + TMsg::StateName(m_received.state.eValue.Get()));
        break;
    case TMsg::CIEMessageType::eSessionFailedAtServer:
        received.push_back("SessionFailedAtServer " + std::to_string(uiId) + " " + m_received.reason.sText.Get()
            + (m_received.state.IsPresent() ? std::string(" ") + TMsg::StateName(m_received.state.eValue.Get())
                                            : std::string()));
        break;
    default:
        // V1 stands before the slash and V2 after it, with 0 for an absent type.
        received.push_back("type " + std::to_string(iV1) + "/" + std::to_string(iV2));
        break;
    }
}

} // namespace Zeq::Ng::Testing
