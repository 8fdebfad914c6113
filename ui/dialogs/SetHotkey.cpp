/*
 * Lets the user edit a key combination and converts its modifiers between the caller's bit order
 * and the hot-key field's. OnInitDialog fills the field from the public members, and OnOK alone
 * writes them back, both through ExchangeAltShiftBits. FormatHotKeyText is independent of the
 * dialog and expects the caller's order.
 */
#include "ui/dialogs/SetHotkey.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/session/GlobalHotkeys.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kCaptionText = 208;

} // namespace

uint16_t ExchangeAltShiftBits(uint16_t uiModifiers)
{
    if (uiModifiers > 15)
        return uiModifiers;
    const uint16_t uiKept = uiModifiers & static_cast<uint16_t>(~(MOD_ALT | MOD_SHIFT));
    // Alt + Control is 3: Control's 2 is kept and Alt becomes 4, giving 6; a second pass turns 6
    // back into 3.
    return uiKept | ((uiModifiers & MOD_ALT) != 0 ? MOD_SHIFT : 0) | ((uiModifiers & MOD_SHIFT) != 0 ? MOD_ALT : 0);
}

std::string FormatHotKeyText(uint16_t uiModifiers, uint16_t uiVirtualKey)
{
    std::string sText;
    if ((uiModifiers & MOD_CONTROL) != 0)
        sText += "CTRL + ";
    if ((uiModifiers & MOD_ALT) != 0)
        sText += "ALT + ";
    if ((uiModifiers & MOD_SHIFT) != 0)
        sText += "SHIFT + ";
    // The Windows key's bit adds no text: modifiers 10 with F12 give "CTRL + F12".
    return sText + CHotKeyCtrl::GetKeyName(uiVirtualKey);
}

CSetHotkey::CSetHotkey(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

void CSetHotkey::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kHotKeyField, m_hotKey);
}

bool CSetHotkey::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(LoadTranslatedString(kCaptionText));
    if (IApplicationServices* pApp = GetApplicationServices())
        pApp->SetDialogIcons(*this);
    m_hotKey.SetHotKey(m_uiVirtualKeyCode, ExchangeAltShiftBits(m_uiModifiers));
    GetTranslator().TranslateWindow(this, false);
    return true;
}

void CSetHotkey::OnOK()
{
    UpdateData(true);
    uint16_t uiModifiers = 0;
    // The key code goes straight to its member, but the modifiers need a local first, being still
    // in the field's bit order.
    m_hotKey.GetHotKey(m_uiVirtualKeyCode, uiModifiers);
    m_uiModifiers = ExchangeAltShiftBits(uiModifiers);
    // The control's names ("Ctrl + Alt + K"): a changed row reads so until
    // the sheet opens again in the page's own style.
    m_sText = m_hotKey.GetHotKeyName();
    EndDialog(IDOK);
}

} // namespace Zeq::Ng
