#include "framework/config/KeyPair.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

TEST(KeyPair, ComparatorTable)
{
    struct Case
    {
        TKeyPair a;
        TKeyPair b;
        bool bLess;
    };
    const Case cases[] = {
        // A backslash sorts before every other byte, even before controls and high bytes.
        {{"\\a\\b", ""}, {"\\a!", ""}, true},
        {{"\\a\\b", ""}, {"\\a\x01", ""}, true},
        {{"\\a\\b", ""}, {"\\a\xC3", ""}, true},
        {{"\\a!", ""}, {"\\a\\b", ""}, false},
        // Other bytes compare as signed 8-bit values.
        {{"\\a\xC3", ""}, {"\\aa", ""}, true},
        {{"\\aa", ""}, {"\\a\xC3", ""}, false},
        {{"\\ab", ""}, {"\\ac", ""}, true},
        // A key comes before its extensions, whatever byte extends it.
        {{"\\a", "zzz"}, {"\\a\\b", ""}, true},
        {{"\\a", ""}, {"\\ab", ""}, true},
        {{"\\a", ""}, {"\\a\xC3", ""}, true},
        {{"\\a\xC3", ""}, {"\\a", ""}, false},
        {{"\\a\\b", ""}, {"\\a", "zzz"}, false},
        // Equal keys: value names in plain byte order.
        {{"\\a", "x"}, {"\\a", "y"}, true},
        {{"\\a", "y"}, {"\\a", "x"}, false},
        {{"\\a", "x"}, {"\\a", "x"}, false},
    };
    const CKeyPairLess less;
    for (const auto& c : cases) {
        EXPECT_EQ(less(c.a, c.b), c.bLess)
            << c.a.sKey << "," << c.a.sValueName << " < " << c.b.sKey << "," << c.b.sValueName;
    }
}

} // namespace
} // namespace Zeq::Ng::Configuration
