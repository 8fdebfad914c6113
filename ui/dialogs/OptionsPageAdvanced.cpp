/*
 * Runs the advanced page of the options: it binds the controls to members, completes their texts
 * and reads them back on apply. The base class's OnInitDialog comes first, then translation, then
 * the texts that carry the product name. While the page is open, two handlers keep m_iShowMostUsed
 * and m_iChatStyle in step with the controls. The apply message reads all the bound fields again
 * and turns the chosen chat style into text.
 */
#include "ui/dialogs/OptionsPageAdvanced.h"

#include "client/kernel/TextFormat.h"
#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "ui/dialogs/OptionsPageParts.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kTitle = 1230;
constexpr UINT kGroupLabels[] = {1105, 1106, 1107};
constexpr UINT kSeparators[] = {1221, 1220};
constexpr UINT kCalltoText = 386;
constexpr UINT kDefaultStyleText = 394;
constexpr UINT kIrcStyleText = 395;

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageAdvanced, COptionsPage)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
ON_BN_CLICKED(COptionsPageAdvanced::kShowMostUsedCheck, OnShowMostUsed)
ON_CBN_SELCHANGE(COptionsPageAdvanced::kChatStyleCombo, OnChatStyleChanged)
END_MESSAGE_MAP()

COptionsPageAdvanced::COptionsPageAdvanced()
    : COptionsPage(IDD)
{
}

void COptionsPageAdvanced::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kTitle, m_title);
    BindGroupLabels(pDX, m_groupLabels, kGroupLabels);
    for (size_t i = 0; i < m_separators.size(); ++i)
        DDX_Control(pDX, kSeparators[i], m_separators[i]);
    DDX_Control(pDX, kChatStyleCombo, m_chatStyles);
    // Reset only when reading from the controls, so the mark ExchangeNumber is given starts clean
    // on each read and filling the controls leaves it alone.
    if (pDX->m_bSaveAndValidate)
        m_uiUnreadField = 0;
    DDX_Check(pDX, kStartupCheck, m_iStartupOnWindows);
    DDX_Check(pDX, kUpdatesCheck, m_iStartupUpdates);
    DDX_Check(pDX, kChatShowTimeCheck, m_iChatShowTime);
    DDX_Check(pDX, kChatPopupCheck, m_iChatPopup);
    DDX_Check(pDX, kCalltoCheck, m_iCalltoAssociated);
    DDX_Check(pDX, kWinampCheck, m_iOtherWinamp);
    DDX_Check(pDX, kBrowserPluginCheck, m_iBrowserPlugin);
    DDX_Check(pDX, kAutoPhonebookCheck, m_iAutoPhonebook);
    DDX_Check(pDX, kShowMostUsedCheck, m_iShowMostUsed);
    ExchangeNumber(pDX, kMostUsedCountEdit, m_iMaxMostUsed, m_uiUnreadField);
}

bool COptionsPageAdvanced::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    // Translation must come before the product name is put in, because the start-up check box's
    // current text serves as the format for its final one.
    GetTranslator().TranslateWindow(this, false);
    SetGroupLabelsBold(m_groupLabels);
    const std::string sProduct = GetProductName();
    SetDlgItemText(kStartupCheck, FormatTextWith(GetDlgItemText(kStartupCheck), sProduct));
    SetDlgItemText(kCalltoCheck, FormatTranslatedString(kCalltoText, sProduct));
    // The check box is hidden but still exists, so the exchange above goes on carrying its value.
    GetDlgItem(kBrowserPluginCheck)->ShowWindow(SW_HIDE);
    m_chatStyles.ResetContent();
    // Each entry carries its style number as item data, 0 for the default style and 1 for the
    // other; OnApply reads this number and not the entry's position.
    m_chatStyles.SetItemData(m_chatStyles.AddString(FormatTranslatedString(kDefaultStyleText, sProduct)), 0);
    m_chatStyles.SetItemData(m_chatStyles.AddString(LoadTranslatedString(kIrcStyleText)), 1);
    m_chatStyles.SetCurSel(m_iChatStyle);
    for (const UINT uiId : {kShowMostUsedCheck, kMostUsedCountEdit, kMostUsedCountLabel})
        GetDlgItem(uiId)->ShowWindow(SW_SHOW);
    // Needed once here because the click handler runs only when the user changes the check box.
    EnableMostUsedCount();
    return true;
}

void COptionsPageAdvanced::EnableMostUsedCount()
{
    for (const UINT uiId : {kMostUsedCountEdit, kMostUsedCountLabel})
        GetDlgItem(uiId)->EnableWindow(m_iShowMostUsed != 0);
}

void COptionsPageAdvanced::OnShowMostUsed()
{
    // Reads this one check box directly, so a click does not pull the other fields, such as a
    // half-typed number, into their members.
    m_iShowMostUsed = IsDlgButtonChecked(*this, kShowMostUsedCheck);
    EnableMostUsedCount();
}

void COptionsPageAdvanced::OnChatStyleChanged()
{
    m_iChatStyle = m_chatStyles.GetCurSel();
}

LRESULT COptionsPageAdvanced::OnApply(WPARAM, LPARAM)
{
    UpdateData(true);
    const int iSelected = m_chatStyles.GetCurSel();
    // With nothing selected the index is negative and the earlier text stays; otherwise the entry
    // with item data 1 gives the text "1".
    if (iSelected >= 0)
        m_sChatStyleText = FormatTextWith("%d", int(m_chatStyles.GetItemData(iSelected)));
    return 0;
}

} // namespace Zeq::Ng
