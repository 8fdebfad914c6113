/*
 * Checks child placement for four anchor combinations and the exact hit area of the grip. A plain
 * window plays the dialog and collects the sizing requests posted to it. The first test takes it
 * through larger and smaller sizes and back, and the second clicks just outside the grip, inside
 * it, and in a window without any client area.
 */
#include "ui/controls/DialogResizer.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A dialog-like window that records the sizing requests posted to it.
class CSizedWnd : public CWnd
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> m_sizing;

protected:
    // Returns without calling Default(), so the request is only recorded and no sizing starts.
    LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam)
    {
        m_sizing.emplace_back(wParam, lParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSizedWnd, CWnd)
ON_MESSAGE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
END_MESSAGE_MAP()

RECT PlaceOf(const CWnd& dialog, const CWnd& child)
{
    RECT rect;
    child.GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}

struct TAnchorCase
{
    // The same flags are applied to both axes, and also give each child its id.
    int iFlags;
    RECT grown; // the dialog 100 wider and 50 higher
    RECT doubled; // the dialog twice as wide, as high
};

TEST(DialogResizerTest, ChildrenFollowTheirAnchorsAndComeBackExactly)
{
    CSizedWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, "ZdTestDialog", "", WS_VISIBLE, RECT {50, 50, 250, 150}, nullptr, 0));
    const RECT reference {20, 10, 60, 30};
    // The reference dialog is 200 by 100. At 300 by 150 the deltas are 100 and 50 and both ratios
    // 1.5; at 400 by 100 only the width changes, by 200 or ratio 2. So flags 0 take the left edge
    // from 20 to 30 and then to 40.
    const TAnchorCase cases[] = {
        {3, {20, 10, 60, 30}, {20, 10, 60, 30}},
        {6, {20, 10, 160, 80}, {20, 10, 260, 30}},
        {5, {120, 60, 160, 80}, {220, 10, 260, 30}},
        {0, {30, 15, 90, 45}, {40, 10, 120, 30}},
    };
    std::vector<std::unique_ptr<CWnd>> children;
    for (const TAnchorCase& test : cases) {
        children.push_back(std::make_unique<CWnd>());
        ASSERT_TRUE(children.back()->Create("Static", "", WS_CHILD | WS_VISIBLE, reference, &dialog,
            static_cast<UINT>(100 + test.iFlags)));
    }
    CDialogResizer resizer;
    resizer.Init(&dialog);
    ASSERT_EQ(resizer.Children().size(), 4u);
    for (const TAnchorCase& test : cases)
        EXPECT_TRUE(resizer.SetAnchorById(static_cast<UINT>(100 + test.iFlags), test.iFlags, test.iFlags));
    EXPECT_FALSE(resizer.SetAnchorById(999, 0, 0));

    dialog.MoveWindow(50, 50, 300, 150);
    resizer.Resize();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(PlaceOf(dialog, *children[i]), cases[i].grown) << "flags " << cases[i].iFlags;
    // Goes on from the grown size without returning to the reference, so the expected values hold
    // only if placements do not build on one another.
    dialog.MoveWindow(50, 50, 400, 100);
    resizer.Resize();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(PlaceOf(dialog, *children[i]), cases[i].doubled) << "flags " << cases[i].iFlags;
    // The small size is not compared itself; it makes the final comparison show that shrinking
    // loses nothing.
    dialog.MoveWindow(50, 50, 130, 70);
    resizer.Resize();
    dialog.MoveWindow(50, 50, 200, 100);
    resizer.Resize();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(PlaceOf(dialog, *children[i]), reference) << "flags " << cases[i].iFlags;
    // All four children share the class, and the lower-case name below matches none of them.
    EXPECT_EQ(resizer.SetAnchorByClass("Static", 6, 6), 4);
    EXPECT_EQ(resizer.SetAnchorByClass("static", 6, 6), 0);
    dialog.DestroyWindow();
    PumpUntilIdle();
}

TEST(DialogResizerTest, TheGripPostsOneSizingRequestForAClickInside)
{
    CSizedWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, "ZdTestDialog", "", WS_VISIBLE, RECT {50, 50, 250, 150}, nullptr, 0));
    CDialogResizer resizer;
    resizer.Init(&dialog);
    // The client is 200 by 100 and the scroll bar metrics here are 17, which gives 183 and 83.
    EXPECT_EQ(resizer.GripRect(), (RECT {183, 83, 200, 100}));
    // These two presses just miss: x 182 is one pixel left of the grip, and y 100 is one below its
    // last row.
    resizer.OnLButtonDown(182, 99);
    resizer.OnLButtonDown(199, 100);
    PumpUntilIdle();
    EXPECT_TRUE(dialog.m_sizing.empty());
    resizer.OnLButtonDown(190, 90);
    PumpUntilIdle();
    ASSERT_EQ(dialog.m_sizing.size(), 1u);
    EXPECT_EQ(dialog.m_sizing[0], (std::pair<WPARAM, LPARAM> {HTBOTTOMRIGHT, MAKELPARAM(190, 90)}));
    dialog.DestroyWindow();

    CSizedWnd empty;
    ASSERT_TRUE(empty.CreateEx(0, "ZdTestDialog", "", 0, RECT {0, 0, 0, 0}, nullptr, 0));
    CDialogResizer none;
    none.Init(&empty);
    // Init leaves the grip empty for a client without size, so even a press at 0, 0 falls outside.
    EXPECT_EQ(none.GripRect(), (RECT {}));
    none.OnLButtonDown(0, 0);
    PumpUntilIdle();
    EXPECT_TRUE(empty.m_sizing.empty());
    empty.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
