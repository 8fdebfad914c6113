/*
 * Translates a dialog when it opens and, once a caption is enabled, gives it a band with a bold
 * title. EnableCaption makes room by growing the window and shifting its children; OnEraseBkgnd
 * paints the band and records its rectangle, which OnLButtonDown needs to recognise a press on it.
 * The title font lives from OnInitDialog to OnDestroy.
 */
#include "ui/controls/CaptionDialog.h"

#include <cstring>

#include "desktop/translation/Translator.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CCaptionDialog, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCaptionDialog::CCaptionDialog(UINT uiTemplateId, CWnd* pParent)
    : CDialog(uiTemplateId, pParent)
    // The window colour would vanish on the white band.
    , m_captionTextColor(GetSysColor(COLOR_WINDOWTEXT))
{
}

CCaptionDialog::~CCaptionDialog()
{
    // The window goes while this class's members still exist, because OnDestroy uses the font.
    DestroyWindow();
}

bool CCaptionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    LOGFONT logFont;
    // A negative height asks for a character height of 16 units, not a cell height.
    logFont.lfHeight = -16;
    logFont.lfWeight = FW_BOLD;
    logFont.lfCharSet = 1; // DEFAULT_CHARSET
    std::strncpy(logFont.lfFaceName, "Lucida Sans", LF_FACESIZE - 1);
    m_pCaptionFont = std::make_unique<CFont>();
    m_pCaptionFont->CreateFontIndirect(&logFont);
    return true;
}

void CCaptionDialog::OnDestroy()
{
    Default();
    m_pCaptionFont.reset();
}

void CCaptionDialog::SetCaption(std::string sText)
{
    // After the first call this does nothing, so a later caption replaces the text and keeps the
    // height.
    EnableCaption(kCaptionHeight);
    m_sCaptionText = std::move(sText);
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CCaptionDialog::EnableCaption(int iHeight)
{
    if (m_bCaptionShown)
        return;
    m_bCaptionShown = true;
    m_iCaptionHeight = iHeight;
    if (GetSafeHwnd() == kNoWindow)
        return;
    RECT window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, window.Width(), window.Height() + iHeight, true);
    for (CWnd* pChild = GetWindow(GW_CHILD); pChild != nullptr; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
        RECT rect;
        pChild->GetWindowRect(&rect);
        // A child is moved in its parent's client coordinates, while GetWindowRect gives screen
        // ones. With a band of 54, a control at top 20 goes to 74.
        ScreenToClient(&rect);
        pChild->MoveWindow(rect.left, rect.top + iHeight, rect.Width(), rect.Height(), true);
    }
}

void CCaptionDialog::OnPaint()
{
    // Everything is drawn while the background is erased.
    CPaintDC dc(this);
}

bool CCaptionDialog::OnEraseBkgnd(CDC* pDC)
{
    if (!m_bCaptionShown)
        return Default() != 0;
    RECT client;
    GetClientRect(&client);
    m_rcCaption = client;
    m_rcCaption.bottom = m_iCaptionHeight;
    RECT body = client;
    body.top = m_iCaptionHeight;
    pDC->FillSolidRect(m_rcCaption, m_captionColor);
    pDC->FillSolidRect(body, GetSysColor(COLOR_BTNFACE));
    CFont* pOldFont = pDC->SelectObject(m_pCaptionFont.get());
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_captionTextColor);
    RECT text {0, 0, 0, 0};
    pDC->DrawText(m_sCaptionText, &text, DT_CALCRECT);
    // Centres the measured text in the band: height 54 and text 20 give 27 - 10 = 17.
    const int iTop = m_iCaptionHeight / 2 - text.Height() / 2;
    text = {kTextLeft, iTop, kTextLeft + text.Width(), iTop + text.Height()};
    pDC->DrawText(m_sCaptionText, &text, DT_SINGLELINE);
    pDC->SelectObject(pOldFont);
    return true;
}

void CCaptionDialog::OnLButtonDown(UINT, POINT point)
{
    // The rectangle is empty before the first erase with a band, so no press matches until then.
    // Posing as a title-bar press starts the system's window move.
    if (PtInRect(&m_rcCaption, point))
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    Default();
}

} // namespace Zeq::Ng
