#include "platform/ui/BitmapRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Zeq::Platform {
namespace {

// The rows read in place are the bytes of the whole straight copy: opaque
// rows as they are, rows with translucent or invisible pixels unpremultiplied.
TEST(BitmapRowsTest, RowsAreTheStraightCopysRowsAndNoBitmapIsRefused)
{
    const uint32_t pixels[] = {
        0xFFFF00FF, 0xFF102030, 0xFFFFFFFF, // opaque
        0x80204060, 0x00FF00FF, 0xFF0000FF, // half, invisible, opaque
        0x01FFFFFF, 0xFE7F7F7F, 0x40404040, // nearly invisible, nearly opaque, quarter
    };
    CBitmap bitmap;
    bitmap.Attach(CreateBitmapFromBgra(3, 3, pixels));
    int iWidth = 0;
    int iHeight = 0;
    std::vector<uint8_t> whole;
    ASSERT_TRUE(GetBitmapBgra(bitmap.m_hObject, &iWidth, &iHeight, whole));

    std::vector<uint8_t> scanned;
    std::vector<int> rows;
    ASSERT_TRUE(ScanBitmapRows(bitmap.m_hObject, [&](int y, const uint8_t* pRow, int iRowWidth) {
        rows.push_back(y);
        EXPECT_EQ(iRowWidth, 3);
        scanned.insert(scanned.end(), pRow, pRow + iRowWidth * 4);
    }));
    EXPECT_EQ(rows, (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(scanned, whole);
    EXPECT_EQ(std::memcmp(scanned.data(), pixels, 12), 0);

    EXPECT_FALSE(ScanBitmapRows(nullptr, [](int, const uint8_t*, int) {}));
    CPen pen(PS_SOLID, 1, 0);
    EXPECT_FALSE(ScanBitmapRows(pen.m_hObject, [](int, const uint8_t*, int) {}));
}

} // namespace
} // namespace Zeq::Platform
