/*
 * Paints captcha controls into a recording device context and judges them by the drawing log.
 * Paint reduces that log to the letters and the line pens, which the tests hold against the stored
 * digest, the font list and the permitted ranges. The first paint is what draws the code, so each
 * test calls Seed before it. The last test shows a seeded control in a real window and compares it
 * with a reference picture.
 */
#include "ui/controls/CaptchaCtrl.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/ui/FakeDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The size, 180 by 50, is that of the control in the window test, whose rectangle runs from 10 to
// 190 and from 10 to 60.
constexpr RECT kClient {0, 0, 180, 50};

// What a paint drew into the picture: the letters in order, and the pens
// of its lines in order.
struct TDrawn
{
    std::string sLetters;
    std::vector<std::string> lines;
};

TDrawn Paint(CCaptchaCtrl& captcha)
{
    CFakeDc dc;
    captcha.Draw(dc, kClient);
    TDrawn drawn;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The last character of a Text entry is the letter; a Polyline entry's pen starts 5 characters
    // after the start of " pen ".
    for (const std::string& sLine : dc.Log()) {
        if (sLine.rfind("[mem] Text ", 0) == 0)
            drawn.sLetters += sLine.back();
        else if (sLine.rfind("[mem] Polyline", 0) == 0)
            drawn.lines.push_back(sLine.substr(sLine.find(" pen ") + 5));
    }
    return drawn;
}

TEST(CaptchaCtrlTest, TheCodeIsCheckedByItsDigestInAnyCase)
{
    CCaptchaCtrl captcha;
    std::string sTyped = "ABC";
    // Nothing has been painted yet, so there is no code to match; the text is lower-cased all the
    // same.
    EXPECT_FALSE(captcha.Check(sTyped));
    EXPECT_EQ(sTyped, "abc");

    captcha.Seed(11);
    captcha.SetLength(6);
    const TDrawn drawn = Paint(captcha);
    ASSERT_EQ(drawn.sLetters.size(), 6u);
    // Only the lower-case hex digest is kept, never the code.
    const std::string& sAnswer = captcha.GetAnswer();
    // An MD5 digest has 16 bytes, written as 32 hex digits.
    ASSERT_EQ(sAnswer.size(), 32u);
    EXPECT_TRUE(std::all_of(sAnswer.begin(), sAnswer.end(),
        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); }));
    EXPECT_EQ(sAnswer.find(drawn.sLetters), std::string::npos);

    std::string sMixed = drawn.sLetters;
    // Even positions become upper case and odd ones lower, so "abcdef" would turn into "AbCdEf",
    // whatever case the picture showed.
    for (size_t i = 0; i < sMixed.size(); i += 2)
        sMixed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(sMixed[i])));
    for (size_t i = 1; i < sMixed.size(); i += 2)
        sMixed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(sMixed[i])));
    EXPECT_TRUE(captcha.Check(sMixed));
    std::string sLower = drawn.sLetters;
    std::transform(sLower.begin(), sLower.end(), sLower.begin(), [](char c) { return std::tolower(c); });
    // Check has lower-cased sMixed in place, so it now equals the letters in lower case.
    EXPECT_EQ(sMixed, sLower);
    std::string sShort = drawn.sLetters.substr(1);
    EXPECT_FALSE(captcha.Check(sShort));

    // Repaints stretch the same picture; a new length asks for a new code.
    Paint(captcha);
    EXPECT_EQ(captcha.GetAnswer(), sAnswer);
    captcha.SetLength(4);
    // Check writes to its argument, so the const letters are copied first. SetLength has dropped
    // the code, and the old one fails even before the next paint.
    std::string sOld = drawn.sLetters;
    EXPECT_FALSE(captcha.Check(sOld));
    EXPECT_EQ(Paint(captcha).sLetters.size(), 4u);
}

TEST(CaptchaCtrlTest, LettersFontsAndLinesStayInTheirRanges)
{
    static const std::set<std::string> faces = {"Arial", "Arial Black", "Comic Sans MS", "Courier New", "Georgia",
        "Impact", "Lucida Console", "Lucida Sans Unicode", "Microsoft Sans Serif", "Palatino Linotype", "Roman",
        "Script", "Tahoma", "Times New Roman", "Trebuchet MS", "Verdana", "Estrangelo Edessa",
        "Frankling Gothic Medium", "Italic", "Gautami", "Latha", "MV Boli", "Tunga"};
    // Two grids of kLineCount lines in both directions make 2 x 2 x 10 = 40 lines. The resize
    // keeps the first 20 pens and appends 20 of the second kind.
    std::vector<std::string> expectedLines(20, "0/1/#FF0000");
    expectedLines.resize(40, "0/1/#0000FF");
    // The choices are random, so many seeds are tried to reach more of each range than one picture
    // would.
    for (uint32_t uiSeed = 1; uiSeed <= 40; ++uiSeed) {
        CCaptchaCtrl captcha;
        captcha.Seed(uiSeed);
        const TDrawn drawn = Paint(captcha);
        ASSERT_EQ(drawn.sLetters.size(), 6u);
        for (const char c : drawn.sLetters) {
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'y')) << c;
            // Upper-case Z may occur, lower-case z may not.
            EXPECT_EQ(std::string("IiLlOoz").find(c), std::string::npos) << c;
        }
        // Blue lines under the letters, red ones over them.
        EXPECT_EQ(drawn.lines, expectedLines);

        const std::vector<CCaptchaCtrl::TFont>& fonts = captcha.GetFonts();
        ASSERT_EQ(fonts.size(), 6u);
        for (size_t i = 0; i < fonts.size(); ++i) {
            const LOGFONT& font = fonts[i].logFont;
            EXPECT_TRUE(faces.contains(font.lfFaceName)) << font.lfFaceName;
            EXPECT_GE(font.lfHeight, 90);
            EXPECT_LE(font.lfHeight, 119);
            EXPECT_GE(font.lfWeight, 90);
            EXPECT_LE(font.lfWeight, 119);
            // Angles are in tenths of a degree, so 149 is 14.9 degrees. The first letter tilts
            // only to the positive side and the last only to the negative; those between may go
            // either way.
            const int iLow = i == 0 ? 0 : i == 5 ? -149 : -150;
            const int iHigh = i == 0 ? 149 : i == 5 ? 0 : 149;
            for (const LONG iTilt : {font.lfEscapement, font.lfOrientation}) {
                EXPECT_GE(iTilt, iLow) << i;
                EXPECT_LE(iTilt, iHigh) << i;
            }
            EXPECT_EQ(font.lfOutPrecision, 6);
            EXPECT_EQ(font.lfQuality, 4);
            const COLORREF colour = fonts[i].colour;
            // Green and blue share one value and red is 120 higher. With v at most 119, red ends
            // at 239 and cannot overflow its byte.
            const int v = GetGValue(colour);
            EXPECT_LT(v, 120);
            EXPECT_EQ(colour, RGB(static_cast<uint8_t>(v + 120), static_cast<uint8_t>(v), static_cast<uint8_t>(v)));
        }
    }
}

TEST(CaptchaCtrlTest, ASeededCodeMatchesItsPicture)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {40, 40, 240, 110}, nullptr, 0));
    CCaptchaCtrl captcha;
    // Seeding comes before Create because the window may paint as soon as it is shown, and a code
    // drawn by then would not follow the seed.
    captcha.Seed(2024);
    ASSERT_TRUE(captcha.Create(CCaptchaCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {10, 10, 190, 60}, &parent,
        1698));
    QWidget* pWidget = CWindowRecord::Find(captcha.m_hWnd)->m_pWidget;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(parent.m_hWnd)->m_pWidget));
    // The answer stays empty until the first paint, so waiting for it makes sure that a code
    // exists before the grab.
    ASSERT_TRUE(PumpUntil([&] { return !captcha.GetAnswer().empty(); }));
    EXPECT_TRUE(MatchesGolden(pWidget->grab().toImage(), "captcha", {24, 120}));
    parent.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
