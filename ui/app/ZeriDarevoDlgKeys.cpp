// The main window's global hot keys: their table in the profile, their
// registration, and what each does when pressed in any program.
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include <algorithm>
#include <cctype>

#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/session/GlobalHotkeys.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// Control id of the dial field, which holds the number being dialled; typed keys, remote keys and
// hot key 0 all change it through SetDialNumber.
constexpr UINT kDialField = 1096;
// Counted before the line is cut and the blanks go, so a spaced-out text can yield fewer
// characters than this.
constexpr size_t kMaxSelectionChars = 128;
constexpr const char* kHangupReason = "Hangup Hotkey pressed";
constexpr UINT kOffhookButton = 1029;
constexpr UINT kOnhookButton = 1030;

// Edits, combo boxes and lists type for themselves.
bool IsTypingWindow(HWND hWnd)
{
    // The name is put in lower case and searched for parts, so "ComboBox" counts as well as
    // "Edit". The lambda takes unsigned char because std::tolower is undefined for negative
    // values.
    std::string sClass = GetClassName(hWnd);
    std::transform(sClass.begin(), sClass.end(), sClass.begin(), [](unsigned char c) { return std::tolower(c); });
    return sClass.find("edit") != std::string::npos || sClass.find("combo") != std::string::npos
        || sClass.find("listbox") != std::string::npos;
}

bool IsDialCharacter(char32_t c)
{
    return (c >= '0' && c <= '9') || c == '#' || c == '*';
}

} // namespace

CZeriDarevoDlg::THotkeyTable CZeriDarevoDlg::ReadHotkeys(IProfileStore& profile)
{
    // Loaded afresh on each call, so a change saved to the profile shows at the next
    // RegisterHotkeys().
    CAppOptions options;
    options.Load(profile);
    return options.Values().hotkeys;
}

void CZeriDarevoDlg::RegisterHotkeys()
{
    RegisterHotkeys(ReadHotkeys(m_profile));
}

void CZeriDarevoDlg::RegisterHotkeys(const THotkeyTable& table)
{
    // A combination another program holds stays without effect, silently.
    IGlobalHotkeys& hotkeys = GetGlobalHotkeys();
    // The index is also the hot key's id, and OnHotKey switches on that id, so the order of
    // table.keys fixes what each key does.
    for (int i = 0; i < kHotkeyCount; ++i) {
        const THotkey& key = table.keys[i];
        // Comes first even for keys now switched off; otherwise an earlier combination would stay
        // registered after a change.
        hotkeys.UnregisterHotKey(GetSafeHwnd(), i);
        if (table.bEnabled && key.bEnabled && key.uiKey != 0)
            hotkeys.RegisterHotKey(GetSafeHwnd(), i, key.uiModifiers, key.uiKey);
    }
}

void CZeriDarevoDlg::UnregisterHotkeys()
{
    for (int i = 0; i < kHotkeyCount; ++i)
        GetGlobalHotkeys().UnregisterHotKey(GetSafeHwnd(), i);
}

std::string CZeriDarevoDlg::CutSelectedNumber(const std::string& sText)
{
    // find gives npos when there is no line end, and substr then keeps the whole text.
    // "0612\nsecond\r" becomes "0612\nsecond" at the CR cut and "0612" at the LF cut.
    std::string sNumber = sText.substr(0, kMaxSelectionChars);
    sNumber = sNumber.substr(0, sNumber.find('\r'));
    sNumber = sNumber.substr(0, sNumber.find('\n'));
    // "+31 20 1234567" as a person writes it dials as one number.
    std::erase_if(sNumber, [](char c) { return c == ' ' || c == '\t'; });
    return sNumber;
}

void CZeriDarevoDlg::SetDialNumber(const std::string& sNumber)
{
    if (CWnd* pField = GetDlgItem(kDialField)) {
        pField->SetWindowText(sNumber);
        // Takes the controls' contents back into the dialog's variables, since SetWindowText
        // changes the control alone.
        UpdateData(true);
    }
}

void CZeriDarevoDlg::CallDialNumber()
{
    CCallControl::TCallRequest request;
    request.iKind = 2;
    request.sDestination = GetDialNumber();
    if (!request.sDestination.empty())
        m_pCalls->Control().StartCall(request);
}

void CZeriDarevoDlg::AddKeyExclusion(HWND hWnd)
{
    // TranslateShortcutKey compares exact handles, so children of an excluded window need their
    // own entry.
    m_keyExclusions.push_back(hWnd);
}

bool CZeriDarevoDlg::IsDialFieldWindow(HWND hWnd) const
{
    const CWnd* pField = GetDlgItem(kDialField);
    // Keys typed in a combo box go to its inner edit, so the search climbs through the parents
    // until it meets the field or this dialog.
    for (const CWnd* pWnd = CWnd::FromHandle(hWnd); pField != nullptr && pWnd != nullptr && pWnd != this;
         pWnd = pWnd->GetParent())
        if (pWnd == pField)
            return true;
    return false;
}

bool CZeriDarevoDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_RBUTTONDOWN)
        OnStatusBarButtonDown(pMsg->hwnd);
    // Runs before the base class, and a key taken here never reaches it. A digit's key-down isn't
    // taken; the digit is handled when its WM_CHAR comes.
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR) && TranslateShortcutKey(pMsg))
        return true;
    return CSkinDialog::PreTranslateMessage(pMsg);
}

// The dial characters come as typed characters, so '#' and '*' are what
// the keyboard's layout makes of them; the other keys by their key-down.
bool CZeriDarevoDlg::TranslateShortcutKey(MSG* pMsg)
{
    if (std::find(m_keyExclusions.begin(), m_keyExclusions.end(), pMsg->hwnd) != m_keyExclusions.end())
        return false;
    const bool bDialField = IsDialFieldWindow(pMsg->hwnd);
    // The dial field is a typing control too, but is let through so that Enter, Escape and
    // Control+Tab still work in it.
    if (!bDialField && IsTypingWindow(pMsg->hwnd))
        return false;
    if (pMsg->message == WM_CHAR) {
        const auto c = static_cast<char32_t>(pMsg->wParam);
        // The dial field inserts its own characters; appending them here as well would double
        // them.
        if (bDialField || !IsDialCharacter(c))
            return false;
        SetDialNumber(GetDialNumber() + static_cast<char>(c));
        return true;
    }
    switch (pMsg->wParam) {
    case VK_TAB:
        if (!IsKeyDown(VK_CONTROL))
            return false;
        // The cast to int keeps the step of -1 signed: pane 1053 goes back to 1052.
        ShowPane(int(m_uiCurrentPane) + (IsKeyDown(VK_SHIFT) ? -1 : 1));
        return true;
    case VK_RETURN:
        SendMessage(WM_COMMAND, kOffhookButton, 0);
        return true;
    case VK_ESCAPE:
        // Escape counts as taken even when the button is disabled, which keeps it from the base
        // dialog's own handling.
        if (const CWnd* pOnhook = GetDlgItem(kOnhookButton); pOnhook != nullptr && pOnhook->IsWindowEnabled())
            SendMessage(WM_COMMAND, kOnhookButton, 0);
        return true;
    case VK_BACK:
        // Inside the field the control deletes at its caret; elsewhere the last character goes,
        // "123" to "12".
        if (bDialField)
            return false;
        if (const std::string sNumber = GetDialNumber(); !sNumber.empty())
            SetDialNumber(sNumber.substr(0, sNumber.size() - 1));
        return true;
    // Only while the contact list shows: a hidden selection is no target.
    case VK_INSERT:
    case VK_DELETE:
        if (bDialField || m_uiCurrentPane != CCallControl::kContactsPane)
            return false;
        if (pMsg->wParam == VK_INSERT)
            ContactsPane().OnAddContact();
        else
            ContactsPane().DeleteSelected();
        return true;
    default:
        return false;
    }
}

LRESULT CZeriDarevoDlg::OnRemoteKey(WPARAM wParam, LPARAM)
{
    // A remote '*' into an empty field starts an international number.
    const auto c = static_cast<char32_t>(wParam);
    // The result tells whether the key was taken: 1 even if the button is disabled or the field
    // already empty, 0 for a key not handled here.
    if (c == VK_RETURN || c == VK_ESCAPE) {
        const UINT uiButton = c == VK_RETURN ? kOffhookButton : kOnhookButton;
        if (const CWnd* pButton = GetDlgItem(uiButton); pButton != nullptr && pButton->IsWindowEnabled())
            SendMessage(WM_COMMAND, uiButton, 0);
        return 1;
    }
    const std::string sNumber = GetDialNumber();
    if (c == VK_BACK || c == VK_DELETE) {
        if (!sNumber.empty())
            SetDialNumber(sNumber.substr(0, sNumber.size() - 1));
        return 1;
    }
    if (c == kRemoteStarKey && sNumber.empty()) {
        SetDialNumber("+");
        return 1;
    }
    // Reached by a star only when the field has text: "1" becomes "1*". Letters are kept as they
    // come, in either case.
    if ((c >= '0' && c <= '9') || c == kRemoteStarKey || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        SetDialNumber(sNumber + static_cast<char>(c));
        return 1;
    }
    return 0;
}

LRESULT CZeriDarevoDlg::OnHotKey(WPARAM wParam, LPARAM)
{
    switch (wParam) {
    case 0: {
        // The selection of whatever program the user works in; a number
        // found there is dialled only once the user confirms it.
        IClipboard& clipboard = GetClipboard();
        // True asks for the selection, false for the clipboard, which is read only when the
        // selection is empty.
        std::string sText = clipboard.GetText(true);
        if (sText.empty())
            sText = clipboard.GetText(false);
        {
            // The braces release the lock before the message box, which waits for the user; it
            // would otherwise be held until the answer.
            Synchronization::CFrameworkLock lock;
            SetDialNumber(CutSelectedNumber(sText));
            BringToFront();
        }
        const std::string sNumber = GetDialNumber();
        // With no text found, the field has just been emptied, so there is neither a question nor
        // a call.
        if (!sNumber.empty()
            && m_links.ShowMessageBox(this, "Call " + sNumber + "?", GetProductName(), MB_YESNO | MB_ICONQUESTION)
                == IDYES)
            CallDialNumber();
        break;
    }
    case 1:
        {
            Synchronization::CFrameworkLock lock;
            BringToFront();
        }
        // Dials without asking, since the number is already in the field; with an empty field the
        // window just comes to the front.
        CallDialNumber();
        break;
    case 2: {
        Synchronization::CFrameworkLock lock;
        m_pCalls->Control().EndSelectedCalls(kHangupReason, 1);
        break;
    }
    case 3: {
        Synchronization::CFrameworkLock lock;
        // -1 means that no incoming call is ringing, and the key then does nothing.
        if (const int32_t iRinging = m_pCalls->Control().FindRingingIncomingRow(); iRinging != -1)
            m_pCalls->Control().AnswerIncomingCall(iRinging);
        break;
    }
    case 4: {
        Synchronization::CFrameworkLock lock;
        BringToFront();
        if (CWnd* pField = GetDlgItem(kDialField))
            pField->SetFocus();
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace Zeq::Ng
