/*
 * Checks how layout images turn their attributes into rectangles and pixels. The position table is
 * tested on its own; the fixture then loads small generated skins, parses their images against a
 * 435 x 560 window, resizes that window and compares the placements. Parsing fixes the layout size
 * and every later placement is worked out from it, so images are loaded before the window grows.
 * The last test does the same with the built-in skin and a document of its own.
 */
#include "ui/skin/SkinImageV2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/kernel/CommandLine.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinFixtureTesting.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Has to equal the key colour that the image code makes transparent.
constexpr COLORREF kSkinImageV2Magenta = RGB(255, 0, 255);
constexpr COLORREF kBand = RGB(0, 90, 160);
constexpr COLORREF kCorner = RGB(200, 40, 0);
constexpr COLORREF kGround = RGB(10, 200, 10);

TEST(SkinImagePositionTest, EdgeValuesAgainstTheLayout)
{
    // The odd width shows the integer halving: "centerx+10" is 435 / 2 = 217, plus 10 = 227. A
    // value with a leading sign, such as "-7", has an empty base and counts as a plain number. A
    // text without digits gives 0, and a sum beyond the int range is clamped to its end.
    const RECT layout {0, 0, 435, 560};
    const struct
    {
        const char* pszValue;
        int iPosition;
    } cases[] = {
        {"B-125", 435},
        {"R-30", 405},
        {"W", 435},
        {"435", 435},
        {"centerx+10", 227},
        {"CH-5", 212},
        {"CV", 280},
        {"L", 0},
        {"TOP", 0},
        {"b-20", 540},
        {"bottom", 560},
        {"Right+4", 439},
        {"H-60", 500},
        {"CENTERVERTICAL+1", 281},
        {"cy-280", 0},
        {"LEFT+12", 12},
        {"T-3", -3},
        {"-7", -7},
        {"+8", 8},
        {"12px", 12},
        {"", 0},
        {"nonsense", 0},
        {"B+99999999999", 2147483647},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ParseSkinImagePosition(test.pszValue, layout), test.iPosition) << test.pszValue;
}

// Pictures of the fixture layouts: a band 435 x 40, and a corner 60 x 30
// whose left half is magenta.
class SkinImageV2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCommandLine({});
        m_skin.AddPicture("band.bmp", MakeBmp(435, 40, [](int, int) { return kBand; }));
        m_skin.AddPicture("corner.bmp", MakeBmp(60, 30, [](int x, int) { return x < 30 ? kSkinImageV2Magenta : kCorner; }));
        // The size every expected rectangle starts from: "R-30" is 435 - 30 = 405 and "B-250" is
        // 560 - 250 = 310.
        ASSERT_TRUE(m_window.CreateEx(0, "ZdTestPane", "", 0, RECT {0, 0, 435, 560}, nullptr, 0));
    }
    void TearDown() override
    {
        m_window.DestroyWindow();
        PumpUntilIdle();
    }
    // The images become children of the view "MainView". The version matters, because below 2 the
    // parser adds anchors of its own.
    void Load(int iVersion, const std::string& sImages)
    {
        ASSERT_TRUE(m_skin.Load("<skin version=\"" + std::to_string(iVersion) + "\"><view id=\"MainView\">" + sImages
            + "</view></skin>"));
    }
    // Changes the size by the given amounts. The client size is passed on as the window size,
    // which works because the window is created with style 0 and has no frame. Grow(100, 50) makes
    // 435 x 560 into 535 x 610, and the negated call restores it.
    void Grow(int dx, int dy)
    {
        RECT client;
        m_window.GetClientRect(&client);
        m_window.SetWindowPos(nullptr, 0, 0, client.right + dx, client.bottom + dy, SWP_NOMOVE | SWP_NOZORDER);
    }
    std::vector<RECT> Placements(const CSkinImageList& list)
    {
        std::vector<RECT> places;
        for (const auto& pImage : list)
            places.push_back(pImage->GetPlacement(&m_window));
        return places;
    }

    // Loading through the fixture fills the shared document that the tests read as m_document.
    CSkinFixture m_skin;
    SkinDocument& m_document = SkinDocument::GetInstance();
    CWnd m_window;
};

TEST_F(SkinImageV2Test, ElementsPlaceThemselvesByTheirAnchorsInAGrownWindow)
{
    // The three attributes that can name the picture, bitmap, image and file, each occur here.
    Load(2,
        R"(<image id="band" bitmap="band.bmp" left="0" top="0" right="435" anchor="left,top,right"/>
           <image id="corner" image="corner.bmp" right="R-30" top="B-250" anchor="right,bottom,width,height"/>
           <image id="#watermark" bitmap="band.bmp" left="0" top="0"/>
           <image id="#dial-left" file="corner.bmp" left="0" top="0"/>
           <image id="nameless" left="0" top="0"/>)");
    CSkinImageList list;
    ASSERT_TRUE(LoadSkinImages(list, &m_document, &m_window, "skin/view", "MainView"));
    // The switched-off ids and the element without a picture make none.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetImageName(), "band.bmp");
    EXPECT_EQ(list[1]->GetImageName(), "corner.bmp");
    EXPECT_EQ(list[1]->GetImageWidth(), 60);
    EXPECT_EQ(list[1]->GetImageHeight(), 30);
    EXPECT_EQ(list[1]->GetPosition(CSkinImageV2::EdgeRight), 405);
    EXPECT_EQ(list[1]->GetPosition(CSkinImageV2::EdgeTop), 310);
    // An edge the layout does not give stays -1 and is worked out only at placement.
    EXPECT_EQ(list[1]->GetPosition(CSkinImageV2::EdgeLeft), -1);

    // The corner's missing edges come from its natural 60 x 30: left is 405 - 60 = 345 and bottom
    // is 310 + 30 = 340.
    EXPECT_EQ(Placements(list), (std::vector<RECT> {{0, 0, 435, 40}, {345, 310, 405, 340}}));
    Grow(100, 50);
    // The band stretches to 535 (and, anchored at the top only, scales
    // down); the corner moves by 100 x 50 at its size.
    EXPECT_EQ(Placements(list), (std::vector<RECT> {{0, 0, 535, 43}, {445, 360, 505, 390}}));
    // Placement starts from the layout values each time, never from the previous result, so the
    // truncated 43 goes back to exactly 40.
    Grow(-100, -50);
    EXPECT_EQ(Placements(list), (std::vector<RECT> {{0, 0, 435, 40}, {345, 310, 405, 340}}));

    FreeSkinImages(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(LoadSkinImages(list, &m_document, &m_window, "skin/view", "NoSuchView"));
}

TEST_F(SkinImageV2Test, DrawingStretchesToThePlacementWithMagentaTransparent)
{
    Load(2,
        R"(<image id="band" bitmap="band.bmp" left="0" top="0" right="435" anchor="left,top,right"/>
           <image id="corner" bitmap="corner.bmp" right="R-30" top="B-250" anchor="right,bottom,width,height"/>)");
    CSkinImageList list;
    ASSERT_TRUE(LoadSkinImages(list, &m_document, &m_window, "skin/view", "MainView"));
    // Grown after loading, so the drawing has to follow the window's present size.
    Grow(100, 50);

    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap surface;
    // Larger than the grown window, which leaves ground to check beyond the pictures' edges.
    ASSERT_TRUE(surface.CreateBitmap(600, 620, 1, 32, nullptr));
    CBitmap* pOld = dc.SelectObject(&surface);
    dc.FillSolidRect({0, 0, 600, 620}, kGround);
    DrawSkinImages(list, &dc, &m_window);
    EXPECT_EQ(dc.GetPixel(0, 0), kBand);
    // The last pixel inside the band. Its bottom edge is 40 * 610 / 560 = 43.57, cut to 43, and
    // right and bottom edges are exclusive, so column 535 and row 43 below show the ground.
    EXPECT_EQ(dc.GetPixel(534, 42), kBand);
    EXPECT_EQ(dc.GetPixel(535, 20), kGround);
    EXPECT_EQ(dc.GetPixel(10, 43), kGround);
    // The corner's magenta half shows what lies beneath.
    EXPECT_EQ(dc.GetPixel(450, 370), kGround);
    // The corner covers x from 445 to 505; its magenta half ends at 475, so 500 lies in the
    // coloured half.
    EXPECT_EQ(dc.GetPixel(500, 370), kCorner);
    EXPECT_EQ(dc.GetPixel(500, 391), kGround);
    // The surface is destroyed before the device context, being declared after it, so it must not
    // stay selected.
    dc.SelectObject(pOld);
}

TEST_F(SkinImageV2Test, VersionOneKeepsAnUnanchoredElementInPlaceAtItsNaturalSize)
{
    const std::string sElement = R"(<image id="chip" bitmap="corner.bmp" left="2" top="b-20"/>)";
    for (const int iVersion : {1, 2}) {
        SCOPED_TRACE(iVersion);
        Load(iVersion, sElement);
        // A new object for each version, because Parse does not clear anchors set by an earlier
        // call.
        CSkinImageV2 image;
        ASSERT_TRUE(image.Parse(&m_document, &m_window, "skin/view/image", "chip"));
        // The element names no anchors, so any that are set come from the rule for versions below
        // 2: left with width and top with height, which hold its place and size.
        EXPECT_EQ(image.HasAnchor(CSkinImageV2::EdgeLeft), iVersion == 1);
        EXPECT_EQ(image.HasAnchor(CSkinImageV2::EdgeWidth), iVersion == 1);
        EXPECT_EQ(image.HasAnchor(CSkinImageV2::EdgeTop), iVersion == 1);
        EXPECT_EQ(image.HasAnchor(CSkinImageV2::EdgeHeight), iVersion == 1);
        EXPECT_FALSE(image.HasAnchor(CSkinImageV2::EdgeRight));
        EXPECT_FALSE(image.HasAnchor(CSkinImageV2::EdgeBottom));
        EXPECT_EQ(image.GetPlacement(&m_window), (RECT {2, 540, 62, 570}));
        // Doubles both sides, so the scaled edges of version 2 are simply twice the old ones.
        Grow(435, 560);
        // Version 2 without anchors scales with the window instead.
        const RECT scaled = iVersion == 1 ? RECT {2, 540, 62, 570} : RECT {4, 1080, 124, 1140};
        EXPECT_EQ(image.GetPlacement(&m_window), scaled);
        // Back to 435 x 560, since the next version is parsed against the window as it is then.
        Grow(-435, -560);
    }
}

TEST_F(SkinImageV2Test, MainViewImagesLeaveOutTheStatusBar)
{
    CStatusBarCtrl bar;
    ASSERT_TRUE(bar.Create("msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 538, 435, 560}, &m_window, 1));
    RECT barClient;
    bar.GetClientRect(&barClient);
    // The numbers below rest on this height: the layout bottom is 560 - 22 = 538, and "B-125" is
    // 413.
    ASSERT_EQ(barClient.Height(), 22);
    const std::string sDial
        = R"(<image id="dial" bitmap="corner.bmp" left="L+10" top="B-125" anchor="left,bottom,width,height"/>)";
    // The same element stands in the main view and in a nested one, so only the path passed to
    // Parse tells them apart.
    Load(2, sDial + "<view id=\"Sms\">" + sDial + "</view>");

    CSkinImageV2 mainView;
    ASSERT_TRUE(mainView.Parse(&m_document, &m_window, "skin/view/image", "dial"));
    EXPECT_EQ(mainView.GetStatusBarHeight(), 22);
    EXPECT_EQ(mainView.GetLayoutRect(), (RECT {0, 0, 435, 538}));
    EXPECT_EQ(mainView.GetPlacement(&m_window), (RECT {10, 413, 70, 443}));
    Grow(0, 40);
    // Anchored at the bottom with its height, the picture moves down by the full 40 and keeps its
    // 30 rows.
    EXPECT_EQ(mainView.GetPlacement(&m_window), (RECT {10, 453, 70, 483}));
    Grow(0, -40);

    // A pane's images have the whole client area.
    CSkinImageV2 pane;
    ASSERT_TRUE(pane.Parse(&m_document, &m_window, "skin/view/view/image", "dial"));
    EXPECT_EQ(pane.GetStatusBarHeight(), 0);
}

TEST_F(SkinImageV2Test, AShownScrollBarIsLeftOutOfThePlacing)
{
    // One image follows the window's growth and the other its scale, so both ways of placing would
    // show a client area shrunk by the bars. Uncorrected, the free image's left edge would be 100
    // * 418 / 435, cut to 96.
    Load(2, R"(<image id="corner" bitmap="corner.bmp" right="R-30" top="B-250" anchor="right,bottom,width,height"/>
               <image id="free" bitmap="corner.bmp" left="100" top="100"/>)");
    CSkinImageList list;
    ASSERT_TRUE(LoadSkinImages(list, &m_document, &m_window, "skin/view", "MainView"));
    const std::vector<RECT> without = Placements(list);
    ASSERT_TRUE(ShowScrollBar(m_window, SB_BOTH, true));
    RECT client;
    m_window.GetClientRect(&client);
    EXPECT_EQ(client, (RECT {0, 0, 435 - 17, 560 - 17}));
    EXPECT_EQ(Placements(list), without);
    // With only the horizontal bar left, just the height may be corrected, so each bar has to be
    // tested separately.
    ASSERT_TRUE(ShowScrollBar(m_window, SB_VERT, false));
    EXPECT_EQ(Placements(list), without);
}

TEST_F(SkinImageV2Test, ALayoutWithoutSizeScalesNothing)
{
    // Plain numbers, as positions relative to an empty layout would say little. Without anchors
    // each edge is multiplied by the scale factor, which is 1 when the layout size is 0.
    Load(2, R"(<image id="band" bitmap="band.bmp" left="10" right="20" top="5" bottom="9"/>)");
    CWnd empty;
    ASSERT_TRUE(empty.CreateEx(0, "ZdTestPane", "", 0, RECT {0, 0, 0, 0}, nullptr, 0));
    CSkinImageV2 image;
    ASSERT_TRUE(image.Parse(&m_document, &empty, "skin/view/image", "band"));
    empty.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(image.GetPlacement(&empty), (RECT {10, 5, 20, 9}));
    empty.DestroyWindow();
}

// The built-in skin's header band reads and places itself, in the main
// view's image list and when asked by id.
TEST(SkinImageV2BuiltInTest, TheHeaderBandStretchesWithTheMainWindow)
{
    Resources::InstallClientResources();
    SetCommandLine({});
    // SkinArchiveFolder hands out a reference to shared state, so its value is saved here and put
    // back at the end.
    const std::string sSavedFolder = SkinArchiveFolder();
    SkinDocument document;
    ASSERT_TRUE(document.Load());
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "ZdTestPane", "", 0, RECT {0, 0, 435, 560}, nullptr, 0));

    CSkinImageList list;
    EXPECT_TRUE(LoadSkinImages(list, &document, &window, "skin/view", "MainView"));
    CSkinImageV2 header;
    ASSERT_TRUE(header.Parse(&document, &window, "skin/view/image", "header"));
    EXPECT_EQ(header.GetImageName(), "header.png");
    EXPECT_EQ(header.GetImageWidth(), 435);
    EXPECT_EQ(header.GetImageHeight(), 64);
    window.SetWindowPos(nullptr, 0, 0, 535, 600, SWP_NOMOVE | SWP_NOZORDER);
    // The height stays 64 although the window grew from 560 to 600; an edge that merely scaled
    // would end at 64 * 600 / 560, cut to 68.
    EXPECT_EQ(header.GetPlacement(&window), (RECT {0, 0, 535, 64}));

    window.DestroyWindow();
    PumpUntilIdle();
    SkinArchiveFolder() = sSavedFolder;
    // Takes out the resource tables installed at the start, so later tests do not find them.
    SetResourceTables(nullptr);
}

} // namespace
} // namespace Zeq::Ng
