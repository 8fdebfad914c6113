/*
 * Checks the bitmap loaders, region cutting, keyed drawing, font rebuilding and parent printing
 * against small pictures built in memory. MakeBitmap supplies the input pixels, RegionOf the
 * expected shape and PngBytes an encoded picture, so that expected values can be worked out by
 * hand. Files and archives live in a CTestFolder made by each test that needs one. The archive
 * test changes the shared skin folder and has to put it back for the tests that follow.
 */
#include "ui/skin/base/BitmapFunctions.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <QBuffer>
#include <QImage>

#include <fstream>

#include "platform/TestFolder.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/testing/BitmapDc.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr uint32_t kMagenta = 0xFFFF00FF; // BGRA in memory: FF 00 FF FF
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

// A bitmap from ARGB values, top row first.
HBITMAP MakeBitmap(int iWidth, int iHeight, const std::vector<uint32_t>& pixels)
{
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(iWidth, iHeight, 1, 32, pixels.data()));
    // The handle passes to the test, which deletes it or attaches it to a CBitmap.
    return bitmap.Detach();
}

HRGN RegionOf(std::initializer_list<RECT> rects)
{
    // CombineRgn needs an existing destination region, so the union starts from an empty one.
    const HRGN hRegion = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& rect : rects) {
        const HRGN hPart = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
        CombineRgn(hRegion, hRegion, hPart, RGN_OR);
        // CombineRgn has already merged the part's area, so the part can go.
        DeleteObject(hPart);
    }
    return hRegion;
}

// Compares and deletes both.
bool SameRegion(HRGN hRegion, HRGN hExpected)
{
    // The wrappers take over both handles and delete them on return; the caller must not use them
    // afterwards.
    CRgn region, expected;
    region.Attach(hRegion);
    expected.Attach(hExpected);
    return region.EqualRgn(&expected);
}

TEST(CreateRegionFromBitmapTest, KeyPixelsAreCutOut)
{
    // Column 1 is magenta in both rows, which leaves columns 0 and 2 as four separate one-pixel
    // rectangles.
    const HBITMAP hBitmap = MakeBitmap(3, 2, {kGreen, kMagenta, kGreen, kGreen, kMagenta, kGreen});
    EXPECT_TRUE(SameRegion(CreateRegionFromBitmap(hBitmap, RGB(255, 0, 255), 0),
        RegionOf({{0, 0, 1, 1}, {2, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}})));
    DeleteObject(hBitmap);

    const HBITMAP hAllKey = MakeBitmap(2, 2, std::vector<uint32_t>(4, kMagenta));
    const HRGN hEmpty = CreateRegionFromBitmap(hAllKey, RGB(255, 0, 255), 0);
    // A picture made only of the key colour must give a region that exists but is empty, unlike
    // the nullptr for a missing bitmap.
    ASSERT_NE(hEmpty, nullptr);
    EXPECT_TRUE(GetRegionRects(hEmpty).empty());
    DeleteObject(hEmpty);
    DeleteObject(hAllKey);
    EXPECT_EQ(CreateRegionFromBitmap(nullptr, 0, 0), nullptr);
}

TEST(CreateRegionFromBitmapTest, TheKeysRedByteMeetsThePixelsBlue)
{
    // COLORREF 0xFF0000 is blue, yet it keys red pixels away.
    const HBITMAP hBitmap = MakeBitmap(2, 1, {kRed, kBlue});
    // The key's bytes, lowest first, are 00 00 FF. Red lies in memory as 00 00 FF and matches;
    // blue lies as FF 00 00 and stays, so just the pixel at x 1 is left.
    EXPECT_TRUE(SameRegion(CreateRegionFromBitmap(hBitmap, 0xFF0000, 0), RegionOf({{1, 0, 2, 1}})));
    // A tolerance widens each byte's range upwards, capped at 255.
    const HBITMAP hNear = MakeBitmap(2, 1, {0xFFFA0000, 0xFF00FA00});
    // The third byte may run from 0xF0 to 0xFA, so 0xFA matches at the very edge. The other
    // pixel's green 0xFA fails, because green has no tolerance here.
    EXPECT_TRUE(SameRegion(CreateRegionFromBitmap(hNear, 0xF00000, 0x0A0000), RegionOf({{1, 0, 2, 1}})));
    DeleteObject(hBitmap);
    DeleteObject(hNear);
}

TEST(DrawTransparentBitmapTest, StretchedKeyPixelsShowTheBackground)
{
    // 10 x 10 red with a magenta square at (0..4, 0..4).
    std::vector<uint32_t> pixels(100, kRed);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            pixels[static_cast<size_t>(y * 10 + x)] = kMagenta;
    const HBITMAP hBitmap = MakeBitmap(10, 10, pixels);
    CBitmapDc dc(30, 30, RGB(0, 128, 0));
    // Stretched to twice its size from (5, 5), the picture covers 5..24 and its magenta square
    // 5..14. So (14, 14) is the last background pixel on the diagonal, (16, 16) is red and (26,
    // 26) lies outside.
    DrawTransparentBitmapHandleStretched(&dc, hBitmap, RGB(255, 0, 255), 5, 5, 20, 20);
    EXPECT_EQ(dc.GetPixel(6, 6), RGB(0, 128, 0));
    EXPECT_EQ(dc.GetPixel(14, 14), RGB(0, 128, 0));
    EXPECT_EQ(dc.GetPixel(16, 16), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(24, 6), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(26, 26), RGB(0, 128, 0));

    CBitmapDc natural(12, 12, RGB(0, 0, 255));
    // Drawn at (1, 1) in natural size, the magenta square covers 1..5, so (2, 2) shows the blue
    // background and (8, 8) the red.
    DrawTransparentBitmapHandle(&natural, hBitmap, RGB(255, 0, 255), 1, 1);
    EXPECT_EQ(natural.GetPixel(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(natural.GetPixel(8, 8), RGB(255, 0, 0));
    // Without a key the magenta is drawn like any other colour.
    DrawBitmapHandleStretched(&natural, hBitmap, 0, 0, 12, 12);
    EXPECT_EQ(natural.GetPixel(1, 1), RGB(255, 0, 255));

    // A width without a height draws nothing.
    CBitmapDc untouched(12, 12, RGB(1, 2, 3));
    CBitmap bitmap;
    // From here the CBitmap owns the handle, so there is no DeleteObject for it.
    bitmap.Attach(hBitmap);
    DrawTransparentBitmap(&untouched, &bitmap, std::nullopt, 0, 0, 10, 0);
    DrawTransparentBitmap(&untouched, &bitmap, RGB(255, 0, 255), 0, 0, 0, 10);
    EXPECT_EQ(untouched.GetPixel(8, 8), RGB(1, 2, 3));
    // The refused calls must leave the DC's colours alone too, so they are compared with those of
    // a fresh DC.
    EXPECT_EQ(untouched.GetBkColor(), CDC().GetBkColor());
}

std::vector<uint8_t> PngBytes(int iWidth, int iHeight)
{
    QImage image(iWidth, iHeight, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(BitmapLoaderTest, PicturesLoadWithTheirSizeAsDimension)
{
    // The sides differ, so a mix-up of width and height would show.
    const std::vector<uint8_t> png = PngBytes(7, 5);
    CBitmap bitmap;
    bitmap.Attach(LoadBitmapFromMemory(png.data(), png.size()));
    ASSERT_NE(bitmap.GetSafeHandle(), nullptr);
    EXPECT_EQ(bitmap.GetBitmapDimension().cx, 7);
    EXPECT_EQ(bitmap.GetBitmapDimension().cy, 5);

    const Platform::CTestFolder folder;
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(folder / "p.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
        static_cast<std::streamsize>(png.size()));
    CBitmap fromFile;
    fromFile.Attach(LoadBitmapFromFile(folder / "p.png"));
    EXPECT_NE(fromFile.GetSafeHandle(), nullptr);
    EXPECT_EQ(LoadBitmapFromFile(folder / "missing.png"), nullptr);
}

TEST(BitmapLoaderTest, BrokenOrGiantPicturesGiveNull)
{
    const std::vector<uint8_t> png = PngBytes(4, 4);
    // Half a PNG still has a valid header; it has to fail in the decoding itself.
    EXPECT_EQ(LoadBitmapFromMemory(png.data(), png.size() / 2), nullptr);
    const uint8_t noise[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(LoadBitmapFromMemory(noise, sizeof(noise)), nullptr);
    EXPECT_EQ(LoadBitmapFromMemory(nullptr, 0), nullptr);
    // A BMP header that claims 100000 x 100000 pixels.
    std::vector<uint8_t> bmp(54, 0);
    // Writes four bytes, lowest first, as BMP headers store them: 54 becomes 36 00 00 00.
    const auto put32 = [&](size_t uiAt, uint32_t uiValue) {
        for (int i = 0; i < 4; ++i)
            bmp[uiAt + i] = static_cast<uint8_t>(uiValue >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The 54 bytes are the 14-byte file header and the 40-byte info header, with no pixels behind
    // them. Width and height stand at 18 and 22, planes at 26 and bits per pixel at 28. Real
    // pixels of this size would take 40 GB, so the claim must be refused rather than allocated.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 100000);
    put32(22, 100000);
    bmp[26] = 1;
    bmp[28] = 32;
    EXPECT_EQ(LoadBitmapFromMemory(bmp.data(), bmp.size()), nullptr);
}

TEST(BitmapLoaderTest, ArchiveItemsLoadFromTheSkinsFolder)
{
    const Platform::CTestFolder folder;
    const std::vector<uint8_t> png = PngBytes(3, 3);
    zipFile hZip = zipOpen64((folder / "s.zip").c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info {};
    // Stored as "Skin/main.png" but asked for below as "skin/" plus "MAIN.PNG", so folder and name
    // both differ in case.
    zipOpenNewFileInZip64(hZip, "Skin/main.png", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    zipWriteInFileInZip(hZip, png.data(), static_cast<unsigned>(png.size()));
    zipCloseFileInZip(hZip);
    zipClose(hZip, nullptr);

    CZipArchive archive;
    EXPECT_EQ(LoadBitmapFromZip(archive, "main.png"), nullptr);
    ASSERT_TRUE(archive.OpenFile(folder / "s.zip"));
    // Taken after the last ASSERT: from here to the restore only EXPECT is used, as an ASSERT
    // would return with the folder still changed.
    const std::string sSaved = SkinArchiveFolder();
    SkinArchiveFolder() = "skin/";
    const HBITMAP hBitmap = LoadBitmapFromZip(archive, "MAIN.PNG");
    EXPECT_NE(hBitmap, nullptr);
    DeleteObject(hBitmap);
    // Starts non-empty to show that a failed read clears the buffer.
    std::vector<uint8_t> bytes {1};
    EXPECT_FALSE(LoadZipItemBytes(archive, "", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(LoadZipItemBytes(archive, "skin/main.png", bytes));
    EXPECT_EQ(bytes, png);
    SkinArchiveFolder() = sSaved;
}

TEST(LoadFileBytesTest, EmptyFileIsTrueWithNoBytes)
{
    const Platform::CTestFolder folder;
    std::ofstream(folder / "empty.bin").close();
    // The old contents must be gone even though the empty file counts as a success.
    std::vector<uint8_t> bytes {9, 9};
    EXPECT_TRUE(LoadFileBytes(folder / "empty.bin", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(LoadFileBytes("", bytes));
    EXPECT_FALSE(LoadFileBytes(folder / "none.bin", bytes));
}

TEST(ApplySkinFontTest, EmptyFaceAndHeightMinusOneRebuildTheSameFont)
{
    CFont font;
    // Made with charset 0, so the change to 1 below shows that the font really was rebuilt, while
    // height, weight and face stay.
    ASSERT_TRUE(font.CreateFont(-13, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"));
    LOGFONT before {};
    font.GetLogFont(&before);
    ASSERT_EQ(before.lfCharSet, 0);
    ASSERT_TRUE(ApplySkinFont(nullptr, font, "", -1));
    LOGFONT after {};
    font.GetLogFont(&after);
    EXPECT_EQ(after.lfHeight, -13);
    EXPECT_EQ(after.lfWeight, 700);
    EXPECT_STREQ(after.lfFaceName, "Tahoma");
    EXPECT_EQ(after.lfCharSet, 1);

    // 40 characters are cut to 31, which leaves room for the terminator in the face field.
    ASSERT_TRUE(ApplySkinFont(nullptr, font, std::string(40, 'x'), 20));
    font.GetLogFont(&after);
    EXPECT_EQ(after.lfHeight, 20);
    EXPECT_EQ(std::string(after.lfFaceName), std::string(31, 'x'));
}

} // namespace
} // namespace Zeq::Ng

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

TEST(PrintParentBackgroundTest, AChildPrintsItsStripedParentAtItsOffset)
{
    CStripedWindow parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {30, 30, 230, 130}, nullptr, 0));
    CWnd child;
    // The child stands at (25, 10) and measures 40 x 20, the size of the bitmap below, so bitmap
    // pixel x shows the parent's x + 25.
    ASSERT_TRUE(child.Create("ZdPlain", "", WS_CHILD | WS_VISIBLE, RECT {25, 10, 65, 30}, &parent, 1));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(40, 20, 1, 32, nullptr));
    dc.SelectObject(&bitmap);

    PrintParentBackground(&child, &dc, &parent);
    // The shifted origin has to be restored once the parent has painted.
    EXPECT_EQ(dc.GetViewportOrg(), (POINT {0, 0}));
    // The child's x 0 is the parent's x 25: the red stripe's last 5 pixels.
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(4, 19), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(15, 5), RGB(255, 0, 0));
    // Without a parent window nothing is printed.
    dc.FillSolidRect(0, 0, 40, 20, RGB(0, 0, 255));
    // Never created, so it has no window handle; the blue fill must survive.
    CWnd gone;
    PrintParentBackground(&child, &dc, &gone);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 255));
    parent.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
