#include "util/OwningBufferTable.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

std::unique_ptr<uint8_t[]> Block(size_t uiSize)
{
    return std::make_unique<uint8_t[]>(uiSize);
}

// The sanitizers report a block freed twice or never.
TEST(OwningBufferTableTest, FreesEveryBlockExactlyOnce)
{
    COwningBufferTable table;
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    for (uint32_t uiKey : {5u, 1u, 3u})
        table.Add(uiKey, Block(uiKey * 10));
    EXPECT_EQ(table.GetCount(), 3);
    // Replacing a key frees the old block.
    table.Add(3, Block(7));
    EXPECT_EQ(table.GetCount(), 3);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    table.Clear();
    table.Add(9, Block(1));
    table.Add(2, Block(2));
    EXPECT_EQ(table.GetCount(), 2);
    // The destructor frees the last two.
}

} // namespace
} // namespace Zeq::Ng
