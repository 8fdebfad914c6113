/*
 * Runs a modal box that takes its size and outline from a picture, paints the version over it and
 * watches what is typed. OnInitDialog loads the picture and builds the text that OnPaint then
 * draws. Characters are caught in PreTranslateMessage and gathered in m_sTyped, which is emptied
 * by a match, by a pause reported through OnTimer or by a new opening. A left click ends the box
 * with IDOK.
 */
#include "ui/dialogs/AboutDlg.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "desktop/translation/Translator.h"
#include "platform/ui/Dc.h"
#include "platform/ui/PaintDc.h"
#include "ui/controls/FaderWnd.h"
#include "ui/controls/MyHyperLink.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr BYTE kOpaque = 255;

// std::ranges::equal also compares lengths, so a longer text that merely contains the word does
// not match. The casts are needed because std::tolower is undefined for negative char values.
bool SameWord(std::string_view sTyped, std::string_view sWord)
{
    return std::ranges::equal(sTyped, sWord, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

bool CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    // Each opening starts a new word.
    m_sTyped.clear();
    if (const HBITMAP hPicture = LoadSplash()) {
        m_splash.Attach(hPicture);
        BITMAP info {};
        m_splash.GetBitmap(&info);
        SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
        if (const HRGN hRegion = CreateRegionFromBitmap(hPicture, kMagenta, 0))
            SetWindowRgn(hRegion, true);
    }
    CFileVersionST& version = CFileVersionST::GetInstance();
    std::string sProduct;
    version.GetProductVersion(sProduct);
    m_sVersion = sProduct + " " + version.GetSpecialBuild();
    return true;
}

// The skin's picture wins; the built-in one is read only when the skin gives none. On null the box
// is neither resized nor shaped, and OnPaint draws nothing, not even the version.
HBITMAP CAboutDlg::LoadSplash()
{
    HBITMAP hPicture = nullptr;
    if (SkinDocument::GetInstance().LoadSkinImage("Splash.bmp", &hPicture))
        return hPicture;
    std::vector<uint8_t> bytes;
    return LoadResourceBytes(kSplashBitmap, TResourceId {2, {}}, bytes)
        ? LoadBitmapFromMemory(bytes.data(), bytes.size())
        : nullptr;
}

void CAboutDlg::OnPaint()
{
    CPaintDC dc(this);
    if (m_splash.GetSafeHandle() == nullptr)
        return;
    BITMAP info {};
    m_splash.GetBitmap(&info);
    RECT client {};
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    memory.SelectObject(&m_splash);
    dc.SetStretchBltMode(COLORONCOLOR);
    dc.StretchBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    dc.SelectObject(GetStockObject(ANSI_VAR_FONT));
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(10, 10, m_sVersion);
}

void CAboutDlg::OnLButtonDown(UINT, POINT)
{
    CFaderWnd::Start(this, kFadeMs, kOpaque);
    EndDialog(IDOK);
}

bool CAboutDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_CHAR)
        OnCharacter(static_cast<char32_t>(pMsg->wParam));
    return CDialog::PreTranslateMessage(pMsg);
}

// A character that does not complete the word restarts the pause, even one dropped at the cap.
// With kResetMs at 1000, "devel" and then "oper" 999 ms later match, while after 1000 ms only
// "oper" is left. A match returns with the timer stopped, since the emptied text needs no reset.
void CAboutDlg::OnCharacter(char32_t character)
{
    KillTimer(kResetTimer);
    if (m_sTyped.size() < kMaxTyped) {
        // The word is ASCII; any other character only spoils the match.
        m_sTyped.push_back(character < 0x80 ? static_cast<char>(character) : '\x7f');
    }
    if (SameWord(m_sTyped, kPageWord)) {
        m_sTyped.clear();
        OpenUrlWithLanguageCode(GetWwwUrl());
        return;
    }
    SetTimer(kResetTimer, kResetMs);
}

void CAboutDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId != kResetTimer)
        return;
    KillTimer(kResetTimer);
    m_sTyped.clear();
}

} // namespace Zeq::Ng
