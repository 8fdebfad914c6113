/*
 * Checks the options list through real windows: the row height, which pictures are kept, where
 * texts begin and end, and the look of a whole list. The fixture shows a parent pane, and MakeList
 * creates a list control in it and binds a COptionsListCtrl to that. Tests then fill the list with
 * ordinary operations and either ask for row rectangles or examine a picture of the painted
 * widget. Painting needs an exposed window, so tests that depend on it wait for the pane first.
 */
#include "ui/dialogs/OptionsListCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/Gdi.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kListId = 1098;

// A square picture of one colour.
CGdiImage Square(COLORREF colour, int iSize)
{
    std::vector<uint8_t> pixels;
    // The bytes go in as blue, green, red and alpha, so pure red becomes 0, 0, 255, 255. Alpha 255
    // makes the square opaque.
    for (int i = 0; i < iSize * iSize; ++i)
        pixels.insert(pixels.end(), {GetBValue(colour), GetGValue(colour), GetRValue(colour), 255});
    const HBITMAP hBitmap = CreateBitmapFromBgra(iSize, iSize, pixels.data());
    CGdiImage image(hBitmap);
    DeleteObject(hBitmap);
    return image;
}

class OptionsListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 500}, nullptr, 0));
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        // Lets what the destroyed pane left in the queue run out before the next test makes its
        // own.
        PumpUntilIdle();
    }
    // As the options sheet's template makes the list, then bound; the
    // row height is set before the rows come.
    void MakeList(COptionsListCtrl& list, int iItemHeight)
    {
        const HWND hList = CWindowRecord::Create(WS_EX_CLIENTEDGE, "SysListView32", "",
            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LVS_REPORT | LVS_SINGLESEL, RECT {0, 0, 160, 360},
            m_pane.m_hWnd, kListId);
        // The control already exists at this point, so binding it is what gives it the owner-draw
        // style and the larger font.
        ASSERT_TRUE(list.SubclassWindow(hList));
        list.SetItemHeight(iItemHeight);
        RECT client;
        list.GetClientRect(&client);
        // The single column is as wide as the client area, so a row's own rectangle reaches the
        // right edge.
        list.InsertColumn(0, "Options", LVCFMT_LEFT, client.right);
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    }
    QImage Picture(COptionsListCtrl& list)
    {
        auto* pTree = qobject_cast<QTreeWidget*>(WidgetOf(list));
        // Only the viewport is taken, so x and y in the picture count from the inside of the list,
        // without its frame.
        return pTree->viewport()->grab().toImage();
    }
    CWnd m_pane;
};

TEST_F(OptionsListCtrlTest, RowsTakeTheItemHeightAndMinusOneMeansThirtyTwo)
{
    const std::pair<int, int> cases[] = {{-1, 32}, {100, 100}, {40, 40}};
    for (const auto& [iSet, iRow] : cases) {
        SCOPED_TRACE(iSet);
        COptionsListCtrl list;
        MakeList(list, iSet);
        EXPECT_EQ(list.GetItemHeight(), iRow);
        list.InsertItem(0, "General", 0);
        list.InsertItem(1, "Privacy", 1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
        RECT first;
        RECT second;
        ASSERT_TRUE(list.GetItemRect(0, &first, LVIR_BOUNDS));
        ASSERT_TRUE(list.GetItemRect(1, &second, LVIR_BOUNDS));
        EXPECT_EQ(first.Height(), iRow);
        // The distance between the tops is checked as well as the height, so a gap or an overlap
        // between rows would show.
        EXPECT_EQ(second.top - first.top, iRow);
        // The next case makes another list with the same id in the same pane, so this one has to
        // go first.
        list.DestroyWindow();
    }
}

TEST_F(OptionsListCtrlTest, SetImagesStopsAtTheFirstImageWithoutAPicture)
{
    CGdiImage images[4] = {Square(RGB(255, 0, 0), 24), Square(RGB(0, 160, 0), 24), CGdiImage(),
        Square(RGB(0, 0, 255), 24)};
    // The third image is empty, so counts of 10 and 4 both keep two. A count of 10 is more than
    // the array holds, but the loop ends at index 2 and never reads past it.
    const std::pair<int, size_t> cases[] = {{10, 2}, {4, 2}, {1, 1}, {0, 0}};
    for (const auto& [iCount, uiKept] : cases) {
        COptionsListCtrl list;
        list.SetImages(images, iCount);
        EXPECT_EQ(list.GetImageCount(), uiKept) << iCount;
    }
}

// The texts start 31 pixels from the row's left edge whether or not a
// picture is drawn, and a name wider than the column ends in an ellipsis.
TEST_F(OptionsListCtrlTest, TextsStartAtThirtyOnePixelsAndLongNamesEndInAnEllipsis)
{
    COptionsListCtrl list;
    MakeList(list, 40);
    list.InsertItem(0, "General", 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
    // The text is dark on the light row (the focused row's frame is light).
    const auto ink = [](const QImage& picture, int x, int y) { return qGray(picture.pixel(x, y)) < 128; };
    const auto firstInk = [&](const QImage& picture) {
        // Columns are scanned from the left and each from top to bottom within the 40-pixel row,
        // so the first dark pixel found gives the leftmost x of the text.
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < 40; ++y)
                if (ink(picture, x, y))
                    return x;
        return -1;
    };
    const int iLeft = firstInk(Picture(list));
    // The text cell starts at 31, but a letter may leave a few blank pixels before its first
    // stroke, so 31 to 35 pass.
    EXPECT_GE(iLeft, 31);
    EXPECT_LT(iLeft, 36);

    // With pictures stored, a row whose index has none still draws its
    // text at the same place.
    const CGdiImage images[1] = {Square(RGB(255, 0, 0), 24)};
    list.SetImages(images, 1);
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = 0;
    // Only index 0 has a picture, so the lookup for 5 finds nothing.
    item.iImage = 5;
    list.SetItem(&item);
    list.Invalidate();
    EXPECT_EQ(firstInk(Picture(list)), iLeft);

    list.SetItemText(0, 0, "Notifications and sounds of every kind");
    // The text cell now runs from 31 to 118, which is too narrow for the long name.
    list.SetColumnWidth(0, 120);
    list.Invalidate();
    const QImage picture = Picture(list);
    // The text stops short of the column's 2-pixel margin on the right.
    int iRight = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < 40; ++y)
            if (ink(picture, x, y))
                iRight = x;
    EXPECT_LT(iRight, 120 - 2);
    // Ink beyond 100 shows that the shortened name still uses the cell's width and was not cut off
    // far too early.
    EXPECT_GT(iRight, 100);
}

TEST_F(OptionsListCtrlTest, PagesWithPicturesAndTheSelectionAcrossTheRow)
{
    COptionsListCtrl list;
    MakeList(list, 100);
    const CGdiImage images[3] = {Square(RGB(220, 40, 40), 24), Square(RGB(40, 160, 40), 24),
        Square(RGB(40, 40, 220), 24)};
    list.SetImages(images, 3);
    const char* names[] = {"General", "Privacy", "Sound Devices and every other setting"};
    for (int i = 0; i < 3; ++i)
        list.InsertItem(i, names[i], i);
    // The middle row is selected and focused, so the picture holds highlighted and plain rows side
    // by side.
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
    // The whole widget is compared here, frame included, unlike in Picture, which takes the
    // viewport alone.
    EXPECT_TRUE(MatchesGolden(WidgetOf(list)->grab().toImage(), "options_list_three_pages"));
}

} // namespace
} // namespace Zeq::Ng
