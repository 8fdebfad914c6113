/*
 * Shows a dial pad and passes its keys to the host, once as a key press and once as text for the
 * dial number. One table of controls drives both their creation and the tooltips. KeyOf and TipOf
 * work out the character and the tip from the control id alone, so the order of the ids carries
 * meaning. Typed keys are offered to the host before the dialog handles them.
 */
#include "ui/panes/ChildDlgNumpad.h"

#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

struct TNumpadControl
{
    int32_t iKind;
    const char* pszId;
    UINT uiControl;
};

constexpr int32_t kButtonKind = 1;
// The ids follow the keys: 1003 is 0, 1004 to 1012 are 1 to 9, then asterisk and hash. The info
// control is not of the button kind and gets no tip.
constexpr TNumpadControl kControls[] = {
    {15, "numpad.info", 1382}, {kButtonKind, "numpad.1", 1004}, {kButtonKind, "numpad.2", 1005},
    {kButtonKind, "numpad.3", 1006}, {kButtonKind, "numpad.4", 1007}, {kButtonKind, "numpad.5", 1008},
    {kButtonKind, "numpad.6", 1009}, {kButtonKind, "numpad.7", 1010}, {kButtonKind, "numpad.8", 1011},
    {kButtonKind, "numpad.9", 1012}, {kButtonKind, "numpad.0", 1003}, {kButtonKind, "numpad.asterisk", 1013},
    {kButtonKind, "numpad.hash", 1014},
};

} // namespace

BEGIN_MESSAGE_MAP(CChildDlgNumpad, CSkinDialog)
ON_COMMAND_RANGE(kFirstKeyId, kLastKeyId, OnKey)
ON_WM_CLOSE()
{WM_NOTIFY, TTN_NEEDTEXT, 0, 0xFFFFFFFFu, ZD_MAP_CALL(return self.OnToolTipText(reinterpret_cast<NMHDR*>(lParam)))},
END_MESSAGE_MAP()

CChildDlgNumpad::CChildDlgNumpad(INumpadHost& host, CWnd* pParent)
    : CSkinDialog(kTemplateId, false, pParent)
    , m_host(host)
{
}

char CChildDlgNumpad::KeyOf(UINT uiId)
{
    if (uiId < kFirstKeyId || uiId > kLastKeyId)
        return 0;
    const UINT uiKey = uiId - kFirstKeyId;
    // Offsets 0 to 9 are the digits, so an offset of 7 gives '7'. Offset 10 is the asterisk and
    // what remains is the hash.
    if (uiKey < 10)
        return static_cast<char>('0' + uiKey);
    return uiKey == 10 ? '*' : '#';
}

bool CChildDlgNumpad::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // The first control that cannot be created ends the setup, before the tooltips exist.
    for (const TNumpadControl& control : kControls)
        if (CreateSkinControl(control.iKind, control.pszId, control.uiControl) == nullptr)
            return false;
    m_tooltips.Create(this);
    m_tooltips.SetMaxTipWidth(10000);
    for (const TNumpadControl& control : kControls)
        if (control.iKind == kButtonKind)
            if (CWnd* pKey = GetDlgItem(control.uiControl))
                m_tooltips.AddTextRequestTool(pKey);
    m_tooltips.Activate(true);
    return true;
}

std::string CChildDlgNumpad::TipOf(UINT uiId)
{
    // "The '0' digit", "The '1' digit" … "The '9' digit", the asterisk and
    // the hash.
    if (uiId == 1003)
        return LoadTranslatedString(214);
    if (uiId < 1004 || uiId > kLastKeyId)
        return {};
    // Id 1004 gives text 257 and 1014 gives 267. The text for zero lies outside this run, hence
    // its own branch above.
    return LoadTranslatedString(257 + (uiId - 1004));
}

LRESULT CChildDlgNumpad::OnToolTipText(NMHDR* pHeader)
{
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pHeader);
    // With this flag idFrom holds a window handle, which FromHandle needs. Without it the value
    // would be a control id.
    if ((pInfo->uFlags & TTF_IDISHWND) == 0)
        return 0;
    const CWnd* pKey = CWnd::FromHandle(static_cast<HWND>(pHeader->idFrom));
    // Kept in a member because lpszText points into it after the handler returns. The next request
    // replaces it.
    m_sTip = pKey != nullptr ? TipOf(pKey->GetDlgCtrlID()) : std::string();
    pInfo->lpszText = m_sTip.c_str();
    return 0;
}

bool CChildDlgNumpad::PreTranslateMessage(MSG* pMsg)
{
    // Digits typed on the pad go to the dial field as the window's own.
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR) && m_host.TranslateShortcutKey(pMsg))
        return true;
    return CSkinDialog::PreTranslateMessage(pMsg);
}

void CChildDlgNumpad::OnKey(UINT uiId)
{
    const char cKey = KeyOf(uiId);
    if (cKey == 0)
        return;
    m_host.PressDialKey(cKey);
    m_host.AppendToDialNumber(std::string(1, cKey));
}

} // namespace Zeq::Ng
