/*
 * Implements the wizard pages that run no audio test, so they leave the base's empty StopWork in
 * place. The welcome and finish pages give their rich-text helpers the dialog font at
 * initialisation and draw with them on each WM_PAINT, while the no-audio page just adds a close
 * button of its own.
 */
#include "ui/dialogs/AudioWizardSimplePages.h"

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/PaintDc.h"
#include "ui/dialogs/DialogItemPlace.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CAudioWizardWelcomeDlg, CAudioWizardPage)
ON_WM_PAINT()
END_MESSAGE_MAP()

CAudioWizardWelcomeDlg::CAudioWizardWelcomeDlg(CWnd* pParent)
    : CAudioWizardPage(IDD, pParent)
{
}

bool CAudioWizardWelcomeDlg::OnInitDialog()
{
    CAudioWizardPage::OnInitDialog();
    m_nextHtml.SetFont(GetFont());
    m_checkHtml.SetFont(GetFont());
    return true;
}

void CAudioWizardWelcomeDlg::OnPaint()
{
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(GetFont());
    DrawHint(dc, m_nextHtml, kNextHintArea, kNextHint);
    DrawHint(dc, m_checkHtml, kCheckHintArea, kCheckHint);
    dc.SelectObject(pOldFont);
}

// Button 1703 joins the base's button 1021: both reach OnCloseButton and end the dialog with IDOK.
BEGIN_MESSAGE_MAP(CAudioWizardNoAudioWelcome, CAudioWizardPage)
ON_BN_CLICKED(kNoAudioCloseButton, OnCloseButton)
END_MESSAGE_MAP()

CAudioWizardNoAudioWelcome::CAudioWizardNoAudioWelcome(CWnd* pParent)
    : CAudioWizardPage(IDD, pParent)
{
}

BEGIN_MESSAGE_MAP(CAudioWizardFinishDlg, CAudioWizardPage)
ON_WM_PAINT()
END_MESSAGE_MAP()

CAudioWizardFinishDlg::CAudioWizardFinishDlg(CWnd* pParent)
    : CAudioWizardPage(IDD, pParent)
{
}

bool CAudioWizardFinishDlg::OnInitDialog()
{
    CAudioWizardPage::OnInitDialog();
    m_html.SetFont(GetFont());
    // The product name is filled into the translated string at run time.
    SetDlgItemText(kTunedText, FormatTranslatedString(kTunedString, GetProductName()));
    return true;
}

void CAudioWizardFinishDlg::SetHtmlText(const std::string& sText)
{
    m_sHtml = sText;
    // The text may be set before the window exists; it is stored, and the first paint shows it.
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CAudioWizardFinishDlg::OnPaint()
{
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(GetFont());
    RECT area = ItemClientRect(*this, kHintArea);
    // Draws the text stored by SetHtmlText directly, since DrawHint takes only the number of a
    // translated string.
    m_html.DrawHtml(dc, m_sHtml, &area, 0);
    dc.SelectObject(pOldFont);
}

} // namespace Zeq::Ng
