/*
 * Checks the kernel's access by id against a fake engine table that the tests fill by hand. The
 * base fixture puts a call, a session and a click-to-call at ids 5, 7 and 9; a derived one adds a
 * ringing call 6 and joins it with call 5 in group 65. Tests act through m_kernel and read the
 * outcome from return values, the objects or the fake's log. The table holds plain pointers, so an
 * entry has to be taken out when its object goes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "client/calls/CallGroup.h"
#include "client/calls/CallTesting.h"
#include "client/calls/ClickToCall.h"
#include "client/calls/P2PSession.h"
#include "client/kernel/Kernel.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;

// A session that is never started needs nothing of its host.
class CIdleSessionHost : public IP2PSessionHost
{
public:
    // Aborting makes an unexpected use of the engine stop the run instead of passing unnoticed.
    P2PEngine& GetEngine() override { std::abort(); }
    void ReleaseCallId(int32_t) override {}
    int32_t GetSessionValue() override { return 0; }
    std::string GetOwnUserName() override { return {}; }
    std::string GetOwnDisplayText() override { return {}; }
    std::string LookupDisplayName(const std::string&) override { return {}; }
    std::string GetLocalAddress() override { return {}; }
    bool GetProductVersion(int32_t&, int32_t&, int32_t&) override { return false; }
};

// A kernel whose engine table holds a call (5), a session (7) and a click-to-call (9).
class KernelCallAccessTest : public CCallFixture
{
protected:
    // The ids given to the objects and the keys in owners have to agree: the kernel finds an
    // object by its key, while the object acts under its own id. The call's state is forced, so no
    // signalling has to run.
    KernelCallAccessTest()
    {
        m_pCall = MakeCall(CCall::ctOutboundRelayed, 5);
        T::ForceState(*m_pCall, CCall::stConnected);
        T::Name(*m_pCall) = "Alice";
        m_pSession->SetCallId(7);
        m_pClick2Call->Start("+3120", "+4420", 31, nullptr, false);
        m_pServices->owners = {{5, m_pCall.get()}, {7, m_pSession.get()}, {9, m_pClick2Call.get()}};
    }
    // The table is emptied first so that the kernel cannot find objects that are being torn down.
    // m_pCall is ended here, so a test that lets the kernel delete it has to put another call in
    // its place.
    ~KernelCallAccessTest() override
    {
        m_pServices->owners.clear();
        End(m_pCall);
        m_pSession->SetCallId(-1);
    }

    std::vector<std::string> m_calls;
    // Owned by m_kernel through the unique_ptr below; this pointer is kept to reach the fake. The
    // declaration order matters: m_calls has to exist before the fake takes it, and the fake
    // before the kernel does.
    CFakeKernelServices* m_pServices = new CFakeKernelServices({}, m_calls);
    CKernel m_kernel {std::unique_ptr<IKernelServices>(m_pServices)};
    std::unique_ptr<CCall> m_pCall;
    // Declared before the session and therefore destroyed after it, so the session is never left
    // without its host.
    CIdleSessionHost m_sessionHost;
    std::unique_ptr<CP2PSession> m_pSession
        = std::make_unique<CP2PSession>(m_sessionHost, Platform::kNoWindow, 0, m_timers);
    CRecordingClick2CallHost m_click2CallHost {kernel, 9};
    std::unique_ptr<CClick2Call> m_pClick2Call
        = std::make_unique<CClick2Call>(m_click2CallHost, Platform::kNoWindow, 0, m_timers);
};

TEST_F(KernelCallAccessTest, EachIdReachesOnlyItsOwnKind)
{
    struct TRow
    {
        const char* pszName;
        int32_t iCallId;
        int32_t iKind;
        std::string sStatus;
        bool bActive;
        int32_t iCallType;
        uint32_t uiSessionKind;
        bool bClick2Call;
    };
    // Id 64 is just past the table and just below the first group id, 65, so it belongs to
    // neither; 65 itself is free in this fixture. The session was never started, hence no status
    // text and not active.
    const TRow rows[] = {
        {"call", 5, 1, "Connected", true, CCall::ctOutboundRelayed, 0, false},
        {"session", 7, 2, "", false, 0, 0, false},
        {"click-to-call", 9, 3, "Connecting...", true, 0, 0, true},
        {"group id", 65, 0, "", false, 0, 0, false},
        {"the server's id", 64, 0, "", false, 0, 0, false},
        {"no id", -1, 0, "", false, 0, 0, false},
        {"unused id", 12, 0, "", false, 0, 0, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        EXPECT_EQ(m_kernel.GetCallKind(row.iCallId), row.iKind);
        EXPECT_EQ(m_kernel.GetCall(row.iCallId) != nullptr, row.iKind == 1);
        EXPECT_EQ(m_kernel.GetP2PSession(row.iCallId) != nullptr, row.iKind == 2);
        EXPECT_EQ(m_kernel.GetClick2Call(row.iCallId) != nullptr, row.iKind == 3);
        EXPECT_EQ(m_kernel.GetCallStatusText(row.iCallId), row.sStatus);
        EXPECT_EQ(m_kernel.IsCallActive(row.iCallId), row.bActive);
        EXPECT_EQ(m_kernel.GetCallType(row.iCallId), row.iCallType);
        EXPECT_EQ(m_kernel.GetP2PSessionKind(row.iCallId), row.uiSessionKind);
        int32_t iEndCause = -5;
        EXPECT_EQ(m_kernel.GetClick2CallEndCause(row.iCallId, iEndCause), row.bClick2Call);
        std::string sName = "untouched";
        EXPECT_EQ(m_kernel.GetP2PSessionPeerName(row.iCallId, sName), row.iKind == 2);
        EXPECT_EQ(m_kernel.GetCallDisplayName(row.iCallId), row.iKind == 1 ? "Alice" : "");
        // These three searches do not depend on the row; they show that the session and
        // click-to-call next to call 5 do not disturb a scan.
        EXPECT_EQ(m_kernel.FindCallByName("Alice"), 5);
        EXPECT_EQ(m_kernel.FindConnectedCall(), 5);
        EXPECT_EQ(m_kernel.FindLocallyHeldCall(), -1);
    }
}

TEST_F(KernelCallAccessTest, EndingAnIncomingCallInSetUpTellsTheCallerWhy)
{
    struct TCase
    {
        const char* pszName;
        uint32_t uiReason;
        bool bOtherConnected;
        std::array<int32_t, 3> version; // {0,0,0}: none sent
        uint32_t uiSent;
    };
    // The versions sit around the limit {2, 7, 238}: equal to it, above it through the first
    // number alone, and one below in the last. The expected 2, 24 and 1 are busy, rejected and the
    // unchanged normal reason.
    const TCase cases[] = {
        {"busy with a connected call", 1, true, {2, 7, 238}, 2},
        {"a caller that knows rejections", 1, false, {2, 7, 238}, 24},
        {"a newer caller", 1, false, {3, 0, 0}, 24},
        {"an older caller", 1, false, {2, 7, 237}, 1},
        {"a caller without a version", 1, false, {0, 0, 0}, 1},
        {"another reason stays", 23, true, {2, 7, 238}, 23},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pIncoming = MakeCall(CCall::ctInboundRelayed, 6);
        // An incoming call in this state still counts as being set up, which EndCall requires
        // before it changes a reason.
        T::ForceState(*pIncoming, CCall::stLocalAccepted);
        if (c.version != std::array<int32_t, 3> {})
            T::SetPeerVersion(*pIncoming, c.version);
        m_pServices->owners[6] = pIncoming.get();
        // A local hold hides call 5 from FindConnectedCall, so one call serves both the busy and
        // the other cases.
        T::ForceState(*m_pCall, c.bOtherConnected ? CCall::stConnected : CCall::stLocalHeld);
        m_kernel.EndCall(6, "", c.uiReason, 3000);
        EXPECT_EQ(T::LocalEndReason(*pIncoming), c.uiSent);
        // Taken out of the table before the call is ended, so the next case does not start with a
        // stale entry at 6.
        m_pServices->owners.erase(6);
        End(pIncoming);
    }
    // A click-to-call ends with the reason.
    m_kernel.EndCall(9, "", 23, 3000);
    EXPECT_EQ(m_pClick2Call->GetEndCause(), 23);
}

TEST_F(KernelCallAccessTest, HangingUpEverythingAndCounting)
{
    auto pRelayed = MakeCall(CCall::ctOutboundRelayedOther, 6);
    T::ForceState(*pRelayed, CCall::stRemoteRinging);
    auto pDirect = MakeCall(CCall::ctOutboundP2P, 8);
    T::ForceState(*pDirect, CCall::stConnected);
    m_pServices->owners[6] = pRelayed.get();
    m_pServices->owners[8] = pDirect.get();
    // Calls 5 and 6 are relayed; 8 is direct and not counted.
    EXPECT_EQ(m_kernel.CountRelayedCalls(), 2);
    std::vector<int32_t> ids;
    // Ringing call 6 counts as active. The click-to-call at 9 is missing from the ids although
    // IsCallActive is true for it.
    EXPECT_EQ(m_kernel.GetActiveCallIds(&ids), 3);
    EXPECT_EQ(ids, std::vector<int32_t>({5, 6, 8}));
    // Calls 5 and 8; call 6 still rings at the other end.
    EXPECT_EQ(m_kernel.CountConnectedCalls(), 2);

    m_kernel.HangupAllCalls(22, false);
    for (CCall* pCall : {m_pCall.get(), pRelayed.get(), pDirect.get()}) {
        EXPECT_EQ(T::LocalEndReason(*pCall), 22u);
        EXPECT_EQ(T::Interval(*pCall, CCall::tmCleanupCall), 2000u);
    }
    // The click-to-call ends as on a log-off: no cause of its own.
    EXPECT_EQ(m_pClick2Call->GetState(), CClick2Call::stFinal);
    EXPECT_EQ(m_pClick2Call->GetEndCause(), 0);
    m_pServices->owners.erase(6);
    m_pServices->owners.erase(8);
    End(pRelayed);
    End(pDirect);
}

TEST_F(KernelCallAccessTest, TheEchoFilterOfACallsOwnEngine)
{
    float afValues[3] = {};
    int32_t iCount = -1;
    EXPECT_FALSE(m_kernel.GetCallEchoFilter(5, afValues, 3, iCount)); // no engine yet
    ASSERT_TRUE(m_pCall->StartMedia());
    engines.pLast->echoFilter = {0.25f, -0.5f, 0.75f, 1.0f};
    // The filter has four values and the buffer three, so the count is cut to 3 and 0.75 is the
    // last value copied.
    ASSERT_TRUE(m_kernel.GetCallEchoFilter(5, afValues, 3, iCount));
    EXPECT_EQ(iCount, 3);
    EXPECT_EQ(afValues[2], 0.75f);
    // Id 7 is a session, so GetCall finds nothing to ask.
    EXPECT_FALSE(m_kernel.GetCallEchoFilter(7, afValues, 3, iCount));
}

TEST_F(KernelCallAccessTest, HangingUpWithClickToCallsEndsThemWithTheReason)
{
    // With true the click-to-call takes over reason 23; with false, as in
    // HangingUpEverythingAndCounting, its end cause stays 0.
    m_kernel.HangupAllCalls(23, true);
    EXPECT_EQ(m_pClick2Call->GetEndCause(), 23);
}

TEST_F(KernelCallAccessTest, DeletingReleasesTheIdAndAnInactiveSessionSendsNothing)
{
    CVoipSignalingMessageV2 message;
    // The session was never started and so is inactive; the empty records confirm that the message
    // was stopped before the services.
    EXPECT_FALSE(m_kernel.SendP2PSessionMessage(7, message));
    EXPECT_TRUE(m_pServices->records.empty());

    // DeleteCall destroys the object, so the unique_ptr has to give it up here or it would be
    // deleted twice.
    auto* pCall = MakeCall(CCall::ctOutboundRelayed, 11).release();
    m_pServices->owners[11] = pCall;
    // Empties the log, so the comparison below sees the release of id 11 alone.
    m_pServices->connection.Take();
    // Preset to 99 to show that DeleteCall writes -1 itself for a call without a group.
    int32_t iGroupId = 99;
    m_kernel.DeleteCall(11, iGroupId);
    EXPECT_EQ(iGroupId, -1);
    EXPECT_EQ(m_pServices->connection.Take(), std::vector<std::string>({"ReleaseCallId 11"}));
    // The fake keeps its entry after ReleaseCallId, so the dangling pointer is removed by hand.
    m_pServices->owners.erase(11);
}

TEST_F(KernelCallAccessTest, AtTheExitTheCallsLeftGoWithTheirEnginesAndNoReport)
{
    // A call whose start failed on its sound device waits for its clean-up
    // when the exit kills the timers.
    auto pFailed = MakeCall(CCall::ctOutboundP2P, 6);
    // Two engines at different stages take part: this one is initialised without StartMedia, while
    // call 5 has its media started.
    ASSERT_TRUE(pFailed->InitVoiceEngine());
    T::ForceState(*pFailed, CCall::stLocalEnding);
    m_pServices->owners[6] = pFailed.get();
    ASSERT_TRUE(m_pCall->StartMedia());
    m_pServices->connection.Take();
    // Compared as a count, so reports from earlier steps do not matter.
    const size_t uiReports = reports.GetReports().size();

    m_kernel.DeleteLeftCalls();
    // The ids come in rising order, and 7 is missing because sessions are not deleted.
    EXPECT_EQ(m_pServices->connection.Take(),
        std::vector<std::string>({"ReleaseCallId 5", "ReleaseCallId 6", "ReleaseCallId 9"}));
    EXPECT_EQ(reports.GetReports().size(), uiReports);
    EXPECT_EQ(m_kernel.GetP2PSession(7), m_pSession.get());
    (void)pFailed.release();
    (void)m_pCall.release();
    (void)m_pClick2Call.release();
    // The kernel has destroyed three objects, which is why their unique_ptrs let go above; the
    // table keeps just the session.
    m_pServices->owners = {{7, m_pSession.get()}};
    m_pCall = MakeCall(CCall::ctOutboundRelayed, 5); // the fixture ends one
}

TEST_F(KernelCallAccessTest, NatInfoOnlyWhileLoggedOn)
{
    m_pServices->connection.uiMethod = kMethodTcp;
    m_pServices->connection.sProxyAddress = "127.0.0.2";
    for (const int32_t iState : {NULL_STATE, LOGGED_ON}) {
        SCOPED_TRACE(iState);
        CKernelTesting::SetState(m_kernel, iState);
        // The presets show that GetNatInfo clears its outputs when not logged on instead of
        // leaving them alone: 9, x, y, true and 1 all have to go.
        uint32_t uiMethod = 9;
        std::string sAddress = "x", sProxy = "y";
        bool bProxy = true;
        uint16_t uiPort = 1;
        m_kernel.GetNatInfo(uiMethod, sAddress, bProxy, sProxy, uiPort);
        const bool bOn = iState == LOGGED_ON;
        EXPECT_EQ(uiMethod, bOn ? 1u : 0u);
        EXPECT_EQ(sAddress, bOn ? "127.0.0.99" : "");
        EXPECT_EQ(bProxy, bOn);
        EXPECT_EQ(sProxy, bOn ? "127.0.0.2" : "");
        EXPECT_EQ(uiPort, bOn ? 20000 : 0);
    }
}


// Call 5 (Connected, "Alice") and call 6 (an outgoing call that rings) in
// group 65, the first group of the kernel's list.
class KernelCallGroupAccessTest : public KernelCallAccessTest
{
protected:
    // Membership is recorded on both sides: the group holds the ids and each call points to the
    // group. host.calls lets the group find its calls by id, as owners does for the kernel.
    KernelCallGroupAccessTest()
    {
        T::ForceState(*m_pRinging, CCall::stRemoteRinging);
        m_pServices->owners[6] = m_pRinging.get();
        host.calls = {{5, m_pCall.get()}, {6, m_pRinging.get()}};
        m_pGroup->AddCallId(5);
        m_pGroup->AddCallId(6);
        m_pCall->SetCallGroup(m_pGroup);
        m_pRinging->SetCallGroup(m_pGroup);
        m_kernel.GetCallGroupList().Add(m_pGroup);
    }
    // A test may have deleted the calls and the group through the kernel, so each is checked
    // before use. Calls that are left drop their pointer to the group before the group is removed.
    ~KernelCallGroupAccessTest() override
    {
        host.calls.clear();
        m_pServices->owners.erase(6);
        if (m_pRinging != nullptr) {
            m_pRinging->SetCallGroup(nullptr);
            End(m_pRinging);
        }
        if (m_pCall != nullptr)
            m_pCall->SetCallGroup(nullptr);
        else
            m_pCall = MakeCall(CCall::ctOutboundRelayed, 5); // the base fixture ends one
        if (ICallGroup* pGroup = m_kernel.GetCallGroupList().Find(65))
            m_kernel.GetCallGroupList().Remove(pGroup);
    }
    // The kernel deletes the call of the id: the fixture lets it go.
    int32_t Delete(std::unique_ptr<CCall>& pCall)
    {
        // Read now, because the call is gone after DeleteCall while its id is still needed to
        // clear both maps.
        const int32_t iCallId = pCall->GetCallId();
        // The same step that DeleteLeftCalls takes before it deletes a call.
        pCall->SetState(CCall::stNull);
        int32_t iGroupId = -5;
        m_kernel.DeleteCall(iCallId, iGroupId);
        (void)pCall.release();
        m_pServices->owners.erase(iCallId);
        host.calls.erase(iCallId);
        return iGroupId;
    }

    // The base fixture is complete when these initialisers run, so MakeCall and host can be used.
    std::unique_ptr<CCall> m_pRinging = MakeCall(CCall::ctOutboundRelayed, 6);
    CCallGroup* m_pGroup = new CCallGroup(host, "Forwarded Bob");
};

TEST_F(KernelCallGroupAccessTest, AGroupIdReachesOnlyTheGroupChoices)
{
    ASSERT_EQ(m_pGroup->GetGroupId(), 65u);
    EXPECT_EQ(m_kernel.GetCallGroup(65), m_pGroup);
    for (int32_t iId : {5, 64, 66, -1})
        EXPECT_EQ(m_kernel.GetCallGroup(iId), nullptr) << iId;
    uint32_t uiGroupId = 0;
    ASSERT_TRUE(m_kernel.GetCallGroupId(6, uiGroupId));
    EXPECT_EQ(uiGroupId, 65u);
    // 65 is a group and not a member of one, and 7 is a session; both already fail at GetCall.
    EXPECT_FALSE(m_kernel.GetCallGroupId(65, uiGroupId));
    EXPECT_FALSE(m_kernel.GetCallGroupId(7, uiGroupId));

    // The group's line: the call in the highest state speaks for it.
    EXPECT_EQ(m_kernel.GetCallKind(65), 0);
    EXPECT_EQ(m_kernel.GetCallStatusText(65), "Connected");
    EXPECT_TRUE(m_kernel.IsCallActive(65));
    EXPECT_TRUE(m_kernel.IsCallConnectedOrHeld(65));
    EXPECT_EQ(m_kernel.GetCallDisplayName(65), "Forwarded Bob");
    std::string sNumber = "untouched";
    std::string sName;
    ASSERT_TRUE(m_kernel.GetCallNumberAndName(65, sNumber, sName, nullptr));
    EXPECT_EQ(sNumber, "untouched");
    EXPECT_EQ(sName, "Forwarded Bob");
    // The answer is the name of call 5, not the group's display text.
    ASSERT_TRUE(m_kernel.GetCallOtherPartyName(65, sName));
    EXPECT_EQ(sName, "Alice");
    int32_t iDirection = -5;
    // Call 6 makes the group ring, and 2 is the direction of that outgoing call.
    ASSERT_TRUE(m_kernel.IsCallRinging(65, iDirection));
    EXPECT_EQ(iDirection, 2);
    // Set back to a marker, since IsCallSettingUp has to leave it alone for a group while still
    // returning true.
    iDirection = -5;
    EXPECT_TRUE(m_kernel.IsCallSettingUp(65, iDirection));
    EXPECT_EQ(iDirection, -5);
    EXPECT_EQ(m_kernel.GetCallStartTime(65), m_pCall->GetStartTime());

    // Operations of calls only answer neutrally.
    EXPECT_EQ(m_kernel.GetCallType(65), 0);
    EXPECT_EQ(m_kernel.GetCallDirection(65), 0);
    EXPECT_FALSE(m_kernel.IsCallInConference(65));
    std::string sText;
    EXPECT_FALSE(m_kernel.GetCallAlternativeChargeText(65, sText));

    // Commands reach every call of the group.
    kernel.sent.clear();
    EXPECT_TRUE(m_kernel.SendCallDtmf(65, '5'));
    EXPECT_FALSE(m_kernel.SendCallDtmf(66, '5'));
    // The hold given to the group shows on its call 5 and then in the group's own answer.
    m_kernel.HoldCall(65, true, false);
    EXPECT_TRUE(m_pCall->IsLocalHeld());
    EXPECT_TRUE(m_kernel.IsCallLocallyHeld(65));
}

TEST_F(KernelCallGroupAccessTest, EndingTheGroupsLineEndsEveryCall)
{
    log.Take();
    m_kernel.EndCall(65, "Line closed", 23, 3000);
    const Lines ended = log.Take();
    // Searched for instead of compared as a whole, so other log lines and their order do not
    // matter. The 8000 is the group's clean-up time; the 3000 passed to EndCall does not reach its
    // calls.
    EXPECT_NE(std::find(ended.begin(), ended.end(), "EndCall 5 23 8000 Line closed"), ended.end());
    EXPECT_NE(std::find(ended.begin(), ended.end(), "EndCall 6 23 8000 Line closed"), ended.end());
    for (CCall* pCall : {m_pCall.get(), m_pRinging.get()}) {
        EXPECT_EQ(T::LocalEndReason(*pCall), 23u);
        EXPECT_EQ(T::Interval(*pCall, CCall::tmCleanupCall), 8000u);
    }
}

TEST_F(KernelCallGroupAccessTest, DeletingTheLastCallOfAGroupDeletesTheGroup)
{
    m_pServices->connection.Take();
    // Call 5 is still in the group, so no group id comes back; the second delete empties the group
    // and returns 65.
    EXPECT_EQ(Delete(m_pRinging), -1);
    EXPECT_EQ(m_kernel.GetCallGroup(65), m_pGroup);
    EXPECT_EQ(m_kernel.GetCallStatusText(65), "Connected");
    EXPECT_EQ(Delete(m_pCall), 65);
    EXPECT_EQ(m_kernel.GetCallGroup(65), nullptr);
    EXPECT_EQ(m_kernel.GetCallStatusText(65), "");
    // Each delete gave its id back to the engine.
    EXPECT_EQ(m_pServices->connection.Take(), std::vector<std::string>({"ReleaseCallId 6", "ReleaseCallId 5"}));
}

} // namespace
} // namespace Zeq::Ng::Testing
