#include "framework/core/TraceSuspender.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(TraceSuspender, SwitchesTracingOffForItsScopeOnly)
{
    for (const bool bOn : {true, false}) {
        CZeqBase base;
        base.SetTrace(bOn);
        {
            CTraceSuspender suspended(base);
            EXPECT_FALSE(base.IsTraceOn());
        }
        EXPECT_EQ(base.IsTraceOn(), bOn);
    }
}

} // namespace
} // namespace Zeq::Ng
