/*
 * Drives the drawing objects, regions, fonts and system colours and compares what they report with
 * fixed expectations. Tests that draw use a CFakeDc, which records drawing calls as text lines, so
 * the order of calls and the default pen and brush are part of what is compared. Colours in those
 * lines are the raw COLORREF in hex, blue first: RGB(1, 2, 3) reads #030201. The region and font
 * tests question the objects directly, without a device context.
 */
#include "platform/ui/Gdi.h"

#include <cstring>

#include <gtest/gtest.h>

#include <limits>

#include <QFontMetrics>

#include "platform/ui/FakeDc.h"
#include "platform/ui/GdiData.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Platform {
namespace {

TEST(GdiObjectTest, SelectingHandsBackThePreviousObjectsAndTheShapesUseTheSelectedOnes)
{
    CFakeDc dc;
    CPen pen(PS_DASH, 2, RGB(1, 2, 3));
    CBrush brush(RGB(0xAA, 0xBB, 0xCC));
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    ASSERT_NE(pOldPen, nullptr);
    ASSERT_NE(pOldBrush, nullptr);
    dc.Rectangle({1, 2, 11, 12});
    // The returned brush is not kept here: pOldBrush still holds the one from before the test,
    // which the later SelectObject puts back, hence #FFFFFF in the last three lines.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Ellipse({0, 0, 8, 4});
    dc.SelectObject(pOldPen);
    dc.SelectObject(pOldBrush);
    // MoveTo records nothing by itself; it only sets where the next LineTo starts, so the pair
    // gives one line, Polyline 0,5 9,5.
    dc.MoveTo(0, 5);
    dc.LineTo(9, 5);
    dc.RoundRect({0, 0, 20, 10}, {6, 4});
    dc.Chord({0, 0, 10, 10}, {10, 5}, {0, 5});
    const POINT triangle[] = {{0, 0}, {4, 0}, {2, 3}};
    dc.Polygon(triangle, 3);
    EXPECT_EQ(dc.Log(),
        (std::vector<std::string> {"Rectangle 1,2,11,12 pen 1/2/#030201 brush #CCBBAA",
            "Ellipse 0,0,8,4 pen 1/2/#030201 brush null", "Polyline 0,5 9,5 pen 0/1/#000000",
            "RoundRect 0,0,20,10 corner 6,4 pen 0/1/#000000 brush #FFFFFF",
            "Chord 0,0,10,10 from 10,5 to 0,5 pen 0/1/#000000 brush #FFFFFF",
            "Polygon 0,0 4,0 2,3 pen 0/1/#000000 brush #FFFFFF"}));
}

TEST(GdiObjectTest, ADeletedHandleIsRefusedButWhatADcSelectedStaysUsable)
{
    CFakeDc dc;
    auto pPen = std::make_unique<CPen>(PS_SOLID, 1, RGB(9, 9, 9));
    // The raw handle is copied out because the CPen is about to be destroyed, and its destructor
    // deletes the object it owns.
    const HGDIOBJ hPen = pPen->m_hObject;
    dc.SelectObject(pPen.get());
    pPen.reset();
    // The table no longer knows the handle, so both deleting and selecting it fail. The context
    // shares ownership of the pen it selected, so the next line is still drawn in #090909,
    // starting at 0,0 because nothing has moved the position.
    EXPECT_FALSE(DeleteObject(hPen));
    EXPECT_EQ(dc.SelectObject(hPen), nullptr);
    dc.LineTo(3, 0);
    EXPECT_EQ(dc.Log().back(), "Polyline 0,0 3,0 pen 0/1/#090909");
    // Stock objects survive deletion.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    // DeleteObject reports success for a stock object, so only a lookup in the table proves that
    // it is still there.
    EXPECT_NE(FindGdiData(GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_EQ(GetStockObject(12345), nullptr);
}

TEST(GdiObjectTest, SaveAndRestoreBringBackObjectsColoursModesAndOrigin)
{
    CFakeDc dc;
    CFont font;
    LOGFONT logFont;
    logFont.lfHeight = -20;
    std::strcpy(logFont.lfFaceName, "Tahoma");
    ASSERT_TRUE(font.CreateFontIndirect(&logFont));
    // The state is saved before anything is changed, so restoring it must undo the font, text
    // colour, background mode and origin together.
    const int iSaved = dc.SaveDC();
    dc.SelectObject(&font);
    dc.SetTextColor(RGB(1, 1, 1));
    dc.SetBkMode(TRANSPARENT);
    dc.SetViewportOrg(5, 5);
    // The fake's text size follows the font: four characters at height 20 measure 40 x 20, ten
    // pixels each. The default font gives 32 x 16, eight each, which shows below that the old font
    // is back.
    EXPECT_EQ(dc.GetTextExtent("abcd"), (SIZE {40, 20}));
    ASSERT_TRUE(dc.RestoreDC(iSaved));
    EXPECT_EQ(dc.GetTextExtent("abcd"), (SIZE {32, 16}));
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetViewportOrg(), (POINT {0, 0}));
    // -1 asks for the most recent save, and the only one was used up by the restore above.
    EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST(GdiObjectTest, ClipBoxFollowsIntersectionsExclusionsAndTheOrigins)
{
    CFakeDc dc;
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT {0, 0, 1000, 1000}));
    dc.SetViewportOrg(10, 10);
    // The rectangle is given relative to the origin, but the clip stays put on the surface. With
    // the origin at 10,10 it covers 10,10 to 60,50 there; the box reads 0,0,50,40 now and
    // 10,10,60,50 once the origin is back at 0,0.
    EXPECT_EQ(dc.IntersectClipRect({0, 0, 50, 40}), SIMPLEREGION);
    dc.GetClipBox(&box);
    EXPECT_EQ(box, (RECT {0, 0, 50, 40}));
    dc.SetViewportOrg(0, 0);
    dc.GetClipBox(&box);
    EXPECT_EQ(box, (RECT {10, 10, 60, 50}));
    // Cutting off the whole top strip leaves one rectangle, so the result is still simple. The
    // next cut makes a hole in the middle, which takes several rectangles to describe, and the
    // last intersection misses the clip altogether.
    EXPECT_EQ(dc.ExcludeClipRect({10, 10, 60, 20}), SIMPLEREGION);
    dc.GetClipBox(&box);
    EXPECT_EQ(box, (RECT {10, 20, 60, 50}));
    EXPECT_EQ(dc.ExcludeClipRect({30, 30, 40, 40}), COMPLEXREGION);
    EXPECT_EQ(dc.IntersectClipRect({100, 100, 110, 110}), NULLREGION);
}

TEST(GdiObjectTest, EdgesAre3dRectanglesOfTheSystemColoursAndAdjustShrinksTheRectangle)
{
    CFakeDc dc;
    RECT rect {0, 0, 10, 6};
    // A sunken edge is two rings of one pixel, so BF_ADJUST moves each side in by 2: 0,0,10,6
    // becomes 2,2,8,4. The second call has no BF_ADJUST and leaves its rectangle alone.
    ASSERT_TRUE(dc.DrawEdge(&rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
    EXPECT_EQ(rect, (RECT {2, 2, 8, 4}));
    RECT raised {0, 0, 4, 4};
    dc.DrawEdge(&raised, BDR_RAISEDINNER, BF_TOP | BF_LEFT);
    EXPECT_EQ(raised, (RECT {0, 0, 4, 4}));
    dc.Draw3dRect({0, 0, 5, 3}, RGB(255, 0, 0), RGB(0, 0, 255));
    std::vector<std::string> expected;
    // Builds an expected line from the live colour table, so this test checks which colour index
    // each strip uses and not the colour's value.
    auto fill = [&expected](RECT rect, int iColour) {
        char szLine[64];
        std::snprintf(szLine, sizeof szLine, "FillRect %d,%d,%d,%d #%06X", rect.left, rect.top, rect.right,
            rect.bottom, GetSysColor(iColour));
        expected.push_back(szLine);
    };
    // The outer ring comes before the inner one, and within a ring the order is top, left, bottom,
    // right. Later strips overwrite the corners they share with earlier ones.
    fill({0, 0, 10, 1}, COLOR_3DSHADOW);
    fill({0, 0, 1, 6}, COLOR_3DSHADOW);
    fill({0, 5, 10, 6}, COLOR_3DHILIGHT);
    fill({9, 0, 10, 6}, COLOR_3DHILIGHT);
    fill({1, 1, 9, 2}, COLOR_3DDKSHADOW);
    fill({1, 1, 2, 5}, COLOR_3DDKSHADOW);
    fill({1, 4, 9, 5}, COLOR_3DLIGHT);
    fill({8, 1, 9, 5}, COLOR_3DLIGHT);
    fill({0, 0, 4, 1}, COLOR_3DHILIGHT);
    fill({0, 0, 1, 4}, COLOR_3DHILIGHT);
    // Draw3dRect shortens the top and left strips by one pixel, 4 of 5 wide and 2 of 3 high, so
    // the bottom-right colour gets the shared corners.
    expected.insert(expected.end(),
        {"FillRect 0,0,4,1 #0000FF", "FillRect 0,0,1,2 #0000FF", "FillRect 4,0,5,3 #FF0000",
            "FillRect 0,2,5,3 #FF0000"});
    EXPECT_EQ(dc.Log(), expected);
}

TEST(GdiObjectTest, GradientFillTakesTheHighByteOfEachChannelAndRefusesABadVertexIndex)
{
    CFakeDc dc;
    // The corners are given crosswise, right-top then left-bottom, so the fill has to sort them.
    // Only high bytes count: the first vertex becomes #0080FF, and the second's green of 0x00FF
    // drops to 0, giving #FF0000.
    const TRIVERTEX vertices[] = {{10, 0, 0xFF00, 0x8000, 0x0000, 0}, {0, 20, 0x0000, 0x00FF, 0xFFFF, 0}};
    const GRADIENT_RECT rect {0, 1};
    ASSERT_TRUE(dc.GradientFill(vertices, 2, &rect, 1, GRADIENT_FILL_RECT_H));
    ASSERT_TRUE(dc.GradientFill(vertices, 2, &rect, 1, GRADIENT_FILL_RECT_V));
    // With two vertices the valid indexes are 0 and 1, so 2 is refused. So is fill mode 2 in the
    // next call, and neither adds a line to the log.
    const GRADIENT_RECT bad {0, 2};
    EXPECT_FALSE(dc.GradientFill(vertices, 2, &bad, 1, GRADIENT_FILL_RECT_H));
    EXPECT_FALSE(dc.GradientFill(vertices, 2, &rect, 1, 2));
    // Horizontally the right-hand vertex is the first one: its colour ends.
    EXPECT_EQ(dc.Log(),
        (std::vector<std::string> {"GradientH 0,0,10,20 #FF0000 #0080FF", "GradientV 0,0,10,20 #0080FF #FF0000"}));
}

TEST(GdiObjectTest, MemoryDcsSelectBitmapsAndBlitBetweenSurfaces)
{
    CFakeDc dc;
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&dc));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 30, 20));
    BITMAP info;
    ASSERT_EQ(bitmap.GetBitmap(&info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 30);
    EXPECT_EQ(info.bmHeight, 20);
    // A new memory context already holds a bitmap, so there is something to hand back. Selecting
    // it again at the end releases the test's bitmap before that is destroyed.
    CBitmap* pOld = memory.SelectObject(&bitmap);
    ASSERT_NE(pOld, nullptr);
    memory.FillSolidRect({0, 0, 30, 20}, RGB(0, 0, 0));
    // Position and size become edges in the log: 5,6 with 30 x 20 reads 5,6,35,26. Calls on the
    // memory context land in the same log, marked [mem].
    dc.BitBlt(5, 6, 30, 20, &memory, 0, 0, SRCCOPY);
    dc.StretchBlt(0, 0, 60, 40, &memory, 0, 0, 30, 20, SRCCOPY);
    memory.SelectObject(pOld);
    EXPECT_EQ(dc.Log(),
        (std::vector<std::string> {"[mem] SelectBitmap 30x20", "[mem] FillRect 0,0,30,20 #000000",
            "BitBlt 5,6,35,26 from 0,0 rop 00CC0020", "StretchBlt 0,0,60,40 from 0,0,30,20 rop 00CC0020"}));
    CDC plain;
    // A CDC that was never created has no surface to draw on, so the copy fails.
    EXPECT_FALSE(plain.BitBlt(0, 0, 1, 1, &memory, 0, 0, SRCCOPY));
    EXPECT_EQ(dc.SelectObject(&bitmap), nullptr) << "only a memory DC holds a bitmap";
}

TEST(RegionTest, EllipsesRectanglesAndTheirCombinations)
{
    CRgn ellipse;
    ASSERT_TRUE(ellipse.CreateEllipticRgn(0, 0, 40, 20));
    EXPECT_TRUE(ellipse.PtInRegion(20, 10));
    EXPECT_TRUE(ellipse.PtInRegion(1, 10));
    // The centre is 20,10 and the radii are 20 and 10. For 1,1 the sum (19/20)² + (9/10)² is about
    // 1.71, over 1 and so outside; 1,10 gives about 0.90 and is inside.
    EXPECT_FALSE(ellipse.PtInRegion(1, 1));
    EXPECT_FALSE(ellipse.PtInRegion(38, 18));
    RECT box;
    EXPECT_EQ(ellipse.GetRgnBox(&box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 40);
    // The top and bottom may be one row off, leaving room for how the curve is rounded to pixels.
    EXPECT_LE(box.top, 1);
    EXPECT_GE(box.bottom, 19);

    CRgn left;
    CRgn right;
    left.CreateRectRgn(0, 0, 10, 10);
    right.CreateRectRgn(5, 0, 15, 10);
    struct TCase
    {
        int iMode;
        int iKind;
        RECT box;
        POINT inside;
        POINT outside;
    };
    // The squares share columns 5 to 9. Right and bottom edges are exclusive, so 15,5 lies outside
    // the union. XOR leaves two separate pieces and is the only complex result; DIFF is left minus
    // right, and COPY takes left alone.
    const TCase cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 0, 10, 10}, {7, 5}, {2, 5}},
        {RGN_OR, SIMPLEREGION, {0, 0, 15, 10}, {12, 5}, {15, 5}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 10}, {2, 5}, {7, 5}},
        {RGN_DIFF, SIMPLEREGION, {0, 0, 5, 10}, {4, 5}, {5, 5}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {9, 9}, {10, 10}},
    };
    for (const TCase& test : cases) {
        CRgn result;
        // The destination starts as an empty region, so any area found afterwards comes from the
        // combination.
        result.CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(result.CombineRgn(&left, &right, test.iMode), test.iKind) << test.iMode;
        result.GetRgnBox(&box);
        EXPECT_EQ(box, test.box) << test.iMode;
        EXPECT_TRUE(result.PtInRegion(test.inside.x, test.inside.y)) << test.iMode;
        EXPECT_FALSE(result.PtInRegion(test.outside.x, test.outside.y)) << test.iMode;
    }
    CRgn result;
    result.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(result.CombineRgn(&left, &right, 99), RGN_ERROR);
    // Deleting the region first makes a stale handle; as a source it must give RGN_ERROR and not
    // count as an empty region.
    const HRGN hGone = CreateRectRgn(0, 0, 1, 1);
    DeleteObject(hGone);
    EXPECT_EQ(CombineRgn(result, hGone, left, RGN_OR), RGN_ERROR);
}

// The rectangle buffer of ExtCreateRegion, as the bitmap scanner fills it.
std::vector<char> RegionBuffer(const std::vector<RECT>& rects, DWORD dwClaimed)
{
    std::vector<char> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    RGNDATAHEADER header;
    // The claimed count is separate from the rectangles really stored, so a caller can build a
    // header that promises more than the buffer holds.
    header.nCount = dwClaimed;
    header.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    std::memcpy(buffer.data(), &header, sizeof header);
    std::memcpy(buffer.data() + sizeof header, rects.data(), rects.size() * sizeof(RECT));
    return buffer;
}

TEST(RegionTest, ExtCreateRegionReadsTheRectangleListAndRefusesAShortBuffer)
{
    // The rectangles do not overlap, are sorted by row and leave a gap at column 2 of the second
    // row, so the region returns the same list unmerged.
    const std::vector<RECT> rects {{0, 0, 4, 1}, {0, 1, 2, 2}, {3, 1, 4, 2}};
    std::vector<char> buffer = RegionBuffer(rects, 3);
    const HRGN hRgn = ExtCreateRegion(
        nullptr, static_cast<DWORD>(buffer.size()), reinterpret_cast<const RGNDATA*>(buffer.data()));
    ASSERT_NE(hRgn, nullptr);
    EXPECT_EQ(GetRegionRects(hRgn), rects);
    XFORM move;
    // The other XFORM fields keep their defaults, scale 1 and no shear, so this is a plain shift
    // by 10: 0,0,4,1 becomes 10,0,14,1.
    move.eDx = 10;
    const HRGN hMoved = ExtCreateRegion(
        &move, static_cast<DWORD>(buffer.size()), reinterpret_cast<const RGNDATA*>(buffer.data()));
    ASSERT_NE(hMoved, nullptr);
    EXPECT_EQ(GetRegionRects(hMoved).front(), (RECT {10, 0, 14, 1}));
    DeleteObject(hRgn);
    DeleteObject(hMoved);

    // The header claims four rectangles while three follow. The call after it passes 8 bytes, too
    // few even for the header.
    buffer = RegionBuffer(rects, 4);
    EXPECT_EQ(ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()),
                  reinterpret_cast<const RGNDATA*>(buffer.data())),
        nullptr);
    EXPECT_EQ(ExtCreateRegion(nullptr, 8, reinterpret_cast<const RGNDATA*>(buffer.data())), nullptr);
}

TEST(FontTest, FaceNamesMapToDejaVuAndHeightsToPixels)
{
    struct TCase
    {
        const char* pszFace;
        LONG lHeight;
        const char* pszFamily;
    };
    const TCase cases[] = {
        {"Tahoma", -13, "DejaVu Sans"},
        {"MS Sans Serif", -11, "DejaVu Sans"},
        {"Courier New", -12, "DejaVu Sans Mono"},
        {"Times New Roman", -16, "DejaVu Serif"},
        {"", 0, "DejaVu Sans"},
    };
    for (const TCase& test : cases) {
        LOGFONT logFont;
        logFont.lfHeight = test.lHeight;
        std::strcpy(logFont.lfFaceName, test.pszFace);
        const QFont font = ToQFont(logFont);
        EXPECT_EQ(font.family().toStdString(), test.pszFamily) << test.pszFace;
        // A negative height is the pixel size with its sign turned, so -13 gives 13; height 0
        // falls back to 11.
        EXPECT_EQ(font.pixelSize(), test.lHeight != 0 ? -test.lHeight : 11) << test.pszFace;
    }
    // Heights from a skin beyond any font: the largest size the engine
    // takes, or one pixel.
    for (const auto& [lHeight, iPixels] : {std::pair<LONG, int> {std::numeric_limits<LONG>::min(), 32767},
             {-100000, 32767}, {std::numeric_limits<LONG>::max(), 32767}, {1, 1}}) {
        // The smallest LONG has no positive counterpart in 32 bits, so the conversion must not
        // simply negate it.
        LOGFONT extreme;
        extreme.lfHeight = lHeight;
        EXPECT_EQ(ToQFont(extreme).pixelSize(), iPixels) << lHeight;
    }
    // A positive height is the cell: ascent plus descent.
    LOGFONT cell;
    cell.lfHeight = 20;
    cell.lfWeight = FW_BOLD;
    cell.lfItalic = 1;
    const QFont font = ToQFont(cell);
    const QFontMetrics metrics(font);
    EXPECT_NEAR(metrics.ascent() + metrics.descent(), 20, 1);
    // The cell includes room above and below the letters, so the pixel size that fills a cell of
    // 20 is smaller than 20.
    EXPECT_LT(font.pixelSize(), 20);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());

    CFont pointFont;
    ASSERT_TRUE(pointFont.CreatePointFont(90, "Verdana"));
    LOGFONT back;
    ASSERT_TRUE(pointFont.GetLogFont(&back));
    // 90 tenths are 9 points, and 9 * 96 / 72 = 12 pixels, stored negative as a character height.
    // The face name comes back as asked for; the mapping to DejaVu belongs to ToQFont.
    EXPECT_EQ(back.lfHeight, -12);
    EXPECT_STREQ(back.lfFaceName, "Verdana");
}

TEST(SysColorTest, TheTableIsFixedAndItsBrushesAreStock)
{
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(239, 239, 239));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
    // Indexes off either end give 0, the same value as black, so the result alone does not reveal
    // a bad index.
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(31), 0u);
    const HBRUSH hFace = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(hFace, nullptr);
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), hFace);
    // As with other stock objects, deletion reports success but removes nothing; the lookup on the
    // next line relies on the brush still being in the table.
    EXPECT_TRUE(DeleteObject(hFace));
    EXPECT_EQ(FindGdiObject<TBrushData>(hFace)->colour, RGB(239, 239, 239));
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMCAPTION), 17);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

} // namespace
} // namespace Zeq::Platform
