/*
 * Makes a dialog usable as a page inside another dialog. Creation goes through FindTemplate, which
 * hands out a copy of the template turned into a frameless child; ApplyPage later reads the fields
 * and lets the page finish its values.
 */
#include "ui/controls/OptionsPage.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr DWORD kSysMenu = 0x00080000u;
constexpr DWORD kModalFrame = 0x00000080u;
constexpr DWORD kExModalFrame = 0x00000001u;

} // namespace

COptionsPage::COptionsPage(UINT uiTemplateId, CWnd* pParentWnd)
    : CDialog(uiTemplateId, pParentWnd)
{
}

bool COptionsPage::CreatePage(CWnd& host, const RECT& rect)
{
    if (!Create(m_uiTemplateId, &host))
        return false;
    ShowWindow(SW_HIDE);
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), false);
    return true;
}

bool COptionsPage::ApplyPage()
{
    const bool bRead = UpdateData(true);
    // Sent, not posted: the page's handler has finished when ApplyPage returns.
    SendMessage(kApplyMsg, 0, 0);
    return bRead;
}

const TDialogTemplate* COptionsPage::FindTemplate(UINT uiTemplateId) const
{
    const TDialogTemplate* pTemplate = CDialog::FindTemplate(uiTemplateId);
    if (pTemplate == nullptr)
        return nullptr;
    // The edits go to a member copy, so the original template stays as it was and the returned
    // pointer outlives this call.
    m_childTemplate = *pTemplate;
    m_childTemplate.dwStyle
        = (pTemplate->dwStyle & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION | kSysMenu | kModalFrame)) | WS_CHILD;
    m_childTemplate.dwExStyle = pTemplate->dwExStyle & ~kExModalFrame;
    return &m_childTemplate;
}

// Calling CWnd's version skips CDialog's own handling for these two keys; every other message
// still gets it.
bool COptionsPage::PreTranslateMessage(MSG* pMsg)
{
    // Enter and Escape belong to the host's buttons, not to the page.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return CWnd::PreTranslateMessage(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

} // namespace Zeq::Ng
