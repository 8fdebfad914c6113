/*
 * Checks the web configuration client in two layers. The first tests feed reply lines straight
 * into a settings object through CWebConfig::ParseReply and look at the fields. The later ones
 * drive a whole CWebConfig: Request starts a fetch at a fake requester, the test plays the
 * transport by calling OnReplyLine and OnRequestComplete or OnRequestFailed, and a recording
 * listener shows which notifications came out. A reply is matched to its request by the context
 * and handle the requester was given, so both must be passed back unchanged.
 */
#include "client/kernel/web/WebConfig.h"

#include "platform/TickSource.h"
#include "platform/web/WebRequest.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"

#include <gtest/gtest.h>
#include <set>

namespace Zeq::Ng {
namespace {

// Applies the lines in order to one object that starts from the built-in defaults, so repeated
// keys can build up lists and keys that are not named keep their default.
TWebConfigData Parse(const std::vector<std::string>& lines)
{
    TWebConfigData data;
    for (const std::string& sLine : lines)
        CWebConfig::ParseReply(sLine, data);
    return data;
}

TEST(WebConfigDataTest, ScalarsFromLines)
{
    struct TCase
    {
        std::string sLine;
        // A plain function pointer is enough because the lambdas capture nothing; each check sees
        // just the data parsed from its own line.
        bool (*pCheck)(const TWebConfigData&);
    };
    // Key names match in either case, but boolean values do not: YES turns the flag on and yes
    // leaves it off. Numbers skip leading blanks and stop at the first non-digit, so "  -42x7"
    // reads as -42, while 99999999999 is held at INT32_MAX. The upload password comes out with the
    // case of its letters swapped, aB3 becoming Ab3. An access number row is dropped unless it has
    // a non-zero country and a number after the comma.
    const TCase cases[] = {
        {"forcevtp=YES", [](const TWebConfigData& d) { return d.bForceVtp; }},
        {"FORCEVTP=yes", [](const TWebConfigData& d) { return !d.bForceVtp; }},
        {"FORCEVTP=", [](const TWebConfigData& d) { return !d.bForceVtp; }},
        {"FORCEVTP=ON", [](const TWebConfigData& d) { return d.bForceVtp; }},
        {"SHOWCREDITS=0", [](const TWebConfigData& d) { return !d.bShowCredits; }},
        {"SHOWCREDITS=TRUE", [](const TWebConfigData& d) { return d.bShowCredits; }},
        {"HEARTBEATINTERVAL=900", [](const TWebConfigData& d) { return d.iHeartbeatInterval == 900; }},
        {"HEARTBEATINTERVAL=901", [](const TWebConfigData& d) { return d.iHeartbeatInterval == 901; }},
        {"HEARTBEATINTERVAL=  -42x7", [](const TWebConfigData& d) { return d.iHeartbeatInterval == -42; }},
        {"HEARTBEATINTERVAL=abc", [](const TWebConfigData& d) { return d.iHeartbeatInterval == 0; }},
        {"HEARTBEATINTERVAL=99999999999", [](const TWebConfigData& d) { return d.iHeartbeatInterval == INT32_MAX; }},
        // The longer key that starts like a shorter one still finds its own.
        {"AUTOADDPSTNCONTACTSTIMEOUT=7", [](const TWebConfigData& d) { return d.iAutoAddPstnContactsTimeout == 7; }},
        {"SHOWONLINECONTACTSINTERVAL=8", [](const TWebConfigData& d) { return d.iShowOnlineContactsInterval == 8; }},
        {"ftpuploadpassword=aB3", [](const TWebConfigData& d) { return d.sFtpUploadPassword == "Ab3"; }},
        {"NEWSLETTEREMAIL=A@b.example", [](const TWebConfigData& d) { return d.sNewsletterEmail == "A@b.example"; }},
        {"DEFAULTVERIFICATIONLANGUAGE=",
            [](const TWebConfigData& d) { return d.bDefaultVerificationLanguagePresent; }},
        {"TELLAFRIENDTEXT=a<BR/>b<br/>c<Br/>d<bR/>e<BR>f<br>g<Br>h<bR>i",
            [](const TWebConfigData& d) {
                // All eight spellings of the break tag, with and without the slash, become a
                // carriage return and line feed.
                return d.bTellAFriendTextPresent && d.sTellAFriendText == "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni";
            }},
        {"TELLAFRIENDTEXT=<br>",
            [](const TWebConfigData& d) { return d.bTellAFriendTextPresent && d.sTellAFriendText == "\r\n"; }},
        {"TELLAFRIENDTEXT=", [](const TWebConfigData& d) { return !d.bTellAFriendTextPresent; }},
        {"VTPCOUNTRY=27x", [](const TWebConfigData& d) { return d.vtpCountries.GetCount() == 0; }},
        {"VTPCOUNTRY=",
            [](const TWebConfigData& d) {
                // An empty value is not skipped here: it adds NoCountry as an entry, whereas 27x
                // above adds nothing.
                return d.vtpCountries.GetCountries() == std::vector<CVoipCommonTypes::ECountry> {CVoipCommonTypes::NoCountry};
            }},
        {"GEOACCESSNUMBER=276", [](const TWebConfigData& d) { return d.accessNumbers.empty(); }},
        {"GEOACCESSNUMBER=0,301234", [](const TWebConfigData& d) { return d.accessNumbers.empty(); }},
        {"GEOACCESSNUMBER=276,", [](const TWebConfigData& d) { return d.accessNumbers.empty(); }},
        {"GEOACCESSNUMBER=276,+49301234",
            [](const TWebConfigData& d) { return d.accessNumbers.size() == 1 && d.accessNumbers[0].sNumber == "+49301234"; }},
        {"NOSUCHKEY=1", [](const TWebConfigData& d) { return d.IsEqual(TWebConfigData()); }},
    };
    // Every case is parsed into a fresh object, so no line can influence the next; the line itself
    // is printed when its check fails.
    for (const TCase& test : cases)
        EXPECT_TRUE(test.pCheck(Parse({test.sLine}))) << test.sLine;
}

TEST(WebConfigDataTest, RepeatedKeysCollect)
{
    // Languages are folded to lower case, sorted and merged, so FR and fr give one entry. Access
    // numbers keep their reply order and gain a leading plus when it is absent: 49301 becomes
    // +49301, and +49302 stays as it is.
    const TWebConfigData data = Parse({"VERIFICATIONLANGUAGE=FR", "VERIFICATIONLANGUAGE=de", "VERIFICATIONLANGUAGE=fr",
        "VERIFICATIONLANGUAGE=EN", "GEOACCESSNUMBER=276,49301", "GEOACCESSNUMBER=276,+49302", "VTPCOUNTRY=276",
        "VTPCOUNTRY=276"});
    EXPECT_EQ((std::vector<std::string> {"de", "en", "fr"}), data.verificationLanguages);
    ASSERT_EQ(2u, data.accessNumbers.size());
    EXPECT_EQ(CVoipCommonTypes::ECountry(276), data.accessNumbers[0].country);
    EXPECT_EQ("+49301", data.accessNumbers[0].sNumber);
    EXPECT_EQ("+49302", data.accessNumbers[1].sNumber);
    // The same country sent twice is stored twice; repeats are not merged while parsing.
    EXPECT_EQ(2u, data.vtpCountries.GetCount());
}

TEST(WebConfigDataTest, EqualityIgnoresTextCaseAndRowOrder)
{
    // The two sides differ in the case of the mail address and in the order of the rows, and
    // neither difference may count, or an unchanged configuration would be announced as changed.
    EXPECT_TRUE(Parse({"NEWSLETTEREMAIL=a@B.example", "GEOACCESSNUMBER=276,1", "GEOACCESSNUMBER=40,2"})
                    .IsEqual(Parse({"GEOACCESSNUMBER=40,2", "NEWSLETTEREMAIL=A@b.example", "GEOACCESSNUMBER=276,1"})));
    EXPECT_FALSE(Parse({"GEOACCESSNUMBER=276,1"}).IsEqual(Parse({"GEOACCESSNUMBER=276,2"})));
    // One scalar that is off its default, here 1 against 60000, is enough to make two objects
    // differ.
    EXPECT_FALSE(Parse({"VERIFICATIONTIMEOUT=1"}).IsEqual(TWebConfigData()));
    EXPECT_FALSE(Parse({"ftpuploadusername=x"}).IsEqual(TWebConfigData()));
}

// Stands in for both the transport and the kernel state, which is why the fixture passes it twice
// to SetSources. It never answers by itself: it records each started request so that a test can
// choose when, and in which order, replies arrive.
class CWebConfigFakeRequester : public IWebTextRequester, public IWebKernelState
{
public:
    struct TRequest
    {
        std::string sUrl;
        void* pContext = nullptr;
        uint32_t uiHandle = 0;
    };
    bool RequestText(const std::string& sUrl, IWebRequestVtpWrapperText*, void* pContext, uint32_t& uiRequest) override
    {
        // A refused start records nothing and leaves the handle untouched.
        if (!m_bStarts)
            return false;
        // Handles count up from 1, so each request of a test has its own and the order of starting
        // can be read from them.
        uiRequest = ++m_uiLastHandle;
        m_requests.push_back({sUrl, pContext, uiRequest});
        return true;
    }
    // Cancelling is just noted; the recorded request stays, which lets a test deliver a late reply
    // for it.
    void Cancel(uint32_t uiRequest) override { m_cancelled.push_back(uiRequest); }
    bool IsVtpUp() override { return false; }
    bool IsLoggedOn() override { return m_bLoggedOn; }
    // The URL test expects this 0 to appear as CM=UDP once the user is logged on.
    uint32_t GetConnectionMethod() override { return 0; }
    std::string GetUserName() override { return {}; }

    bool m_bStarts = true;
    bool m_bLoggedOn = false;
    uint32_t m_uiLastHandle = 0;
    std::vector<TRequest> m_requests;
    std::vector<uint32_t> m_cancelled;
};

// Writes down the notifications in the order they arrive, so a test can check both which ones came
// and that no others did.
class CListener : public IWebConfig
{
public:
    void OnConfigLoaded() override { m_calls.push_back("loaded"); }
    void OnConfigChanged() override { m_calls.push_back("changed"); }
    void OnConfigFailed() override { m_calls.push_back("failed"); }
    // Hands out the calls and empties the list, so each check covers the time since the previous
    // Take.
    std::vector<std::string> Take() { return std::exchange(m_calls, {}); }
    std::vector<std::string> m_calls;
};

// Wires one CWebConfig to the fake requester and the recording listener before each test.
class WebConfigTest : public testing::Test
{
protected:
    WebConfigTest()
    {
        m_config.SetSources(&m_requester, &m_requester);
        m_config.SetListener(&m_listener);
    }
    // Starts a request and answers it with the lines.
    void Reply(const std::vector<std::string>& lines)
    {
        // A failing ASSERT leaves this helper alone, not the calling test, which then carries on
        // with its own checks.
        ASSERT_TRUE(m_config.Request("alice"));
        Answer(m_requester.m_requests.back(), lines);
    }
    // Plays the transport's part for one request: its lines first, then the completion, all under
    // that request's context and handle. Nothing is announced before the completion.
    void Answer(const CWebConfigFakeRequester::TRequest& request, const std::vector<std::string>& lines)
    {
        for (const std::string& sLine : lines)
            m_config.OnReplyLine(request.pContext, request.uiHandle, sLine);
        m_config.OnRequestComplete(request.pContext, request.uiHandle);
    }

    CWebConfigFakeRequester m_requester;
    CListener m_listener;
    // Declared last so that it is destroyed first, while the requester and listener it points to
    // still exist.
    CWebConfig m_config;
};

TEST_F(WebConfigTest, DefaultsBeforeAnyReply)
{
    // The interval starts at -7 because its default is 0; starting from 0 would hide a getter that
    // never wrote it.
    int iMode = 0, iDelay = 0, iTimeout = 0, iInterval = -7;
    m_config.GetMsnImportSettings(iMode, iDelay, iTimeout, iInterval);
    EXPECT_EQ((std::vector<int> {1, 5, 30000, 0}), (std::vector<int> {iMode, iDelay, iTimeout, iInterval}));
    m_config.GetSkypeImportSettings(iMode, iDelay, iTimeout);
    EXPECT_EQ((std::vector<int> {1, 5, 30000}), (std::vector<int> {iMode, iDelay, iTimeout}));
    m_config.GetOutlookImportSettings(iMode, iDelay, iTimeout);
    EXPECT_EQ((std::vector<int> {1, 5, 30000}), (std::vector<int> {iMode, iDelay, iTimeout}));
    bool bEnabled = false;
    m_config.GetAutoAddPstnContacts(bEnabled, iTimeout);
    EXPECT_TRUE(bEnabled);
    EXPECT_EQ(30000, iTimeout);
    // The interval is written even though the feature is off and the call returns false.
    EXPECT_FALSE(m_config.GetShowOnlineContacts(iInterval));
    EXPECT_EQ(600000, iInterval);
    // A text already in the variable shows that both getters leave their output alone when the
    // reply carried no such key.
    std::string sText = "kept";
    EXPECT_FALSE(m_config.GetTellAFriendText(sText));
    EXPECT_FALSE(m_config.GetDefaultVerificationLanguage(sText));
    EXPECT_EQ("kept", sText);
    EXPECT_EQ("", m_config.GetNewsletterEmail());
    EXPECT_EQ(25, m_config.GetLowBalanceMessageCents());
    EXPECT_EQ(-1, m_config.GetHeartbeatInterval());
    // The expected values below stand in the same order as these calls, so a getter added here
    // needs its value at the same position there.
    const std::vector<bool> flags {m_config.GetChangeBannerOnCall(), m_config.GetAllowCustomCallerId(),
        m_config.GetAllowFreeTrialSms(), m_config.GetWanTestingEnabled(), m_config.GetRequestChargeInfo(),
        m_config.GetAllowDisplayPictureThroughCs(), m_config.GetShowCredits(), m_config.GetShowFreeDays(),
        m_config.GetShowBuyButton(), m_config.GetDisplayPictures(), m_config.GetVerificationAfterConnect(),
        m_config.GetMailHeartbeatFail(), m_config.GetBonusEnabled(), m_config.GetWanTestResultEnabled(),
        m_config.GetSilentWizard(), m_config.GetForceVtp(), m_config.GetUseDtmfSignaling()};
    EXPECT_EQ((std::vector<bool> {false, true, false, true, true, true, true, true, true, true, false, false, false,
                  false, true, false, true}),
        flags);
    EXPECT_TRUE(m_config.IsGeoAccessNumberListEmpty());
    // Unlike the two text getters above, this one clears its output on failure: "kept" is gone
    // afterwards.
    EXPECT_FALSE(m_config.GetGeoAccessNumber(CVoipCommonTypes::ECountry(276), sText));
    EXPECT_EQ("", sText);
    EXPECT_TRUE(m_config.IsVerificationLanguageListEmpty());
    EXPECT_FALSE(m_config.IsVtpCountry(CVoipCommonTypes::NoCountry));
}

TEST_F(WebConfigTest, UrlCarriesEncodedUserAndVersionAndTheMethodWhenLoggedOn)
{
    std::string sVersion;
    // The expected URL takes the version from the same place as the client, and leaves the PV part
    // out when no version can be read.
    const std::string sPv = CFileVersionST::GetInstance().GetProductVersionText(sVersion)
        ? "&PV=" + Platform::UrlEncode(sVersion)
        : "";
    // The name holds a space, an ampersand and an equals sign. Unencoded it would add a second PV
    // parameter; encoded it remains one value, al%20ice%26PV%3Dx.
    ASSERT_TRUE(m_config.Request("al ice&PV=x"));
    m_requester.m_bLoggedOn = true;
    ASSERT_TRUE(m_config.Request("bob"));
    ASSERT_EQ(2u, m_requester.m_requests.size());
    EXPECT_EQ(GetClientUrl() + "/config.aspx?PUN=al%20ice%26PV%3Dx" + sPv, m_requester.m_requests[0].sUrl);
    EXPECT_EQ(GetClientUrl() + "/config.aspx?PUN=bob" + sPv + "&CM=UDP", m_requester.m_requests[1].sUrl);
}

TEST_F(WebConfigTest, LoadedOnceThenChangedOnlyOnDifference)
{
    // Two requests under way: the first reply is the load, even with
    // nothing but defaults; an equal second one says nothing.
    ASSERT_TRUE(m_config.Request("alice"));
    ASSERT_TRUE(m_config.Request("alice"));
    Answer(m_requester.m_requests[0], {"NOSUCHKEY=1"});
    EXPECT_EQ((std::vector<std::string> {"loaded"}), m_listener.Take());
    // An empty reply amounts to all defaults, the same as the first reply, whose unknown key was
    // ignored.
    Answer(m_requester.m_requests[1], {});
    EXPECT_TRUE(m_listener.Take().empty());

    // Requesting again after everything has finished starts a new load, so the next reply is
    // reported as loaded although FORCEVTP also differs from the data held. The other reply of the
    // pair is then compared with it and reported as changed.
    ASSERT_TRUE(m_config.Request("alice"));
    ASSERT_TRUE(m_config.Request("alice"));
    Answer(m_requester.m_requests[2], {"FORCEVTP=YES"});
    EXPECT_EQ((std::vector<std::string> {"loaded"}), m_listener.Take());
    EXPECT_TRUE(m_config.GetForceVtp());
    // A reply that leaves the key out brings its default back.
    Answer(m_requester.m_requests[3], {});
    EXPECT_EQ((std::vector<std::string> {"changed"}), m_listener.Take());
    EXPECT_FALSE(m_config.GetForceVtp());
}

// Replies can overtake each other. Once the newer request has completed, neither the completion
// nor the failure of the older one may touch the data or reach the listener.
TEST_F(WebConfigTest, NewerRequestCompletingFirstIsNotOverwritten)
{
    ASSERT_TRUE(m_config.Request("alice"));
    ASSERT_TRUE(m_config.Request("alice"));
    const auto older = m_requester.m_requests[0], newer = m_requester.m_requests[1];
    Answer(newer, {"LOWBALANCEMESSAGECENTS=50"});
    Answer(older, {"LOWBALANCEMESSAGECENTS=10"});
    m_config.OnRequestFailed(older.pContext, older.uiHandle, "late");
    EXPECT_EQ(50, m_config.GetLowBalanceMessageCents());
    EXPECT_EQ((std::vector<std::string> {"loaded"}), m_listener.Take());
}

TEST_F(WebConfigTest, FailureKeepsTheDataAndStopCancels)
{
    Reply({"LOWBALANCEMESSAGECENTS=50"});
    // Drops the loaded call of the setup reply, so that the next check sees the failure alone.
    m_listener.Take();
    ASSERT_TRUE(m_config.Request("alice"));
    const auto failing = m_requester.m_requests.back();
    m_config.OnRequestFailed(failing.pContext, failing.uiHandle, "Http result is not ok (result: 500)");
    EXPECT_EQ((std::vector<std::string> {"failed"}), m_listener.Take());
    EXPECT_EQ(50, m_config.GetLowBalanceMessageCents());

    // A refused start makes Request return false. The empty Take at the end of the test covers
    // this step too: the listener is not told.
    m_requester.m_bStarts = false;
    EXPECT_FALSE(m_config.Request("alice"));
    m_requester.m_bStarts = true;
    ASSERT_TRUE(m_config.Request("alice"));
    m_config.Stop();
    // Just the request still under way is cancelled; the completed and the failed one before it
    // are not.
    EXPECT_EQ((std::vector<uint32_t> {m_requester.m_requests.back().uiHandle}), m_requester.m_cancelled);
    // A cancelled request's context is gone; anything arriving for it is ignored.
    Answer(m_requester.m_requests.back(), {"LOWBALANCEMESSAGECENTS=1"});
    EXPECT_EQ(50, m_config.GetLowBalanceMessageCents());
    EXPECT_TRUE(m_listener.Take().empty());
}

TEST_F(WebConfigTest, AccessNumberPickedByTheTickCount)
{
    Reply({"GEOACCESSNUMBER=276,301", "GEOACCESSNUMBER=276,302", "GEOACCESSNUMBER=40,401", "VTPCOUNTRY=276",
        "VERIFICATIONLANGUAGE=De"});
    // A settable clock makes the choice between the numbers repeatable.
    Platform::CTestTickSource ticks(0);
    Platform::SetTickSource(&ticks);
    std::set<std::string> seen;
    std::string sNumber;
    // Four consecutive ticks have to bring up both numbers of country 276 and none of country 40.
    // Which tick gives which number is left open.
    for (uint64_t uiNow : {0u, 1u, 2u, 3u}) {
        ticks.Set(uiNow);
        ASSERT_TRUE(m_config.GetGeoAccessNumber(CVoipCommonTypes::ECountry(276), sNumber));
        seen.insert(sNumber);
    }
    // The source is a local object, so it must be taken out again before it goes out of scope.
    Platform::SetTickSource(nullptr);
    EXPECT_EQ((std::set<std::string> {"+301", "+302"}), seen);
    EXPECT_FALSE(m_config.GetGeoAccessNumber(CVoipCommonTypes::ECountry(208), sNumber));
    EXPECT_TRUE(m_config.IsVtpCountry(CVoipCommonTypes::ECountry(276)));
    EXPECT_FALSE(m_config.IsVtpCountry(CVoipCommonTypes::ECountry(40)));
    EXPECT_EQ((std::vector<std::string> {"de"}), m_config.GetVerificationLanguages());
}

// A requester that answers within RequestText, before it returns.
class CAtOnceRequester : public IWebTextRequester
{
public:
    // Here the whole reply is delivered while Request is still waiting for this call to return, so
    // the client has to recognise its request before it could have stored the handle. Both
    // requests also get the same handle, 9.
    bool RequestText(const std::string&, IWebRequestVtpWrapperText* pCallback, void* pContext, uint32_t& uiRequest) override
    {
        uiRequest = 9;
        pCallback->OnReplyLine(pContext, 9, sLine);
        pCallback->OnRequestComplete(pContext, 9);
        return true;
    }
    void Cancel(uint32_t uiRequest) override { cancelled.push_back(uiRequest); }
    std::string sLine;
    std::vector<uint32_t> cancelled;
};

TEST(WebConfigAtOnceTest, AReplyWithinTheStartIsLoadedAndThenChanged)
{
    CAtOnceRequester requester;
    CListener listener;
    CWebConfig config;
    // No kernel state is supplied, and requests must still start.
    config.SetSources(&requester, nullptr);
    config.SetListener(&listener);
    requester.sLine = "HEARTBEATINTERVAL=900";
    ASSERT_TRUE(config.Request("alice"));
    requester.sLine = "HEARTBEATINTERVAL=901";
    ASSERT_TRUE(config.Request("alice"));
    // Each request was finished before the next began, so the second counts as a new load and not
    // as a change, even though the value went from 900 to 901.
    EXPECT_EQ(listener.Take(), (std::vector<std::string> {"loaded", "loaded"}));
    EXPECT_EQ(config.GetHeartbeatInterval(), 901);
    // Nothing is left to cancel.
    config.Stop();
    EXPECT_TRUE(requester.cancelled.empty());
}

} // namespace
} // namespace Zeq::Ng
