/*
 * Checks the bitmap class by drawing into a 20 x 20 buffer in memory and comparing single pixels
 * and the number of changed ones. The fixture's bitmap has no device context, so its tests see the
 * buffer alone; the last test adds a memory device context to check the two copying methods.
 * Expected values are worked out from the same integer formulas that the drawing code uses.
 */
#include "ui/skin/base/winDIB.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Gdi.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class WinDibTest : public ::testing::Test
{
protected:
    static constexpr int kSize = 20;

    WinDibTest()
    {
        // The size is in bytes, four for each pixel, and exactly what the format needs.
        m_dib.Attach(m_pixels.data(), m_pixels.size() * 4, kSize, kSize, 32);
        // Lines are cut to this rectangle, which starts out as all zeros.
        m_dib.m_rcSource = {0, 0, kSize, kSize};
    }

    uint32_t At(int x, int y) const { return m_pixels[static_cast<size_t>(y * kSize + x)]; }
    // Counts pixels that differ from the background, so a test can show that nothing outside the
    // expected pixels was touched.
    size_t Changed(uint32_t uiBackground) const
    {
        size_t uiCount = 0;
        for (uint32_t uiPixel : m_pixels)
            uiCount += uiPixel != uiBackground;
        return uiCount;
    }

    // m_dib holds the address of this storage, so the vector must not be resized.
    std::vector<uint32_t> m_pixels = std::vector<uint32_t>(kSize * kSize, 0);
    winDIB m_dib {nullptr};
};

TEST_F(WinDibTest, LinesAreClippedToTheSourceRectangle)
{
    // The line ends at y = 4, just above the new top of 5.
    m_dib.m_rcSource = {0, 5, kSize, kSize};
    m_dib.DrawLine(0, 0, 10, 4, 0xFFFFFFFF);
    m_dib.DrawLineAA(0, 0, 10, 4, 0xFFFFFFFF);
    EXPECT_EQ(Changed(0), 0U);

    float x1 = 5, y1 = 0, x2 = 5, y2 = 30;
    ASSERT_TRUE(m_dib.ClipLine(&x1, &y1, &x2, &y2));
    EXPECT_FLOAT_EQ(y1, 5);
    EXPECT_FLOAT_EQ(y2, kSize - 2);
}

TEST_F(WinDibTest, AVerticalLineStoresTheColourInRowsBeforeItsEnd)
{
    // The length is 10 whole pixels, so rows 0 to 9 are stored and row 10 is not.
    m_dib.DrawLine(5, 0, 5, 10, 0xFF112233);
    for (int y = 0; y < kSize; ++y)
        EXPECT_EQ(At(5, y), y < 10 ? 0xFF112233U : 0U) << y;
    EXPECT_EQ(Changed(0), 10U);
}

TEST_F(WinDibTest, FillRectBlendsTranslucentColoursAndStoresOpaqueOnes)
{
    std::fill(m_pixels.begin(), m_pixels.end(), 0xFFFFFFFF);
    // Alpha 0x80 weighs the colour by 128 and the white by 127, giving blue 174, green 158 and red
    // 142. FillRect clears the top byte, so the expected value has none.
    m_dib.FillRect(2, 3, 4, 5, 0x80204060);
    const uint32_t uiBlue = (0x60 * 128 + 255 * 127) >> 8;
    const uint32_t uiGreen = (0x40 * 128 + 255 * 127) >> 8;
    const uint32_t uiRed = (0x20 * 128 + 255 * 127) >> 8;
    EXPECT_EQ(At(2, 3), (uiRed << 16) | (uiGreen << 8) | uiBlue);
    EXPECT_EQ(At(4, 5), At(2, 3));
    EXPECT_EQ(Changed(0xFFFFFFFF), 9U);

    // Of this rectangle only pixel (0,0) lies in the buffer; the next one starts at x = 20, one
    // past the last column, so the count rises from 9 to 10.
    m_dib.FillRect(-5, -5, 0, 0, 0xFF010203);
    EXPECT_EQ(At(0, 0), 0xFF010203U);
    m_dib.FillRect(kSize, 0, kSize + 5, 3, 0xFF000000);
    EXPECT_EQ(Changed(0xFFFFFFFF), 10U);
}

TEST_F(WinDibTest, FormatsFillTheHeader)
{
    struct TCase
    {
        int iBits;
        WORD uiBitCount;
        DWORD uiCompression;
        DWORD red, green, blue;
        int iBytes;
    };
    const TCase cases[] = {
        {16, 16, 3, 0xF800, 0x07E0, 0x001F, 2},
        {15, 16, 3, 0x7C00, 0x03E0, 0x001F, 2},
        {24, 24, BI_RGB, 0, 0, 0, 3},
        {32, 32, BI_RGB, 0, 0, 0, 4},
        {12, 0, BI_RGB, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        winDIB dib(nullptr);
        // A null buffer is enough, since the header is filled from the dimensions and the depth
        // alone.
        dib.Attach(nullptr, 0, 10, 4, c.iBits);
        EXPECT_EQ(dib.GetHeader().biBitCount, c.uiBitCount) << c.iBits;
        EXPECT_EQ(dib.GetHeader().biCompression, c.uiCompression) << c.iBits;
        EXPECT_EQ(dib.GetHeader().biHeight, -4);
        EXPECT_EQ(dib.GetHeader().biSizeImage, static_cast<DWORD>(40 * c.iBytes));
        EXPECT_EQ(dib.GetHeader().biXPelsPerMeter, 72);
        // Masks apply to the two 16-bit formats; the other rows carry zeros.
        if (c.red != 0) {
            EXPECT_EQ(dib.GetMasks()[0], c.red);
            EXPECT_EQ(dib.GetMasks()[1], c.green);
            EXPECT_EQ(dib.GetMasks()[2], c.blue);
        }
    }
    for (uint32_t i : {0U, 1U, 128U, 255U})
        for (uint32_t j : {0U, 7U, 200U, 255U})
            EXPECT_EQ(winDIB::Coverage(i, j), (i * j) >> 8);
}

// A 45-degree line from (0.25, 0.5) to (4.25, 4.5), opaque blue on black:
// per row the pixel left of the exact position takes 191/255 of the colour
// and the right one 64/255; the first row is weighted by 127, the last by
// 128. Worked by hand through the coverage table: factor f gives alpha
// 255 * f >> 8, then blue 255 * alpha >> 8.
TEST_F(WinDibTest, AnAntiAliasedLineMatchesHandComputedCoverages)
{
    m_dib.DrawLineAA(0.25F, 0.5F, 4.25F, 4.5F, 0xFF0000FF);
    const struct
    {
        int x, y;
        uint32_t uiBlue;
    } expected[] = {
        {0, 0, 92}, {1, 0, 29},
        {1, 1, 189}, {2, 1, 62},
        {2, 2, 189}, {3, 2, 62},
        {3, 3, 189}, {4, 3, 62},
        {4, 4, 93}, {5, 4, 30},
    };
    // The top byte holds the blended alpha, so it is masked off before comparing.
    for (const auto& e : expected)
        EXPECT_EQ(At(e.x, e.y) & 0x00FFFFFF, e.uiBlue) << e.x << "," << e.y;
    EXPECT_EQ(Changed(0), std::size(expected));
}

TEST_F(WinDibTest, ASmallBufferOrAnotherFormatDrawsNothing)
{
    winDIB dib(nullptr);
    dib.m_rcSource = {0, 0, kSize, kSize};
    // One byte short of the 1600 needed, which is enough to refuse all drawing.
    dib.Attach(m_pixels.data(), m_pixels.size() * 4 - 1, kSize, kSize, 32);
    dib.FillRect(0, 0, kSize, kSize, 0xFFFFFFFF);
    dib.DrawLine(0, 0, 15, 15, 0xFFFFFFFF);
    dib.DrawLineAA(0, 0, 15, 15, 0xFFFFFFFF);
    // At 24 bits the buffer is large enough, but drawing works on 32-bit pixels alone.
    dib.Attach(m_pixels.data(), m_pixels.size() * 4, kSize, kSize, 24);
    dib.FillRect(0, 0, kSize, kSize, 0xFFFFFFFF);
    dib.DrawLine(0, 0, 15, 15, 0xFFFFFFFF);
    EXPECT_EQ(Changed(0), 0U);
}

TEST_F(WinDibTest, CopiesReachTheDeviceContext)
{
    m_dib.FillRect(0, 0, 9, 9, 0xFF102030);
    CDC dc;
    CBitmap bitmap;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateBitmap(40, 40, 1, 32, nullptr));
    dc.SelectObject(&bitmap);
    // White tells untouched pixels from the black ones copied out of the buffer.
    dc.FillSolidRect({0, 0, 40, 40}, RGB(255, 255, 255));
    winDIB dib(&dc);
    dib.Attach(m_pixels.data(), m_pixels.size() * 4, kSize, kSize, 32);
    // Starting at 5 puts buffer pixels 5 to 9, which are coloured, at 0 to 4 on the device; device
    // pixel 5 is buffer pixel 10, still black.
    dib.m_rcSource = {5, 5, 15, 15};
    dib.m_rcDest = {0, 0, 10, 10};
    dib.CopyToDevice();
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(12, 12), RGB(255, 255, 255));
    // The 10 x 10 source doubles to 20 x 20, so (21,21) comes from buffer pixel 5 and (38,38) from
    // 14.
    dib.m_rcDest = {20, 20, 40, 40};
    dib.StretchToDevice();
    EXPECT_EQ(dc.GetPixel(21, 21), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(dc.GetPixel(38, 38), RGB(0, 0, 0));
}

} // namespace
} // namespace Zeq::Ng
