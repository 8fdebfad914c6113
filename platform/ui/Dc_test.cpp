/*
 * Checks where device contexts place drawing and how they combine pixels. The first test compares
 * the log that CFakeDc keeps in device coordinates. The blit tests instead read pixels back from
 * CBitmapDc, where the raster operation decides how source and destination mix.
 */
#include "platform/ui/Dc.h"

#include <gtest/gtest.h>

#include "platform/ui/FakeDc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/testing/BitmapDc.h"

namespace Zeq::Platform {
namespace {

TEST(FakeDcTest, DrawingGoesThroughTheViewportOriginAndCalcRectDrawsNothing)
{
    CFakeDc dc;
    dc.SetTextColor(RGB(0x12, 0x34, 0x56));
    const POINT previous = dc.OffsetViewportOrg(-10, -20);
    EXPECT_EQ(previous, (POINT {0, 0}));
    // The origin is added before logging: 10-10 and 20-20 give 0,0,20,20. The log prints the
    // COLORREF value, so blue comes first and pure red reads #0000FF.
    dc.FillSolidRect({10, 20, 30, 40}, RGB(255, 0, 0));
    RECT rect {0, 0, 200, 100};
    // Five characters of 8 by 16 are 40 wide: (200-40)/2-10 = 70 and (100-16)/2-20 = 22.
    dc.DrawText("Hello", &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    RECT calc {5, 5, 61, 5};
    // The width of 56 holds seven characters, "one two", so "three" wraps: two lines of 16 make
    // 32, and the bottom becomes 5+32 = 37.
    EXPECT_EQ(dc.DrawText("one two three", &calc, DT_CALCRECT | DT_WORDBREAK), 32);
    EXPECT_EQ(calc, (RECT {5, 5, 61, 37}));
    dc.OffsetViewportOrg(10, 20);
    dc.TextOut(1, 2, "x");
    EXPECT_EQ(dc.Log(),
        (std::vector<std::string> {"ViewportOrg -10,-20", "FillRect 0,0,20,20 #0000FF",
            "Text 70,22 #563412 on #FFFFFF Hello", "ViewportOrg 0,0", "Text 1,2 #563412 on #FFFFFF x"}));
}

} // namespace
} // namespace Zeq::Platform

namespace Zeq::Platform {
namespace {

// The classic transparent blit: XOR the sprite in, AND with a mask that is
// white where the sprite's key colour stands, XOR the sprite again. Where
// the key stood the destination shows through, elsewhere the sprite.
TEST(BitBltTest, TheThreeBlitTransparentSequenceShowsTheDestinationUnderTheKey)
{
    constexpr COLORREF kMagenta = RGB(255, 0, 255);
    constexpr COLORREF kWhite = RGB(255, 255, 255);
    constexpr COLORREF kBlack = RGB(0, 0, 0);
    CBitmapDc dest(8, 8, RGB(0, 160, 40));
    dest.FillSolidRect({4, 0, 8, 8}, RGB(90, 20, 200));
    CBitmapDc sprite(6, 6, kMagenta);
    sprite.FillSolidRect({1, 1, 5, 5}, RGB(250, 200, 10));
    CBitmapDc mask(6, 6, kWhite);
    mask.FillSolidRect({1, 1, 5, 5}, kBlack);

    CBitmapDc before(8, 8, kBlack);
    ASSERT_TRUE(before.BitBlt(0, 0, 8, 8, &dest, 0, 0, SRCCOPY));

    // Under the key, green 160 stays 160 and blue 40 becomes 215, then 40 again with the last XOR.
    // Under the sprite the black mask clears the pixel, so the last XOR leaves the sprite's own
    // colour.
    ASSERT_TRUE(dest.BitBlt(1, 1, 6, 6, &sprite, 0, 0, SRCINVERT));
    ASSERT_TRUE(dest.BitBlt(1, 1, 6, 6, &mask, 0, 0, SRCAND));
    ASSERT_TRUE(dest.BitBlt(1, 1, 6, 6, &sprite, 0, 0, SRCINVERT));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const bool bSprite = x >= 2 && x < 6 && y >= 2 && y < 6;
            const COLORREF expected = bSprite ? RGB(250, 200, 10) : before.GetPixel(x, y);
            EXPECT_EQ(dest.GetPixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(BitBltTest, OrCombinesAndOtherRasterOperationsDrawNothing)
{
    CBitmapDc dest(2, 1, RGB(0x0F, 0x30, 0x00));
    CBitmapDc source(2, 1, RGB(0xF0, 0x03, 0x55));
    EXPECT_TRUE(dest.BitBlt(0, 0, 1, 1, &source, 0, 0, SRCPAINT));
    EXPECT_EQ(dest.GetPixel(0, 0), RGB(0xFF, 0x33, 0x55));
    EXPECT_FALSE(dest.BitBlt(1, 0, 1, 1, &source, 0, 0, 0x00330008)); // NOTSRCCOPY
    // The first blit covered only pixel 0, so pixel 1 must still hold its starting colour.
    EXPECT_EQ(dest.GetPixel(1, 0), RGB(0x0F, 0x30, 0x00));
    EXPECT_EQ(dest.GetPixel(5, 5), CLR_INVALID);
}

} // namespace
} // namespace Zeq::Platform
