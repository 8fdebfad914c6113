/*
 * Checks the label's names, addresses, provider links and check interval against literal values
 * and the product domain. The settings are process-wide, so the tests that change the host
 * address, the language source or the label name put them back for those that follow. The link
 * tests pass small language sources of their own, and the browser test swaps the desktop opener
 * for a script found through PATH.
 */
#include "util/LabelSettings.h"

#include "platform/TestFolder.h"
#include "util/Random.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace Zeq::Ng {
namespace {

class CFixedLanguage : public ILanguageCodeSource
{
public:
    explicit CFixedLanguage(std::string sCode)
        : m_sCode(std::move(sCode))
    {
    }
    std::string GetLanguageCode() const override { return m_sCode; }

private:
    std::string m_sCode;
};

TEST(LabelSettings, AWebHostAddressStandsForEveryHostName)
{
    SetWebHostAddress("127.0.0.13:8080");
    // Only www addresses are asked for here, as they are built on each call. The client or report
    // address would be kept with this host and fail the tests that expect the names.
    EXPECT_EQ(GetWwwUrl(), "http://127.0.0.13:8080");
    EXPECT_EQ(FormatWwwUrl("myaccount"), "http://127.0.0.13:8080/myaccount");
    SetWebHostAddress("");
    EXPECT_EQ(GetWwwUrl(), "http://www." + GetProductDomain());
}

TEST(LabelSettings, AddressesAreBuiltFromTheProductDomain)
{
    const std::string sDomain = GetProductDomain();
    ASSERT_FALSE(sDomain.empty());
    const std::string sWww = "http://www." + sDomain;
    EXPECT_EQ(GetWwwUrl(), sWww);
    EXPECT_EQ(GetClientUrl(), "http://client." + sDomain);
    EXPECT_EQ(GetClientUrl(), GetClientUrl());
    EXPECT_EQ(GetReportHostUrl(), "http://report." + sDomain);
    EXPECT_EQ(GetUpdateHostUrl(), "http://update." + sDomain);
    EXPECT_EQ(GetErrorPageUrl(), sWww + "/errors/default.php");
    EXPECT_EQ(GetAutoLogonUrl(), "https://www." + sDomain + "/myaccount/autologon.php");
    EXPECT_EQ(FormatWwwUrl("myaccount"), sWww + "/myaccount");
    EXPECT_EQ(FormatReportHostUrl("%s", "dnsserver.aspx"), "http://report." + sDomain + "/dnsserver.aspx");
    // The format starts with "?" because nothing is put between the address and the text.
    EXPECT_EQ(FormatAutoLogonUrl("?username=%s&guid=%s&actionid=%d", "bob", "g1", 7),
        GetAutoLogonUrl() + "?username=bob&guid=g1&actionid=7");
    EXPECT_EQ(GetProductNumber(), 100);
    EXPECT_EQ(GetBrandNumber(), 452);
    EXPECT_EQ(GetQevProductNumber(), 146);
}

TEST(LabelSettings, ProviderLinksByType)
{
    const std::string sWww = GetWwwUrl();
    // The list is indexed by link type. The empty text at the end stands for type 12, the first
    // one past the table, which gets the bare address.
    const char* const paths[] = {"/qualityrating", "/directcall", "/help", "/faq", "/feedback", nullptr,
        "/retrievepassword", "/rates", "/callforwarding", "/directcall", "/areacode", "/voipin", ""};
    for (int iType = 0; iType <= 12; ++iType) {
        if (iType == 5)
            EXPECT_EQ(GetProviderWebLink(iType), GetUpdateHostUrl());
        else
            EXPECT_EQ(GetProviderWebLink(iType), sWww + paths[iType] + "?lang=en") << iType;
    }
    CFixedLanguage german("de");
    SetLanguageCodeSource(&german);
    EXPECT_EQ(GetProviderWebLink(3), sWww + "/faq?lang=de");
    EXPECT_EQ(GetProviderWebLink(5), GetUpdateHostUrl());
    // A source that answers with an empty code must lead to "en", just like no source at all.
    CFixedLanguage none("");
    SetLanguageCodeSource(&none);
    EXPECT_EQ(GetProviderWebLink(12), sWww + "?lang=en");
    // The sources are locals of this test, so the pointer has to be cleared before they go out of
    // scope.
    SetLanguageCodeSource(nullptr);
}

// A translator that names its language after asking for the product name.
class CLanguageOfTheProduct : public ILanguageCodeSource
{
public:
    std::string GetLanguageCode() const override { return GetProductName().empty() ? "" : "nl"; }
};

TEST(LabelSettings, LanguageSourceMayAskForSettings)
{
    CLanguageOfTheProduct source;
    SetLanguageCodeSource(&source);
    // GetProductName takes the lock of the kept values, so this call would hang if the source were
    // asked with that lock held.
    EXPECT_EQ(GetProviderWebLink(2), GetWwwUrl() + "/help?lang=nl");
    SetLanguageCodeSource(nullptr);
}

TEST(LabelSettings, OpenProviderWebLinkHandsTheAddressToTheDesktopOpener)
{
    // A stand-in xdg-open that records its arguments.
    Zeq::Platform::CTestFolder folder;
    const std::string sScript = folder / "xdg-open";
    const std::string sRecord = folder / "args";
    // The script ends each argument with a bar, so a single bar at the end of the record proves
    // that exactly one argument arrived. It writes a temporary file and renames it, so the polling
    // below never sees half a record.
    std::ofstream(sScript) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << sRecord << ".tmp\"\nmv \"" << sRecord
                           << ".tmp\" \"" << sRecord << "\"\n";
    ASSERT_EQ(chmod(sScript.c_str(), 0700), 0);
    const char* pszPath = std::getenv("PATH");
    const std::string sOldPath = pszPath ? pszPath : "";
    setenv("PATH", (folder.Path() + ":" + sOldPath).c_str(), 1);
    const bool bOpened = OpenProviderWebLink(4);
    // PATH is put back before the assertion, which would otherwise leave it changed for later
    // tests on failure.
    setenv("PATH", sOldPath.c_str(), 1);
    ASSERT_TRUE(bOpened);

    // The opener runs detached: poll for its record, with room for a busy machine.
    std::string sArgs;
    // At 10 ms a round this waits at least 30 seconds before giving up. While the record does not
    // exist, getline reads nothing and sArgs stays empty.
    for (int i = 0; i < 3000 && sArgs.empty(); ++i) {
        std::ifstream record(sRecord);
        std::getline(record, sArgs);
        if (sArgs.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sArgs, GetWwwUrl() + "/feedback?lang=en|");
}

TEST(LabelSettings, NamesComeFromTheVersionBlock)
{
    EXPECT_EQ(GetCompanyName(), "Test Company");
    EXPECT_EQ(GetProductName(), "Test Product");
    EXPECT_EQ(GetProductName(true), "Test Product");
    // With no label name set, the product name is taken over.
    EXPECT_EQ(GetLabelName(), "Test Product");
}

TEST(LabelSettings, EmptyLabelNameIsRefused)
{
    const std::string sBefore = GetLabelName(); // the name is process-wide: put back at the end
    ASSERT_TRUE(SetLabelName("Own Label"));
    EXPECT_EQ(GetLabelName(), "Own Label");
    EXPECT_FALSE(SetLabelName(""));
    EXPECT_EQ(GetLabelName(), "Own Label");
    SetLabelName(sBefore);
}

TEST(LabelSettings, CheckIntervalIsWholeSecondsBetweenOneHourAndItsRange)
{
    // A fixed seed makes the draws repeatable, so the bounds below cannot fail by chance.
    SeedRandom(3);
    // The minimum starts at the largest value and the maximum at 0, so the first draw replaces
    // both.
    unsigned uiMin = ~0u, uiMax = 0;
    for (int i = 0; i < 50000; ++i) {
        unsigned uiInterval = GetRandomCheckInterval();
        ASSERT_EQ(uiInterval % 1000, 0u);
        uiMin = std::min(uiMin, uiInterval);
        uiMax = std::max(uiMax, uiInterval);
    }
    // With 15-bit draws the interval never exceeds 3,600 + 32,767 seconds.
    EXPECT_GE(uiMin, 3'600'000u);
    EXPECT_LE(uiMax, 36'367'000u);
    // The draws must also come near both ends: within 367 seconds of the highest possible value
    // and 400 seconds of the lowest.
    EXPECT_GT(uiMax, 36'000'000u);
    EXPECT_LT(uiMin, 4'000'000u);
}

} // namespace
} // namespace Zeq::Ng
