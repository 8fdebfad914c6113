/*
 * Checks the session rules as a table, then drives a real CChatWindowList against a fake kernel
 * that records calls as strings. The fixture's Deliver builds a message and feeds it to
 * OnSessionEvent, and the tests compare the windows that result, their text and the order of the
 * kernel's recorded events. The fake's fixed peer table decides which call ids have a known peer,
 * so the ids used in the tests carry meaning.
 */
#include "ui/app/ChatWindowList.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/ui/session/WindowAttentionTesting.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

TEST(ChatWindowListTest, SessionRequestsAreAnsweredByKindAndPrivacy)
{
    // The four flags in each row follow the declaration order of TSessionRequest: chats only from
    // contacts, from a contact, contact list possible, pictures allowed. Reasons are written as
    // plain 24 and 2, so changing the constants' values makes the table fail.
    const struct
    {
        const char* pszName;
        TSessionRequest request;
        TSessionAnswer answer;
    } cases[] = {
        {"chat, anyone may", {kSessionChat, false, false, false, false}, {true, 0}},
        {"chat, contacts only, a contact", {kSessionChat, true, true, false, false}, {true, 0}},
        {"chat, contacts only, a stranger", {kSessionChat, true, false, false, false}, {false, 24}},
        {"support chat like a chat", {kSessionSupportChat, true, false, false, false}, {false, 24}},
        {"contact list from a contact", {kSessionContactList, false, true, true, false}, {true, 0}},
        {"contact list while the page shows", {kSessionContactList, false, true, false, false}, {false, 2}},
        {"contact list from a stranger", {kSessionContactList, false, false, true, false}, {false, 24}},
        {"picture from a contact", {kSessionPicture, false, true, false, true}, {true, 0}},
        {"picture from a stranger", {kSessionPicture, false, false, false, true}, {false, 24}},
        {"picture, pictures off", {kSessionPicture, false, true, false, false}, {false, 24}},
        {"foreign kind", {9, false, true, true, true}, {false, 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideSessionRequest(c.request), c.answer) << c.pszName;
}

// Sessions 1 and 2 are anna's, 3 the support staff's; bob is a stranger.
class CFakeChatKernel : public IChatKernel
{
public:
    // The returned id 20 is absent from the peer table below, so GetSessionPeer fails for a
    // session started here.
    int32_t StartSession(uint32_t uiKind, const std::string& sUserName) override
    {
        m_events.push_back("start " + std::to_string(uiKind) + " " + sUserName);
        return 20;
    }
    bool SendSessionMessage(int32_t, CVoipSignalingMessageV2&) override { return false; }
    void EndSession(int32_t iCallId, uint32_t) override { m_events.push_back("end " + std::to_string(iCallId)); }
    void AcceptSession(int32_t iCallId) override { m_events.push_back("accept " + std::to_string(iCallId)); }
    void RejectSession(int32_t iCallId, uint32_t uiReason) override
    {
        m_events.push_back("reject " + std::to_string(iCallId) + " " + std::to_string(uiReason));
    }
    // An unlisted id such as 9 returns false and leaves both strings untouched, which stands for a
    // session whose peer is gone.
    bool GetSessionPeer(int32_t iCallId, std::string& sUserName, std::string& sDisplayName) override
    {
        static const std::map<int32_t, std::string> peers = {{1, "anna"}, {2, "Anna"}, {3, "staff"}, {4, "bob"}};
        const auto it = peers.find(iCallId);
        if (it == peers.end())
            return false;
        sUserName = it->second;
        sDisplayName = it->second;
        return true;
    }
    uint32_t GetSessionKind(int32_t iCallId) override { return iCallId == 3 ? kSessionSupportChat : kSessionChat; }
    // Compares the exact spelling, so \"Anna\" of session 2 would not count as a contact here; the
    // policy test therefore sends its requests on 1 and 4.
    bool IsContact(const std::string& sUserName) override { return sUserName == "anna"; }
    std::string GetOwnUserName() override { return "me"; }
    std::string GetOwnDisplayName() override { return "Me"; }
    void StartCall(const std::string&) override { }
    void PlayNewLineSound() override { }
    void RegisterStateListener(bool, Platform::HWND, Platform::UINT) override { }

    std::vector<std::string> m_events;
};

class ChatWindowListEventsTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }

    // Empty text sends a chat info message with HasChatTextV1 false, which is not enough to open a
    // window; any other text sets that flag.
    void Deliver(uint32_t uiEvent, int32_t iCallId, const std::string& sText, uint32_t uiKind = kSessionChat)
    {
        CVoipSignalingMessageV2 message;
        message.HasChatTextV1 = !sText.empty();
        message.ChatTextV1.sChatText = sText;
        if (sText.empty()) {
            message.HasChatInfoV1 = true;
            message.ChatInfoV1.uiValue = 1;
            message.ChatInfoV1.bFlag = true;
        }
        m_list.OnSessionEvent(uiEvent, iCallId, uiKind, &message, m_policy);
    }

    CFakeChatKernel m_kernel;
    // Declared after m_kernel so that it is destroyed first: the list keeps a reference to the
    // kernel and closes its remaining windows in its destructor.
    CChatWindowList m_list {m_kernel};
    // With its default flags all false, chats are accepted from anyone until a test changes it.
    TSessionRequest m_policy;
};

TEST_F(ChatWindowListEventsTest, ChatTextOpensOneWindowPerSession)
{
    // A writing notice opens nothing, nor text on a session whose peer is
    // gone.
    Deliver(cseChatData, 1, "");
    // Session 9 carries text but has no peer in the table, so the bPeerKnown condition stops a
    // window from opening.
    Deliver(cseChatData, 9, "lost");
    EXPECT_EQ(m_list.GetCount(), 0u);
    Deliver(cseChatData, 1, "hi");
    ASSERT_EQ(m_list.GetCount(), 1u);
    CChatDlg* pWindow = m_list.FindBySession(1);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pWindow->IsWindowVisible());
    EXPECT_EQ(pWindow->GetWindowText(), "Chat - anna");
    Deliver(cseChatData, 1, "again");
    EXPECT_EQ(m_list.GetCount(), 1u);
    EXPECT_EQ(pWindow->GetTranscript().find("again") != std::string::npos, true);
    // The same contact on another session (any case) finds the window too.
    EXPECT_EQ(m_list.FindByUser("ANNA"), pWindow);

    // The session ends; the window forgets it and the user closes it.
    m_list.OnSessionEvent(cseEnded, 1, kSessionChat, nullptr, m_policy);
    // The end of a session leaves the window open, so the pointer is still valid here.
    EXPECT_FALSE(pWindow->HasSession(1));
    // The window leaves m_windows during this call, but its object waits in m_closed until the
    // next Deliver clears it; pWindow must not be used after that.
    pWindow->SendMessage(Platform::WM_CLOSE);
    EXPECT_EQ(m_list.GetCount(), 0u);
    // Text on a new session opens a new window; the support staff's its own.
    Deliver(cseChatData, 2, "back");
    // The fake reports the support kind for session 3, and that report, not the kind passed to
    // Deliver, selects the support form of the window. Its peer \"staff\" differs from \"Anna\" of
    // session 2, hence two windows.
    Deliver(cseChatData, 3, "Support here", kSessionSupportChat);
    EXPECT_EQ(m_list.GetCount(), 2u);
    ASSERT_NE(m_list.FindBySession(3), nullptr);
    EXPECT_NE(m_list.FindBySession(3)->GetWindowText().find(" Support staff"), std::string::npos);
}

TEST_F(ChatWindowListEventsTest, RequestsFollowThePolicy)
{
    m_policy.bChatsOnlyFromContacts = true;
    for (const int32_t iCallId : {1, 4})
        m_list.OnSessionEvent(cseRequest, iCallId, kSessionChat, nullptr, m_policy);
    // Anna is a contact, but bContactListPossible is still false, so the answer is reason 2 and
    // not 24. The next request uses kind 11, which falls to the default branch and gives 24.
    m_list.OnSessionEvent(cseRequest, 1, kSessionContactList, nullptr, m_policy);
    m_list.OnSessionEvent(cseRequest, 4, 11, nullptr, m_policy);
    EXPECT_EQ(m_kernel.m_events, (std::vector<std::string> {"accept 1", "reject 4 24", "reject 1 2", "reject 4 24"}));
}

// Opening it again brings the same window to the front.
TEST_F(ChatWindowListEventsTest, TheUserOpensOneWindowPerContact)
{
    // Must exist before the first OpenChatWindow, so that both calls to bring the window forward
    // are recorded.
    Platform::CRecordingWindowAttention attention;
    m_list.OpenChatWindow("anna");
    m_list.OpenChatWindow("Anna");
    EXPECT_EQ(m_list.GetCount(), 1u);
    // The second call finds the window despite the capital letter, so one session is started, with
    // kind 3 and the name from the first call.
    EXPECT_EQ(m_kernel.m_events, std::vector<std::string> {"start 3 anna"});
    const std::string sFront = "front " + std::to_string(m_list.FindByUser("anna")->GetSafeHwnd());
    EXPECT_EQ(attention.calls, (std::vector<std::string> {sFront, sFront}));
    // Called here so the count can be checked; the list's destructor runs it again and finds
    // nothing left to close.
    m_list.DestroyAll();
    EXPECT_EQ(m_list.GetCount(), 0u);
}

} // namespace
} // namespace Zeq::Ng
