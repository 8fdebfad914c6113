#pragma once
// A read-only view of HTML the program made itself, over a window's client
// area and following its size. It loads nothing (no images, style sheets or
// linked pages), follows no link and has no context menu: a clicked link
// goes to the owner. Free of any toolkit; GUI thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

class CHtmlTextView
{
public:
    CHtmlTextView();
    ~CHtmlTextView();
    CHtmlTextView(const CHtmlTextView&) = delete;
    CHtmlTextView& operator=(const CHtmlTextView&) = delete;

    // Over host's client area; host must outlive the view's use. False
    // when host is no window of this thread.
    bool Create(CWnd& host);
    void SetHtml(const std::string& sHtml);
    // The text shown, without markup.
    std::string GetPlainText() const;
    // Called with the address of a clicked link.
    void SetLinkHandler(std::function<void(const std::string& sUrl)> onLink);

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};

} // namespace Zeq::Platform
