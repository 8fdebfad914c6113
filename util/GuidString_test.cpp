/*
 * Makes 10000 GUIDs and checks that each has 36 characters, lower-case hex digits grouped
 * 8-4-4-4-12, and that none repeats: a repeat would leave the set smaller than the count.
 */
#include "util/GuidString.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace Zeq::Ng {
namespace {

TEST(GuidStringTest, MakesANewLowerCaseGuidTextEachTime)
{
    const std::regex form("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$");
    constexpr size_t kCount = 10000;
    std::set<std::string> seen;
    for (size_t i = 0; i < kCount; ++i) {
        std::string sGuid;
        ASSERT_TRUE(CreateGuidString(sGuid));
        ASSERT_EQ(sGuid.size(), 36u);
        ASSERT_TRUE(std::regex_match(sGuid, form)) << sGuid;
        seen.insert(sGuid);
    }
    EXPECT_EQ(seen.size(), kCount);
}

} // namespace
} // namespace Zeq::Ng
