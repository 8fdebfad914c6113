/*
 * Drives the lookup without a window or timer: the tests call OnNameChanged, OnTick and OnAnswer
 * directly and compare the texts and the names sent. The fixture's send function records each name
 * and returns "id1", "id2" and so on, so a test can answer a certain lookup or a wrong one.
 */
#include "ui/contacts/SupportChatLookup.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

using CMessage = CVoipSignalingMessageV2;
using Texts = std::vector<std::string>;

// Status values outside the enumeration are cast in on purpose, to reach the default branch of
// StatusText.
CMessage Answer(bool bResult, uint16_t uiResult, int32_t iStatus)
{
    CMessage answer;
    answer.HasResultV1 = bResult;
    answer.ResultV1.uiResultCode = uiResult;
    answer.HasUserInfoV2 = true;
    answer.UserInfoV2.eStatus = static_cast<CMessage::EUserStatus>(iStatus);
    return answer;
}

class SupportChatLookupTest : public ::testing::Test
{
protected:
    // Reports each prefix as a separate change, as an edit box does: "caro" gives "c", "ca", "car"
    // and "caro".
    void Type(const std::string& sName)
    {
        for (size_t i = 1; i <= sName.size(); ++i)
            m_lookup.OnNameChanged(sName.substr(0, i));
    }

    std::vector<std::string> m_sent;
    CSupportChatLookup m_lookup {[this](const std::string& sName) {
        m_sent.push_back(sName);
        return "id" + std::to_string(m_sent.size());
    }};
};

TEST_F(SupportChatLookupTest, QuickTypingSendsOneLookupForTheLatestName)
{
    Type("carol");
    EXPECT_TRUE(m_sent.empty()) << "nothing before the tick";
    // The three prefixes below four characters give the first three texts, "caro" and "carol" the
    // other two.
    EXPECT_EQ(m_lookup.OnTick(),
        (Texts {"Username too short", "Username too short", "Username too short", "Searching...", "Searching..."}));
    EXPECT_EQ(m_sent, Texts {"carol"});
    EXPECT_TRUE(m_lookup.OnTick().empty());
    m_lookup.OnAnswer("id1", Answer(true, 1, 3));
    EXPECT_EQ(m_lookup.OnTick(), Texts {"Online"});
    EXPECT_EQ(m_sent, Texts {"carol"});
}

TEST_F(SupportChatLookupTest, AnAnswerForAnOlderNameIsDropped)
{
    Type("caro");
    m_lookup.OnTick();
    ASSERT_EQ(m_sent, Texts {"caro"});
    m_lookup.OnNameChanged("carol");
    m_lookup.OnTick();
    EXPECT_EQ(m_sent, Texts {"caro"}) << "one lookup out at a time";
    m_lookup.OnAnswer("id1", Answer(true, 3, 0));
    // The tick before has already handed out the "Searching..." of "carol", so an empty result
    // shows that the stale answer queued nothing. This same tick sends "carol" as id2.
    EXPECT_EQ(m_lookup.OnTick(), Texts {});
    EXPECT_EQ(m_sent, (Texts {"caro", "carol"}));
    // A foreign or repeated answer is ignored; the newest one shows.
    m_lookup.OnAnswer("id1", Answer(true, 3, 0));
    m_lookup.OnAnswer("other", Answer(true, 3, 0));
    m_lookup.OnAnswer("id2", Answer(true, 1, 6));
    EXPECT_EQ(m_lookup.OnTick(), Texts {"Busy"});

    // Shortened below the minimum: the answer under way no longer counts.
    m_lookup.OnNameChanged("carola");
    m_lookup.OnTick();
    m_lookup.OnNameChanged("car");
    // The id still matches here; the answer is dropped only because the change to "car" marked it
    // stale.
    m_lookup.OnAnswer("id3", Answer(true, 1, 3));
    EXPECT_EQ(m_lookup.OnTick(), Texts {"Username too short"});
}

TEST_F(SupportChatLookupTest, AnswersAndStatusTexts)
{
    struct TCase
    {
        const char* pszWhat;
        CMessage answer;
        const char* pszShown;
    };
    const TCase cases[] = {
        {"offline", Answer(true, 1, 2), "Offline"},
        {"online", Answer(true, 1, 3), "Online"},
        {"away", Answer(true, 1, 4), "Away"},
        {"not available", Answer(true, 1, 5), "Not available"},
        {"busy", Answer(true, 1, 6), "Busy"},
        {"appears offline", Answer(true, 1, 7), "Offline"},
        {"online on another route", Answer(true, 1, 8), "Online"},
        {"a value of no status", Answer(true, 1, 100), "Unknown"},
        {"not found", Answer(true, 3, 0), "User not found"},
        {"another result", Answer(true, 9, 0), "Unknown result"},
        {"no result", Answer(false, 0, 0), "No result"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        m_lookup.OnNameChanged("someone");
        // Sends the lookup and takes "Searching..." out of the queue, so the last tick returns the
        // answer's text alone. Answering clears the pending id, which lets the next case send
        // again.
        m_lookup.OnTick();
        m_lookup.OnAnswer(m_lookup.GetPendingId(), c.answer);
        EXPECT_EQ(m_lookup.OnTick(), Texts {c.pszShown});
    }
}

TEST_F(SupportChatLookupTest, AnUnansweredLookupDoesNotBlockTheNext)
{
    Type("dave");
    m_lookup.OnTick();
    m_lookup.OnNameChanged("david");
    // These ticks bring the count to 50, which is still within the limit; the one after the loop
    // makes it 51 and sends "david".
    for (int i = 0; i < CSupportChatLookup::kAnswerTicks; ++i)
        m_lookup.OnTick();
    EXPECT_EQ(m_sent, Texts {"dave"});
    m_lookup.OnTick();
    EXPECT_EQ(m_sent, (Texts {"dave", "david"}));
    // A late answer to the lost lookup shows nothing.
    m_lookup.OnAnswer("id1", Answer(true, 1, 3));
    EXPECT_EQ(m_lookup.OnTick(), Texts {});
}

TEST_F(SupportChatLookupTest, TheQueueKeepsTheNewestTexts)
{
    // Of the 100 queued texts the last 32 remain. The last change is i = 99, an odd one, so "abcd"
    // is wanted and "Searching..." comes last.
    for (int i = 0; i < 100; ++i)
        m_lookup.OnNameChanged(i % 2 == 0 ? "ab" : "abcd");
    const Texts shown = m_lookup.OnTick();
    ASSERT_EQ(shown.size(), CSupportChatLookup::kMaxQueued);
    EXPECT_EQ(shown.back(), "Searching...");
    EXPECT_EQ(m_sent, Texts {"abcd"});
}

TEST(SupportChatLookupSendTest, NothingSentKeepsNoLookupOut)
{
    int iSends = 0;
    CSupportChatLookup lookup([&](const std::string&) {
        ++iSends;
        return std::string();
    });
    lookup.OnNameChanged("carol");
    lookup.OnTick();
    EXPECT_TRUE(lookup.GetPendingId().empty());
    lookup.OnNameChanged("carola");
    lookup.OnTick();
    // With no id to wait for, the second name goes out on the very next tick instead of after the
    // timeout.
    EXPECT_EQ(iSends, 2);
}

} // namespace
} // namespace Zeq::Ng
