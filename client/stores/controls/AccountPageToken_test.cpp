/*
 * Checks CAccountPageToken at both ends of its exchange: the request that carries a GUID and the
 * page address that repeats it, then the reading of the message that comes back. The first test
 * needs MakeRequest before GetUrl, because the token keeps the GUID between the two calls; the
 * second needs no token, as IsAnswer and IsAccepted are static.
 */
#include "client/stores/controls/AccountPageToken.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(AccountPageTokenTest, TheRequestCarriesTheGuidThePageAddressRepeats)
{
    CAccountPageToken token;
    CVoipSignalingMessageV2 request;
    token.MakeRequest("0f1e2d3c-aaaa-bbbb-cccc-000000000001", request);
    EXPECT_EQ(request.Header.uiMessageType, 33u);
    ASSERT_TRUE(request.HasGuidV1);
    EXPECT_EQ(request.GuidV1.sGuid, "0f1e2d3c-aaaa-bbbb-cccc-000000000001");

    struct TCase
    {
        const char* pszPage;
        const char* pszUser;
        int32_t iAction;
        const char* pszUrl;
    };
    // The second row shows that the scheme matches in capitals and that the user name is
    // percent-encoded: & becomes %26, a space %20 and * %2A.
    const TCase cases[] = {
        {"https://www.example.test/myaccount/autologon.php", "alice", 4,
            "https://www.example.test/myaccount/autologon.php?username=alice&guid=0f1e2d3c-aaaa-bbbb-cccc-000000000001"
            "&actionid=4"},
        {"HTTPS://h/a.php", "a&b c*d", 0, "HTTPS://h/a.php?username=a%26b%20c%2Ad&guid=0f1e2d3c-aaaa-bbbb-cccc-"
                                          "000000000001&actionid=0"},
        // A page that is not https never gets the GUID.
        {"http://www.example.test/myaccount/autologon.php", "alice", 4, ""},
        {"javascript:alert(1)", "alice", 4, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(token.GetUrl(c.pszPage, c.pszUser, c.iAction), c.pszUrl) << c.pszPage;
}

TEST(AccountPageTokenTest, OnlyAnAcceptingAnswerLogsOn)
{
    struct TCase
    {
        uint32_t uiType;
        bool bResult;
        uint16_t uiResult;
        bool bAnswer;
        bool bAccepted;
    };
    // In these rows the type decides IsAnswer, so type 132 without a result is still an answer,
    // while acceptance also takes a present result with code 1.
    const TCase cases[] = {
        {132, true, 1, true, true},
        {132, true, 2, true, false},
        {132, false, 0, true, false},
        {133, true, 1, false, false},
    };
    for (const TCase& c : cases) {
        CVoipSignalingMessageV2 answer;
        answer.HasHeader = true;
        answer.Header.uiMessageType = c.uiType;
        answer.HasResultV1 = c.bResult;
        answer.ResultV1.uiResultCode = c.uiResult;
        EXPECT_EQ(CAccountPageToken::IsAnswer(answer), c.bAnswer) << c.uiType << " " << c.uiResult;
        EXPECT_EQ(CAccountPageToken::IsAccepted(answer), c.bAccepted) << c.uiType << " " << c.uiResult;
    }
}

} // namespace
} // namespace Zeq::Ng
