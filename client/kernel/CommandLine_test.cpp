/*
 * Exercises the command line readers through whole argument lists: switches, then options read as
 * text, signed and unsigned numbers, then addresses that carry option-like text. Each test
 * replaces the process-wide arguments with SetCommandLine before it reads, and the fixture empties
 * them afterwards.
 */
#include "client/kernel/CommandLine.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

class CommandLineTest : public ::testing::Test
{
protected:
    void TearDown() override { SetCommandLine({}); }
};

TEST_F(CommandLineTest, Switches)
{
    // "--url" stands last here, so the list is read as ordinary arguments. As a switch it does not
    // match "url" either, because the text after the first dash is "-url".
    SetCommandLine({"/NOSPLASH", "+minimized", "-donotlogon", "-Server:1.2.3.4", "-port=5062", "-nosplashx",
        "multistart", "--url"});
    // "nosplas" leaves the rest "h", which is no separator, and "nosplashxy" is longer than any
    // argument it could match. "multistart" lacks a leading character.
    const std::pair<const char*, bool> cases[] = {
        {"nosplash", true},
        {"NoSplash", true},
        {"minimized", true},
        {"donotlogon", true},
        // An option's name counts as a switch too.
        {"server", true},
        {"port", true},
        // Names end where the argument or its separator does.
        {"nosplashxy", false},
        {"nosplas", false},
        {"multistart", false},
        {"url", false},
        {"", false},
    };
    for (const auto& [pszName, bPresent] : cases)
        EXPECT_EQ(HasCommandLineSwitch(pszName), bPresent) << pszName;
}

TEST_F(CommandLineTest, OptionsSignedAndUnsigned)
{
    // "-pid" appears twice on purpose: the first value does not fit 32 bits, and the unsigned
    // reader must fail on it instead of moving on to the valid "-pid:2".
    SetCommandLine({"-callto:\"0123 456\"", "/port=5062", "+Username:John", "-open:\"no end", "-status:Busy",
        "-rv:-12", "-gateway:abc", "-node:12ab", "-wan:4294967295", "-pid:4294967296", "-big:99999999999",
        "-small:-99999999999", "-plus:+7", "-empty:", "-quote:\"\"", "-tcp", "-ServiceProcessor:x=y",
        "-pid:2"});
    struct TCase
    {
        const char* pszName;
        bool bOption;
        const char* pszValue;
        bool bInt;
        int32_t iInt;
        bool bUInt;
        uint32_t uiUInt;
    };
    // The signed reader stops at the first non-digit, so "0123 456" gives 123, while the unsigned
    // one refuses the same text because of the blank. A 7 in a number column means the variable
    // was left untouched.
    const TCase cases[] = {
        {"callto", true, "0123 456", true, 123, false, 7},
        {"CALLTO", true, "0123 456", true, 123, false, 7},
        {"call", false, "", false, 7, false, 7},
        {"port", true, "5062", true, 5062, true, 5062},
        {"username", true, "John", true, 0, false, 7},
        {"open", true, "no end", true, 0, false, 7},
        {"status", true, "Busy", true, 0, false, 7},
        {"rv", true, "-12", true, -12, false, 7},
        {"gateway", true, "abc", true, 0, false, 7},
        {"node", true, "12ab", true, 12, false, 7},
        {"wan", true, "4294967295", true, INT32_MAX, true, 4294967295u},
        // The first of two counts.
        {"pid", true, "4294967296", true, INT32_MAX, false, 7},
        {"big", true, "99999999999", true, INT32_MAX, false, 7},
        {"small", true, "-99999999999", true, INT32_MIN, false, 7},
        {"plus", true, "+7", true, 7, false, 7},
        {"empty", true, "", true, 0, false, 7},
        {"quote", true, "", true, 0, false, 7},
        {"ServiceProcessor", true, "x=y", true, 0, false, 7},
        // A switch is no option; absent names give nothing.
        {"tcp", false, "", false, 7, false, 7},
        {"missing", false, "", false, 7, false, 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string sValue;
        EXPECT_EQ(GetCommandLineOption(c.pszName, sValue), c.bOption);
        EXPECT_EQ(sValue, c.pszValue);
        // Starts at 7 so that an untouched value differs from a parsed 0: "gateway" with "abc"
        // must give 0, "missing" must leave 7.
        int32_t iInt = 7;
        EXPECT_EQ(GetCommandLineOptionInt(c.pszName, iInt), c.bInt);
        EXPECT_EQ(iInt, c.iInt);
        uint32_t uiUInt = 7;
        EXPECT_EQ(GetCommandLineOptionUInt(c.pszName, uiUInt), c.bUInt);
        EXPECT_EQ(uiUInt, c.uiUInt);
        unsigned long ulULong = 7;
        // Shares the expectations of the 32-bit reader, so 4294967296 has to fail here even where
        // unsigned long could hold it.
        EXPECT_EQ(GetCommandLineOptionULong(c.pszName, ulULong), c.bUInt);
        EXPECT_EQ(ulULong, c.uiUInt);
    }
}

// Text inside a value never becomes an option of its own, however the
// address reaches the program.
TEST_F(CommandLineTest, AnAddressCannotInjectOptions)
{
    // The first two lists are a single argument with blanks inside, unquoted and quoted. The third
    // carries the extra text inside the address, and the fourth passes it as separate arguments,
    // which a link start must discard.
    const std::vector<std::string> commandLines[] = {
        {"-callto:callto://0123 -pid:1 -server:x -Username:eve"},
        {"-callto:\"callto://0123\" -pid:1 -server:x -Username:eve"},
        {"--url", "callto://0123 -pid:1 -server:x -Username:eve"},
        {"--url", "callto://0123", "-pid:1", "-server:x", "-Username:eve", "-donotlogon"},
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        SCOPED_TRACE(arguments.back());
        SetCommandLine(arguments);
        std::string sValue;
        EXPECT_TRUE(GetCommandLineOption("callto", sValue));
        // rfind with position 0 is a test for the beginning. The whole value is not compared
        // because it varies: the unquoted form keeps the trailing text, while the quoted one ends
        // at the second quote.
        EXPECT_EQ(sValue.rfind("callto://0123", 0), 0u) << sValue;
        uint32_t uiPid = 0;
        EXPECT_FALSE(GetCommandLineOptionUInt("pid", uiPid));
        EXPECT_FALSE(GetCommandLineOption("server", sValue));
        EXPECT_FALSE(GetCommandLineOption("Username", sValue));
        EXPECT_FALSE(HasCommandLineSwitch("donotlogon"));
    }
    // From a link the address is taken whole, quotes and all.
    SetCommandLine({"--url", "\"callto:0123\""});
    std::string sValue;
    ASSERT_TRUE(GetCommandLineOption("callto", sValue));
    EXPECT_EQ(sValue, "\"callto:0123\"");
    // A beginning of the name must not be enough in the link branch, which has a name check of its
    // own.
    EXPECT_FALSE(GetCommandLineOption("call", sValue));
    // Only as the first argument.
    SetCommandLine({"-pid:5", "--url", "callto:0123"});
    uint32_t uiPid = 0;
    EXPECT_TRUE(GetCommandLineOptionUInt("pid", uiPid));
    EXPECT_EQ(uiPid, 5u);
    EXPECT_FALSE(GetCommandLineOption("callto", sValue));
}

} // namespace
} // namespace Zeq::Ng
