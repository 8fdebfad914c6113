#pragma once
// The base of every dialog shown inside another dialog: the option pages of
// the options sheet, the add-contact pages and the import pages. Whatever
// frame its template was drawn with (caption, system menu, modal frame), the
// page is made a borderless child of its host. On OK the host reads each
// page and then sends it the apply message, in which a page finishes the
// values its caller reads. Enter and Escape inside a page work the host's
// buttons. GUI thread.
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

class COptionsPage : public Platform::CDialog
{
public:
    // Sent to a page (wParam 0, lParam 0) after its values were read.
    static constexpr Platform::UINT kApplyMsg = Platform::WM_APP;

    // The parent may be none for pages that the host creates later.
    explicit COptionsPage(Platform::UINT uiTemplateId, Platform::CWnd* pParentWnd = nullptr);

    // Makes the page's window a hidden child of the host, placed at rect
    // (host client coordinates).
    bool CreatePage(Platform::CWnd& host, const Platform::RECT& rect);
    // What the host does for each page on OK: reads the page's values, then
    // sends it the apply message, also when the reading failed (the page
    // keeps the values read before the failing field). False tells the
    // host that a field could not be read, so it can tell the user.
    bool ApplyPage();
    // The field whose value the last read could not take, for the host to
    // show the user; 0 when the page does not tell.
    virtual Platform::UINT GetUnreadField() const { return 0; }

protected:
    const Platform::TDialogTemplate* FindTemplate(Platform::UINT uiTemplateId) const override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;

private:
    mutable Platform::TDialogTemplate m_childTemplate {};
};

} // namespace Zeq::Ng
