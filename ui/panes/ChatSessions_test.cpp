#include "ui/panes/ChatSessions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/panes/ChatSessionsTesting.h"

namespace Zeq::Ng {
namespace {

class ChatSessionsTest : public ::testing::Test
{
protected:
    CScriptedChatLink m_link;
    CChatSessions m_sessions {m_link};
};

// Lines typed before the session connects go out in order once it does;
// the starting session is not replaced.
TEST_F(ChatSessionsTest, QueuedLinesGoOutInOrderOnceTheSessionConnects)
{
    m_sessions.AddSession("anna", -1);
    m_sessions.StartMissingSessions();
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("one"), true), EChatDelivery::Queued);
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("two"), true), EChatDelivery::Queued);
    EXPECT_EQ(m_sessions.SendToSessions(WritingNotice(true), false), EChatDelivery::Undelivered);
    EXPECT_EQ(m_link.m_events, std::vector<std::string> {"start anna"});

    m_link.m_connected.insert(10);
    m_sessions.FlushPending(10);
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("three"), true), EChatDelivery::Sent);
    EXPECT_EQ(m_link.m_events, (std::vector<std::string> {"start anna", "10 <- one", "10 <- two", "10 <- three"}));
    EXPECT_TRUE(m_sessions.GetRecords()[0].pending.empty());
}

// Without a session a line is kept as undelivered and goes out with the
// next session.
TEST_F(ChatSessionsTest, AnUndeliveredLineGoesOutWithTheNextSession)
{
    m_sessions.AddSession("anna", -1);
    m_link.m_bStartFails = true;
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("lost?"), true), EChatDelivery::Undelivered);
    EXPECT_EQ(m_sessions.GetRecords()[0].iCallId, -1);

    m_link.m_bStartFails = false;
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("next"), true), EChatDelivery::Queued);
    m_link.m_connected.insert(10);
    m_sessions.FlushPending(10);
    EXPECT_EQ(m_link.m_events,
        (std::vector<std::string> {"start anna", "start anna", "10 <- lost?", "10 <- next"}));
}

// A send that fails on a session replaces it; a flush that fails keeps the
// rest for the next session.
TEST_F(ChatSessionsTest, AFailingSessionIsReplacedAndNothingIsLost)
{
    m_sessions.AddSession("anna", 7);
    m_link.m_connected.insert(7);
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("a"), true), EChatDelivery::Sent);
    m_link.m_connected.erase(7);
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("b"), true), EChatDelivery::Queued);
    EXPECT_EQ(m_sessions.GetRecords()[0].iCallId, 10);

    // Event 4 came, but the session broke before the queue went out.
    m_sessions.FlushPending(10);
    EXPECT_EQ(m_sessions.GetRecords()[0].iCallId, -1);
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("c"), true), EChatDelivery::Queued);
    m_link.m_connected.insert(11);
    m_sessions.FlushPending(11);
    EXPECT_EQ(m_link.m_events, (std::vector<std::string> {"7 <- a", "end 7 reason 1", "start anna",
                                   "end 10 reason 1", "start anna", "11 <- b", "11 <- c"}));
}

TEST_F(ChatSessionsTest, FindsRecordsAndEndsTheirSessions)
{
    m_sessions.AddSession("Anna", 4);
    m_sessions.AddSession("", -1);
    EXPECT_TRUE(m_sessions.HasContact("aNNA"));
    EXPECT_FALSE(m_sessions.HasContact("ann"));
    EXPECT_TRUE(m_sessions.HasSession(4));
    EXPECT_FALSE(m_sessions.HasSession(-1));
    m_sessions.EndSessions(kChatSessionEndReason);
    EXPECT_EQ(m_link.m_events, std::vector<std::string> {"end 4 reason 1"});
    EXPECT_TRUE(m_sessions.ForgetSession(4));
    EXPECT_FALSE(m_sessions.ForgetSession(4));
    EXPECT_FALSE(m_sessions.HasSession(4));
    // A record without a name starts nothing; its line stays undelivered.
    EXPECT_EQ(m_sessions.SendToSessions(ChatLineMessage("x"), true), EChatDelivery::Undelivered);
    EXPECT_EQ(m_link.m_events, (std::vector<std::string> {"end 4 reason 1", "start Anna"}));
}

} // namespace
} // namespace Zeq::Ng
