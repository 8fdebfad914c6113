/*
 * Checks the application identity on made-up paths, arguments and host names, and finally on the
 * running test process itself. The instance switch and the name encoding are covered by tables;
 * each switch case starts from a fresh TApplicationInfo, because the fill leaves the instance
 * fields alone when no switch is given. The splash test works on process-wide state, which it has
 * to put back before it ends.
 */
#include "framework/core/ApplicationInfo.h"

#include <gtest/gtest.h>

#include "BuildInfo.h"
#include "framework/core/FrameworkOptions.h"
#include "framework/core/FrameworkSplash.h"

namespace Zeq::Ng {
namespace {

// Keeps the titles a splash was given.
class CTitleSplash : public IFrameworkSplash
{
public:
    void Show() override { }
    void Close() override { }
    void SetTitle(const std::string& sTitle) override { m_titles.push_back(sTitle); }
    void AddLine(const std::string&) override { }
    void AppendLine(const std::string&) override { }
    void EnableButtons() override { }
    std::vector<std::string> m_titles;
};

TEST(ApplicationInfo, TheSplashTitleNamesTheProgramAndEachInstanceSwitch)
{
    CTitleSplash splash;
    SetFrameworkSplash(&splash);
    // Saved so that the option can be written back below and later tests do not inherit this
    // test's setting.
    const bool bSplash = GetFrameworkOptions().bSplash;
    GetFrameworkOptions().bSplash = true;
    TApplicationInfo info;
    FillApplicationInfo(info, "/opt/zd/bin/zdclient.bin", {"-n:2", "x", "/N:Beta"}, "host");
    // With the option off, neither "other[0]" nor "other[4]" may reach the splash.
    GetFrameworkOptions().bSplash = false;
    FillApplicationInfo(info, "/opt/zd/bin/other", {"-n:4"}, "host");
    GetFrameworkOptions().bSplash = bSplash;
    // The splash is a local object, so its pointer must be withdrawn before the test returns.
    SetFrameworkSplash(nullptr);
    // One title comes from the program name and one from each switch; the plain argument "x" adds
    // none.
    EXPECT_EQ(splash.m_titles, (std::vector<std::string> {"zdclient[0]", "zdclient[2]", "zdclient[beta]"}));
}

TEST(ApplicationInfo, InstanceSwitchTheLastOneWins)
{
    // Number and text are separate results: "7x" is read as 7 but kept as "7x", and a path-like
    // text gives 0 and is stored unencoded. "-x:4" has the wrong letter and "n:9" no prefix, so
    // "-n:2" stands in that row.
    const struct
    {
        std::vector<std::string> arguments;
        int32_t iNumber;
        const char* pszText;
    } cases[] = {
        {{}, 0, "0"},
        {{"-N:3", "callto:123", "/n:5"}, 5, "5"},
        {{"-n:abc"}, 0, "abc"},
        {{"+n:7x"}, 7, "7x"},
        {{"-n:2", "-x:4", "n:9"}, 2, "2"},
        {{"-n:../../etc"}, 0, "../../etc"},
        {{"/N:AbC/1"}, 0, "abc/1"},
        {{"-n:"}, 0, ""},
        {{"-n:-12"}, -12, "-12"},
    };
    for (const auto& c : cases) {
        TApplicationInfo info;
        FillApplicationInfo(info, "/opt/zd/bin/ZeriDarevo", c.arguments, "host");
        EXPECT_EQ(info.iInstanceNumber, c.iNumber) << testing::PrintToString(c.arguments);
        EXPECT_EQ(info.sInstanceText, c.pszText) << testing::PrintToString(c.arguments);
    }
}

TEST(ApplicationInfo, InstanceNamesKeepDistinctTextsApart)
{
    // The rows "a.b" and "a%2eb" would collide if the percent sign were kept as it is. The last
    // row shows that a multi-byte character is encoded byte by byte, with bytes above 0x7F taken
    // as unsigned.
    const struct
    {
        const char* pszText;
        const char* pszName;
    } cases[] = {
        {"0", "0"},
        {"", ""},
        {"ab", "ab"},
        {"a.b", "a%2eb"},
        {"a%2eb", "a%252eb"},
        {"../x", "%2e%2e%2fx"},
        {"a\\b c", "a%5cb%20c"},
        {"q_-9", "q_-9"},
        {"\xC3\xA9", "%c3%a9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeInstanceName(c.pszText), c.pszName) << c.pszText;
}

TEST(ApplicationInfo, NameVersionAndComputer)
{
    TApplicationInfo info;
    // The default name can only be seen before the fill replaces it.
    EXPECT_EQ(info.sName, "Unknown");
    EXPECT_EQ(info.sErrorText, "Not Initialized");
    FillApplicationInfo(info, "/opt/zd/bin/ZeriDarevo.bin", {"-n:1"}, "desk");
    EXPECT_EQ(info.sName, "ZeriDarevo");
    EXPECT_EQ(info.sComputerName, "desk");
    EXPECT_EQ(info.sCommandLine, "/opt/zd/bin/ZeriDarevo.bin -n:1");
    EXPECT_TRUE(info.bVersionPresent);
    EXPECT_EQ(info.uiMajor, static_cast<uint32_t>(ZD_VERSION_MAJOR));
    EXPECT_EQ(info.sVersionText, FormatVersionText(ZD_VERSION_MAJOR, ZD_VERSION_MINOR, ZD_VERSION_BUILD));
}

TEST(ApplicationInfo, VersionText)
{
    EXPECT_EQ(FormatVersionText(10, 1, 7), "10.01 build 007");
    EXPECT_EQ(FormatVersionText(2, 3, 45), "2.03 build 045");
    // Four digits show that the three-digit build is a minimum width and nothing is cut off.
    EXPECT_EQ(FormatVersionText(1, 0, 1234), "1.00 build 1234");
}

TEST(ApplicationInfo, ThisProcess)
{
    TApplicationInfo info;
    ReadApplicationInfo(info, {"-n:4"});
    // The expected name is the file name of the test executable, so renaming that program breaks
    // this check.
    EXPECT_EQ(info.sName, "zd_framework_core_tests");
    EXPECT_EQ(info.iInstanceNumber, 4);
    EXPECT_FALSE(info.sComputerName.empty());
    const std::string& sFolder = GetModuleFolder();
    ASSERT_FALSE(sFolder.empty());
    EXPECT_EQ(sFolder.front(), '/');
    EXPECT_EQ(sFolder.back(), '/');
}

} // namespace
} // namespace Zeq::Ng
