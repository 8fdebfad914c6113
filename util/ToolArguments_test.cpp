#include "util/ToolArguments.h"

#include <gtest/gtest.h>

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
        uint64_t uiValue = 0;
        EXPECT_EQ(ParseDecimalArgument(c.pszText, 1, 65535, uiValue), c.bTaken) << c.pszText;
        EXPECT_EQ(uiValue, c.uiValue) << c.pszText;
    }
}

} // namespace
} // namespace Zeq::Ng
