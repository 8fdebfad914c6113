/*
 * Checks the two proxy lists against an in-memory configuration and a clock that the tests move by
 * hand, so that hours and days of waiting take no real time. The proxies are numbered, which lets
 * a test read the index handed out from the address. The normal list is tested for window growth,
 * pass restarts, settings, reloads, MarkGood and the failed-proxy report, and the emergency list
 * for holding back its last entry. Expected times and positions are read from the configuration
 * object, which shows that they were really stored.
 */
#include "vtp/ProxyList.h"

#include "vtp/TestConfiguration.h"

#include <gtest/gtest.h>

namespace Zav {
namespace {

using Testing::CTestClock;
using Testing::CTestConfiguration;
using Zeq::Ng::Connections::Zav::CPASClientMessage;

std::vector<TStringPair> Proxies(int iCount)
{
    std::vector<TStringPair> list;
    for (int i = 0; i < iCount; ++i) {
        list.push_back({"10.0.0." + std::to_string(i), "svc" + std::to_string(i)});
    }
    return list;
}

// The list works on pointers to the fixture's clock and configuration, so a test can change either
// after Start and the list sees it on its next call or reload.
class ProxyListTest : public ::testing::Test
{
protected:
    void Start(int iProxies)
    {
        configuration.proxies = Proxies(iProxies);
        list.Init(&configuration, &clock);
    }
    // The index handed out, -1 for false (with the time limit flag).
    int Next(bool* pTimeLimit = nullptr)
    {
        std::string sAddress;
        std::string sService;
        bool bTimeLimit = false;
        const bool bGot = list.NextProxy(sAddress, sService, bTimeLimit);
        if (pTimeLimit != nullptr) {
            *pTimeLimit = bTimeLimit;
        }
        if (!bGot) {
            return -1;
        }
        // rfind with position 0 can match only at the start, which makes it a prefix test; the
        // prefix is 7 characters long, hence substr(7) for the index.
        EXPECT_EQ(sAddress.rfind("10.0.0.", 0), 0u);
        EXPECT_EQ(sService, "svc" + sAddress.substr(7));
        return std::stoi(sAddress.substr(7));
    }
    // Has to be called before Start, since Init is where the stored position is read. An age of
    // 14401 seconds lies just past the default slow-down time of 14400, so the first request
    // beyond the window may grow it.
    void AgePosition(uint32_t uiSeconds)
    {
        configuration.bHasSearchPosition = true;
        configuration.uiSearchTime = clock.uiNow - uiSeconds;
        configuration.iSearchPosition = 0;
    }

    CTestClock clock;
    CTestConfiguration configuration;
    CProxyList list;
};

TEST_F(ProxyListTest, AFreshPositionUsesTheFirstGroupUntilTheSlowDownTimeHasPassed)
{
    Start(3);
    // Nothing was stored beforehand, so Init must have written position 0 with the current time.
    EXPECT_TRUE(configuration.bHasSearchPosition);
    EXPECT_EQ(configuration.uiSearchTime, clock.uiNow);
    EXPECT_EQ(configuration.iSearchPosition, 0);
    bool bTimeLimit = false;
    EXPECT_EQ(Next(), 0);
    EXPECT_EQ(Next(), 1);
    EXPECT_EQ(Next(&bTimeLimit), -1);
    EXPECT_TRUE(bTimeLimit);
    // Hitting the time limit put the cursor back to 0, so the next request begins a new pass
    // without ResetNext.
    EXPECT_EQ(Next(), 0);
    // One second short of the slow-down time. The jump also exceeds the 120-second reset time-out,
    // which is why the next request returns 0 and not 1.
    clock.uiNow += 14399;
    EXPECT_EQ(Next(), 0);
    EXPECT_EQ(Next(), 1);
    EXPECT_EQ(Next(&bTimeLimit), -1);
    EXPECT_TRUE(bTimeLimit);
}

TEST_F(ProxyListTest, AnAgedPositionGrowsTheWindowByOneGroupAndPersistsIt)
{
    AgePosition(14401);
    Start(4);
    // Starts as true so that the last check proves NextProxy clears the flag.
    bool bTimeLimit = true;
    EXPECT_EQ(Next(), 0);
    EXPECT_EQ(Next(), 1);
    // The third request passes the window of two, finds the position old enough and moves the
    // start to 2; entries up to index 3 are then open.
    EXPECT_EQ(Next(), 2);
    EXPECT_EQ(configuration.uiSearchTime, clock.uiNow);
    EXPECT_EQ(configuration.iSearchPosition, 2);
    EXPECT_EQ(Next(), 3);
    EXPECT_EQ(Next(&bTimeLimit), -1);
    EXPECT_FALSE(bTimeLimit);
}

TEST_F(ProxyListTest, GrowingOntoTheLastEntryEndsThePassButKeepsTheGrowth)
{
    AgePosition(14401);
    Start(3);
    bool bTimeLimit = true;
    EXPECT_EQ(Next(), 0);
    EXPECT_EQ(Next(), 1);
    // Growth happens on the third of three entries, where the cursor already equals the count: the
    // call reports the end of the list, yet position 2 is stored.
    EXPECT_EQ(Next(&bTimeLimit), -1);
    EXPECT_FALSE(bTimeLimit);
    EXPECT_EQ(configuration.iSearchPosition, 2);
    list.ResetNext();
    EXPECT_EQ(Next(), 0);
    EXPECT_EQ(Next(), 1);
    // The window now reaches from the stored start 2 to 2 + 2 = 4, so all three entries come
    // without another growth.
    EXPECT_EQ(Next(), 2);
}

// Each pause falls between the second and third request, so going on yields entry 2 and restarting
// yields entry 0. The setting "3" is raised to the minimum of 10, which puts its border between 10
// and 11 seconds.
TEST_F(ProxyListTest, APauseLongerThanTheResetTimeoutStartsANewPass)
{
    const struct {
        const char* pszSetting;
        uint32_t uiPause;
        bool bRestarts;
    } cases[] = {
        {nullptr, 120, false},
        {nullptr, 121, true},
        {"3", 10, false},
        {"3", 11, true},
        {"300", 121, false},
    };
    for (const auto& c : cases) {
        CTestConfiguration local;
        local.proxies = Proxies(5);
        if (c.pszSetting != nullptr) {
            local.settings["Proxy_ResetSearchPositionTimeoutSeconds"] = c.pszSetting;
        }
        // A group of five keeps the three requests inside the first window, so the slow-down time
        // cannot affect the outcome.
        local.settings["Proxy_GroupSize"] = "5";
        CProxyList proxies;
        proxies.Init(&local, &clock);
        std::string sAddress;
        std::string sService;
        bool bTimeLimit = false;
        ASSERT_TRUE(proxies.NextProxy(sAddress, sService, bTimeLimit));
        ASSERT_TRUE(proxies.NextProxy(sAddress, sService, bTimeLimit));
        clock.uiNow += c.uiPause;
        ASSERT_TRUE(proxies.NextProxy(sAddress, sService, bTimeLimit));
        EXPECT_EQ(sAddress, c.bRestarts ? "10.0.0.0" : "10.0.0.2") << c.uiPause;
    }
}

// A nullptr leaves the setting out and expects the default, whereas an empty text is a set value
// that reads as 0. The bounds come after parsing: group "-4" gives 1, slow-down "-1" gives 0 and
// reset "-5" gives 10.
TEST_F(ProxyListTest, SettingsAreReadLikeAtoiAndKeptInBounds)
{
    const struct {
        const char* pszGroup;
        const char* pszSlowDown;
        const char* pszReset;
        int iGroup;
        int iSlowDown;
        int iReset;
    } cases[] = {
        {nullptr, nullptr, nullptr, 2, 14400, 120},
        {" 3x", "+60", "-5", 3, 60, 10},
        {"0", "-1", "", 1, 0, 10},
        {"-4", "abc", "99999999999", 1, 0, 2147483647},
    };
    for (const auto& c : cases) {
        CTestConfiguration local;
        local.proxies = Proxies(2);
        const std::pair<const char*, const char*> settings[] = {{"Proxy_GroupSize", c.pszGroup},
            {"Proxy_SlowDownTimeSeconds", c.pszSlowDown}, {"Proxy_ResetSearchPositionTimeoutSeconds", c.pszReset}};
        for (const auto& [pszName, pszValue] : settings) {
            if (pszValue != nullptr) {
                local.settings[pszName] = pszValue;
            }
        }
        CProxyList proxies;
        proxies.Init(&local, &clock);
        EXPECT_EQ(proxies.GetGroupSize(), c.iGroup);
        EXPECT_EQ(proxies.GetSlowDownSeconds(), c.iSlowDown);
        EXPECT_EQ(proxies.GetResetTimeoutSeconds(), c.iReset);
    }
}

TEST_F(ProxyListTest, ReloadTakesOnlyAChangedNonEmptyList)
{
    Start(3);
    EXPECT_EQ(Next(), 0);
    // Moves the clock so that a position written by mistake would also carry a different time; the
    // write counter catches even a rewrite of equal values.
    clock.uiNow += 5;
    const int iWrites = configuration.iSearchPositionWrites;

    list.ReloadProxyList(true); // identical
    // The cursor survived the identical list; a reset would have given 0 here.
    EXPECT_EQ(Next(), 1);
    configuration.proxies.clear();
    list.ReloadProxyList(true); // empty
    EXPECT_EQ(list.GetEntries().size(), 3u);
    EXPECT_EQ(configuration.iSearchPositionWrites, iWrites);

    // Without the reset flag the new list is taken but the cursor stays at 2, so the next request
    // already lies outside the first window and meets the time limit.
    configuration.proxies = Proxies(4);
    list.ReloadProxyList(false);
    EXPECT_EQ(list.GetEntries().size(), 4u);
    EXPECT_EQ(configuration.iSearchPositionWrites, iWrites);
    bool bTimeLimit = false;
    EXPECT_EQ(Next(&bTimeLimit), -1);
    EXPECT_TRUE(bTimeLimit);

    EXPECT_EQ(Next(), 0);
    // Only a service name changes, which is enough because whole pairs are compared. With the flag
    // set, the position is written exactly once and the pass starts at 0 instead of going on with
    // 1.
    configuration.proxies[3].second = "other";
    clock.uiNow += 5;
    list.ReloadProxyList(true);
    EXPECT_EQ(configuration.iSearchPositionWrites, iWrites + 1);
    EXPECT_EQ(configuration.uiSearchTime, clock.uiNow);
    EXPECT_EQ(configuration.iSearchPosition, 0);
    EXPECT_EQ(Next(), 0);
}

// With group size 2 the good indexes are 0, 2, 4 and 5. Indexes 2 and 4 sit on a group border and
// fall to the lower group, giving starts 0 and 2, while 5 gives 4.
TEST_F(ProxyListTest, MarkGoodMovesTheWindowToTheGoodProxysGroup)
{
    const struct {
        int iUsed; // entries handed out before MarkGood
        int iSearchStart;
    } cases[] = {{1, 0}, {3, 0}, {5, 2}, {6, 4}};
    for (const auto& c : cases) {
        CTestConfiguration local;
        local.proxies = Proxies(6);
        // With no slow-down time the window grows whenever a request passes it, so all six entries
        // can be reached in one pass.
        local.settings["Proxy_SlowDownTimeSeconds"] = "0";
        CProxyList proxies;
        proxies.Init(&local, &clock);
        std::string sAddress;
        std::string sService;
        bool bTimeLimit = false;
        for (int i = 0; i < c.iUsed; ++i) {
            ASSERT_TRUE(proxies.NextProxy(sAddress, sService, bTimeLimit)) << i;
        }
        // Separates the time written by MarkGood from the one stored during the growth before it.
        clock.uiNow += 7;
        proxies.MarkGood();
        EXPECT_EQ(proxies.GetLastGood(), c.iUsed - 1);
        EXPECT_EQ(local.iSearchPosition, c.iSearchStart) << c.iUsed;
        EXPECT_EQ(local.uiSearchTime, clock.uiNow);
        // MarkGood also ends the pass, so the search begins again at the first entry and not at
        // the good one.
        ASSERT_TRUE(proxies.NextProxy(sAddress, sService, bTimeLimit));
        EXPECT_EQ(sAddress, "10.0.0.0");
    }
}

TEST_F(ProxyListTest, FailedProxiesAreTheFirstGroupWhenTheGoodOneLiesBeyondIt)
{
    // Lets the third request grow the window; otherwise it would hit the time limit and entry 2
    // would never be handed out.
    AgePosition(14401);
    Start(4);
    CPASClientMessage request;
    // Left over on purpose, to show that the request is cleared before it is filled.
    request.rejectReason.SetPresent(true);
    list.FillFailedProxies(request);
    EXPECT_FALSE(request.rejectReason.IsPresent());
    EXPECT_EQ(request.messageType.eMessageType.Get(), CPASClientMessage::CMessageType::PasInfoRequest);
    EXPECT_EQ(request.clientInfo.sUniqueKey.Get(), "key-of-id");
    // No proxy has been marked good yet, so the last good index is 0, inside the first group, and
    // nothing is reported.
    EXPECT_EQ(request.proxyFailedInfo.GetCount(), 0u);

    for (int i = 0; i < 3; ++i) {
        Next();
    }
    list.MarkGood();
    EXPECT_EQ(list.GetLastGood(), 2);
    list.FillFailedProxies(request);
    ASSERT_EQ(request.proxyFailedInfo.GetCount(), 2u);
    EXPECT_EQ(request.proxyFailedInfo.GetElement(0u).sAddress.Get(), "10.0.0.0");
    EXPECT_EQ(request.proxyFailedInfo.GetElement(1u).sServiceName.Get(), "svc1");

    // A shorter list taken since reports only what it holds.
    configuration.proxies = Proxies(1);
    // The reload keeps the last good index of 2, so the report is still due, but only min(2, 1) =
    // 1 entry exists.
    list.ReloadProxyList(true);
    list.FillFailedProxies(request);
    EXPECT_EQ(request.proxyFailedInfo.GetCount(), 1u);
}

// Follows the release time of 604800 seconds up to its border. The clock does not move between the
// first two requests, so uiFirstUse is also the time at which the last-but-one entry was first
// used.
TEST(EmergencyProxyList, TheLastEntryIsHeldBackForTheReleaseTime)
{
    CTestClock clock;
    CTestConfiguration configuration;
    configuration.emergencyProxies = {{"10.1.0.0", "a"}, {"10.1.0.1", "b"}, {"10.1.0.2", "c"}};
    CEmergencyProxyList list;
    list.Init(&configuration, &clock);
    std::string sAddress;
    std::string sService;
    const auto next = [&] { return list.NextProxy(sAddress, sService) ? sAddress : std::string("none"); };
    EXPECT_EQ(next(), "10.1.0.0");
    const uint32_t uiFirstUse = clock.uiNow;
    EXPECT_EQ(next(), "10.1.0.1");
    clock.uiNow += 1000;
    // The refused request puts the cursor back, so the first two entries come round again.
    EXPECT_EQ(next(), "none");
    EXPECT_EQ(next(), "10.1.0.0");
    EXPECT_EQ(next(), "10.1.0.1");
    // The last-but-one entry was used again 1000 seconds after its first use. Were the start
    // renewed by that, the last entry would still be refused at 604800 below.
    clock.uiNow = uiFirstUse + 604799;
    EXPECT_EQ(next(), "none");
    EXPECT_EQ(next(), "10.1.0.0");
    EXPECT_EQ(next(), "10.1.0.1");
    clock.uiNow = uiFirstUse + 604800;
    EXPECT_EQ(next(), "10.1.0.2");
    // Once released, the last entry is repeated, as the cursor does not move past it.
    EXPECT_EQ(next(), "10.1.0.2");
    EXPECT_EQ(sService, "c");

    list.Reset();
    EXPECT_EQ(next(), "10.1.0.0");
    EXPECT_EQ(next(), "10.1.0.1");
    // Reset cleared the start time as well, so the new use of the last-but-one entry begins a full
    // wait.
    EXPECT_EQ(next(), "none");
}

TEST(EmergencyProxyList, ASingleEntryIsAlwaysAvailableAndTheReleaseTimeIsASetting)
{
    CTestClock clock;
    CTestConfiguration configuration;
    configuration.emergencyProxies = {{"10.1.0.0", "a"}};
    CEmergencyProxyList list;
    list.Init(&configuration, &clock);
    std::string sAddress;
    std::string sService;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(list.NextProxy(sAddress, sService));
    }
    // With two entries the first is also the last-but-one, so handing it out starts the 60-second
    // wait; at exactly 60 seconds the second is free.
    configuration.emergencyProxies = {{"10.1.0.0", "a"}, {"10.1.0.1", "b"}};
    configuration.settings["Proxy_LastEmergencyProxyReleaseTimeSeconds"] = "60";
    list.ReloadProxyList();
    EXPECT_EQ(list.GetReleaseSeconds(), 60);
    EXPECT_TRUE(list.NextProxy(sAddress, sService));
    EXPECT_EQ(sAddress, "10.1.0.0");
    clock.uiNow += 60;
    EXPECT_TRUE(list.NextProxy(sAddress, sService));
    EXPECT_EQ(sAddress, "10.1.0.1");
    configuration.emergencyProxies.clear();
    list.ReloadProxyList();
    EXPECT_EQ(list.GetEntries().size(), 2u);
}

} // namespace
} // namespace Zav
