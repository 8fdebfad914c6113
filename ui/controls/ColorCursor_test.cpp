/*
 * Makes a cursor from a generated bitmap and checks its hotspot and each pixel's transparency and
 * colour. One function, colourAt, both fills the bitmap and supplies the expected values.
 */
#include "ui/controls/ColorCursor.h"

#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/GdiData.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

TEST(ColorCursorTest, TransparentExactlyWhereTheBitmapHasTheKeyColour)
{
    // 32 x 32: magenta where (x + y) % 3 == 0, else a colour of the pixel's
    // own, one of them a near-magenta that must stay.
    std::vector<uint8_t> bgra(32 * 32 * 4);
    auto colourAt = [](int x, int y) {
        if ((x + y) % 3 == 0)
            return RGB(255, 0, 255);
        // At (1, 0) the sum is 1, so the near-magenta lands on a pixel that is not keyed. The
        // other colours reach at most 31 * 8 = 248 and have blue 40, so none equals the key.
        return x == 1 && y == 0 ? RGB(254, 0, 255) : RGB(static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 40);
    };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const COLORREF colour = colourAt(x, y);
            // Rows follow each other without gaps, four bytes a pixel: (1, 0) starts at byte 4 and
            // (0, 1) at byte 128.
            uint8_t* pPixel = &bgra[static_cast<size_t>((y * 32 + x) * 4)];
            pPixel[0] = GetBValue(colour);
            pPixel[1] = GetGValue(colour);
            pPixel[2] = GetRValue(colour);
            pPixel[3] = 0xFF;
        }
    }
    const HBITMAP hBitmap = CreateBitmapFromBgra(32, 32, bgra.data());
    const HCURSOR hCursor = CColorCursor::CreateCursorFromBitmap(hBitmap, RGB(255, 0, 255), 5, 7);
    ASSERT_NE(hCursor, nullptr);
    const auto pCursor = FindGdiObject<TIconData>(hCursor);
    ASSERT_NE(pCursor, nullptr);
    EXPECT_TRUE(pCursor->bCursor);
    // The two coordinates differ, so swapping them would be noticed.
    EXPECT_EQ(pCursor->hotSpot, (POINT {5, 7}));
    const QImage image = pCursor->image.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const COLORREF colour = colourAt(x, y);
            if (colour == RGB(255, 0, 255)) {
                // Only alpha matters here, as the colour of a fully transparent pixel is not seen.
                ASSERT_EQ(pixel.alpha(), 0) << x << "," << y;
            } else {
                ASSERT_EQ(pixel.alpha(), 255) << x << "," << y;
                ASSERT_EQ(pixel, QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour))) << x << "," << y;
            }
        }
    }
    DestroyCursor(hCursor);
    DeleteObject(hBitmap);
    EXPECT_EQ(CColorCursor::CreateCursorFromBitmap(nullptr, RGB(255, 0, 255), 0, 0), nullptr);
}

} // namespace
} // namespace Zeq::Ng
