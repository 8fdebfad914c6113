/*
 * Tests image lists first alone and then inside a report list control. Both tests start from the
 * strip of MakeStrip, whose plain colours tell which image was used and whose magenta corners tell
 * whether masking worked. The first reads drawn pixels back through DrawnAt; the second looks at
 * the icons of the Qt tree widget behind the list control.
 */
#include "platform/ui/ImageList.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include "platform/ui/CommonControls.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

// Has the same red, green and blue as the 0xFFFF00FF corner pixels of MakeStrip.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A 48 x 16 strip of three images: red, green, blue, each with a magenta
// top-left pixel.
void MakeStrip(CBitmap& strip)
{
    std::vector<uint32_t> bgra(48 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 48; ++x) {
            const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
            // x / 16 picks the colour, so columns 0 to 15 are red, 16 to 31 green and 32 to 47
            // blue; the corners fall at x = 0, 16 and 32 of the top row.
            bgra[static_cast<size_t>(y * 48 + x)] = x % 16 == 0 && y == 0 ? 0xFFFF00FFu : colours[x / 16];
        }
    }
    ASSERT_TRUE(strip.CreateBitmap(48, 16, 1, 32, bgra.data()));
}

// The colour drawn at a point of a 20 x 20 white bitmap.
COLORREF DrawnAt(const CImageList& list, int iImage, UINT uiStyle, POINT probe)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(20, 20, 1, 32, nullptr);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 20, 20, RGB(255, 255, 255));
    // The image starts at (2, 2), so probe (2, 2) reads its masked corner and probe (5, 5) its
    // pixel (3, 3). White at the probe means that nothing was painted there.
    list.Draw(&dc, iImage, POINT {2, 2}, uiStyle);
    return dc.GetPixel(probe.x, probe.y);
}

TEST(ImageListTest, AStripBecomesImagesWithTheMaskColourTransparent)
{
    CBitmap strip;
    MakeStrip(strip);
    CImageList list;
    ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4));
    // The list already holds a handle, so a second Create must refuse rather than replace it.
    EXPECT_FALSE(list.Create(16, 16, ILC_COLOR32, 4, 4));
    EXPECT_EQ(list.Add(&strip, kMagenta), 0);
    // The first strip took indexes 0 to 2, so the second starts at 3.
    EXPECT_EQ(list.Add(&strip, kMagenta), 3);
    EXPECT_EQ(list.GetImageCount(), 6);
    IMAGEINFO info;
    ASSERT_TRUE(list.GetImageInfo(1, &info));
    EXPECT_EQ(info.rcImage, (RECT {16, 0, 32, 16}));
    EXPECT_FALSE(list.GetImageInfo(6, &info));

    EXPECT_EQ(DrawnAt(list, 1, ILD_TRANSPARENT, {5, 5}), RGB(0, 255, 0));
    EXPECT_EQ(DrawnAt(list, 1, ILD_TRANSPARENT, {2, 2}), RGB(255, 255, 255));
    list.SetBkColor(RGB(0, 0, 0));
    // The same transparent corner now shows the black fill, which ILD_TRANSPARENT leaves out on
    // the next line.
    EXPECT_EQ(DrawnAt(list, 1, ILD_NORMAL, {2, 2}), RGB(0, 0, 0));
    EXPECT_EQ(DrawnAt(list, 1, ILD_TRANSPARENT, {2, 2}), RGB(255, 255, 255));
    CDC dc;
    // Index 9 is refused before the device context is used, so dc needs no bitmap.
    EXPECT_FALSE(list.Draw(&dc, 9, POINT {0, 0}, ILD_NORMAL));

    // A copy keeps its images when the original loses them.
    CImageList copy;
    ASSERT_TRUE(copy.Create(&list));
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 5);
    EXPECT_TRUE(list.Remove(-1));
    EXPECT_EQ(list.GetImageCount(), 0);
    EXPECT_EQ(copy.GetImageCount(), 6);
    int cx = 0;
    int cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(copy.GetSafeHandle(), &cx, &cy));
    EXPECT_EQ(cx, 16);

    // Without ILC_MASK the key colour stays; an icon is scaled to the size.
    CImageList unmasked;
    ASSERT_TRUE(unmasked.Create(8, 8, ILC_COLOR24, 0, 1));
    // Width 8 cuts the 48-pixel strip into six images, 0 to 5, from its top 8 rows, which is why
    // the icon added below gets index 6.
    EXPECT_EQ(unmasked.Add(&strip, kMagenta), 0);
    const HICON hIcon = copy.ExtractIcon(2);
    ASSERT_NE(hIcon, nullptr);
    EXPECT_EQ(unmasked.Add(hIcon), 6);
    // Probe (6, 6) is pixel (4, 4) of the scaled image, well inside the blue.
    EXPECT_EQ(DrawnAt(unmasked, 6, ILD_TRANSPARENT, {6, 6}), RGB(0, 0, 255));
    EXPECT_TRUE(unmasked.Replace(0, hIcon));
    // Seven images are held now, so 7 is the first index out of range.
    EXPECT_FALSE(unmasked.Replace(7, hIcon));
    DestroyIcon(hIcon);
    EXPECT_EQ(unmasked.ExtractIcon(7), nullptr);
}

TEST(ImageListTest, AReportListShowsTheSmallListsImageOfEachItem)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 320, 220}, nullptr, 0));
    CListCtrl list;
    ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {0, 0, 300, 200}, &parent, 5));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    CBitmap strip;
    MakeStrip(strip);
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 3));
    images.Add(&strip, kMagenta);

    // The item names image 2 before the control has an image list; the blue icon checked further
    // down shows that the index was kept and applied later.
    EXPECT_EQ(list.InsertItem(0, "first", 2), 0);
    // No list was set before, so there is no previous one to return.
    EXPECT_EQ(list.SetImageList(&images, LVSIL_SMALL), nullptr);
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = 1;
    item.sText = "second";
    item.iImage = 1;
    item.lParam = 77;
    EXPECT_EQ(list.InsertItem(&item), 1);

    LVITEM read;
    read.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    read.iItem = 1;
    ASSERT_TRUE(list.GetItem(&read));
    EXPECT_EQ(read.sText, "second");
    EXPECT_EQ(read.iImage, 1);
    EXPECT_EQ(read.lParam, 77);
    read.iItem = 0;
    ASSERT_TRUE(list.GetItem(&read));
    EXPECT_EQ(read.iImage, 2);

    auto* pTree = WidgetAs<QTreeWidget>(list);
    const QImage shown = pTree->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(0, 0, 255));
    // The mask has to survive the way into the widget's icon, so the corner stays transparent.
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);

    // A new image index shows at once; the list hands out a view of the
    // handle it keeps.
    LVITEM change;
    change.mask = LVIF_IMAGE;
    change.iItem = 0;
    change.iImage = 0;
    ASSERT_TRUE(list.SetItem(&change));
    EXPECT_EQ(pTree->topLevelItem(0)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(255, 0, 0));
    ASSERT_NE(list.GetImageList(LVSIL_SMALL), nullptr);
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL)->GetSafeHandle(), images.GetSafeHandle());
    EXPECT_EQ(list.GetImageList(LVSIL_NORMAL), nullptr);
    // Taking the list away returns the previous one with its three images still in it, and the
    // rows lose their icons.
    EXPECT_EQ(list.SetImageList(nullptr, LVSIL_SMALL)->GetImageCount(), 3);
    EXPECT_TRUE(pTree->topLevelItem(0)->icon(0).isNull());
    parent.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Platform
