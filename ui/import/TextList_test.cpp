// The import dialog's text lists: order and repeated texts as a plain list
// keeps them, through removals that leave gaps and the reads that close them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/import/TextList.h"

namespace Zeq::Ng {
namespace {

TEST(TextList, RemovesTheFirstEqualTextAndKeepsTheOrder)
{
    CTextList list {"ann", "bob", "ann", "cy"};
    EXPECT_TRUE(list.RemoveFirst("ann"));
    EXPECT_TRUE(list.Contains("ann")) << "the second ann";
    EXPECT_FALSE(list.RemoveFirst("dan"));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.front(), "bob");
    EXPECT_EQ(list, (std::vector<std::string> {"bob", "ann", "cy"}));
    list.push_back("ann");
    EXPECT_TRUE(list.RemoveFirst("ann"));
    EXPECT_EQ(list, (std::vector<std::string> {"bob", "cy", "ann"})) << "the earlier ann went";
    EXPECT_TRUE(list.RemoveFirst("bob"));
    EXPECT_TRUE(list.RemoveFirst("ann"));
    EXPECT_FALSE(list.Contains("ann"));
    EXPECT_EQ(list.front(), "cy");
    EXPECT_EQ(list[0], "cy");
    list.clear();
    EXPECT_TRUE(list.empty());
    list = {"x"};
    EXPECT_EQ(list, (std::vector<std::string> {"x"}));
}

// Removals past the few that wait for a read close their gaps themselves;
// every later removal still finds its text, whatever the order.
TEST(TextList, ManyRemovalsInAnyOrderLeaveWhatAPlainListLeaves)
{
    CTextList list;
    std::vector<std::string> plain;
    for (int i = 0; i < 1000; ++i) {
        const std::string sText = "t" + std::to_string(i % 300);
        list.push_back(sText);
        plain.push_back(sText);
    }
    for (int i = 0; i < 900; ++i) {
        const std::string sText = "t" + std::to_string((i * 7) % 310);
        const auto it = std::find(plain.begin(), plain.end(), sText);
        const bool bThere = it != plain.end();
        if (bThere)
            plain.erase(it);
        ASSERT_EQ(list.RemoveFirst(sText), bThere) << i;
        ASSERT_EQ(list.size(), plain.size()) << i;
        if (i % 97 == 0) {
            ASSERT_EQ(list, plain) << i;
        }
        if (!plain.empty()) {
            ASSERT_EQ(list.front(), plain.front()) << i;
        }
    }
    EXPECT_EQ(list, plain);
}

} // namespace
} // namespace Zeq::Ng
