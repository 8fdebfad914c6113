/*
 * Paints the texts of the wizard's first and last pages as HTML and keeps the first page's choice
 * between a new and an existing user. Initialisation gives the HTML drawer the dialog's font and
 * translates the window; each paint then builds its text afresh. The stored choice is the one
 * callers read, and the radio buttons only mirror it. On the last page the mouse handlers ask the
 * same drawer that painted the links.
 */
#include "ui/dialogs/GettingStartedPages.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/PaintDc.h"
#include "ui/app/base/RegistrationAnswer.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int kTextMargin = 10;

void DrawPageHtml(CWnd& page, CHtmlDraw& html, const std::string& sText)
{
    CPaintDC dc(&page);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(page.GetFont());
    RECT area = WizardTextArea(page);
    html.DrawHtml(dc, sText, &area, 0);
    // Puts the old font back before the device context ends, so that the page's font is not left
    // selected in it.
    dc.SelectObject(pOldFont);
}

} // namespace

RECT WizardTextArea(CWnd& page)
{
    RECT area;
    page.GetClientRect(&area);
    area.left += kTextMargin;
    area.top += kTextMargin;
    area.right -= kTextMargin;
    area.bottom -= kTextMargin;
    return area;
}

BEGIN_MESSAGE_MAP(CGettingStartedIntroductionDlg, CChildDialog)
ON_COMMAND_RANGE(kNewUserButton, kExistingUserButton, OnChoice)
ON_WM_PAINT()
END_MESSAGE_MAP()

CGettingStartedIntroductionDlg::CGettingStartedIntroductionDlg(CWnd* pParent)
    : CChildDialog(IDD, pParent)
{
}

void CGettingStartedIntroductionDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, kNewUserButton, m_buttons[0]);
    DDX_Control(pDX, kExistingUserButton, m_buttons[1]);
}

bool CGettingStartedIntroductionDlg::OnInitDialog()
{
    CChildDialog::OnInitDialog();
    m_html.SetFont(GetFont());
    Choose(kNewUser);
    // With registration closed there is no new user to choose, so the page starts as an existing
    // user's.
    if (IsRegistrationClosed())
        HideChoice();
    GetTranslator().TranslateWindow(this, false);
    return true;
}

void CGettingStartedIntroductionDlg::Choose(int iChoice)
{
    m_iChoice = iChoice;
    // Without a window there are no buttons to check, and only the stored choice changes.
    if (GetSafeHwnd() == kNoWindow)
        return;
    // Sets both buttons, so that checking one clears the other.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i].SetCheck(static_cast<int>(i) == iChoice);
}

void CGettingStartedIntroductionDlg::HideChoice()
{
    m_bChoiceHidden = true;
    Choose(kExistingUser);
    if (GetSafeHwnd() == kNoWindow)
        return;
    for (UINT uiId : kChoiceControls) {
        // A control the dialog does not have is passed over.
        if (CWnd* pControl = GetDlgItem(uiId))
            pControl->ShowWindow(SW_HIDE);
    }
}

void CGettingStartedIntroductionDlg::OnChoice(UINT uiId)
{
    // Relies on the two button ids being consecutive and in the order of the choices: 1696 - 1695
    // = 1, the existing user.
    if (!m_bChoiceHidden)
        Choose(static_cast<int>(uiId - kNewUserButton));
}

void CGettingStartedIntroductionDlg::OnPaint()
{
    const std::string sProduct = GetProductName();
    DrawPageHtml(*this, m_html, FormatTranslatedString(kWelcomeString, sProduct, sProduct));
}

BEGIN_MESSAGE_MAP(CGettingStartedFinished, CChildDialog)
ON_WM_PAINT()
ON_WM_SETCURSOR()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CGettingStartedFinished::CGettingStartedFinished(CWnd* pParent)
    : CChildDialog(IDD, pParent)
{
}

bool CGettingStartedFinished::OnInitDialog()
{
    CChildDialog::OnInitDialog();
    m_html.SetFont(GetFont());
    GetTranslator().TranslateWindow(this, false);
    return true;
}

void CGettingStartedFinished::OnPaint()
{
    const std::string sProduct = GetProductName();
    DrawPageHtml(*this, m_html,
        FormatTranslatedString(kClosingString, sProduct, sProduct, sProduct, GetWwwUrl() + "/smsrates"));
}

bool CGettingStartedFinished::OnSetCursor(CWnd*, UINT, UINT)
{
    // Returning true keeps the hand; otherwise the default handling would set its own cursor over
    // it.
    if (m_html.HitTestCursor(*this, nullptr)) {
        SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    return Default() != 0;
}

void CGettingStartedFinished::OnLButtonUp(UINT, POINT point)
{
    m_html.ClickLink(point, true);
    Default();
}

} // namespace Zeq::Ng
