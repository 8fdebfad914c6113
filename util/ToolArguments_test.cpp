/*
 * Checks the number parser and the option reader of the command-line tools with tables of accepted
 * and refused input. Besides the result, the rows state what the output parameters hold after a
 * refusal.
 */
#include "util/ToolArguments.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Zeq::Ng {
namespace {

TEST(ToolArgumentsTest, OnlyAWholeNumberInRangeIsTaken)
{
    const struct
    {
        const char* pszText;
        bool bTaken;
        uint64_t uiValue;
    } cases[] = {
        {"443", true, 443},
        {"1", true, 1},
        {"65535", true, 65535},
        {"0", false, 0},
        {"65536", false, 0},
        {"70000", false, 0},
        {"abc", false, 0},
        {"12ab", false, 0},
        {"", false, 0},
        {" 5", false, 0},
        {"+5", false, 0},
        {"-1", false, 0},
        {"0x10", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // Reset for each row, as a refused text leaves it unwritten and 0 is then expected.
        uint64_t uiValue = 0;
        EXPECT_EQ(ParseDecimalArgument(c.pszText, 1, 65535, uiValue), c.bTaken) << c.pszText;
        EXPECT_EQ(uiValue, c.uiValue) << c.pszText;
    }
}

TEST(ToolArgumentsTest, AnOptionIsTakenWithItsValueOrRefusedWithItsReason)
{
    const std::set<std::string> known = {"--port", "--folder"};
    const struct
    {
        std::vector<std::string> args;
        bool bTaken;
        const char* pszOption;
        const char* pszValue;
        const char* pszError;
        int iNext;
    } cases[] = {
        {{"tool", "--port", "443"}, true, "--port", "443", "", 2},
        {{"tool", "--folder", "--port"}, true, "--folder", "--port", "", 2},
        {{"tool", "--bogus", "1"}, false, "--bogus", "", "unknown option --bogus", 1},
        {{"tool", "--port"}, false, "--port", "", "--port needs a value", 1},
    };
    for (const auto& c : cases) {
        // The pointers refer to the strings in c.args, which outlive the call. No null pointer
        // ends the list, so the count alone bounds it.
        std::vector<char*> argv;
        for (const std::string& sArg : c.args)
            argv.push_back(const_cast<char*>(sArg.c_str()));
        int i = 1;
        std::string sOption;
        std::string sValue;
        std::string sError;
        EXPECT_EQ(TakeOptionValue(int(argv.size()), argv.data(), i, known, sOption, sValue, sError), c.bTaken)
            << c.args[1];
        EXPECT_EQ(sOption, c.pszOption);
        EXPECT_EQ(sValue, c.pszValue);
        EXPECT_EQ(sError, c.pszError);
        EXPECT_EQ(i, c.iNext);
    }
}

} // namespace
} // namespace Zeq::Ng
