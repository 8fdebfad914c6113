/*
 * Drives the importer end to end against a scripted Skype peer, with a window on the test's thread
 * in the place of the host's. The time-outs run on a clock that moves when a test advances it, so
 * a test first waits until the peer has seen a command or discovery, then moves the clock and has
 * the importer handle its timers. HandleExpiredTimers waits for the importer's thread, after which
 * Pending can show that nothing was reported; Next waits for a result that is expected.
 */
#include "ui/import/SkypeContactsImporter.h"

#include "platform/TickSource.h"
#include "platform/winmsg/MessageQueue.h"
#include "testing/skype_peer/ScriptedSkypePeer.h"
#include "util/RegistryTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <poll.h>

namespace Zeq::Ng {
namespace {

using namespace SkypeImport;
using Platform::HWND;
using Platform::TPayloadPtr;
using Platform::UINT;
using Platform::WPARAM;
using Testing::CScriptedSkypePeer;
using Testing::TSkypeScript;

constexpr UINT kResultMessage = Platform::WM_APP + 11;

struct TResult
{
    int iResult;
    std::vector<std::string> records;
};

// The host window on the test's thread, as the main window receives results.
class CHost final : public Platform::IWindowProc
{
public:
    CHost()
        : m_hWnd(Platform::CreateWindowHandle(*this))
    {
    }
    ~CHost() override { Platform::DestroyWindowHandle(m_hWnd); }

    void WindowProc(HWND, UINT uiMsg, WPARAM wParam, Platform::LPARAM, TPayloadPtr& pPayload) override
    {
        ASSERT_EQ(uiMsg, kResultMessage);
        auto* pRecords = dynamic_cast<TSkypeImportRecords*>(pPayload.get());
        ASSERT_NE(pRecords, nullptr);
        m_results.push_back({int(wParam), pRecords->records});
    }

    // Serves the window's messages until a result came, for at most 10 s.
    std::optional<TResult> Next()
    {
        auto& queue = Platform::CMessageQueue::ForCurrentThread();
        // The deadline uses the real steady clock, because the installed test clock stands still
        // while this loop waits. The 100 ms limit on poll makes the loop look at the deadline
        // again even if the queue stays silent.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_results.empty() && std::chrono::steady_clock::now() < deadline) {
            pollfd entry {queue.WakeFd(), POLLIN, 0};
            poll(&entry, 1, 100);
            queue.PumpPending();
        }
        if (m_results.empty())
            return std::nullopt;
        TResult result = std::move(m_results.front());
        m_results.pop_front();
        return result;
    }
    // What has arrived by now, without waiting.
    size_t Pending()
    {
        Platform::CMessageQueue::ForCurrentThread().PumpPending();
        return m_results.size();
    }

    HWND Handle() const { return m_hWnd; }

private:
    HWND m_hWnd;
    std::deque<TResult> m_results;
};

// Ann is ONLINE and Bob SKYPEOUT, which decides the record order from PROTOCOL 4 up; with lower
// versions the run does not ask for statuses and tags each record OFFLINE.
TSkypeScript FriendsScript(const std::string& sProtocol)
{
    TSkypeScript script;
    script.sProtocolReply = sProtocol;
    script.friends = {{"ann", "Ann", "ONLINE"}, {"bob", "\xC3\xA9tienne", "SKYPEOUT"}};
    return script;
}

class SkypeContactsImporterTest : public testing::Test
{
protected:
    // The order matters: the clock has to exist before it is installed as the tick source, and the
    // installing object goes before the clock does.
    Platform::CTestTickSource clock {0};
    Platform::CScopedTickSource installed {clock};
    CHost host;
};

TEST_F(SkypeContactsImporterTest, NoMessengerEndsNotOnlineAfterFiveSeconds)
{
    TSkypeScript script;
    script.bRunning = false;
    CScriptedSkypePeer peer(script);
    CSkypeContactsImporter importer(peer);
    ASSERT_TRUE(importer.Start(host.Handle(), kResultMessage));
    // The run arms its timer just before it asks for discovery, so from here on the 5000 ms count
    // from clock 0.
    ASSERT_TRUE(peer.WaitForDiscover(1));

    // 4999 ms is one short of the limit; the single step further down makes the timer due.
    clock.Advance(4999);
    importer.HandleExpiredTimers();
    EXPECT_EQ(host.Pending(), 0u);
    EXPECT_EQ(importer.GetResult(), resNone);

    clock.Advance(1);
    importer.HandleExpiredTimers();
    const std::optional<TResult> result = host.Next();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->iResult, resNotOnline);
    EXPECT_TRUE(result->records.empty());
    EXPECT_EQ(importer.GetResult(), resNotOnline);
    EXPECT_TRUE(peer.Commands().empty());
}

TEST_F(SkypeContactsImporterTest, TwoRunsInARowEachGiveOneResult)
{
    CScriptedSkypePeer peer(FriendsScript("PROTOCOL 8"));
    CSkypeContactsImporter importer(peer);
    for (int iRun = 0; iRun < 2; ++iRun) {
        SCOPED_TRACE(iRun);
        ASSERT_TRUE(importer.Start(host.Handle(), kResultMessage));
        const std::optional<TResult> result = host.Next();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->iResult, resSuccess);
        // Bob comes first although Ann is listed first, as SKYPEOUT is asked before ONLINE.
        EXPECT_EQ(result->records,
            (std::vector<std::string> {"\xC3\xA9tienne <bob><#SKYPEOUT#>", "Ann <ann><#ONLINE#>"}));
        // The time-out of the run's discovery is over with the attach.
        clock.Advance(CRun::kAttachTimeoutMs);
        importer.HandleExpiredTimers();
        EXPECT_EQ(host.Pending(), 0u);
    }
    EXPECT_EQ(peer.GetDiscoverCount(), 2u);
    importer.Stop();
    // The second call finds no joinable thread and returns at once.
    importer.Stop();
}

TEST_F(SkypeContactsImporterTest, ASlowAnswerIsWaitedFor)
{
    TSkypeScript script = FriendsScript("PROTOCOL 3");
    // Sixty seconds is far past the attach time-out, which the successful attach has already
    // killed; the run sets no limit on a single answer.
    script.delaysMs["GET USER bob FULLNAME"] = 60000;
    CScriptedSkypePeer peer(script);
    CSkypeContactsImporter importer(peer);
    ASSERT_TRUE(importer.Start(host.Handle(), kResultMessage));
    // Without this wait the clock could move before the query is sent, and the delay would count
    // from a later time.
    ASSERT_TRUE(peer.WaitForCommand("GET USER bob FULLNAME"));

    clock.Advance(59999);
    peer.DeliverDue();
    importer.HandleExpiredTimers();
    EXPECT_EQ(host.Pending(), 0u);
    clock.Advance(1);
    peer.DeliverDue();
    const std::optional<TResult> result = host.Next();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->iResult, resSuccess);
    EXPECT_EQ(result->records,
        (std::vector<std::string> {"Ann <ann><#OFFLINE#>", "\xC3\xA9tienne <bob><#OFFLINE#>"}));
}

TEST_F(SkypeContactsImporterTest, CancelAfterSettingOnlineEndsOnTheMessengersOfflineAnswer)
{
    TSkypeScript script = FriendsScript("PROTOCOL 3");
    // UNKNOWN is not a status the run lists friends with, so it sets ONLINE. The silent entry
    // withholds the answer and keeps the run there until Cancel.
    script.sUserStatus = "UNKNOWN";
    script.silent = {"SET USERSTATUS ONLINE"};
    CScriptedSkypePeer peer(script);
    CSkypeContactsImporter importer(peer);
    ASSERT_TRUE(importer.Start(host.Handle(), kResultMessage));
    ASSERT_TRUE(peer.WaitForCommand("SET USERSTATUS ONLINE"));

    importer.Cancel();
    const std::optional<TResult> result = host.Next();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->iResult, resStopRequest);
    // UNKNOWN cannot be set, so OFFLINE is sent in its place; the peer's answer to it ends the
    // run.
    EXPECT_EQ(peer.Commands().back(), "SET USERSTATUS OFFLINE");
    EXPECT_EQ(peer.GetUserStatus(), "OFFLINE");
}

TEST_F(SkypeContactsImporterTest, StopDuringARunBringsTheStatusBack)
{
    TSkypeScript script = FriendsScript("PROTOCOL 8");
    // The run takes DO NOT DISTURB but not DND as a usable status, so it switches to ONLINE and
    // has something to bring back.
    script.sUserStatus = "DND";
    script.silent = {"SEARCH FRIENDS"};
    // Outside the inner scope, since the importer's destructor still sends through the peer and
    // the checks after it read the peer's log.
    CScriptedSkypePeer peer(script);
    {
        CSkypeContactsImporter importer(peer);
        ASSERT_TRUE(importer.Start(host.Handle(), kResultMessage));
        ASSERT_TRUE(peer.WaitForCommand("#1296_search_friends^ SEARCH FRIENDS"));
        EXPECT_EQ(peer.GetUserStatus(), "ONLINE");
    }
    EXPECT_EQ(peer.Commands().back(), "SET USERSTATUS DND");
    EXPECT_EQ(peer.GetUserStatus(), "DND");
    EXPECT_EQ(host.Pending(), 0u) << "a stopped run reports nothing";
}

TEST_F(SkypeContactsImporterTest, RepliesOverTheCapAreRefused)
{
    // Padding blanks keep the list to one friend.
    for (const size_t uiSize : {kMaxSkypeReplyBytes, kMaxSkypeReplyBytes + 1}) {
        SCOPED_TRACE(uiSize);
        TSkypeScript script = FriendsScript("PROTOCOL 3");
        std::string sList = "USERS ann";
        // USERS ann takes 9 bytes, so uiSize - 9 blanks bring the reply to the exact size;
        // TrimBlanks takes them off the handle again.
        sList.append(uiSize - sList.size(), ' ');
        script.replies["SEARCH FRIENDS"] = {sList};
        CScriptedSkypePeer peer(script);
        CSkypeContactsImporter importer(peer);
        ASSERT_TRUE(importer.Start(host.Handle(), kResultMessage));
        const std::optional<TResult> result = host.Next();
        ASSERT_TRUE(result);
        if (uiSize <= kMaxSkypeReplyBytes) {
            EXPECT_EQ(result->iResult, resSuccess);
            EXPECT_EQ(result->records, std::vector<std::string> {"Ann <ann><#OFFLINE#>"});
        } else {
            EXPECT_EQ(result->iResult, resError);
            EXPECT_TRUE(result->records.empty());
        }
    }
}

TEST_F(SkypeContactsImporterTest, TheNullTransportEndsAsNoMessengerRunning)
{
    const std::unique_ptr<ISkypeTransport> pTransport = MakeNullSkypeTransport();
    CSkypeContactsImporter importer(*pTransport);
    ASSERT_TRUE(importer.Start(host.Handle(), kResultMessage));
    importer.HandleExpiredTimers(); // the run has begun: its timer is armed
    clock.Advance(CRun::kAttachTimeoutMs);
    importer.HandleExpiredTimers();
    const std::optional<TResult> result = host.Next();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->iResult, resNotOnline);
}

TEST_F(SkypeContactsImporterTest, InstalledOnlyWithANonEmptyPath)
{
    CTestRegistry registry;
    const std::string sKey = "SOFTWARE\\Skype\\Phone";
    EXPECT_FALSE(CSkypeContactsImporter::IsInstalledForCurrentUser());
    ASSERT_TRUE(RegWriteString(registry.CurrentUser(), sKey, "SkypePath", ""));
    EXPECT_FALSE(CSkypeContactsImporter::IsInstalledForCurrentUser());
    // A number under the right name is not a path, so the value has to be a string.
    ASSERT_TRUE(RegWriteDword(registry.CurrentUser(), sKey, "SkypePath", 1));
    EXPECT_FALSE(CSkypeContactsImporter::IsInstalledForCurrentUser());
    ASSERT_TRUE(RegWriteString(registry.CurrentUser(), sKey, "SkypePath", "/opt/skype"));
    EXPECT_TRUE(CSkypeContactsImporter::IsInstalledForCurrentUser());

    const CRegKey machine = CRegKey::Hive(Platform::Registry::EHive::eLocalMachine, registry.Store());
    // The value written for the user must not show up under the machine's root.
    EXPECT_FALSE(CSkypeContactsImporter::IsInstalledUnder(machine));
    ASSERT_TRUE(RegWriteString(machine, sKey, "SkypePath", "/opt/skype"));
    EXPECT_TRUE(CSkypeContactsImporter::IsInstalledUnder(machine));
}

} // namespace
} // namespace Zeq::Ng
