/*
 * Tests the order and the shifts of nested backgrounds. Each background only notes its name in a
 * fake device context, which also logs viewport moves, so one list shows both what was painted and
 * where.
 */
#include "ui/controls/PaintBackground.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/ui/FakeDc.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class CNamedBackground : public CPaintBackground
{
public:
    CNamedBackground(CWnd* pOwner, std::string sName)
        : CPaintBackground(pOwner)
        , m_sName(std::move(sName))
    {
    }
    // The cast holds because these tests paint to CFakeDc objects only.
    void PaintBackground(CDC& dc) override { static_cast<CFakeDc&>(dc).Backend().Note("paint " + m_sName); }

private:
    std::string m_sName;
};

TEST(PaintBackgroundTest, TwoDeepPaintsOuterThenInnerThenItselfEachMovedByItsPlace)
{
    CWnd outer;
    ASSERT_TRUE(outer.CreateEx(0, "ZdTestWindow", "", 0, RECT {100, 100, 400, 300}, nullptr, 0));
    CWnd middle;
    ASSERT_TRUE(middle.Create("ZdTestWindow", "", WS_CHILD | WS_VISIBLE, RECT {10, 20, 200, 120}, &outer, 1));
    CWnd inner;
    // The inner window is 5,7 into the middle one, which is 10,20 into the outer: 15,27 from the
    // outer corner.
    ASSERT_TRUE(inner.Create("ZdTestWindow", "", WS_CHILD | WS_VISIBLE, RECT {5, 7, 50, 30}, &middle, 2));
    CNamedBackground outerBackground(&outer, "outer");
    CNamedBackground middleBackground(&middle, "middle");
    CNamedBackground innerBackground(&inner, "inner");
    middleBackground.SetParentBackground(&outerBackground);
    innerBackground.SetParentBackground(&middleBackground);

    CFakeDc dc;
    innerBackground.PaintParentBackgrounds(dc);
    innerBackground.PaintBackground(dc);
    // The origin is back at 0,0 after each container, and the inner control paints itself
    // unshifted.
    EXPECT_EQ(dc.Log(),
        (std::vector<std::string> {"ViewportOrg -15,-27", "paint outer", "ViewportOrg 0,0",
            "ViewportOrg -5,-7", "paint middle", "ViewportOrg 0,0", "paint inner"}));

    // Without a container only the control itself paints.
    CFakeDc alone;
    // The chain is empty here, so no viewport move is logged either.
    outerBackground.PaintParentBackgrounds(alone);
    outerBackground.PaintBackground(alone);
    EXPECT_EQ(alone.Log(), (std::vector<std::string> {"paint outer"}));
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
