/*
 * Checks the image class without a screen for the most part: pictures are built from known pixels,
 * rendered into bitmaps and read back. Gradient writes each pixel's position into its colour, so a
 * rendered pixel tells which source pixel it came from. Rendered and Measured wrap the drawing
 * calls for the placement tests. Others cover sharing between copies, the colour matrix, the kept
 * frame, files, transformations and grid cells. The animation test alone needs a window, and it
 * moves a test clock by hand.
 */
#include "ui/controls/GdiImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QColor>
#include <QImage>

#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A picture whose pixel (x, y) has red x, green y, blue 7, opaque.
CGdiImage Gradient(int iWidth, int iHeight)
{
    // Positions are cut to 8 bits, so they stay unique only up to 256 pixels a side. The widest
    // picture used here has 200.
    std::vector<uint8_t> bgra;
    for (int y = 0; y < iHeight; ++y) {
        for (int x = 0; x < iWidth; ++x) {
            const uint8_t pixel[4] = {7, static_cast<uint8_t>(y), static_cast<uint8_t>(x), 255};
            bgra.insert(bgra.end(), pixel, pixel + 4);
        }
    }
    const HBITMAP hBitmap = CreateBitmapFromBgra(iWidth, iHeight, bgra.data());
    CGdiImage image(hBitmap);
    // The image holds its own decoded picture by now, so the bitmap can go.
    DeleteObject(hBitmap);
    return image;
}

struct TPixels
{
    int iWidth = 0;
    int iHeight = 0;
    std::vector<uint8_t> bgra;
    // Red, green, blue, alpha.
    std::array<int, 4> At(int x, int y) const
    {
        // Rows follow each other without padding, four bytes a pixel. In a bitmap 40 wide, (39,
        // 39) starts at (39 * 40 + 39) * 4 = 6396. The position must lie inside the bitmap, as
        // nothing checks it. Blue comes first in memory, so the bytes are reordered for the
        // result.
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(iWidth) + static_cast<size_t>(x)) * 4;
        return {bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]};
    }
};

TPixels Rendered(CGdiImage& image, int x, int y, int iWidth, int iHeight, UINT uiFlags)
{
    // Must start as null, because RenderToBitmap deletes a bitmap it is handed. The new one
    // reaches to the target's right and bottom edges, so with x and y 0 it has exactly the size
    // asked for. Deleting it is up to the caller.
    HBITMAP hBitmap = nullptr;
    image.RenderToBitmap(&hBitmap, x, y, iWidth, iHeight, uiFlags);
    TPixels pixels;
    EXPECT_TRUE(GetBitmapBgra(hBitmap, &pixels.iWidth, &pixels.iHeight, pixels.bgra));
    DeleteObject(hBitmap);
    return pixels;
}

RECT Measured(CGdiImage& image, UINT uiFlags)
{
    RECT rect {0, 0, 40, 40};
    UINT uiMeasure = uiFlags | GDIIMAGE_MEASURE;
    // Measuring only writes the rectangle back, so no DC is needed.
    image.DrawInRect(nullptr, &rect, &uiMeasure);
    return rect;
}

TEST(GdiImageTest, PlacementFlagsPickTheTargetAndSourceRectangles)
{
    CGdiImage image = Gradient(100, 50);
    image.SetBackgroundColor(RGB(255, 255, 255));

    // Centred at natural size: the middle 40 x 40, from (30, 5).
    const TPixels centred = Rendered(image, 0, 0, 40, 40, GDIIMAGE_HCENTER | GDIIMAGE_VCENTER);
    // (100 - 40) / 2 = 30 and (50 - 40) / 2 = 5. Nothing is scaled, so the colours match exactly,
    // and the far corner adds 39 to both.
    EXPECT_EQ(centred.At(0, 0), (std::array<int, 4> {30, 5, 7, 255}));
    EXPECT_EQ(centred.At(39, 39), (std::array<int, 4> {69, 44, 7, 255}));

    // Fitted keeping the aspect: 40 x 20, at the top or centred; measuring
    // draws nothing.
    EXPECT_EQ(Measured(image, GDIIMAGE_KEEPASPECT), (RECT {0, 0, 40, 20}));
    // The smaller of 40 / 100 and 40 / 50 is 0.4, which gives 40 x 20 and leaves 20 rows free.
    // Centring puts 10 of them above the picture, GDIIMAGE_BOTTOM all 20.
    EXPECT_EQ(Measured(image, GDIIMAGE_KEEPASPECT | GDIIMAGE_HCENTER | GDIIMAGE_VCENTER), (RECT {0, 10, 40, 30}));
    EXPECT_EQ(Measured(image, GDIIMAGE_KEEPASPECT | GDIIMAGE_RIGHT | GDIIMAGE_BOTTOM), (RECT {0, 20, 40, 40}));
    const TPixels fitted = Rendered(image, 0, 0, 40, 40, GDIIMAGE_KEEPASPECT);
    // Row 30 lies below the 20 rows of the fitted picture and shows the background; row 10 lies
    // inside it.
    EXPECT_EQ(fitted.At(20, 30), (std::array<int, 4> {255, 255, 255, 255}));
    EXPECT_NE(fitted.At(20, 10), (std::array<int, 4> {255, 255, 255, 255}));

    // Right and bottom without stretching: the right part of the image.
    const TPixels right = Rendered(image, 0, 0, 40, 40, GDIIMAGE_RIGHT | GDIIMAGE_VSTRETCH);
    // The target shows the last 40 of 100 columns, which begin at 60.
    EXPECT_EQ(right.At(0, 0)[0], 60);
    const TPixels bottom = Rendered(image, 0, 0, 120, 60, GDIIMAGE_BOTTOM | GDIIMAGE_RIGHT);
    // Here the target is larger than the picture: 120 - 100 = 20 and 60 - 50 = 10, so the picture
    // begins at (20, 10) and the pixel before it is background.
    EXPECT_EQ(bottom.At(19, 9), (std::array<int, 4> {255, 255, 255, 255}));
    EXPECT_EQ(bottom.At(20, 10), (std::array<int, 4> {0, 0, 7, 255}));

    // Exactly GDIBLT becomes GDIBLT with both stretches, for the caller too.
    RECT rect {0, 0, 50, 25};
    UINT uiFlags = GDIIMAGE_GDIBLT;
    HBITMAP hBitmap = nullptr;
    image.RenderToBitmap(&hBitmap, &rect, &uiFlags);
    EXPECT_EQ(uiFlags, GDIIMAGE_GDIBLT | GDIIMAGE_DEFAULT);
    TPixels half;
    ASSERT_TRUE(GetBitmapBgra(hBitmap, &half.iWidth, &half.iHeight, half.bgra));
    EXPECT_EQ(half.iWidth, 50);
    // At half size this pixel covers source columns 98 and 99. Halving the red value accepts
    // either one or a mix of both.
    EXPECT_EQ(half.At(49, 24)[0] / 2, 49);
    DeleteObject(hBitmap);
}

TEST(GdiImageTest, CopiesShareThePictureUntilTheLastRelease)
{
    CGdiImage first = Gradient(4, 4);
    {
        CGdiImage second(first);
        EXPECT_EQ(first.GetShareCount(), 2);
        CGdiImage third;
        third.Copy(second);
        EXPECT_EQ(first.GetShareCount(), 3);
        // Gives up only this object's share; the picture lives on in the other two.
        first.Release();
        EXPECT_FALSE(first.IsLoaded());
        EXPECT_EQ(second.GetShareCount(), 2);
        EXPECT_EQ(Rendered(third, 0, 0, 4, 4, GDIIMAGE_DEFAULT).At(3, 2), (std::array<int, 4> {3, 2, 7, 255}));
        // A change to one copy leaves the other as it was.
        EXPECT_TRUE(second.MakeColorTransparent(RGB(0, 0, 7)));
        // The key is the colour of pixel (0, 0). The change gives second a picture of its own, so
        // the one third still holds keeps its alpha of 255.
        EXPECT_EQ(Rendered(third, 0, 0, 4, 4, GDIIMAGE_DEFAULT).At(0, 0)[3], 255);
        third.Release();
        EXPECT_EQ(second.GetShareCount(), 1);
    }
    EXPECT_EQ(first.GetShareCount(), 0);
    // Without a picture nothing works and nothing is drawn.
    EXPECT_FALSE(first.Scale(2, 2));
    EXPECT_EQ(first.GetHBITMAP(), nullptr);
    EXPECT_FALSE(first.Save("/nonexistent", 3));
    // Not deleted by the test: RenderToBitmap deletes the bitmap it finds, and without a picture
    // it leaves null in its place.
    HBITMAP hOld = CreateBitmapFromBgra(1, 1, "\0\0\0\0");
    first.RenderToBitmap(&hOld);
    EXPECT_EQ(hOld, nullptr);
}

TEST(GdiImageTest, GreyAndTransparencyComeFromTheMatrixAndALoadResetsThem)
{
    const uint8_t pixel[4] = {50, 100, 200, 255}; // blue 50, green 100, red 200
    const HBITMAP hBitmap = CreateBitmapFromBgra(1, 1, pixel);
    CGdiImage image(hBitmap);
    image.SetGrayscale(true);
    image.SetTransparency(50);
    image.SetBackgroundColor(RGB(0, 0, 0));
    // Weights of 0.3, 0.59 and 0.11 give 60 + 59 + 5.5 = 124.5, and half of that is 62.25.
    const std::array<int, 4> grey = Rendered(image, 0, 0, 1, 1, GDIIMAGE_DEFAULT).At(0, 0);
    // Luminance 124.5, at half alpha over black.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(grey[static_cast<size_t>(c)], 62, 1);
    // Switching grey off leaves the transparency alone: red is 200 at half alpha over black, so
    // 100.
    image.SetGrayscale(false);
    EXPECT_NEAR(Rendered(image, 0, 0, 1, 1, GDIIMAGE_DEFAULT).At(0, 0)[0], 100, 1);
    image.SetBrightness(100);
    EXPECT_EQ(image.GetColorMatrix()[4][0], 1.0f);
    // The same bitmap again, so a difference from its original colours could only come from a
    // matrix that was not reset.
    image.LoadFromBitmap(hBitmap);
    EXPECT_EQ(Rendered(image, 0, 0, 1, 1, GDIIMAGE_DEFAULT).At(0, 0), (std::array<int, 4> {200, 100, 50, 255}));
    DeleteObject(hBitmap);
}

// A repaint reuses the converted frame; a new picture of the same size, a
// copy and a released image each draw what they hold now.
TEST(GdiImageTest, RepaintsDrawThePictureHeldNow)
{
    CGdiImage image = Gradient(4, 4);
    EXPECT_EQ(Rendered(image, 0, 0, 4, 4, GDIIMAGE_DEFAULT).At(3, 2), (std::array<int, 4> {3, 2, 7, 255}));
    // Same picture, frame and matrix as in the line before, so this one is drawn from the kept
    // bitmap.
    EXPECT_EQ(Rendered(image, 0, 0, 4, 4, GDIIMAGE_DEFAULT).At(3, 2), (std::array<int, 4> {3, 2, 7, 255}));
    // All zero means fully transparent, so every pixel takes the background colour. The size
    // equals that of the gradient before it, so a kept frame recognised by its size alone would
    // show the old picture.
    const uint8_t solid[4 * 16] = {};
    const HBITMAP hSolid = CreateBitmapFromBgra(4, 4, solid);
    image.LoadFromBitmap(hSolid);
    DeleteObject(hSolid);
    image.SetBackgroundColor(RGB(9, 9, 9));
    EXPECT_EQ(Rendered(image, 0, 0, 4, 4, GDIIMAGE_DEFAULT).At(3, 2), (std::array<int, 4> {9, 9, 9, 255}));
    // Copied while the image holds the transparent picture. The assignment after it must change
    // the image and not the copy.
    CGdiImage copy(image);
    image = Gradient(4, 4);
    EXPECT_EQ(Rendered(image, 0, 0, 4, 4, GDIIMAGE_DEFAULT).At(1, 3), (std::array<int, 4> {1, 3, 7, 255}));
    copy.SetBackgroundColor(RGB(9, 9, 9));
    EXPECT_EQ(Rendered(copy, 0, 0, 4, 4, GDIIMAGE_DEFAULT).At(1, 3), (std::array<int, 4> {9, 9, 9, 255}));
}

// A large picture is decoded no larger than a shorter side of the size
// asked for, its proportions and colours kept; a small one whole.
TEST(GdiImageTest, ALargePictureLoadsAtTheSizeNeeded)
{
    const CTestFolder folder;
    QImage large(800, 600, QImage::Format_RGB32);
    large.fill(QColor(200, 40, 40));
    const std::string sLarge = folder / "large.jpg";
    ASSERT_TRUE(large.save(QString::fromStdString(sLarge), "JPEG", 95));
    QImage small(50, 40, QImage::Format_RGB32);
    small.fill(QColor(40, 40, 200));
    const std::string sSmall = folder / "small.png";
    ASSERT_TRUE(small.save(QString::fromStdString(sSmall), "PNG"));

    CGdiImage image;
    ASSERT_TRUE(image.LoadFromFileAtLeast(sLarge, 96));
    // The shorter side goes from 600 to 96, and 800 * 96 / 600 = 128.
    EXPECT_EQ(image.GetWidth(), 128u);
    EXPECT_EQ(image.GetHeight(), 96u);
    const std::array<int, 4> pixel = Rendered(image, 0, 0, 128, 96, GDIIMAGE_DEFAULT).At(64, 48);
    // JPEG does not keep colours exactly, hence the tolerance.
    EXPECT_NEAR(pixel[0], 200, 6);
    EXPECT_NEAR(pixel[1], 40, 6);
    ASSERT_TRUE(image.LoadFromFileAtLeast(sSmall, 96));
    // The shorter side of 40 is already below 96, and a picture is not enlarged to reach it.
    EXPECT_EQ(image.GetWidth(), 50u);
    EXPECT_EQ(image.GetHeight(), 40u);
    EXPECT_FALSE(image.LoadFromFileAtLeast(folder / "missing.jpg", 96));
    // A load releases the old picture first, so a failed one leaves the image empty and not with
    // the small picture.
    EXPECT_FALSE(image.IsLoaded());
}

TEST(GdiImageTest, SavedFormatsReloadAndGifOrUnknownFormatsAreRefused)
{
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("zd_gdiimage_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    CGdiImage image = Gradient(8, 6);
    for (const int iFormat : {0, 2, 3, 4}) {
        // The name has no extension, so the writer goes by the number alone and the reader must
        // recognise the format from the content.
        const std::string sPath = (folder / ("picture" + std::to_string(iFormat))).string();
        ASSERT_TRUE(image.Save(sPath, iFormat)) << iFormat;
        CGdiImage reloaded;
        ASSERT_TRUE(reloaded.LoadFromFile(sPath)) << iFormat;
        EXPECT_EQ(reloaded.GetWidth(), 8U);
        EXPECT_EQ(reloaded.GetHeight(), 6U);
    }
    EXPECT_FALSE(image.Save((folder / "picture1").string(), 1));
    EXPECT_FALSE(image.Save((folder / "picture5").string(), 5));
    EXPECT_EQ(CGdiImage::GetEncoderClsid("image/png"), 3);
    EXPECT_EQ(CGdiImage::GetEncoderClsid("image/PNG"), -1);
    CGdiImage broken;
    // Begins like a PNG signature but goes on with wrong bytes, so a decoder picked by the first
    // bytes still has to fail.
    const uint8_t noise[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(broken.LoadFromMemory(noise, sizeof(noise)));
    EXPECT_FALSE(broken.LoadFromFile((folder / "missing").string()));
    std::filesystem::remove_all(folder);
}

TEST(GdiImageTest, TransformationsCropScaleAndSquare)
{
    CGdiImage wide = Gradient(200, 100);
    // The centred square is as high as the picture, 100 x 100, and already has the target size. No
    // scaling blurs the columns, which run from 50 to 149.
    ASSERT_TRUE(wide.CropSquareAndScale(100, 100));
    EXPECT_EQ(wide.GetWidth(), 100U);
    // The square starts at x 50: the middle of the wide picture.
    EXPECT_EQ(Rendered(wide, 0, 0, 100, 100, GDIIMAGE_DEFAULT).At(0, 0)[0], 50);
    EXPECT_EQ(Rendered(wide, 0, 0, 100, 100, GDIIMAGE_DEFAULT).At(99, 99)[0], 149);

    CGdiImage tall = Gradient(10, 30);
    // Here the width sets the square: 10 x 10, then halved to 5 x 5.
    ASSERT_TRUE(tall.CropSquareAndScale(5, 5));
    EXPECT_EQ(tall.GetHeight(), 5U);
    CGdiImage image = Gradient(20, 20);
    // Scale takes both sides as given and does not keep the proportions.
    ASSERT_TRUE(image.Scale(40, 10));
    EXPECT_EQ(image.GetWidth(), 40U);
    // Right and bottom are exclusive: 30 - 10 = 20 and 6 - 2 = 4. Column 29 exists only in the
    // scaled picture, so Crop works on the result of Scale.
    ASSERT_TRUE(image.Crop(RECT {10, 2, 30, 6}));
    EXPECT_EQ(image.GetWidth(), 20U);
    EXPECT_EQ(image.GetHeight(), 4U);

    CGdiImage icon = Gradient(3, 3);
    const HICON hIcon = icon.GetHICON();
    EXPECT_NE(hIcon, nullptr);
    DestroyIcon(hIcon);
}

TEST(GdiImageTest, AGridCellIsCutFromItsPlaceAndRefusedPastAnEdge)
{
    CGdiImageGrid grid;
    CGdiImage empty;
    EXPECT_FALSE(grid.Init(empty, 16, 11));
    CGdiImage sheet = Gradient(64, 44);
    ASSERT_TRUE(grid.Init(sheet, 16, 11));
    CGdiImage cell;
    ASSERT_TRUE(grid.GetCell(2, 3, cell));
    EXPECT_EQ(cell.GetWidth(), 16U);
    EXPECT_EQ(cell.GetHeight(), 11U);
    // Column 2 starts at 2 * 16 = 32 and row 3 at 3 * 11 = 33, which the gradient shows as red and
    // green.
    EXPECT_EQ(Rendered(cell, 0, 0, 16, 11, GDIIMAGE_DEFAULT).At(0, 0), (std::array<int, 4> {32, 33, 7, 255}));
    // Every row comes from its own row of the sheet, to the cell's last pixel.
    const auto whole = Rendered(sheet, 0, 0, 64, 44, GDIIMAGE_DEFAULT);
    const auto cut = Rendered(cell, 0, 0, 16, 11, GDIIMAGE_DEFAULT);
    for (const POINT at : {POINT {15, 0}, POINT {0, 10}, POINT {15, 10}, POINT {7, 5}})
        EXPECT_EQ(cut.At(at.x, at.y), whole.At(32 + at.x, 33 + at.y)) << at.x << "," << at.y;
    // The last column and row fit; one more does not, on either edge.
    EXPECT_TRUE(grid.GetCell(3, 3, cell));
    // The sheet holds exactly 4 x 4 cells. A fifth column would end at 5 * 16 = 80, past 64, and a
    // fifth row at 5 * 11 = 55, past 44.
    EXPECT_FALSE(grid.GetCell(4, 0, cell));
    EXPECT_FALSE(grid.GetCell(0, 4, cell));
    CGdiImageGrid shifted;
    ASSERT_TRUE(shifted.Init(sheet, 16, 11, POINT {1, 0}));
    // With the origin at 1 the fourth column runs from 49 to 65, one pixel past the edge, so the
    // sheet holds only three columns now.
    EXPECT_FALSE(shifted.GetCell(3, 0, cell));
    ASSERT_TRUE(shifted.GetCell(2, 0, cell));
    // The cell starts at 1 + 2 * 16 = 33, so its column 15 is column 48 of the sheet.
    EXPECT_EQ(Rendered(cell, 0, 0, 16, 11, GDIIMAGE_DEFAULT).At(15, 10), whole.At(48, 10));
}

// A GIF of three 2 x 2 frames in red, green and blue, shown for 10, 20
// and 30 hundredths of a second.
std::vector<uint8_t> GdiImageThreeFrameGif()
{
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0xF1, 0, 0,
        // global colours: black, red, green, blue
        0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
        // loop for ever
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    for (uint8_t uiFrame = 1; uiFrame <= 3; ++uiFrame) {
        const uint8_t uiDelay = static_cast<uint8_t>(uiFrame * 10);
        const uint8_t control[] = {0x21, 0xF9, 4, 0x04, uiDelay, 0, 0, 0};
        gif.insert(gif.end(), std::begin(control), std::end(control));
        const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0};
        gif.insert(gif.end(), std::begin(descriptor), std::end(descriptor));
        // 3-bit codes, a clear before each pixel so the table never grows.
        const uint32_t codes[] = {4, uiFrame, 4, uiFrame, 4, uiFrame, 4, uiFrame, 5};
        std::vector<uint8_t> packed;
        uint32_t uiBits = 0;
        int iCount = 0;
        // Codes fill the bytes from the lowest bit up, and a full byte moves out as soon as there
        // is one. In frame 1 the first three codes make 4 + 8 + 256 = 268 in 9 bits: the byte 12
        // goes out and one bit stays for the next.
        for (const uint32_t uiCode : codes) {
            uiBits |= uiCode << iCount;
            iCount += 3;
            while (iCount >= 8) {
                packed.push_back(static_cast<uint8_t>(uiBits & 0xFF));
                uiBits >>= 8;
                iCount -= 8;
            }
        }
        // Nine codes are 27 bits, three bytes and 3 bits over, so the end code would be lost
        // without this last byte.
        if (iCount > 0)
            packed.push_back(static_cast<uint8_t>(uiBits));
        // Code size 2 makes 4 the clear code and 5 the end code. The packed bytes follow behind
        // their count, and an empty block closes the frame's data.
        gif.push_back(2);
        gif.push_back(static_cast<uint8_t>(packed.size()));
        gif.insert(gif.end(), packed.begin(), packed.end());
        gif.push_back(0);
    }
    gif.push_back(0x3B);
    return gif;
}

TEST(GdiImageTest, AnAnimationMovesItsFramesAfterTheirDelaysOnTheTestClock)
{
    CTestTickSource clock;
    CScopedTickSource useClock(clock);
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 20, 20}, nullptr, 0));
    const std::vector<uint8_t> gif = GdiImageThreeFrameGif();
    CGdiImage image;
    ASSERT_TRUE(image.LoadFromMemory(gif.data(), gif.size()));
    ASSERT_TRUE(image.IsAnimated());
    auto red = [&image] { return Rendered(image, 0, 0, 2, 2, GDIIMAGE_DEFAULT).At(1, 1); };
    EXPECT_EQ(red(), (std::array<int, 4> {255, 0, 0, 255}));

    image.StartAnimation(&window, 0, 0);
    // Each pair is a step in milliseconds and the frame expected after it. 99 ms keep frame 0 and
    // one more brings frame 1; the delays of 200 and 300 ms are tested the same way, and the last
    // step wraps from frame 2 to 0.
    const int expected[][2] = {{99, 0}, {1, 1}, {199, 1}, {1, 2}, {299, 2}, {1, 0}};
    for (const auto& [iMs, iFrame] : expected) {
        AdvanceAndPump(clock, static_cast<uint32_t>(iMs));
        EXPECT_EQ(image.GetActiveFrame(), iFrame) << iMs;
    }
    EXPECT_EQ(Rendered(image, 0, 0, 2, 2, GDIIMAGE_DEFAULT).At(0, 0), (std::array<int, 4> {255, 0, 0, 255}));
    // The first frame's 100 ms count again in the second round. Green shows that rendering follows
    // the active frame and not the red one rendered just before.
    AdvanceAndPump(clock, 100);
    EXPECT_EQ(Rendered(image, 0, 0, 2, 2, GDIIMAGE_DEFAULT).At(0, 0), (std::array<int, 4> {0, 255, 0, 255}));

    // Paused, the frame stays; a release while paused ends the animation.
    image.SetPaused(true);
    // Longer than the 600 ms of a whole round, so an animation that ignored the pause would have
    // moved.
    AdvanceAndPump(clock, 1000);
    EXPECT_EQ(image.GetActiveFrame(), 1);
    image.Release();
    EXPECT_FALSE(image.IsPaused());
    // After the release the clock passes every delay once more, while the window still exists, to
    // show that no step runs on an image without a picture.
    AdvanceAndPump(clock, 1000);
    window.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
