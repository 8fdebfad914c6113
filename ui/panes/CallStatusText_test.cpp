/*
 * Checks the splitting of status and rate texts and the choice of links that may open, with tables
 * of inputs and expected results. The functions under test need no kernel and no window, so each
 * case is one direct call. A failing case is identified by its label or input text in the message.
 */
#include "ui/panes/CallStatusText.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// The cases go through the branches of SplitCallStatusText: up to 50 characters with and without a
// link, then longer texts without a link, with one before position 50 and with one after it.
TEST(CallStatusTextTest, SplitsIntoTwoLinesAndOneLink)
{
    // 26 characters long, so "Call ended" with this link and " end" makes 40 and still falls under
    // the rule for short texts.
    const std::string sLink = "<a href=http://a.b/>go</a>";
    struct TCase
    {
        const char* pszWhat;
        std::string sText;
        int32_t iEndCause;
        std::string sLine1;
        std::string sLine2;
        std::string sLink; // "" for no link
        bool bAccountLink;
    };
    const TCase cases[] = {
        {"empty", "", 0, "", "", "", false},
        {"short", "Ringing...", 0, "Ringing...", "", "", false},
        {"exactly 50", std::string(50, 'a'), 0, std::string(50, 'a'), "", "", false},
        // A link at position 11 keeps the 10 characters before it; the 4
        // after it are dropped.
        {"link at 11", "Call ended" + sLink + " end", 5, "Call ended", "", sLink, true},
        {"link, other end cause", "Call ended" + sLink, 1, "Call ended", "", sLink, false},
        {"link at the start", sLink, 5, "", "", sLink, true},
        {"no closing tag", "Call ended <a href=x>go", 5, "Call ended <a href=x>go", "", "", false},
        {"closing before opening", "x</a> <a href=y>", 5, "x</a> <a href=y>", "", "", false},
        // Longer than 50: the first space at or after position 50 ends line 1.
        {"space at 50", std::string(49, 'a') + " tail", 0, std::string(49, 'a') + " ", "tail", "", false},
        {"space at 51", std::string(50, 'a') + " rest", 0, std::string(50, 'a') + " ", "rest", "", false},
        {"space before 50 ignored", std::string(48, 'a') + " bbbbb c", 0, std::string(48, 'a') + " bbbbb ", "c", "",
            false},
        {"no space after 50", "aaaa bbbb " + std::string(50, 'c'), 0, "", "aaaa bbbb " + std::string(50, 'c'), "",
            false},
        {"long, link before 50", std::string(20, 'a') + sLink + std::string(40, 'z'), 5, std::string(20, 'a'), "",
            sLink, true},
        {"long, link after 50", std::string(45, 'a') + " bbbbb ccc " + sLink + " tail", 0,
            std::string(45, 'a') + " bbbbb ", "ccc tail", sLink, false},
        // No space between 50 and the link: line 1 stops before the link's
        // own markup.
        {"long, link after 50 without space", std::string(55, 'a') + sLink, 0, std::string(55, 'a'), "", sLink,
            false},
    };
    for (const TCase& test : cases) {
        const TCallStatusLines lines = SplitCallStatusText(test.sText, test.iEndCause);
        EXPECT_EQ(lines.sLine1, test.sLine1) << test.pszWhat;
        EXPECT_EQ(lines.sLine2, test.sLine2) << test.pszWhat;
        // The flag is expected exactly when the case names a link, so the table needs no column
        // for it.
        EXPECT_EQ(lines.bHasLink, !test.sLink.empty()) << test.pszWhat;
        EXPECT_EQ(lines.sLink, test.sLink) << test.pszWhat;
        EXPECT_EQ(lines.bAccountLink, test.bAccountLink) << test.pszWhat;
    }
}

TEST(CallStatusTextTest, RateTextSplitsBeforeTheBSide)
{
    struct TCase
    {
        const char* pszText;
        const char* pszLine1;
        const char* pszLine2;
    };
    const TCase cases[] = {
        {"A 0.02 EUR/m B-side 0.05 EUR/m", "A 0.02 EUR/m ", "B-side 0.05 EUR/m"},
        {"B-side 0.05 EUR/m", "B-side 0.05 EUR/m", ""},
        {"0.02 EUR/min", "0.02 EUR/min", ""},
        {"", "", ""},
    };
    for (const TCase& test : cases) {
        // Both lines start with old content, to show that they are replaced even when the result
        // is empty.
        std::string sLine1 = "old";
        std::string sLine2 = "old";
        SplitCallRateText(test.pszText, sLine1, sLine2);
        EXPECT_EQ(sLine1, test.pszLine1) << test.pszText;
        EXPECT_EQ(sLine2, test.pszLine2) << test.pszText;
    }
}

TEST(CallStatusTextTest, OnlyTheServicesWebAddressesOpen)
{
    // The second host has a port, so the same address without the port must not open. The empty
    // entry must match nothing, not even an address without a host.
    const std::vector<std::string> hosts = {"www.example.test", "127.0.0.13:8080", ""};
    const struct
    {
        const char* pszUrl;
        bool bOpens;
    } cases[] = {
        {"https://www.example.test/account?x=1", true},
        {"HTTP://WWW.Example.TEST", true},
        {"http://127.0.0.13:8080/disclaimer/", true},
        {"http://127.0.0.13/disclaimer/", false},
        {"https://www.example.test.evil.test/", false},
        {"https://www.example.test@evil.test/", false},
        {"https://evil.test/?www.example.test", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://www.example.test/a b", false},
        {"https://www.example.test/\n", false},
        {"https://www.example.test/\x01", false},
        {"https://", false},
        {"", false},
    };
    // A case passes only if the whole host matches: a listed name followed by more labels, placed
    // before an '@' or standing in the query is refused. Other schemes give an empty host and are
    // refused as well.
    for (const auto& c : cases) {
        EXPECT_EQ(IsServiceLink(c.pszUrl, hosts), c.bOpens) << c.pszUrl;
    }
}

} // namespace
} // namespace Zeq::Ng
