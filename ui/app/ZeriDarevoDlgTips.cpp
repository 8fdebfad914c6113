// The tips of the main window's own controls, asked for each time one
// shows.
#include "client/kernel/TranslatedStrings.h"
#include "ui/app/ZeriDarevoDlg.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// The controls that show a tip.
constexpr UINT kTipControls[] = {
    1001, 1002, 1003, 1004, 1047, 1099, 1029, 1030, 1042, 1043, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1079, 1293, 1294};

} // namespace

// Pairs each control with the number of its translated string; string 0 means a known control
// without text, as for 1293. The size is part of the type, so a new row also needs a larger count
// here and in the class.
const std::array<CZeriDarevoDlg::TTipText, 21> CZeriDarevoDlg::kTipTexts = {{
    {1001, 164}, {1002, 165}, {1003, 166}, {1004, 209}, {1029, 167}, {1030, 168}, {1042, 169},
    {1043, 170}, {1047, 210}, {1050, 233}, {1051, 171}, {1052, 172}, {1053, 638}, {1054, 683},
    {1055, 173}, {1056, 235}, {1079, 186}, {1096, 445}, {1099, 640}, {1293, 0}, {1294, 438},
}};

// Gives an empty text both for a control without a row and for a row whose string is 0.
std::string CZeriDarevoDlg::GetTipText(UINT uiControl)
{
    for (const TTipText& tip : kTipTexts)
        if (tip.uiControl == uiControl)
            return tip.uiString != 0 ? LoadTranslatedString(tip.uiString) : std::string();
    return {};
}

void CZeriDarevoDlg::CreateTips()
{
    // If the tip window cannot be created, the main window simply goes without tips. Controls that
    // the dialog does not have are skipped below.
    if (!m_tips.Create(this))
        return;
    m_tips.SetMaxTipWidth(10000);
    m_tips.Activate(true);
    for (const UINT uiControl : kTipControls)
        if (CWnd* pControl = GetDlgItem(uiControl))
            m_tips.AddTextRequestTool(pControl);
}

LRESULT CZeriDarevoDlg::OnToolTipText(NMHDR* pHeader)
{
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pHeader);
    // With this flag idFrom holds a window handle instead of a control number; only such requests
    // are answered.
    if ((pInfo->uFlags & TTF_IDISHWND) == 0)
        return 0;
    const CWnd* pControl = CWnd::FromHandle(static_cast<HWND>(pHeader->idFrom));
    const UINT uiControl = pControl != nullptr ? UINT(pControl->GetDlgCtrlID()) : 0;
    // Has to come before the text is chosen, because the choice reads m_sChargeText. The charge
    // text replaces the table's tip only while the button is enabled.
    if (uiControl == kOffhookButton)
        UpdateChargeTip();
    // Kept in the window, so the text outlives the request.
    m_sTipText = uiControl == kOffhookButton && !m_sChargeText.empty() && pControl->IsWindowEnabled()
        ? m_sChargeText
        : uiControl != 0 ? GetTipText(uiControl) : std::string();
    pInfo->lpszText = m_sTipText.c_str();
    return 0;
}

} // namespace Zeq::Ng
