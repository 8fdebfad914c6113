#include "platform/ui/Dc.h"

#include <gtest/gtest.h>

#include "platform/ui/FakeDc.h"

namespace Zeq::Platform {
namespace {

TEST(FakeDcTest, DrawingGoesThroughTheViewportOriginAndCalcRectDrawsNothing)
{
    CFakeDc dc;
    dc.SetTextColor(RGB(0x12, 0x34, 0x56));
    const POINT previous = dc.OffsetViewportOrg(-10, -20);
    EXPECT_EQ(previous, (POINT {0, 0}));
    dc.FillSolidRect({10, 20, 30, 40}, RGB(255, 0, 0));
    RECT rect {0, 0, 200, 100};
    dc.DrawText("Hello", &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    RECT calc {5, 5, 61, 5};
    EXPECT_EQ(dc.DrawText("one two three", &calc, DT_CALCRECT | DT_WORDBREAK), 32);
    EXPECT_EQ(calc, (RECT {5, 5, 61, 37}));
    dc.OffsetViewportOrg(10, 20);
    dc.TextOut(1, 2, "x");
    EXPECT_EQ(dc.Log(),
        (std::vector<std::string> {"ViewportOrg -10,-20", "FillRect 0,0,20,20 #0000FF",
            "Text 70,22 #563412 Hello", "ViewportOrg 0,0", "Text 1,2 #563412 x"}));
}

} // namespace
} // namespace Zeq::Platform
