/*
 * Tests where the kernel's dispatcher sends a message, using recording owners and handlers in
 * place of real calls. The fixture registers three owners under fixed call ids and lets one object
 * act as account handler and session factory. A table of cases checks that a message reaches the
 * expected receiver and no other. Two further tests cover the order of heartbeat handling and the
 * way of a session request from sending to its answer in a window.
 */
#include <gtest/gtest.h>

#include "client/calls/p2p/P2PReference.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelTesting.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

using Platform::WM_APP;

// Stands in for a call, a session or a click-to-call, depending on the kind given, and logs the
// type of each server message it receives.
class COwner : public CP2PReference
{
public:
    explicit COwner(int32_t iKind)
        : CP2PReference(iKind)
    {
    }
    void OnServerMessage(CVoipSignalingMessageV2& message) override
    {
        types.push_back(message.Header.uiMessageType);
    }
    void OnTimer(uintptr_t) override { }
    std::string GetTimerName(uintptr_t) const override { return "owner"; }
    std::vector<uint32_t> types;
};

// Plays both roles so that one object shows whether a message went to the account side or started
// a session. pKernel must be set before the first message, because HandleServerMessage reads from
// it.
class CHandlers : public IAccountMessageHandler, public IIncomingSessionFactory
{
public:
    void HandleServerMessage(CVoipSignalingMessageV2& message) override
    {
        accountTypes.push_back(message.Header.uiMessageType);
        // Read at the moment of the call, so a test can tell whether the kernel set the flag
        // before or after calling the handler.
        bHeartbeatAnsweredBefore = pKernel->WasHeartbeatAnswered();
    }
    bool StartInboundSession(CVoipSignalingMessageV2&, Platform::HWND hWnd, Platform::UINT uiMsg,
        bool bRequireMinimumVersion) override
    {
        sessions.push_back({hWnd, uiMsg, bRequireMinimumVersion});
        return true;
    }
    struct TSession
    {
        Platform::HWND hWnd;
        Platform::UINT uiMsg;
        bool bRequireMinimumVersion;
    };
    CKernel* pKernel = nullptr;
    std::vector<uint32_t> accountTypes;
    std::vector<TSession> sessions;
    bool bHeartbeatAnsweredBefore = false;
};

// The kernel owns the fake services through its unique_ptr; m_pServices is a plain pointer for
// setting them up and looking into them. It has to be declared before m_kernel, which is built
// from it.
class KernelDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_handlers.pKernel = &m_kernel;
        m_kernel.SetAccountMessageHandler(&m_handlers);
        m_kernel.SetIncomingSessionFactory(&m_handlers);
        m_pServices->owners = {{3, &m_call}, {4, &m_session}, {5, &m_click2Call}};
        m_pServices->serverLines = {{17, 5}};
        m_pServices->peerIdentity[0] = 0xAA;
        m_pServices->peerIdentity[1] = 0xBB;
        m_pServices->iPeerCallIdOfPair = 9;
        m_pServices->iCallIdOfPair = 4;
    }

    std::vector<std::string> m_calls;
    CFakeKernelServices* m_pServices = new CFakeKernelServices({}, m_calls);
    CKernel m_kernel {std::unique_ptr<IKernelServices>(m_pServices)};
    CHandlers m_handlers;
    COwner m_call {CP2PReference::kindCall};
    COwner m_session {CP2PReference::kindSession};
    COwner m_click2Call {CP2PReference::kindClick2Call};
};

// Each case names one receiver or none, and the checks cover all five destinations, so a message
// delivered twice or to a second receiver fails as well.
TEST_F(KernelDispatchTest, RoutingTable)
{
    enum EWhere { eNone, eCall, eSession, eClick2Call, eAccount, eInbound };
    struct TCase
    {
        const char* pszName;
        uint32_t uiType;
        bool bFromPeer;
        int32_t iCallId; // passed to the dispatcher
        int iCallIdKind; // -1 no CallIdV1, else its kind byte
        int32_t iCallIdValue;
        bool bClientIdentifier;
        int iSessionType; // -1 none
        EWhere eWhere;
    };
    const TCase cases[] = {
        {"server message, no id", 104, false, -1, -1, 0, false, -1, eAccount},
        {"given id of a call", 304, false, 3, -1, 0, false, -1, eCall},
        {"given id of a click-to-call", 313, false, 5, -1, 0, false, -1, eClick2Call},
        {"server: a session's id goes nowhere", 304, false, 4, -1, 0, false, -1, eNone},
        {"own call id in CallIdV1", 304, false, -1, 0, 3, false, -1, eCall},
        {"server line", 304, false, -1, 1, 17, false, -1, eClick2Call},
        {"unknown server line", 304, false, -1, 1, 18, false, -1, eAccount},
        {"peer pair", 310, true, -1, 1, 9, true, -1, eSession},
        {"peer: a click-to-call's id goes nowhere", 310, true, 5, -1, 0, false, -1, eNone},
        {"peer: unknown, not a set-up", 310, true, -1, -1, 0, false, -1, eNone},
        {"set-up with an id is still a set-up", 301, true, 3, 0, 3, false, -1, eAccount},
        {"set-up of a direct call", 301, true, -1, -1, 0, false, 1, eAccount},
        {"set-up of a chat session", 301, true, -1, -1, 0, false, 5, eInbound},
        {"set-up of another session", 301, true, -1, -1, 0, false, 4, eInbound},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The recorders live as long as the fixture, so they are emptied before each case;
        // otherwise earlier types would show up in later comparisons.
        for (COwner* pOwner : {&m_call, &m_session, &m_click2Call})
            pOwner->types.clear();
        m_handlers.accountTypes.clear();
        m_handlers.sessions.clear();

        CVoipSignalingMessageV2 message;
        message.Header.uiMessageType = c.uiType;
        message.Header.bForCall = c.bFromPeer;
        if (c.iCallIdKind >= 0) {
            message.HasCallIdV1 = true;
            message.CallIdV1.bFlag = c.iCallIdKind != 0;
            message.CallIdV1.iCallId = c.iCallIdValue;
        }
        if (c.bClientIdentifier) {
            message.HasClientIdentifierV1 = true;
            message.ClientIdentifierV1.iFirstPart = 0xAA;
            message.ClientIdentifierV1.iSecondPart = 0xBB;
        }
        if (c.iSessionType >= 0) {
            message.HasSessionTypeV1 = true;
            message.SessionTypeV1.uiSessionType = static_cast<uint16_t>(c.iSessionType);
        }
        m_kernel.DispatchServerMessage(c.iCallId, message);

        // The comparison is with a list of exactly one type, which also catches a second delivery
        // to the right receiver.
        const std::vector<uint32_t> once = {c.uiType};
        EXPECT_EQ(m_call.types, c.eWhere == eCall ? once : std::vector<uint32_t> {});
        EXPECT_EQ(m_session.types, c.eWhere == eSession ? once : std::vector<uint32_t> {});
        EXPECT_EQ(m_click2Call.types, c.eWhere == eClick2Call ? once : std::vector<uint32_t> {});
        EXPECT_EQ(m_handlers.accountTypes, c.eWhere == eAccount ? once : std::vector<uint32_t> {});
        // This has to be an ASSERT, since the next check reads the first session.
        ASSERT_EQ(m_handlers.sessions.size(), c.eWhere == eInbound ? 1u : 0u);
        if (c.eWhere == eInbound) {
            // Type 5 must ask for the minimum version, type 4 must not.
            EXPECT_EQ(m_handlers.sessions[0].bRequireMinimumVersion, c.iSessionType == 5);
        }
    }
}

// Checks the order inside the dispatcher, not just its final state.
TEST_F(KernelDispatchTest, AHeartbeatAnswerCountsBeforeTheHandlerSeesIt)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 102;
    // Clearing the flag and starting the timer first means that the later values can come only
    // from the dispatch.
    m_kernel.ClearHeartbeatAnswered();
    m_kernel.StartTimer(tmHeartbeatResponseTimeout);
    m_kernel.DispatchServerMessage(-1, message);
    EXPECT_TRUE(m_handlers.bHeartbeatAnsweredBefore);
    EXPECT_FALSE(m_kernel.IsTimerSet(tmHeartbeatResponseTimeout));
    EXPECT_EQ(m_handlers.accountTypes, std::vector<uint32_t> {102});
}

// Supplies a fixed user name and an empty password for the request that the test sends.
class CKernelDispatchAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "alice"; }
    std::string GetPassword() const override { return {}; }
};

// Sends a request, decodes what went out, then feeds in a wrong and a right answer and looks at
// what the window received.
TEST_F(KernelDispatchTest, WindowMessageAnswersGoOnlyToTheirRequestAndNoFurther)
{
    CKernelDispatchAccount account;
    // The account is a local object, so the pointer to it is taken back at the end of the test.
    SetAccountStore(&account);
    CWindowThread window;
    const std::string sGuid = m_kernel.SendSessionRequest("support", window.Handle(), WM_APP + 40);
    // A GUID in text form without braces has 32 hex digits and 4 hyphens.
    ASSERT_EQ(sGuid.size(), 36u);
    ASSERT_EQ(m_pServices->records.size(), 1u);
    CVoipSignalingMessageV2 request;
    const auto& bytes = m_pServices->records[0].bytes;
    ASSERT_TRUE(request.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(request.Header.uiMessageType, 501u);
    EXPECT_EQ(request.UsernameV1.sUsername, "support");
    EXPECT_EQ(request.WindowMsgV1.sText, sGuid);

    // An answer naming another window, message and GUID reaches nobody; the
    // right GUID reaches the requester whatever window the element names.
    for (const std::string& sText : {std::string("not-a-request"), sGuid}) {
        CVoipSignalingMessageV2 answer;
        answer.HasHeader = true;
        answer.Header.uiMessageType = 502;
        answer.HasWindowMsgV1 = true;
        answer.WindowMsgV1.iWindow = 12345;
        answer.WindowMsgV1.iMessage = WM_APP + 99;
        answer.WindowMsgV1.sText = sText;
        // Id 3 belongs to m_call. If the dispatcher looked at the call id before the window
        // element, the answer would end up there, which the check on m_call.types would show.
        answer.HasCallIdV1 = true;
        answer.CallIdV1.iCallId = 3;
        m_kernel.DispatchServerMessage(-1, answer);
    }
    // The wrong answer is dispatched first, so had it been delivered, it would appear in the
    // window's list too and the count would not be 1.
    ASSERT_TRUE(window.WaitFor(1));
    const auto messages = window.Take();
    ASSERT_EQ(messages.size(), 1u);
    // The message number is the one given with the request, not the WM_APP + 99 that the answer
    // names.
    EXPECT_EQ(messages[0].uiMsg, WM_APP + 40);
    auto* pPayload = dynamic_cast<TKernelMessagePayload*>(messages[0].pPayload.get());
    ASSERT_NE(pPayload, nullptr);
    EXPECT_EQ(pPayload->pMessage->Header.uiMessageType, 502u);
    EXPECT_TRUE(m_call.types.empty());
    EXPECT_TRUE(m_handlers.accountTypes.empty());
    SetAccountStore(nullptr);
}

} // namespace
} // namespace Zeq::Ng
