/*
 * Checks the button by its pixels, by the image and text lines it draws into a recording DC, and
 * by its place in the parent. The fixture puts a 60 x 50 button on a pane of two-colour stripes,
 * so that transparent pixels can be told from image pixels by the stripe behind them. Image tests
 * load one-colour pictures with a magenta corner, change a state and then grab the widget or call
 * DrawItem directly. Caption placement is also checked without a window, and the skinned check box
 * and radio button are checked for their background fills on the same pane.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "framework/core/FormatText.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinCheck.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kStripeA = RGB(255, 255, 255);
constexpr COLORREF kStripeB = RGB(40, 40, 40);

QColor Qt(COLORREF colour)
{
    // A COLORREF holds red in its lowest byte, so the channels are taken out one by one instead of
    // passing the number to QColor.
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// A 30 x 30 picture in one colour whose top-left 10 x 10 corner is magenta.
CGdiImage Picture(COLORREF colour)
{
    std::vector<uint8_t> bgra;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const COLORREF pixel = x < 10 && y < 10 ? kMagenta : colour;
            // Bytes go in blue, green, red, alpha order; 255 makes the pixel opaque, so
            // transparency can come only from the key colour.
            bgra.insert(bgra.end(), {GetBValue(pixel), GetGValue(pixel), GetRValue(pixel), 255});
        }
    }
    const HBITMAP hBitmap = CreateBitmapFromBgra(30, 30, bgra.data());
    CGdiImage image(hBitmap);
    DeleteObject(hBitmap);
    return image;
}

// A pane of vertical stripes 2 pixels wide that counts its buttons' clicks.
class CStripedPane : public CWnd
{
public:
    int m_iClicks = 0;

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        // Columns 0 and 1 are light, 2 and 3 dark, and so on: column 40 gives 20 % 2 = 0 and is
        // light, column 42 is dark.
        for (int x = 0; x < client.right; x += 2)
            dc.FillSolidRect(x, 0, 2, client.bottom, (x / 2) % 2 == 0 ? kStripeA : kStripeB);
    }
    bool OnCommand(WPARAM wParam, LPARAM) override
    {
        if (HIWORD(static_cast<uint32_t>(wParam)) == BN_CLICKED)
            ++m_iClicks;
        return true;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CStripedPane, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class SkinButton2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 120}, nullptr, 0));
        ASSERT_TRUE(m_button.Create("Button", "Ab", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT {40, 30, 100, 80}, &m_pane, 1001));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    void UseImages(bool bPressed, bool bDisabled)
    {
        const CGdiImage normal = Picture(RGB(0, 0, 200));
        const CGdiImage pressed = Picture(RGB(0, 160, 0));
        const CGdiImage disabled = Picture(RGB(220, 220, 0));
        // The pictures die at the end of this method, which works because SetImages keeps its own
        // copies.
        m_button.SetImages(&normal, bPressed ? &pressed : nullptr, bDisabled ? &disabled : nullptr, &kMagenta);
    }
    QImage Shown()
    {
        PumpUntilIdle();
        return WidgetOf(m_button)->grab().toImage();
    }
    RECT PlaceInPane()
    {
        RECT rect;
        m_button.GetWindowRect(&rect);
        m_pane.ScreenToClient(&rect);
        return rect;
    }
    // What the button draws into a recording DC with a 16-pixel font.
    std::vector<std::string> DrawnText(UINT uiState)
    {
        const int iHeight = 16;
        // Sets both fonts to 16 pixels and leaves them so for the rest of the test; the expected
        // positions count on characters of 8 x 16.
        m_button.SetFontSize(&iHeight, &iHeight);
        CFakeDc dc;
        DRAWITEMSTRUCT item;
        item.hDC = &dc;
        item.rcItem = {0, 0, 30, 30};
        item.itemState = uiState;
        // Pressed comes from uiState here, while enabled, checked and hover still come from the
        // real button.
        m_button.DrawItem(&item);
        std::vector<std::string> lines;
        for (const std::string& sLine : dc.Log()) {
            // Only image and text lines are kept, in drawing order, so an image without a caption
            // gives one line and with a caption two.
            if (sLine.starts_with("Text") || sLine.starts_with("Bitmap"))
                lines.push_back(sLine);
        }
        return lines;
    }

    CStripedPane m_pane;
    CSkinButton2 m_button;
};

TEST_F(SkinButton2Test, WithoutAnImageItIsAPushButtonAtItsRectangle)
{
    m_button.SetImages(nullptr, nullptr, nullptr, &kMagenta);
    EXPECT_EQ(PlaceInPane(), (RECT {40, 30, 100, 80}));
    CFakeDc dc;
    DRAWITEMSTRUCT item;
    item.hDC = &dc;
    item.rcItem = {0, 0, 60, 50};
    m_button.DrawItem(&item);
    const auto& log = dc.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& s) { return s.ends_with(" Ab"); }));
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& s) { return s.starts_with("Bitmap"); }));
}

TEST_F(SkinButton2Test, ImagesSizeTheWindowInPlace)
{
    UseImages(false, false);
    EXPECT_EQ(PlaceInPane(), (RECT {40, 30, 70, 60}));
}

TEST_F(SkinButton2Test, MagentaIsTransparentOnTheNormalPressedAndGivenDisabledImages)
{
    UseImages(true, true);
    QImage images[3];
    images[0] = Shown();
    // Checked draws like pressed, so the pressed image can be grabbed without holding the mouse.
    m_button.SetChecked(true);
    images[1] = Shown();
    m_button.SetChecked(false);
    m_button.EnableWindow(false);
    images[2] = Shown();
    const COLORREF bodies[] = {RGB(0, 0, 200), RGB(0, 160, 0), RGB(220, 220, 0)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(images[i].pixelColor(20, 20), Qt(bodies[i])) << i;
        // The button stands at x 40 of the pane: its even columns pairs
        // show the pane's stripes.
        EXPECT_EQ(images[i].pixelColor(0, 5), Qt(kStripeA)) << i;
        // Pane column 42 gives 21 % 2 = 1, the dark stripe; two columns are read because one alone
        // could also match a plain fill.
        EXPECT_EQ(images[i].pixelColor(2, 5), Qt(kStripeB)) << i;
    }
    QImage strip(90, 30, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 30; ++x)
                strip.setPixelColor(30 * i + x, y, images[i].pixelColor(x, y));
        }
    }
    EXPECT_TRUE(MatchesGolden(strip, "skin_button_keyed"));
}

TEST_F(SkinButton2Test, PressedWithoutAPressedImageDrawsOnePixelOffAndTheWindowStays)
{
    UseImages(false, false);
    m_button.SetTextLocation(1);
    QTest::mousePress(WidgetOf(m_button), ::Qt::LeftButton, {}, QPoint(20, 20));
    const QImage pressed = Shown();
    EXPECT_EQ(PlaceInPane(), (RECT {40, 30, 70, 60}));
    // Row 0 is bare after the shift, and pane column 50 gives 25 % 2 = 1, the dark stripe.
    EXPECT_EQ(pressed.pixelColor(10, 0), Qt(kStripeB));
    // Pixel 11, 1 shows picture pixel 10, 0, the first one right of the keyed corner.
    EXPECT_EQ(pressed.pixelColor(11, 1), Qt(RGB(0, 0, 200)));
    EXPECT_EQ(pressed.pixelColor(0, 20), Qt(kStripeA));
    EXPECT_EQ(pressed.pixelColor(1, 20), Qt(RGB(0, 0, 200)));
    QTest::mouseRelease(WidgetOf(m_button), ::Qt::LeftButton, {}, QPoint(20, 20));
    const QImage released = Shown();
    EXPECT_EQ(released.pixelColor(0, 20), Qt(RGB(0, 0, 200)));
    EXPECT_EQ(released.pixelColor(10, 0), Qt(RGB(0, 0, 200)));

    // The caption of "Ab" in a 16-pixel font (8 per character) is centred
    // at 7, 7; pressed, it keeps its place unless it is fixed to the image.
    using TLines = std::vector<std::string>;
    const std::string sText = FormatText("Text 7,7 #%06X Ab", GetSysColor(COLOR_BTNTEXT));
    const std::string sMoved = FormatText("Text 8,8 #%06X Ab", GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(DrawnText(0), (TLines {"Bitmap 30x30 0,0,30,30 from 0,0,30,30", sText}));
    EXPECT_EQ(DrawnText(ODS_SELECTED), (TLines {"Bitmap 30x30 1,1,31,31 from 0,0,30,30", sText}));
    m_button.SetFixText(true);
    EXPECT_EQ(DrawnText(ODS_SELECTED), (TLines {"Bitmap 30x30 1,1,31,31 from 0,0,30,30", sMoved}));
}

TEST_F(SkinButton2Test, DisabledWithoutADisabledImageShowsAGreyCopyOfTheUnkeyedImage)
{
    UseImages(false, false);
    m_button.EnableWindow(false);
    const QImage image = Shown();
    const QColor body = image.pixelColor(20, 20);
    EXPECT_EQ(body.red(), body.green());
    EXPECT_EQ(body.green(), body.blue());
    // The picture is pure blue at 200, and the grey weighs blue with 0.11, so about 22 is
    // expected.
    EXPECT_NEAR(body.red(), static_cast<int>(0.11 * 200), 2);
    // The grey copy was made before the key: its corner is grey too.
    const QColor corner = image.pixelColor(2, 2);
    EXPECT_EQ(corner.red(), corner.blue());
    // Magenta has only red and blue, 0.30 + 0.11 = 0.41 of 255, about 104. A keyed corner would
    // show the dark stripe, 40, instead.
    EXPECT_NEAR(corner.red(), static_cast<int>(0.41 * 255), 2);
}

TEST_F(SkinButton2Test, LocationZeroDrawsNoCaption)
{
    UseImages(false, false);
    m_button.SetCaption("Call");
    // The location is still at its default 0, so even a set caption adds no text line.
    EXPECT_EQ(DrawnText(0), (std::vector<std::string> {"Bitmap 30x30 0,0,30,30 from 0,0,30,30"}));
}

TEST(SkinButton2PlaceTest, TheNineLocationsWithMargins)
{
    // "Ab" of 16 x 16 in a client of 30 x 30, margins 3 across and 2 down.
    struct TRow
    {
        int iLocation;
        RECT expected;
    };
    // Place 9 ends at the far edges less the margins: 30 - 16 - 3 = 11 and 30 - 16 - 2 = 12. The
    // centre row and column ignore the margins: 15 - 8 = 7.
    const TRow rows[] = {{1, {7, 7, 23, 23}}, {2, {3, 2, 19, 18}}, {3, {7, 2, 23, 18}}, {4, {11, 2, 27, 18}},
        {5, {3, 7, 19, 23}}, {6, {11, 7, 27, 23}}, {7, {3, 12, 19, 28}}, {8, {7, 12, 23, 28}},
        {9, {11, 12, 27, 28}}};
    for (const TRow& row : rows)
        EXPECT_EQ(CSkinButton2::PlaceCaption({30, 30}, {16, 16}, row.iLocation, 3, 2), row.expected) << row.iLocation;
    // Odd sizes centre on integer halves.
    EXPECT_EQ(CSkinButton2::PlaceCaption({31, 31}, {15, 15}, 1, 0, 0), (RECT {8, 8, 23, 23}));
}

TEST_F(SkinButton2Test, CaptionRectanglesFollowTheLocation)
{
    UseImages(false, false);
    m_button.SetTextMargins(3, 2);
    const std::string sColour = FormatText("#%06X", GetSysColor(COLOR_BTNTEXT));
    // Place 6 mixes both rules: x is at the right end, 30 - 16 - 3 = 11, and y is centred at 7.
    const std::pair<int, const char*> rows[] = {{2, "3,2"}, {6, "11,7"}, {8, "7,12"}};
    for (const auto& [iLocation, pszAt] : rows) {
        m_button.SetTextLocation(iLocation);
        const std::vector<std::string> lines = DrawnText(0);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], FormatText("Text %s %s Ab", pszAt, sColour.c_str())) << iLocation;
    }
    // The text is 16 wide and the horizontal margin of 3 makes it 19; the vertical margin does not
    // count.
    EXPECT_EQ(m_button.GetTextExtent(), (RECT {0, 0, 19, 16}));
}

TEST_F(SkinButton2Test, HoverColourOnlyWhileOverAndEnabled)
{
    UseImages(false, false);
    m_button.SetTextLocation(1);
    const COLORREF normal = RGB(1, 2, 3), pressed = RGB(4, 5, 6), hover = RGB(7, 8, 9);
    m_button.SetTextColors(&normal, &pressed, &hover);
    // In a line such as "Text 7,7 #030201 Ab" the colour starts at index 9 and is 7 long, which
    // holds only while both coordinates have one digit.
    auto colour = [&] { return DrawnText(0).back().substr(9, 7); };
    const std::string sNormal = FormatText("#%06X", normal), sHover = FormatText("#%06X", hover);

    // Entering with the left button held starts no hover.
    m_button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(m_button.IsHovering());
    m_button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(m_button.IsHovering());
    EXPECT_EQ(colour(), sHover);
    m_button.EnableWindow(false);
    EXPECT_EQ(colour(), sNormal);
    m_button.EnableWindow(true);
    // A pressed button dragged off ends the hover.
    m_button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 5));
    // An x of 100 lies outside the 30-wide button, over the pane. Since the hover was on, the held
    // button does not stop the check that ends it.
    EXPECT_FALSE(m_button.IsHovering());
    EXPECT_EQ(colour(), sNormal);
    m_button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    m_button.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(m_button.IsHovering());
}

TEST_F(SkinButton2Test, ADoubleClickIsTwoClicks)
{
    UseImages(false, false);
    // As the system delivers one: press, release, double click, release.
    QTest::mouseClick(WidgetOf(m_button), ::Qt::LeftButton, {}, QPoint(15, 15));
    // The double click must reach the button as a second button-down, which the release below then
    // completes.
    QTest::mouseDClick(WidgetOf(m_button), ::Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseRelease(WidgetOf(m_button), ::Qt::LeftButton, {}, QPoint(15, 15));
    PumpUntilIdle();
    EXPECT_EQ(m_pane.m_iClicks, 2);
}

TEST_F(SkinButton2Test, FontSizes)
{
    CFont stock;
    stock.CreateStockObject(ANSI_VAR_FONT);
    LOGFONT stockFont {};
    stock.GetLogFont(&stockFont);
    auto logFont = [](const CFont& font) {
        LOGFONT result {};
        font.GetLogFont(&result);
        return result;
    };
    const int iMinusOne = -1, iTwenty = 20, iFourteen = 14;
    m_button.SetFontName("DejaVu Serif");
    // With no pressed height the pressed font follows the normal one, and the face set before
    // survives the new height.
    m_button.SetFontSize(&iTwenty, nullptr);
    EXPECT_STREQ(logFont(m_button.GetNormalFont()).lfFaceName, "DejaVu Serif");
    EXPECT_EQ(logFont(m_button.GetPressedFont()).lfHeight, 20);
    m_button.SetFontSize(&iMinusOne, nullptr);
    // A stock font has one shared handle, so equal handles show that the stock font itself is
    // used, not a look-alike.
    EXPECT_EQ(m_button.GetNormalFont().m_hObject, stock.m_hObject);
    EXPECT_EQ(m_button.GetPressedFont().m_hObject, stock.m_hObject);
    m_button.SetFontSize(nullptr, &iFourteen);
    EXPECT_EQ(logFont(m_button.GetPressedFont()).lfHeight, 14);
    EXPECT_EQ(m_button.GetNormalFont().m_hObject, stock.m_hObject);
    EXPECT_STREQ(logFont(m_button.GetNormalFont()).lfFaceName, stockFont.lfFaceName);
}

// Counts the background fills of the custom draw.
class CCountingCheck : public CSkinCheck
{
public:
    int m_iFills = 0;

protected:
    // This map entry takes the notice in place of the base class's own, so the base handler is
    // called by hand to keep the fill.
    void OnCounted(NMHDR* pHeader, LRESULT* pResult)
    {
        if (reinterpret_cast<NMCUSTOMDRAW*>(pHeader)->dwDrawStage == CDDS_PREERASE)
            ++m_iFills;
        OnCustomDraw(pHeader, pResult);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingCheck, CSkinCheck)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCounted)
END_MESSAGE_MAP()

TEST_F(SkinButton2Test, CheckAndRadioFillTheirBackgroundBeforeTheSystemDraws)
{
    CCountingCheck check;
    CSkinRadio radio;
    ASSERT_TRUE(check.Create("Button", "", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT {10, 10, 110, 30}, &m_pane, 7));
    ASSERT_TRUE(radio.Create("Button", "Two", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, RECT {10, 40, 110, 60},
        &m_pane, 8));
    check.SetBkColor(RGB(200, 220, 255));
    radio.SetBkColor(RGB(255, 230, 200));
    check.SetCaption("One");
    PumpUntilIdle();
    const QImage checkImage = WidgetOf(check)->grab().toImage();
    const QImage radioImage = WidgetOf(radio)->grab().toImage();
    // Pixel 99, 1 is at the far right near the top, away from the mark and the caption, so it
    // shows the plain fill.
    EXPECT_EQ(checkImage.pixelColor(99, 1), QColor(200, 220, 255));
    EXPECT_EQ(radioImage.pixelColor(99, 1), QColor(255, 230, 200));
    QImage both(100, 40, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 100; ++x) {
            both.setPixelColor(x, y, checkImage.pixelColor(x, y));
            both.setPixelColor(x, y + 20, radioImage.pixelColor(x, y));
        }
    }
    EXPECT_TRUE(MatchesGolden(both, "skin_check_radio", {8, 40}));

    EXPECT_EQ(check.GetWindowText(), "One");
    const int iFills = check.m_iFills;
    // Setting the same caption again must not cause another fill, so the count taken before has to
    // stay.
    check.SetCaption("One");
    PumpUntilIdle();
    EXPECT_EQ(check.m_iFills, iFills);
}

} // namespace
} // namespace Zeq::Ng
