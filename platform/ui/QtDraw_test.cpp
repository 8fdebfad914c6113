// Pixels the QPainter backend draws on bitmaps, against GDI's rules, and the
// looks from the style against reviewed golden images.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/ui/Dc.h"
#include "platform/ui/GdiData.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/testing/BitmapDc.h"
#include "platform/ui/testing/Golden.h"

namespace Zeq::Platform {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kQtDrawRed = RGB(255, 0, 0);

// The bitmap DC whose pixels the test reads.
class CImageDc : public CBitmapDc
{
public:
    using CBitmapDc::CBitmapDc;
    // Returns a deep copy, so drawing on the DC afterwards does not change an image already taken.
    QImage Image()
    {
        GetPixel(0, 0); // ends the painting, so the pixels are current
        return FindGdiObject<TBitmapData>(Bitmap().m_hObject)->image.copy();
    }
};

TEST(QtDrawTest, ShapesCoverTheirRectangleWithoutTheRightAndBottomEdges)
{
    CImageDc dc(12, 12, kWhite);
    CBrush brush(kQtDrawRed);
    dc.SelectObject(&brush);
    // The right and bottom values are exclusive: {2, 2, 8, 6} covers columns 2 to 7 and rows 2 to
    // 5, with the black default pen on the outermost pixels.
    dc.Rectangle({2, 2, 8, 6});
    EXPECT_EQ(dc.GetPixel(2, 2), kBlack);
    EXPECT_EQ(dc.GetPixel(7, 5), kBlack);
    EXPECT_EQ(dc.GetPixel(8, 5), kWhite);
    EXPECT_EQ(dc.GetPixel(7, 6), kWhite);
    EXPECT_EQ(dc.GetPixel(4, 4), kQtDrawRed);
    // Without a pen the fill alone covers one less each way.
    dc.SelectStockObject(NULL_PEN);
    // The rectangle is 4 x 4, but without the outline only columns 0 to 2 and rows 8 to 10 are
    // filled, so column 3 stays white.
    dc.Rectangle({0, 8, 4, 12});
    EXPECT_EQ(dc.GetPixel(0, 8), kQtDrawRed);
    EXPECT_EQ(dc.GetPixel(2, 10), kQtDrawRed);
    EXPECT_EQ(dc.GetPixel(3, 10), kWhite);
    // Lines leave out their last pixel.
    dc.SelectStockObject(BLACK_PEN);
    dc.MoveTo(9, 0);
    // From row 0 towards row 4 the line covers rows 0 to 3.
    dc.LineTo(9, 4);
    EXPECT_EQ(dc.GetPixel(9, 3), kBlack);
    EXPECT_EQ(dc.GetPixel(9, 4), kWhite);
}

TEST(QtDrawTest, ClippingKeepsDrawingInsideAndDrawTextClipsUnlessNoClip)
{
    CImageDc dc(40, 20, kWhite);
    // The fill that follows asks for the whole bitmap, so a white pixel at column 10 shows that
    // the clip held it back.
    dc.IntersectClipRect({0, 0, 10, 10});
    dc.FillSolidRect({0, 0, 40, 20}, kQtDrawRed);
    EXPECT_EQ(dc.GetPixel(9, 9), kQtDrawRed);
    EXPECT_EQ(dc.GetPixel(10, 9), kWhite);
    // A null region takes the clip away again; otherwise the white fill below would reset only the
    // 10 x 10 corner.
    dc.SelectClipRgn(nullptr);
    dc.FillSolidRect({0, 0, 40, 20}, kWhite);
    dc.SetBkColor(kQtDrawRed);
    RECT narrow {0, 0, 4, 20};
    // The text is wider than the 4-pixel rectangle, so its background should stop before column 4.
    dc.DrawText("WWWW", &narrow, DT_SINGLELINE);
    // The top row is background: the cells are filled in the bk colour.
    EXPECT_EQ(dc.GetPixel(3, 0), kQtDrawRed);
    EXPECT_EQ(dc.GetPixel(5, 0), kWhite);
    // The same call with DT_NOCLIP lets the background run past the rectangle, which turns column
    // 5 red.
    dc.DrawText("WWWW", &narrow, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(dc.GetPixel(5, 0), kQtDrawRed);
}

TEST(QtDrawTest, StretchBltScalesAndKeepsTheBitwiseOperations)
{
    CImageDc source(2, 1, kBlack);
    source.SetPixel(1, 0, RGB(0x0F, 0x0F, 0x0F));
    CImageDc dest(4, 2, RGB(0xF0, 0x00, 0x00));
    // Doubling the size makes each source pixel a 2 x 2 block: black in columns 0 and 1, dark grey
    // in columns 2 and 3. OR with black leaves the red 0xF0 alone, while OR with 0x0F gives 0xF0 |
    // 0x0F = 0xFF in red and 0x0F in green and blue.
    ASSERT_TRUE(dest.StretchBlt(0, 0, 4, 2, &source, 0, 0, 2, 1, SRCPAINT));
    EXPECT_EQ(dest.GetPixel(1, 1), RGB(0xF0, 0x00, 0x00));
    EXPECT_EQ(dest.GetPixel(2, 0), RGB(0xFF, 0x0F, 0x0F));
    EXPECT_EQ(dest.GetPixel(3, 1), RGB(0xFF, 0x0F, 0x0F));
    ASSERT_TRUE(dest.StretchBlt(0, 0, 4, 2, &source, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dest.GetPixel(1, 1), kBlack);
    EXPECT_EQ(dest.GetPixel(2, 1), RGB(0x0F, 0x0F, 0x0F));
    // A raster operation the backend does not carry out is reported as a failure, not replaced by
    // a plain copy.
    EXPECT_FALSE(dest.StretchBlt(0, 0, 4, 2, &source, 0, 0, 2, 1, 0x00330008));
}

TEST(QtDrawTest, DibRowsArePlacedBottomUpOrTopDownByTheHeightsSign)
{
    // Two rows of 2 x 24-bit pixels, padded to 8 bytes: red, green / blue, white.
    const uint8_t bits[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 24;
    CImageDc dc(4, 2, kBlack);
    // A positive height means bottom-up rows, drawn here into columns 0 and 1. The result is the
    // number of rows placed.
    EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    // A negative height marks the same bytes as top-down; they go into columns 2 and 3, beside the
    // first copy, so the two orders can be compared.
    info.bmiHeader.biHeight = -2;
    EXPECT_EQ(dc.StretchDIBits(2, 0, 2, 2, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    // Bottom-up: the first row in memory is the lowest on screen.
    EXPECT_EQ(dc.GetPixel(0, 1), kQtDrawRed);
    // White is the last pixel of the second row in memory, which bottom-up order puts on the top
    // line.
    EXPECT_EQ(dc.GetPixel(1, 0), kWhite);
    EXPECT_EQ(dc.GetPixel(2, 0), kQtDrawRed);
    EXPECT_EQ(dc.GetPixel(3, 1), kWhite);
    // The DIB calls do not take 8 bits per pixel, and the refusal shows as 0 rows.
    info.bmiHeader.biBitCount = 8;
    EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 0);
}

TEST(QtDrawTest, DrawStateDrawsBitmapsAndRefusesUnknownHandles)
{
    CBitmap flag;
    // Each value reads as 0xAARRGGBB, so the first pixel is blue, not red, and the last one is
    // white.
    const uint32_t pixels[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    ASSERT_TRUE(flag.CreateBitmap(2, 2, 1, 32, pixels));
    CImageDc dc(4, 4, kBlack);
    // The 2 x 2 bitmap lands at (1, 1), which puts its first pixel there and its last one at (2,
    // 2).
    ASSERT_TRUE(dc.DrawState({1, 1}, {2, 2}, flag.m_hObject, DST_BITMAP | DSS_NORMAL));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 2), kWhite);
    EXPECT_FALSE(dc.DrawState({0, 0}, {2, 2}, nullptr, DST_BITMAP));
}

TEST(QtDrawTest, AlphaBlendMixesBySourceAndConstantAlphaAndBitmapsKeepTheirAlpha)
{
    // Opaque red, half-transparent blue, invisible green.
    const uint32_t pixels[] = {0xFFFF0000, 0x800000FF, 0x0000FF00};
    CBitmap source;
    source.Attach(CreateBitmapFromBgra(3, 1, pixels));
    int iWidth = 0;
    int iHeight = 0;
    std::vector<uint8_t> bgra;
    ASSERT_TRUE(GetBitmapBgra(source.m_hObject, &iWidth, &iHeight, bgra));
    EXPECT_EQ(iWidth, 3);
    // Four bytes per pixel in the order blue, green, red, alpha: index 7 is the alpha of pixel 1,
    // index 4 its blue and index 11 the alpha of pixel 2. Blue reads 0xFF and not 0x80, so the
    // colours come back without the alpha multiplied in.
    EXPECT_EQ(bgra[7], 0x80);
    EXPECT_EQ(bgra[4], 0xFF);
    EXPECT_EQ(bgra[11], 0x00);
    EXPECT_FALSE(GetBitmapBgra(nullptr, &iWidth, &iHeight, bgra));

    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    memory.SelectObject(&source);
    CImageDc dc(6, 1, kWhite);
    // Three pixels stretched to six give each source pixel two columns. The default BLENDFUNCTION
    // adds no fading, so opaque red arrives unchanged.
    ASSERT_TRUE(dc.AlphaBlend(0, 0, 6, 1, &memory, 0, 0, 3, 1, BLENDFUNCTION {}));
    EXPECT_EQ(dc.GetPixel(0, 0), kQtDrawRed);
    const COLORREF half = dc.GetPixel(2, 0);
    // Blue at alpha 128 over white leaves 255 * (255 - 128) / 255 = 127 of the red; the tolerance
    // of 2 allows for rounding.
    EXPECT_NEAR(GetRValue(half), 127, 2);
    EXPECT_EQ(GetBValue(half), 255);
    EXPECT_EQ(dc.GetPixel(5, 0), kWhite);

    BLENDFUNCTION faded;
    // The constant alpha applies on top of the pixel's own: opaque red at 128 of 255 lets about
    // 127 of the white background's green through.
    faded.SourceConstantAlpha = 128;
    CImageDc over(1, 1, kWhite);
    ASSERT_TRUE(over.AlphaBlend(0, 0, 1, 1, &memory, 0, 0, 1, 1, faded));
    EXPECT_NEAR(GetGValue(over.GetPixel(0, 0)), 127, 2);
    CDC empty;
    // This DC was not given a surface, so there is nothing to blend from.
    EXPECT_FALSE(over.AlphaBlend(0, 0, 1, 1, &empty, 0, 0, 1, 1, faded));
}

// The looks the owner-drawn controls take from the style, side by side.
TEST(GoldenTest, ThemedCheckBoxesAndRadioButtonsInTheirEightStates)
{
    CImageDc dc(8 * 18, 2 * 18, GetSysColor(COLOR_BTNFACE));
    for (int iState = 1; iState <= 8; ++iState) {
        // Cells are 18 pixels wide with 14-pixel boxes set 2 pixels in: state 1 starts at x = 2
        // and state 8 at 7 * 18 + 2 = 128. The radio buttons repeat this 18 pixels lower.
        const int32_t x = (iState - 1) * 18 + 2;
        dc.DrawThemePart(EThemeClass::Button, BP_CHECKBOX, iState, {x, 2, x + 14, 16});
        dc.DrawThemePart(EThemeClass::Button, BP_RADIOBUTTON, iState, {x, 20, x + 14, 34});
    }
    EXPECT_TRUE(MatchesGolden(dc.Image(), "theme-check-radio-states"));
}

TEST(GoldenTest, FrameControlsEdgesAndGradients)
{
    // The rectangles below do not overlap, so a difference from the golden image can be traced to
    // one control.
    CImageDc dc(200, 60, GetSysColor(COLOR_BTNFACE));
    RECT close {4, 4, 19, 19};
    dc.DrawFrameControl(&close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    RECT push {24, 4, 74, 28};
    dc.DrawFrameControl(&push, DFC_BUTTON, DFCS_BUTTONPUSH);
    RECT pushed {24, 32, 74, 56};
    dc.DrawFrameControl(&pushed, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
    RECT combo {80, 4, 98, 24};
    dc.DrawFrameControl(&combo, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
    RECT grip {80, 36, 96, 52};
    dc.DrawFrameControl(&grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    RECT sunken {104, 4, 150, 28};
    dc.DrawEdge(&sunken, EDGE_SUNKEN, BF_RECT);
    RECT raised {104, 32, 150, 56};
    dc.DrawEdge(&raised, EDGE_RAISED, BF_RECT);
    // Vertex colours have 16 bits per channel with the intensity in the high byte, so 0xFF00
    // stands for 255.
    const TRIVERTEX vertices[] = {{154, 4, 0xFF00, 0, 0, 0}, {196, 28, 0, 0, 0xFF00, 0},
        {154, 32, 0, 0xFF00, 0, 0}, {196, 56, 0xFF00, 0xFF00, 0xFF00, 0}};
    // The numbers are indexes into vertices: 0 and 1 run from red to blue, 2 and 3 from green to
    // white.
    const GRADIENT_RECT horizontal {0, 1};
    const GRADIENT_RECT vertical {2, 3};
    dc.GradientFill(vertices, 4, &horizontal, 1, GRADIENT_FILL_RECT_H);
    dc.GradientFill(vertices, 4, &vertical, 1, GRADIENT_FILL_RECT_V);
    const QImage image = dc.Image();
    EXPECT_TRUE(MatchesGolden(image, "frame-controls-edges-gradients"));
    // The gradients by their own rule: the first column the start colour,
    // each step a fraction of the way.
    EXPECT_EQ(image.pixel(154, 10), qRgb(255, 0, 0));
    // The rectangle is 196 - 154 = 42 columns wide, so column 175 is step 21, halfway. Red is 255
    // - 127 = 128 and blue 127, because the division drops the fraction.
    EXPECT_EQ(image.pixel(175, 10), qRgb(128, 0, 127));
    EXPECT_EQ(image.pixel(160, 32), qRgb(0, 255, 0));
    // Row 44 is step 12 of 24, which brings red and blue to 255 * 12 / 24 = 127.
    EXPECT_EQ(image.pixel(160, 44), qRgb(127, 255, 127));
}

} // namespace
} // namespace Zeq::Platform
