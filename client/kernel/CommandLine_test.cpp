#include "client/kernel/CommandLine.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCommandLine({"-Server:1.2.3.4", "/TCP", "+https", "-account:\"John Smith\"", "-port:abc",
            "-delay:250", "-offset:-12", "-big:4294967296", "-status:Busy", "-empty:"});
    }
    void TearDown() override { SetCommandLine({}); }
};

TEST_F(CommandLineTest, Switches)
{
    const std::pair<const char*, bool> cases[] = {{"tcp", true}, {"TCP", true}, {"https", true},
        {"server", true}, {"status", true}, {"http", false}, {"udp", false}, {"", false}};
    for (const auto& [pszName, bPresent] : cases)
        EXPECT_EQ(HasCommandLineSwitch(pszName), bPresent) << pszName;
}

TEST_F(CommandLineTest, OptionsAndNumbers)
{
    struct TCase
    {
        const char* pszName;
        bool bOption;
        const char* pszValue;
        bool bNumber;
        uint32_t uiNumber;
        bool bInt;
        int32_t iInt;
    };
    const TCase cases[] = {
        {"server", true, "1.2.3.4", false, 0, false, 7},
        {"account", true, "John Smith", false, 0, false, 7},
        {"status", true, "Busy", false, 0, false, 7},
        {"port", true, "abc", false, 0, false, 7},
        {"delay", true, "250", true, 250, true, 250},
        {"offset", true, "-12", false, 0, true, -12},
        {"big", true, "4294967296", false, 0, false, 7},
        {"empty", true, "", false, 0, false, 7},
        // "/TCP" is a switch, not an option; absent names give nothing.
        {"tcp", false, "", false, 0, false, 7},
        {"missing", false, "", false, 0, false, 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string sValue;
        EXPECT_EQ(GetCommandLineOption(c.pszName, sValue), c.bOption);
        EXPECT_EQ(sValue, c.pszValue);
        uint32_t uiNumber = 0;
        EXPECT_EQ(GetCommandLineNumber(c.pszName, uiNumber), c.bNumber);
        EXPECT_EQ(uiNumber, c.uiNumber);
        int32_t iInt = 7;
        EXPECT_EQ(GetCommandLineInt(c.pszName, iInt), c.bInt);
        EXPECT_EQ(iInt, c.iInt);
    }
}

} // namespace
} // namespace Zeq::Ng
