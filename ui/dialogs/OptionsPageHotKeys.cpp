/*
 * Shows the hot keys as rows of a list and lets two buttons act on the current row. The arrays
 * indexed by hot-key id are the data; list texts and button captions are redrawn from them. The
 * buttons write their changes into the arrays at once, so applying has just the main switch left
 * to read. m_iCurrentRow links the list to the buttons and doubles as the array index, which is
 * why handlers check it first.
 */
#include "ui/dialogs/OptionsPageHotKeys.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "ui/dialogs/SetHotkey.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kOptionsPageHotKeysTitle = 1139;
// "Action", "Status", "Hotkey".
constexpr UINT kColumnTexts[] = {225, 226, 227};
constexpr int kColumnHundredths[] = {37, 21, 42};
// By hot-key id.
constexpr UINT kRowTexts[COptionsPageHotKeys::kKeyCount] = {228, 249, 250, 251, 252};
constexpr UINT kEnabledText = 229;
constexpr UINT kDisabledText = 230;
constexpr UINT kDisableButtonText = 231;
constexpr UINT kEnableButtonText = 362;
constexpr int kStatusColumn = 1;
constexpr int kHotkeyColumn = 2;

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageHotKeys, COptionsPage)
ON_BN_CLICKED(COptionsPageHotKeys::kEnableCheck, OnEnableHotkeys)
ON_NOTIFY(LVN_ITEMCHANGED, COptionsPageHotKeys::kKeyList, OnRowChanged)
ON_BN_CLICKED(COptionsPageHotKeys::kToggleButton, OnToggle)
ON_BN_CLICKED(COptionsPageHotKeys::kChangeButton, OnChange)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
END_MESSAGE_MAP()

COptionsPageHotKeys::COptionsPageHotKeys()
    : COptionsPage(IDD)
{
}

// Each share is cut down to whole pixels and the first column takes the remainder, so the columns
// fill the list exactly. For 310 pixels the shares are 114, 65 and 130, together 309; the missing
// pixel makes the first column 115.
std::array<int, 3> COptionsPageHotKeys::ColumnWidths(int iClientWidth)
{
    const double dUnit = iClientWidth / 100.0;
    std::array<int, 3> widths {};
    int iSum = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        widths[i] = static_cast<int>(kColumnHundredths[i] * dUnit);
        iSum += widths[i];
    }
    if (iSum < iClientWidth)
        widths[0] += iClientWidth - iSum;
    return widths;
}

void COptionsPageHotKeys::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kOptionsPageHotKeysTitle, m_title);
    DDX_Control(pDX, kKeyList, m_list);
    DDX_Check(pDX, kEnableCheck, m_iEnableHotkeys);
}

bool COptionsPageHotKeys::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    // Set by hand, since the check's click handler has not run yet when the page opens.
    m_list.EnableWindow(m_iEnableHotkeys != 0);

    RECT client;
    m_list.GetClientRect(&client);
    const std::array<int, 3> widths = ColumnWidths(client.right - client.left);
    for (int i = 0; i < 3; ++i)
        m_list.InsertColumn(i, LoadTranslatedString(kColumnTexts[i]), LVCFMT_LEFT, widths[size_t(i)]);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);

    // Each row goes in at the top, the last first, so the list reads by id.
    for (int i = kKeyCount - 1; i >= 0; --i) {
        const size_t k = size_t(i);
        // Inserting at 0 pushes the earlier rows down, so the new row's other columns are also set
        // at index 0. Row number and hot-key id end up equal, which the handlers rely on.
        m_list.InsertItem(0, LoadTranslatedString(kRowTexts[k]));
        m_list.SetItemText(0, kStatusColumn, LoadTranslatedString(m_aiEnabled[k] != 0 ? kEnabledText : kDisabledText));
        m_list.SetItemText(0, kHotkeyColumn, FormatHotKeyText(m_auiModifiers[k], m_auiVirtualKeys[k]));
    }
    m_list.SetFocus();
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Replaces whatever the caller left in the member, to match the row just selected.
    m_iCurrentRow = 0;
    UpdateButtons();
    // The list has the focus.
    return false;
}

void COptionsPageHotKeys::UpdateButtons()
{
    // The range check comes first and guards the array access. With no valid row the button reads
    // as for a disabled key.
    const bool bRowEnabled = IsValidRow(m_iCurrentRow) && m_aiEnabled[size_t(m_iCurrentRow)] != 0;
    SetDlgItemText(kToggleButton, LoadTranslatedString(bRowEnabled ? kDisableButtonText : kEnableButtonText));
    GetDlgItem(kToggleButton)->EnableWindow(m_iEnableHotkeys != 0);
    GetDlgItem(kChangeButton)->EnableWindow(m_iEnableHotkeys != 0);
}

void COptionsPageHotKeys::OnEnableHotkeys()
{
    // Brings the check's new state into m_iEnableHotkeys, which the lines below read.
    UpdateData(true);
    m_list.EnableWindow(m_iEnableHotkeys != 0);
    if (IsValidRow(m_iCurrentRow))
        m_list.SetItemState(m_iCurrentRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateButtons();
}

void COptionsPageHotKeys::OnRowChanged(NMHDR*, LRESULT*)
{
    // While the selection moves, a notification can arrive with no row selected and the result is
    // -1. The last row is then kept, so the buttons still have a target.
    const int iSelected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (iSelected >= 0)
        m_iCurrentRow = iSelected;
    UpdateButtons();
}

// Changes the stored switch as well as the texts, keeping array, row and button in step. The
// caller must pass a valid row; it is not checked here.
void COptionsPageHotKeys::ShowEnabled(int iRow, bool bEnabled)
{
    m_aiEnabled[size_t(iRow)] = bEnabled ? 1 : 0;
    m_list.SetItemText(iRow, kStatusColumn, LoadTranslatedString(bEnabled ? kEnabledText : kDisabledText));
    SetDlgItemText(kToggleButton, LoadTranslatedString(bEnabled ? kDisableButtonText : kEnableButtonText));
}

void COptionsPageHotKeys::OnToggle()
{
    if (!IsValidRow(m_iCurrentRow))
        return;
    ShowEnabled(m_iCurrentRow, m_aiEnabled[size_t(m_iCurrentRow)] == 0);
}

// The dialog edits copies, so Cancel leaves the arrays alone. Accepting a combination also
// switches the key on, even if it was disabled before.
void COptionsPageHotKeys::OnChange()
{
    if (!IsValidRow(m_iCurrentRow))
        return;
    const size_t k = size_t(m_iCurrentRow);
    CSetHotkey dialog(this);
    dialog.m_uiVirtualKeyCode = m_auiVirtualKeys[k];
    dialog.m_uiModifiers = m_auiModifiers[k];
    if (dialog.DoModal() != IDOK || !IsValidRow(m_iCurrentRow))
        return;
    m_auiVirtualKeys[k] = dialog.m_uiVirtualKeyCode;
    m_auiModifiers[k] = dialog.m_uiModifiers;
    m_list.SetItemText(m_iCurrentRow, kHotkeyColumn, dialog.m_sText);
    // A cleared combination registers nothing, so the row says so.
    ShowEnabled(m_iCurrentRow, dialog.m_uiVirtualKeyCode != 0);
}

LRESULT COptionsPageHotKeys::OnApply(WPARAM, LPARAM)
{
    UpdateData(true);
    return 0;
}

} // namespace Zeq::Ng
