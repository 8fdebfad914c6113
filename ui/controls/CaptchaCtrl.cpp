/*
 * Shows a picture of random letters and checks typed text against them. An empty m_sAnswer means
 * that a code is due: the next paint makes letters, fonts and picture, then replaces the letters
 * with their MD5 text. Later paints only stretch the stored picture, and Check compares hashes.
 * SetLength empties the answer to ask for a new code, so Check fails until the control has
 * painted.
 */
#include "ui/controls/CaptchaCtrl.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "util/Random.h"
#include "util/SecureRandom.h"
#include "util/StringHelpers.h"
#include "util/md5/MD5Checksum.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Faces the system lacks are mapped to ones it has.
constexpr const char* kFaces[] = {"Arial", "Arial Black", "Comic Sans MS", "Courier New", "Georgia", "Impact",
    "Lucida Console", "Lucida Sans Unicode", "Microsoft Sans Serif", "Palatino Linotype", "Roman", "Script",
    "Tahoma", "Times New Roman", "Trebuchet MS", "Verdana", "Estrangelo Edessa", "Frankling Gothic Medium",
    "Italic", "Gautami", "Latha", "MV Boli", "Tunga"};
constexpr int kFaceCount = static_cast<int>(std::size(kFaces));
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr int kCharacterGap = 5;

uint32_t SecureSeed()
{
    uint32_t uiSeed = 0;
    // Falls back to the steady clock when no secure random bytes can be had, so there is a seed in
    // either case.
    if (!GetSecureRandomBytes(&uiSeed, sizeof uiSeed))
        uiSeed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return uiSeed;
}

// Changes only ASCII letters, whatever the locale. Check and DrawPicture both use it before
// hashing, so their hashes agree.
void ToLower(std::string& sText)
{
    std::transform(sText.begin(), sText.end(), sText.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

} // namespace

BEGIN_MESSAGE_MAP(CCaptchaCtrl, CWnd)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCaptchaCtrl::CCaptchaCtrl()
    : CCustomCtrl(kClassName)
    , m_random(SecureSeed())
{
}

CCaptchaCtrl::~CCaptchaCtrl() = default;

int CCaptchaCtrl::Rand()
{
    // The result runs from 0 to kRandomMax, both included.
    return static_cast<int>(m_random() % (kRandomMax + 1u));
}

void CCaptchaCtrl::SetLength(int iLength)
{
    m_iLength = iLength;
    m_sAnswer.clear();
    if (GetSafeHwnd() != kNoWindow)
        Invalidate(true);
}

bool CCaptchaCtrl::Check(std::string& sTyped) const
{
    // Lowers the caller's own string in place, so case does not matter and the caller sees the
    // changed text.
    ToLower(sTyped);
    return !m_sAnswer.empty() && m_sAnswer == Md5TextOfString(sTyped);
}

// Makes one font for each letter of the answer and appends it, so m_fonts must be empty and
// m_sAnswer must still hold the letters.
void CCaptchaCtrl::MakeFonts()
{
    const size_t uiLast = m_sAnswer.size() - 1;
    for (size_t i = 0; i < m_sAnswer.size(); ++i) {
        TFont font;
        LOGFONT& logFont = font.logFont;
        std::strncpy(logFont.lfFaceName, kFaces[Rand() % kFaceCount], LF_FACESIZE - 1);
        logFont.lfHeight = Rand() % 30 + 90;
        logFont.lfWeight = Rand() % 30 + 90;
        // The first character leans one way only, the last the other way.
        auto lean = [&] {
            // Angles are in tenths of a degree: 0 to 14.9 for the first character, -14.9 to 0 for
            // the last, -15 to 14.9 between.
            if (i == 0)
                return Rand() % 150;
            if (i == uiLast)
                return (-Rand()) % 150;
            return Rand() % 300 - 150;
        };
        logFont.lfOrientation = lean();
        logFont.lfEscapement = lean();
        logFont.lfOutPrecision = OUT_RASTER_PRECIS;
        logFont.lfQuality = ANTIALIASED_QUALITY;
        // Red is 120 above equal green and blue, so the letters come out reddish: v = 50 gives
        // (170, 50, 50).
        const int v = Rand() % 120;
        font.colour = RGB(static_cast<uint8_t>(v + 120), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
        m_fonts.push_back(font);
    }
}

void CCaptchaCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    Draw(dc, client);
}

void CCaptchaCtrl::Draw(CDC& dc, const RECT& client)
{
    if (m_sAnswer.empty()) {
        m_fonts.clear();
        m_picture.Release();
        m_sAnswer = MakeRandomLetters(m_iLength, "oOlLiI", [this] { return Rand(); });
        MakeFonts();
        // Only a code made now is drawn: once hashed there are no letters.
        DrawPicture(dc);
    }
    // The picture keeps its own size and is fitted to the client area, so resizing needs no new
    // code.
    m_picture.DrawStretched(&dc, client);
    dc.Draw3dRect(client, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

void CCaptchaCtrl::PlaceCharacter(CDC& dc, size_t i, int x, RECT& rect, CFont& font)
{
    font.DeleteObject();
    font.CreateFontIndirect(&m_fonts[i].logFont);
    dc.SelectObject(&font);
    dc.SetTextColor(m_fonts[i].colour);
    rect = {x, 0, x, 0};
    // DT_CALCRECT only measures, widening rect from (x, 0). Both passes of DrawPicture place
    // letters through here and so get the same positions.
    dc.DrawText(std::string_view(&m_sAnswer[i], 1), &rect, DT_CALCRECT | DT_SINGLELINE);
}

void CCaptchaCtrl::DrawPicture(CDC& paint)
{
    CDC dc;
    if (!dc.CreateCompatibleDC(&paint))
        return;
    int x = 0;
    int h = 0;
    RECT rect;
    CFont font;
    for (size_t i = 0; i < m_sAnswer.size(); ++i) {
        PlaceCharacter(dc, i, x, rect, font);
        // Letters 40 and 50 wide start at 0 and 45 and leave x at 100, the picture's width, with a
        // gap after the last one too.
        x += rect.Width() + kCharacterGap;
        h = std::max(h, static_cast<int>(rect.Height()));
    }
    const RECT area {0, 0, x, h};
    CBitmap bitmap;
    // Made from the paint context, because a new memory context holds a monochrome bitmap and
    // would give no colours.
    bitmap.CreateCompatibleBitmap(&paint, x, h);
    CBitmap* pOldBitmap = dc.SelectObject(&bitmap);
    dc.FillSolidRect(area, RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);

    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* pOldPen = dc.SelectObject(&blue);
    // These blue lines lie under the letters; the red ones drawn after the letters cross over
    // them.
    DrawLines(dc, area, true);
    DrawLines(dc, area, false);
    x = 0;
    for (size_t i = 0; i < m_sAnswer.size(); ++i) {
        PlaceCharacter(dc, i, x, rect, font);
        dc.DrawText(std::string_view(&m_sAnswer[i], 1), &rect, DT_SINGLELINE | DT_NOCLIP);
        x += rect.Width() + kCharacterGap;
    }
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    dc.SelectObject(&red);
    DrawLines(dc, area, true);
    DrawLines(dc, area, false);
    // The pens and the bitmap must be out of the context before they are used elsewhere or
    // destroyed.
    dc.SelectObject(pOldPen);
    dc.SelectObject(pOldBitmap);

    m_picture.LoadFromBitmap(bitmap);
    // Has to come after the last drawing, which reads the letters from m_sAnswer.
    ToLower(m_sAnswer);
    m_sAnswer = Md5TextOfString(m_sAnswer);
}

void CCaptchaCtrl::DrawLines(CDC& dc, const RECT& area, bool bHorizontal)
{
    // One band more than there are lines keeps the last line inside. If kLineCount were 4, a
    // height of 100 would give bands of 20, the first line at 10 to 29 and the last at 70 to 89.
    const int iBand = (bHorizontal ? area.Height() : area.Width()) / (kLineCount + 1);
    for (int i = 0; i < kLineCount; ++i) {
        // A picture too small for bands has no room for lines.
        const int c = i * iBand + iBand / 2 + (iBand > 0 ? Rand() % iBand : 0);
        if (bHorizontal) {
            dc.MoveTo(0, c);
            dc.LineTo(area.right, c);
        } else {
            dc.MoveTo(c, 0);
            dc.LineTo(c, area.bottom);
        }
    }
}

void CCaptchaCtrl::OnDestroy()
{
    // Only the picture goes; the answer stays, so Check still works after the window is destroyed.
    m_picture.Release();
    Default();
}

} // namespace Zeq::Ng
