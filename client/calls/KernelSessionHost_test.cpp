/*
 * Drives the kernel's session host from a peer's set-up request to the end of the session, with
 * Bob as a kernel on fake services and Alice as a separate client. The fixture logs the kernel on,
 * names it and readies the engine before a test runs. Alice's request is taken from what she sent
 * and handed to the kernel; the outcome is read from the engine's references, the fake connection
 * and the window's notifications. Other tests cover a host already destroyed, an id released
 * during log-off, and names looked up in the contact store.
 */
#include "client/calls/KernelSessionHost.h"

#include "client/calls/P2PSessionTesting.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/KernelTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Testing;

// The user name given here is the one the answer's source element is expected to carry.
class CNamedAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "bob"; }
    std::string GetPassword() const override { return "secret"; }
};

// Bob's client: a kernel on fake services with a chat window, his engine,
// and the kernel's session host; Alice is a whole client of her own.
class KernelSessionHostTest : public CSessionFixture
{
protected:
    // All members exist before this body runs, so the host is built on a kernel that is
    // initialised, logged on and given its session id only afterwards.
    KernelSessionHostTest()
    {
        SetAccountStore(&m_account);
        int32_t iStage = 0, iCode = 0;
        EXPECT_TRUE(m_kernel.Init(nullptr, m_window.Handle(), Platform::WM_APP + 5, Platform::WM_APP + 6, kNotify,
            Platform::WM_APP + 18, &iStage, &iCode));
        CKernelTesting::SetState(m_kernel, LOGGED_ON);
        CKernelTesting::SetOwnDisplayName(m_kernel, "Bob Builder");
        m_kernel.SetSessionId(4242);
        m_recorder.Start(m_engine);
        std::string sError;
        m_engine.ConnectToServer(MakeP2PAddress(inet_addr("127.0.0.10"), 5000), sError);
        P2PRecord record;
        record.uiType = RT_NAT;
        record.uiMessage = OK;
        record.nat.publicAddress = MakeP2PAddress(inet_addr("127.0.0.98"), 20000);
        record.nat.uiNatType = NAT_TYPE_UNFILTERED;
        m_engine.OnRecord(record);
    }
    ~KernelSessionHostTest() override
    {
        // The host goes first, while the kernel, the engine and the timers it refers to still
        // live. The account pointer is cleared because m_account dies with the fixture.
        m_pHost.reset();
        m_window.End();
        SetAccountStore(nullptr);
    }

    // Alice's set-up request for a chat with Bob; her session is not needed after.
    std::unique_ptr<Message> AliceAsks()
    {
        auto pAlice = std::make_unique<CP2PSession>(m_a, m_a.hWnd, kNotify, m_timers);
        int32_t iCallId = -1;
        EXPECT_TRUE(pAlice->StartOutbound(kChat, "bob", "Bob", iCallId, kCleanupMs));
        // Taking the message moves it out, so the request outlives the session that is destroyed
        // on return.
        auto sent = m_a.TakeSent();
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? nullptr : std::move(sent[0]);
    }
    // The session Bob's engine holds, nullptr when none.
    CP2PSession* BobsSession()
    {
        for (int32_t iCallId = 0; iCallId < 64; ++iCallId) {
            // The cast gives nullptr both for an unused id and for a reference of another type, so
            // the search passes over them and returns the first session among ids 0 to 63.
            if (auto* pSession = dynamic_cast<CP2PSession*>(m_engine.GetReference(iCallId)))
                return pSession;
        }
        return nullptr;
    }
    std::vector<std::unique_ptr<Message>> TakeBobsSent() { return TakeSentMessages(m_connection); }

    CNamedAccount m_account;
    CWindowThread m_window;
    std::vector<std::string> m_calls;
    // The kernel below takes ownership through its unique_ptr; this raw pointer stays so that
    // tests can read and clear the records, and must not be deleted here.
    CFakeKernelServices* m_pServices = new CFakeKernelServices({}, m_calls);
    CKernel m_kernel {std::unique_ptr<IKernelServices>(m_pServices)};
    CFakeP2PConnection m_connection;
    CFakeNatDetector m_detector;
    P2PEngine m_engine {m_connection, m_detector};
    CP2PKernelRecorder m_recorder;
    // Built from the kernel and the engine, so it has to be declared after both.
    std::unique_ptr<CKernelSessionHost> m_pHost = std::make_unique<CKernelSessionHost>(m_kernel, m_engine, m_timers);
};

TEST_F(KernelSessionHostTest, APeersSetUpBecomesASessionThatSpeaksForTheKernel)
{
    const std::unique_ptr<Message> pRequest = AliceAsks();
    ASSERT_NE(pRequest, nullptr);
    m_kernel.DispatchServerMessage(-1, *pRequest);

    // The session exists in Bob's engine and told the chat window it is prepared.
    CP2PSession* pSession = BobsSession();
    ASSERT_NE(pSession, nullptr);
    EXPECT_EQ(pSession->GetState(), static_cast<uint32_t>(CP2PSession::stIncoming));
    EXPECT_EQ(m_pHost->GetFactory().GetLiveSessions("alice"), 1u);
    // Waiting comes first so that Take does not look before the notification has reached the
    // window.
    ASSERT_TRUE(m_window.WaitFor(1));
    auto seen = m_window.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].uiMsg, kNotify);
    EXPECT_EQ(seen[0].wParam, static_cast<Platform::WPARAM>(CP2PSession::ntfPrepared));

    // Its answer carries the kernel's session value, user and display name.
    pSession->Accept(kCleanupMs);
    auto sent = TakeBobsSent();
    ASSERT_EQ(sent.size(), 1u);
    const Message& response = *sent[0];
    EXPECT_EQ(response.Header.uiMessageType, 302u);
    EXPECT_EQ(response.Header.iSessionId, 4242);
    ASSERT_TRUE(response.HasSourceV3);
    EXPECT_EQ(response.SourceV3.sNumber, "bob");
    ASSERT_TRUE(response.HasDisplayNameV1);
    EXPECT_EQ(response.DisplayNameV1.sDisplayName, "Bob Builder");

    // Ended and cleaned up, the session gives its id back to the engine.
    const int32_t iCallId = pSession->GetCallId();
    pSession->End(1);
    // Alice never replies, so the end first has to run into its own time limit; the clean-up time
    // follows it.
    RunFor(CP2PSession::kLocalEndTimeoutMs);
    RunFor(kCleanupMs);
    EXPECT_EQ(m_engine.GetReference(iCallId), nullptr);
    EXPECT_EQ(m_pHost->GetFactory().GetLiveSessions("alice"), 0u);
    bool bReleased = false;
    for (const auto& message : m_window.TakeAll())
        bReleased = bReleased || message.wParam == CP2PSession::ntfReleased;
    EXPECT_TRUE(bReleased);
}

TEST_F(KernelSessionHostTest, NoSessionIsMadeOnceTheHostIsGone)
{
    const std::unique_ptr<Message> pRequest = AliceAsks();
    ASSERT_NE(pRequest, nullptr);
    // The request is made while the host lives but delivered after it is gone, so neither a
    // session nor any reply may result.
    m_pHost.reset();
    m_kernel.DispatchServerMessage(-1, *pRequest);
    EXPECT_EQ(BobsSession(), nullptr);
    EXPECT_TRUE(TakeBobsSent().empty());
}

TEST_F(KernelSessionHostTest, ReleasingTheLastIdLetsAWaitingLogOffGoOut)
{
    struct TCase
    {
        int32_t iState;
        bool bLogoffSent;
    };
    for (const TCase& c : {TCase {LOGGING_OFF, true}, TCase {LOGGED_ON, false}}) {
        SCOPED_TRACE(GetConnectionStateName(c.iState));
        // Records of the case before must not count for this one.
        m_pServices->records.clear();
        CKernelTesting::SetState(m_kernel, c.iState);
        // This test sets up no session, so after the release none is open. A kernel that is
        // logging off then sends its type 4 message; one that is logged on sends nothing.
        m_pHost->ReleaseCallId(5);
        std::vector<uint32_t> types;
        for (const auto& record : m_pServices->records) {
            Message sent;
            ASSERT_TRUE(sent.Decode(record.bytes.data(), static_cast<uint32_t>(record.bytes.size())));
            types.push_back(sent.Header.uiMessageType);
        }
        EXPECT_EQ(types, c.bLogoffSent ? std::vector<uint32_t> {4} : std::vector<uint32_t> {});
    }
}

TEST_F(KernelSessionHostTest, DisplayNamesOfPeersComeFromTheContactStore)
{
    auto* pContact = new TContact;
    pContact->kind = TContact::kAccount;
    pContact->userName = "carol";
    pContact->displayName = "Carol C";
    ASSERT_TRUE(m_kernel.GetContactStore().Put(pContact));
    EXPECT_EQ(m_pHost->LookupDisplayName("carol"), "Carol C");
    // A user the store does not hold gives an empty name, not the user name.
    EXPECT_EQ(m_pHost->LookupDisplayName("dave"), "");
}

} // namespace
} // namespace Zeq::Ng
