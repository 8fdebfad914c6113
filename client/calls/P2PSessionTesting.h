/*
 * Runs two complete clients in one process without a network. Each CSide puts an engine on a
 * connection that records what is sent; a test takes those records as decoded messages and hands
 * them to the other side's session itself, so it decides what arrives and when. Time comes from a
 * test clock that moves in RunFor. Notifications reach the side's window and are collected there
 * until a test takes them.
 */
#pragma once
// Tests only: two clients (engines over recording connections, the kernel's
// part as a session host, a window each) and the sessions between them.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>

#include "client/calls/P2PSession.h"
#include "client/calls/p2p/NatEvaluation.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PTesting.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerService.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"

namespace Zeq::Ng::Testing {

using Message = CVoipSignalingMessageV2;

inline constexpr Platform::UINT kNotify = Platform::WM_APP + 7;
inline constexpr uint32_t kChat = 5;
// Far longer than the waits for the keep-alive and set-up limits, so a session is still there to
// be examined after it has ended.
inline constexpr uint32_t kCleanupMs = 100000;

// The messages a connection has sent so far, decoded, and forgotten.
inline std::vector<std::unique_ptr<Message>> TakeSentMessages(CFakeP2PConnection& connection)
{
    // A record that does not decode fails the test but still gets an entry, so the number of
    // messages stays right. Clearing the records makes each call return just what was sent since
    // the last one.
    std::vector<std::unique_ptr<Message>> out;
    for (const TP2PSent& sent : connection.records) {
        auto pMessage = std::make_unique<Message>();
        EXPECT_TRUE(pMessage->Decode(Message::ptClientCall, sent.bytes.data(),
            static_cast<uint32_t>(sent.bytes.size()), true));
        out.push_back(std::move(pMessage));
    }
    connection.records.clear();
    return out;
}

// One client: engine over a recording connection, the kernel's part, and a window.
class CSide : public IP2PSessionHost, public Platform::IWindowProc
{
public:
    CSide(const char* pszUser, const char* pszAddress)
        : sUser(pszUser)
        , sAddress(pszAddress)
    {
        kernel.Start(engine);
        std::string sError;
        engine.ConnectToServer(MakeP2PAddress(inet_addr("127.0.0.10"), 5000), sError);
        hWnd = Platform::CreateWindowHandle(*this);
    }
    ~CSide() override { Platform::DestroyWindowHandle(hWnd); }

    // The NAT detector's result as the engine hears it.
    void Publish(uint32_t uiType)
    {
        // Delivered straight to the engine, as a successful result with a fixed public address. A
        // side that has not published has no public address, and its sessions go via the server.
        P2PRecord record;
        record.uiType = RT_NAT;
        record.uiMessage = OK;
        record.nat.publicAddress = MakeP2PAddress(inet_addr("127.0.0.99"), 20000);
        record.nat.uiNatType = uiType;
        engine.OnRecord(record);
    }
    std::vector<std::unique_ptr<Message>> TakeSent() { return TakeSentMessages(connection); }
    std::vector<uint32_t> TakeNotified()
    {
        std::vector<uint32_t> out;
        out.swap(notified);
        return out;
    }

    P2PEngine& GetEngine() override { return engine; }
    void ReleaseCallId(int32_t iCallId) override
    {
        // Noted before the engine frees the id, so a test can check which ids a session gave back.
        released.push_back(iCallId);
        engine.ReleaseCallId(iCallId, false, false);
    }
    int32_t GetSessionValue() override { return 77; }
    std::string GetOwnUserName() override { return sUser; }
    std::string GetOwnDisplayText() override { return sUser + " display"; }
    std::string LookupDisplayName(const std::string& sPeer) override { return "contact " + sPeer; }
    std::string GetLocalAddress() override { return sAddress; }
    bool GetProductVersion(int32_t& iMajor, int32_t& iMinor, int32_t& iBuild) override
    {
        // The default is 4.1.462. Clearing bVersionKnown makes the session leave the version
        // element out of its messages.
        iMajor = 4;
        iMinor = 1;
        iBuild = iVersionBuild;
        return bVersionKnown;
    }
    void WindowProc(Platform::HWND, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM,
        Platform::TPayloadPtr& pPayload) override
    {
        EXPECT_EQ(uiMsg, kNotify);
        // The code goes into one list and the type of the attached message into another, with 0
        // for no message. TakeNotified empties just the first, so notifiedMessages keeps growing
        // through a test.
        notified.push_back(static_cast<uint32_t>(wParam));
        auto* pRecord = dynamic_cast<CP2PSession::TNotification*>(pPayload.get());
        ASSERT_NE(pRecord, nullptr);
        notifiedMessages.push_back(pRecord->pMessage ? pRecord->pMessage->Header.uiMessageType : 0);
    }

    std::string sUser;
    std::string sAddress;
    CFakeP2PConnection connection;
    CFakeNatDetector detector;
    // Declared after the connection and the detector it refers to, so it is destroyed before them.
    P2PEngine engine {connection, detector};
    CP2PKernelRecorder kernel;
    Platform::HWND hWnd = 0;
    std::vector<uint32_t> notified;
    std::vector<uint32_t> notifiedMessages;
    std::vector<int32_t> released;
    bool bVersionKnown = true;
    int32_t iVersionBuild = 462;
};

class CSessionFixture : public ::testing::Test
{
protected:
    CSessionFixture()
    {
        // The public addresses are published before a test body runs, so an outgoing session sends
        // its request at once instead of waiting for the detector.
        m_folder.UseForXdgFolders();
        m_timers.Start(Synchronization::CSynchronization::GetMutex());
        m_a.Publish(NAT_TYPE_UNFILTERED);
        m_b.Publish(NAT_TYPE_UNFILTERED);
    }
    ~CSessionFixture() override
    {
        // The sessions refer to the sides and the timer service, so they go first. A test whose
        // session has destroyed itself must set the pointer to null, or it is deleted a second
        // time here.
        delete m_pA;
        delete m_pB;
        m_timers.Stop();
    }

    void RunFor(uint64_t uiMs)
    {
        // The clock makes one jump, then wake-ups are handled until one returns something other
        // than 0.
        m_clock.Advance(uiMs);
        while (m_timers.HandleWakeUp(true) == 0) { }
    }
    // A's outgoing start and B's incoming one from A's request; B's request copy comes back.
    std::unique_ptr<Message> StartBoth()
    {
        // Uses EXPECT and a null result because the ASSERT macros of GoogleTest need a function
        // that returns void; callers assert on the pointer. The request has been taken from A's
        // records by then, so a test starts with none.
        m_pA = new CP2PSession(m_a, m_a.hWnd, kNotify, m_timers);
        int32_t iCallId = -1;
        EXPECT_TRUE(m_pA->StartOutbound(kChat, "bob", "Bob", iCallId, kCleanupMs));
        auto sent = m_a.TakeSent();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty())
            return nullptr;
        m_pB = new CP2PSession(m_b, m_b.hWnd, kNotify, m_timers);
        EXPECT_TRUE(m_pB->StartInbound(*sent[0], -1));
        return std::move(sent[0]);
    }
    // B accepts; its response reaches A.
    void Connect()
    {
        ASSERT_NE(StartBoth(), nullptr);
        m_pB->Accept(kCleanupMs);
        auto sent = m_b.TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        m_pA->OnServerMessage(*sent[0]);
    }

    Platform::CTestTickSource m_clock {1000};
    Platform::CScopedTickSource m_scopedClock {m_clock};
    Platform::CTestFolder m_folder;
    // Held for the whole test. The code under test takes the same lock again on this thread.
    Synchronization::CFrameworkLock m_lock;
    CTimerService m_timers;
    CSide m_a {"alice", "127.0.0.21"};
    CSide m_b {"bob", "127.0.0.22"};
    CP2PSession* m_pA = nullptr;
    CP2PSession* m_pB = nullptr;
};

} // namespace Zeq::Ng::Testing
