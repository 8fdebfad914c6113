#include "util/GuidString.h"

#include <gtest/gtest.h>

#include <set>

namespace Zeq::Ng {
namespace {

TEST(GuidStringTest, MakesANewLowerCaseGuidTextEachTime)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string sGuid;
        ASSERT_TRUE(CreateGuidString(sGuid));
        ASSERT_EQ(sGuid.size(), 36u);
        for (size_t uiPos = 0; uiPos < sGuid.size(); ++uiPos) {
            const char c = sGuid[uiPos];
            if (uiPos == 8 || uiPos == 13 || uiPos == 18 || uiPos == 23)
                EXPECT_EQ(c, '-') << sGuid;
            else
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << sGuid;
        }
        seen.insert(sGuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace Zeq::Ng
