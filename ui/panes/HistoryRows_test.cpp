/*
 * Checks how history records turn into list rows: the split and escaping of outcome texts, the
 * error-page link, icons, titles, time lines and marks. Records are read from history-file lines
 * or filled in by hand, then passed to the row builders with a fake context whose language, clock
 * and error page are fixed, so expected strings can be written out or built by a helper. End-cause
 * texts come from the installed string table, which outlives a single test; a test that needs its
 * own wording replaces one entry, and the fixture puts the English table back afterwards.
 */
#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/QueuedMessage.h"
#include "client/stores/SmsRecord.h"
#include "ui/panes/HistoryRows.h"
#include "ui/panes/HistoryRowsTesting.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng::Testing {
namespace {

constexpr const char* kErrorPage = "https://errors.service.test/error.aspx";

class CFakeRowContext : public IHistoryRowContext
{
public:
    std::string GetContactDisplayName(const std::string& sUserName) override
    {
        // Only bob is a contact. Another name gives an empty string, which is how the title tests
        // reach the fallback to the record's own name.
        return sUserName == "bob" ? "Bob Builder" : std::string();
    }
    std::string GetUserName() override { return sUser; }
    // 25966 in decimal, the form in which the expected links carry it.
    uint32_t GetLanguageId() override { return 0x656E; }
    std::string GetErrorPageUrl() override { return kErrorPage; }
    bool IsServiceUrl(const std::string& sUrl) override
    {
        // rfind from position 0 can match only at the start, so both tests are prefix tests. The
        // slash after the host matters: without it a longer host name that begins the same way
        // would pass too.
        return sUrl.rfind("https://www.service.test/", 0) == 0 || sUrl.rfind(GetWwwUrl(), 0) == 0;
    }
    // Falls on 14 November 2023, 22:13:20 UTC, shortly after the normal call in the outcome test
    // below.
    std::time_t Now() override { return 1700000000; }

    // Public so that a test can put in a name that needs encoding.
    std::string sUser = "alice";
};

// Builds the expected anchor. The href has no quotes, so a space or a '>' in the user name would
// end it early; sUser is inserted as given and must already be encoded by the caller.
std::string Link(int iCallType, int iCause, int iLocation, const std::string& sUser = "alice")
{
    return std::string("<a href=") + kErrorPage + "?username=" + sUser + "&language=25966&calltype="
        + std::to_string(iCallType) + "&cause=" + std::to_string(iCause) + "&endlocation=" + std::to_string(iLocation)
        + ">more info</a>";
}

class HistoryRowsTest : public ::testing::Test
{
protected:
    // Runs after a failed test as well, so a replaced text can't leak into the next test.
    void TearDown() override { InstallStringTable(GetEnglishStringTable()); }
    // The end-cause text a call or click-to-call reads from the table.
    static void SetText(uint32_t uiId, const std::string& sText)
    {
        // Starts from the English table on each call, so a second call in the same test drops the
        // entry that the first one replaced.
        TStringTable table = GetEnglishStringTable();
        table[uiId] = sText;
        InstallStringTable(std::move(table));
    }

    CFakeRowContext m_context;
};

TEST_F(HistoryRowsTest, OutcomeSplitsAtTheFirstSeparator)
{
    struct TCase
    {
        const char* pszText;
        char cSeparator;
        const char* pszStatus;
        const char* pszDetail;
    };
    // The character after the separator is dropped whatever it is: "a.b" gives "a." and an empty
    // detail, because the b is the dropped one. In ".Starts with it. Rest" the first separator is
    // at position 0, and the later one is not tried instead.
    const TCase cases[] = {
        {"You ended the call. It took long.", '.', "You ended the call.", "It took long."},
        {"No separator here", '.', "No separator here", ""},
        {".Starts with it. Rest", '.', ".Starts with it. Rest", ""},
        {"Ends with it.", '.', "Ends with it.", ""},
        {"Wrong clock, set it. Now", ',', "Wrong clock,", "set it. Now"},
        {"a.b", '.', "a.", ""},
        // A '.' of the link's address is no end of a sentence.
        {"Low <a href=\"https://www.service.test/x\">Buy now</a>. Then call", '.',
            "Low <a href=\"https://www.service.test/x\">Buy now</a>.", "Then call"},
        {"Low <a href=\"https://www.service.test/x\">Buy</a>", '.',
            "Low <a href=\"https://www.service.test/x\">Buy</a>", ""},
        // Without "</a>" there is no link: the first '.' splits.
        {"Low <a href=x.yz>Buy", '.', "Low <a href=x.", "z>Buy"},
    };
    for (const TCase& c : cases) {
        const TOutcomeLines lines = SplitOutcome(c.pszText, c.cSeparator);
        // The input text is streamed into the message so that a failure names its case.
        EXPECT_EQ(lines.sStatus, c.pszStatus) << c.pszText;
        EXPECT_EQ(lines.sDetail, c.pszDetail) << c.pszText;
    }
}

TEST_F(HistoryRowsTest, OutcomeTextIsPlainOnlyAServiceLinkStaysALink)
{
    struct TCase
    {
        const char* pszText;
        const char* pszHtml;
    };
    // A link survives only with a service address, a closing tag and plain text inside. Otherwise
    // its markup is escaped like other text, quotes included, so the reader sees the tags as
    // written.
    const TCase cases[] = {
        {"1 < 2 & <b>bold</b>", "1 &lt; 2 &amp; &lt;b&gt;bold&lt;/b&gt;"},
        {"Buy <a href=\"https://www.service.test/b\">here</a> <i>",
            "Buy <a href=\"https://www.service.test/b\">here</a> &lt;i&gt;"},
        {"Go <a href=https://evil.test/>here</a>", "Go &lt;a href=https://evil.test/&gt;here&lt;/a&gt;"},
        {"Go <a href=\"https://www.service.test/\">here", "Go &lt;a href=&quot;https://www.service.test/&quot;&gt;here"},
        // Markup inside the link makes it none.
        {"<a href=https://www.service.test/<a href=x>y</a>", "&lt;a href=https://www.service.test/&lt;a href=x&gt;y&lt;/a&gt;"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(OutcomeHtml(c.pszText, m_context), c.pszHtml) << c.pszText;
}

TEST_F(HistoryRowsTest, EndCauseLinkCarriesTheEncodedUserAndTheCallsValues)
{
    EXPECT_EQ(FormatEndCauseLink(m_context, 10, 41, 2), Link(10, 41, 2));
    EXPECT_EQ(FormatEndCauseLink(m_context, 11, 5, 7), Link(11, 5, 7));
    // A name that would end the address or the anchor is encoded.
    m_context.sUser = "a b>c&d";
    // The space, '>' and '&' become %20, %3E and %26. An unencoded '&' would start a new query
    // parameter and cut the name to "a b>c".
    EXPECT_EQ(FormatEndCauseLink(m_context, 2, 9, 4), Link(2, 9, 4, "a%20b%3Ec%26d"));
}

TEST_F(HistoryRowsTest, CallIconsByDirectionAndEndCause)
{
    struct TCase
    {
        int32_t iEndCause;
        int32_t iOutgoing;
        int32_t iIncoming;
        int32_t iNeither;
    };
    // Without a direction a call gets the outgoing icon, except for cause 1, where it gets -1, the
    // row's default. Causes 7, 19 and 20 give icon 3 whatever the direction. Causes 0 and 41 share
    // 6 and 7, the pair that cause 99 also falls into further down.
    const TCase cases[] = {
        {1, 0, 1, -1},
        {3, 2, 3, 2},
        {86, 2, 3, 2},
        {2, 4, 5, 4},
        {0, 6, 7, 6},
        {41, 6, 7, 6},
        {24, 8, 9, 8},
        {85, 23, 24, 23},
        {7, 3, 3, 3},
        {19, 3, 3, 3},
        {20, 3, 3, 3},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CallHistoryIcon(2, c.iEndCause), c.iOutgoing) << c.iEndCause;
        EXPECT_EQ(CallHistoryIcon(1, c.iEndCause), c.iIncoming) << c.iEndCause;
        EXPECT_EQ(CallHistoryIcon(0, c.iEndCause), c.iNeither) << c.iEndCause;
    }
}

TEST_F(HistoryRowsTest, CallTitlesFromNumberNameAndContact)
{
    struct TCase
    {
        const char* pszNumber;
        const char* pszName;
        const char* pszTitle;
    };
    // The contact's display name replaces the record's name where there is one: bob becomes "Bob
    // Builder", while carol stays as recorded. A number goes in brackets only when a name stands
    // before it.
    const TCase cases[] = {
        {"", "", "private number"},
        {"0201234567", "", "0201234567"},
        {"0201234567", "bob", "Bob Builder (0201234567)"},
        {"0201234567", "carol", "carol (0201234567)"},
        {"", "bob", "Bob Builder"},
        {"", "carol", "carol"},
    };
    for (const TCase& c : cases) {
        auto pCall = ReadCall({std::string("NUMBER=") + c.pszNumber, std::string("NAME=") + c.pszName,
            "CALLTYPEV2=2", "ENDCAUSE=1", "ENDLOCATION=4"});
        EXPECT_EQ(BuildCallRow(*pCall, m_context).sTitle, c.pszTitle) << c.pszNumber << "/" << c.pszName;
    }
}

TEST_F(HistoryRowsTest, CallOutcomesLinksMarksAndIcons)
{
    // Entry 416 is the text read for end cause 99 at location 4, the second call below.
    SetText(416, "Lost the line");
    auto pNormal = ReadCall({"NUMBER=020", "CALLTYPEV2=2", "ENDCAUSE=1", "ENDLOCATION=4",
        "CALLSTARTTIME=2023-11-14 22:0:0", "CONNSTARTTIME=2023-11-14 22:0:5", "CALLENDTIME=2023-11-14 22:1:10",
        "DURATION=0:1:5"});
    THistoryRow row = BuildCallRow(*pNormal, m_context);
    EXPECT_EQ(row.sStatus, "You ended the call");
    EXPECT_EQ(row.iIcon, 0);
    EXPECT_FALSE(row.bMarked);
    std::string sDuration;
    // Asserted rather than expected, because the time line compared next is built from this text.
    ASSERT_TRUE(pNormal->GetDurationText(sDuration));
    // The expected time comes from the record itself, so the test checks how the parts are joined
    // and not how a date is formatted.
    EXPECT_EQ(row.sTimeLine, pNormal->GetStartTimeText(false, m_context.Now()) + ", " + sDuration);
    EXPECT_EQ(row.iSortTime, pNormal->GetStartTime());

    // The end-cause text comes from the call's own table.
    auto pUnknown = ReadCall({"NUMBER=020", "CALLTYPEV2=1", "ENDCAUSE=99", "ENDLOCATION=4"});
    row = BuildCallRow(*pUnknown, m_context);
    EXPECT_EQ(row.sStatus, "Lost the line (" + Link(1, 99, 4) + ")");
    // The dots in the link's address do not split the line, so the detail stays empty.
    EXPECT_EQ(row.sDetail, "");
    EXPECT_EQ(row.iIcon, 7);

    // Too little credit: the service's own link, no second one, and the mark.
    auto pCredit = ReadCall({"NUMBER=020", "CALLTYPEV2=2", "ENDCAUSE=5", "ENDLOCATION=2"});
    row = BuildCallRow(*pCredit, m_context);
    EXPECT_TRUE(row.bMarked);
    // The split drops one character, here a space, so joining both lines with a space must give
    // back the whole text. That also shows that the text does get split and that its link is not
    // escaped.
    EXPECT_EQ(row.sStatus + " " + row.sDetail, pCredit->GetEndCauseText());
    EXPECT_EQ(row.sStatus.find("more info"), std::string::npos);
}

TEST_F(HistoryRowsTest, TwoSentencesOfANormalEndGoOnTwoLinesEscaped)
{
    // Entry 506 is the text of end cause 1 at location 4, replaced by two sentences so that there
    // is something to split.
    SetText(506, "You ended the call. It took <long>.");
    auto pCall = ReadCall({"NUMBER=020", "CALLTYPEV2=2", "ENDCAUSE=1", "ENDLOCATION=4"});
    const THistoryRow row = BuildCallRow(*pCall, m_context);
    EXPECT_EQ(row.sStatus, "You ended the call.");
    EXPECT_EQ(row.sDetail, "It took &lt;long&gt;.");
}

TEST_F(HistoryRowsTest, ClickToCallWithUnknownDurationAndLink)
{
    // No duration line is given, which leads to the "duration unknown" wording.
    auto pUnknown = ReadClick2Call({"ANR=0301", "BNR=0402", "ENDCAUSE=22", "ENDLOCATION=4"});
    THistoryRow row = BuildClick2CallRow(*pUnknown, m_context);
    EXPECT_EQ(row.sTitle, "Phone-to-phone (0301 to 0402)");
    EXPECT_EQ(row.sTimeLine, pUnknown->GetStartTimeText(false, m_context.Now()) + ", duration unknown");
    EXPECT_EQ(row.sStatus.find("more info"), std::string::npos);
    EXPECT_EQ(row.iIcon, 14);

    SetText(505, "Ended by the network");
    auto pOther = ReadClick2Call({"ANR=0301", "BNR=0402", "ENDCAUSE=44", "ENDLOCATION=1"});
    row = BuildClick2CallRow(*pOther, m_context);
    // The record has no call type of its own; the link carries 11 for a click-to-call.
    EXPECT_EQ(row.sStatus, "Ended by the network (" + Link(11, 44, 1) + ")");
    EXPECT_FALSE(row.bMarked);
}

TEST_F(HistoryRowsTest, SmsRowsByStateWithTheFailureLink)
{
    TSmsRecord sms;
    sms.otherPartyNumber = "31612345678";
    sms.direction = TSmsRecord::kDirectionSent;
    struct TCase
    {
        uint32_t uiState;
        int32_t iIcon;
    };
    // One record is reused and only its state changes, so the icon of a sent message depends on
    // nothing else here. Failed and cancelled share 19, scheduled and sending share 16.
    for (const TCase& c : {TCase {TSmsRecord::kSent, 18}, TCase {TSmsRecord::kFailed, 19},
             TCase {TSmsRecord::kCancelled, 19}, TCase {TSmsRecord::kScheduled, 16}, TCase {TSmsRecord::kSending, 16}}) {
        sms.state = c.uiState;
        EXPECT_EQ(BuildSmsRow(sms, 1700000000, false, m_context).iIcon, c.iIcon) << c.uiState;
    }

    sms.state = TSmsRecord::kFailed;
    sms.endCause = 39;
    THistoryRow row = BuildSmsRow(sms, 1700000000, false, m_context);
    EXPECT_EQ(row.sTitle, "+31612345678");
    EXPECT_EQ(row.iSortTime, 1700000000);
    // An SMS outcome is split at the comma, which stays on the first line. The full stop later in
    // the text does not split it again.
    EXPECT_EQ(row.sStatus, "The clock settings of your computer seem to be wrong,");
    // The link carries call type 10 and location 2 for an SMS; only the cause, 39, is set on the
    // record.
    EXPECT_EQ(row.sDetail, "please set the proper date and time of your computer. (" + Link(10, 39, 2) + ")");

    // While sending, a load words it as sent.
    sms.state = TSmsRecord::kSending;
    // End cause 39 is still set from the failed case, yet no link appears while the state is
    // sending.
    EXPECT_EQ(BuildSmsRow(sms, 1700000000, true, m_context).sStatus, "The SMS was successfully sent....");

    sms.direction = TSmsRecord::kDirectionReceived;
    // The state is still sending, but a received message shows neither its icon nor a status text.
    row = BuildSmsRow(sms, 1700000000, false, m_context);
    EXPECT_EQ(row.iIcon, 15);
    EXPECT_EQ(row.sStatus, "");
}

TEST_F(HistoryRowsTest, QueuedMessagesShowTheirTextAndReadState)
{
    TQueuedMessage message;
    message.sender = "bob";
    message.text = "see <you>";
    THistoryRow row = BuildQueuedMessageRow(message, 1700000000, m_context);
    // The title is the sender's user name as it stands, although the context knows a display name
    // for bob.
    EXPECT_EQ(row.sTitle, "bob");
    EXPECT_EQ(row.sStatus, "see &lt;you&gt;");
    // The builder leaves sDetail alone and clears this flag, so the list keeps the detail line it
    // has.
    EXPECT_FALSE(row.bSetsDetail);
    EXPECT_EQ(row.iIcon, 10);
    message.read = true;
    EXPECT_EQ(BuildQueuedMessageRow(message, 1700000000, m_context).iIcon, 11);
}

} // namespace
} // namespace Zeq::Ng::Testing
