/*
 * Adds three optional buttons to a wizard and renames its standard ones. The public Show methods
 * differ only in the id, string and rectangle they hand to ShowExtraButton.
 */
#include "ui/controls/MyPropertySheet.h"

#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

void CMyPropertySheet::ShowResendButton(bool bShow)
{
    ShowExtraButton(m_resend, kResendId, 926, RECT {10, 265, 105, 288}, bShow);
}

void CMyPropertySheet::ShowHaveCodeButton(bool bShow)
{
    ShowExtraButton(m_haveCode, kHaveCodeId, 927, RECT {10, 265, 196, 288}, bShow);
}

void CMyPropertySheet::ShowHelpButton(bool bShow)
{
    ShowExtraButton(m_help, kHelpId, 947, RECT {105, 265, 180, 288}, bShow);
}

void CMyPropertySheet::ShowExtraButton(CButton& button, UINT uiId, UINT uiStringId, const RECT& rect, bool bShow)
{
    // A call before the window exists is dropped, not remembered, so it must be repeated later.
    if (GetSafeHwnd() == kNoWindow)
        return;
    if (button.GetSafeHwnd() != kNoWindow) {
        button.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
        return;
    }
    // Hiding a button that was never made creates nothing.
    if (bShow && button.Create("Button", LoadTranslatedString(uiStringId), WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect,
                     this, uiId))
        button.SetFont(GetFont(), true);
}

void CMyPropertySheet::SetButtonText(UINT uiId, std::string_view sText)
{
    if (CWnd* pButton = GetSafeHwnd() != kNoWindow ? GetDlgItem(uiId) : nullptr)
        pButton->SetWindowText(sText);
}

} // namespace Zeq::Ng
